// The browser page (page 0): the seven file kinds, each with its file page, the open, save, reset
// and info commands of the kind shown, and the loader of files dropped on the main window.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class gui_browser_imp;
class instance;

class gui_browser : public flexbar
{
  public:
    explicit gui_browser(instance* app);
    ~gui_browser() override;

    void update(const change_kinds& kinds) override;

    // Loads dropped files by their extensions.
    void load_dropped_files(const std::vector<std::wstring>& paths);

    instance* app() const;
    gui_browser_imp& imp_browser() { return *imp_; }

  private:
    std::unique_ptr<gui_browser_imp> imp_;
};

} // namespace tessaro
