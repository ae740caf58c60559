// The librarian page (page 1); it hears change kind 17 when it is shown. Built with the main window; its rows
// and controls come with the page's own work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_manager : public flexbar
{
  public:
    explicit gui_manager(instance* app);
    ~gui_manager() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
