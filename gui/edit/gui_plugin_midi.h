// The slot MIDI routing and key-range page (page 4). Built with the main window; its rows and controls come
// with the page's own work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_plugin_midi : public flexbar
{
  public:
    explicit gui_plugin_midi(instance* app);
    ~gui_plugin_midi() override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
