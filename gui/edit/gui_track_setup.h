// The track setup page (page 6): the current track's ports, channels and play mode, its groove and
// its drum map, on three tabs with the file buttons of the open tab above them.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class instance;
class gui_track_setup_imp;

class gui_track_setup : public flexbar
{
  public:
    explicit gui_track_setup(instance* app);
    ~gui_track_setup() override;

    void update(const change_kinds& kinds) override;
    // Shown again, the page reads the track and the device names anew: the devices open after
    // the window is built, and the options pages change them while this page is hidden.
    void on_visible(bool now_visible) override;

    instance* app() const { return app_; }
    gui_track_setup_imp& imp_setup() { return *imp_; }

  private:
    instance* app_;
    std::unique_ptr<gui_track_setup_imp> imp_;
};

} // namespace tessaro
