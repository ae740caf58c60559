// The programs page of the left column. Built with the main window; its rows and controls come with the
// page's own work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_plugin_programs : public flexbar
{
  public:
    explicit gui_plugin_programs(instance* app);
    ~gui_plugin_programs() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
