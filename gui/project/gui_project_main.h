// The project page (page 11): the tabs "Notes", "Surface" and "Render"; the selected tab is kept in
// the main window's view slot 11, so that other code selects a tab by setting it and posting change
// kind 25.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_project_main_imp;
class instance;

class gui_project_main : public flexbar
{
  public:
    explicit gui_project_main(instance* app);
    ~gui_project_main() override;

    // Change kind 25 selects the tab view slot 11 names.
    void update(const change_kinds& kinds) override;

    instance* app() const;
    gui_project_main_imp& imp_main() { return *imp_; }

  private:
    std::unique_ptr<gui_project_main_imp> imp_;
};

} // namespace tessaro
