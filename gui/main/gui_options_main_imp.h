// The options page's record: the tab labels, the tabs and the five sub-pages.
#pragma once

namespace tessaro
{

class flexbar;
class gui_options_audio;
class gui_options_global;
class gui_options_main;
class gui_options_midi;
class gui_options_songlist;
class gui_settings_dir;
class instance;
class tabs;

class gui_options_main_imp
{
  public:
    static constexpr int tab_count = 5;

    gui_options_main_imp(gui_options_main* owner, instance* app);

    // Shows sub-page n: 0 audio, 1 MIDI, 2 global, 3 folders, 4 songlist.
    void select_tab(int n);

    gui_options_main* owner;
    instance* app;
    flexbar* tab_bar = nullptr;
    tabs* pages = nullptr;
    gui_options_global* global = nullptr;
    gui_options_audio* audio = nullptr;
    gui_options_midi* midi = nullptr;
    gui_settings_dir* folders = nullptr;
    gui_options_songlist* songlist = nullptr;
};

} // namespace tessaro
