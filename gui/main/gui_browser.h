// The file browser page (page 0). Built with the main window; its rows and controls come with the page's own
// work.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <string>
#include <vector>

namespace tessaro
{

class instance;

class gui_browser : public flexbar
{
  public:
    explicit gui_browser(instance* app);
    ~gui_browser() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    // Loads dropped files by their extensions.
    void load_dropped_files(const std::vector<std::wstring>& paths);

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
