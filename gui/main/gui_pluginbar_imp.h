// The slot bar's record: its header and the eight strips, and the header's handlers.
#pragma once

#include <vector>

namespace tessaro
{

class gui_plugin;
class gui_pluginbar;
class image;
class instance;
class label;

class gui_pluginbar_imp
{
  public:
    gui_pluginbar_imp(gui_pluginbar* owner, instance* app);

    // The eight strips and the header, from the current track.
    void refresh();

    void open_track_menu();
    void toggle_track_on();
    void browse();
    void step_track(int step);
    void choose_track();

    gui_pluginbar* owner;
    instance* app;
    std::vector<gui_plugin*> strips;
    image* menu_button = nullptr;
    label* track_label = nullptr;
};

} // namespace tessaro
