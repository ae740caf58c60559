// The info page's record and its two actions.
#pragma once

namespace tessaro
{

class flexbar;
class gui_info;
class instance;
class tabs;

class gui_info_imp
{
  public:
    gui_info_imp(gui_info* owner, instance* app);

    // Shows picture n and selects exactly topic label n.
    void select_topic(int n);
    // The welcome picture's click: the browser on projects with an empty songlist, else the
    // project page.
    void open_start();

    gui_info* owner;
    instance* app;
    flexbar* header_row = nullptr;
    flexbar* topic_row = nullptr;
    tabs* pictures = nullptr;
};

} // namespace tessaro
