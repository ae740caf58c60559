// The remote page (page 8); it hears change kind 21 when it is shown. Built with the main window; its rows
// and controls come with the page's own work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_remote : public flexbar
{
  public:
    explicit gui_remote(instance* app);
    ~gui_remote() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
