// The slot editor page (page 7), holding the slots' editor views; they hear change kind 19 when it is shown.
// Built with the main window; its rows and controls come with the page's own work.
#pragma once

#include "gui/toolkit/tabs.h"

namespace tessaro
{

class instance;

class gui_plugin_editor : public tabs
{
  public:
    explicit gui_plugin_editor(instance* app);
    ~gui_plugin_editor() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
