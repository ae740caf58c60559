// The slot mixer page (page 3). Built with the main window; its rows and controls come with the page's own
// work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_plugin_mixer : public flexbar
{
  public:
    explicit gui_plugin_mixer(instance* app);
    ~gui_plugin_mixer() override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
