// The options page (page 12). Built with the main window; its rows and controls come with the page's own
// work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_options_main : public flexbar
{
  public:
    explicit gui_options_main(instance* app);
    ~gui_options_main() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
