// The clips page of the right column. Built with the main window; its rows and controls come with the page's
// own work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_patterns : public flexbar
{
  public:
    explicit gui_patterns(instance* app);
    ~gui_patterns() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
