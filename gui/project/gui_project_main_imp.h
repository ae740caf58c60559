// The project page's record: the tab labels and the three tabs.
#pragma once

namespace tessaro
{

class flexbar;
class gui_project_info;
class gui_project_main;
class gui_project_options;
class gui_project_render;
class instance;
class tabs;

class gui_project_main_imp
{
  public:
    static constexpr int tab_count = 3;

    gui_project_main_imp(gui_project_main* owner, instance* app);

    // Shows tab n (0 Notes, 1 Surface, 2 Render), stores n in view slot 11 and posts kind 25.
    void select_tab(int n);
    // Shows tab n without storing it.
    void show_tab(int n);
    // View slot 11 of the main window, -1 without one.
    int stored_tab() const;

    gui_project_main* owner;
    instance* app;
    flexbar* tab_bar = nullptr;
    tabs* pages = nullptr;
    gui_project_info* info = nullptr;
    gui_project_options* options = nullptr;
    gui_project_render* render = nullptr;
};

} // namespace tessaro
