// The track setup page (page 6). Built with the main window; its rows and controls come with the page's own
// work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_track_setup : public flexbar
{
  public:
    explicit gui_track_setup(instance* app);
    ~gui_track_setup() override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
