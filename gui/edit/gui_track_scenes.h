// The track states page at the bottom of the right column. Built with the main window; its rows and controls
// come with the page's own work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_track_scenes : public flexbar
{
  public:
    explicit gui_track_scenes(instance* app);
    ~gui_track_scenes() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
