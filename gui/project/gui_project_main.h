// The project page (page 11); it hears change kind 25 when it is shown. Built with the main window; its rows
// and controls come with the page's own work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_project_main : public flexbar
{
  public:
    explicit gui_project_main(instance* app);
    ~gui_project_main() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
