// The transport bar of the footer. Built with the main window; its rows and controls come with the page's own
// work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_transport : public flexbar
{
  public:
    explicit gui_transport(instance* app);
    ~gui_transport() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
