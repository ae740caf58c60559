// The browser page's record: the kind heads, the command labels and the pages of the seven kinds.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tessaro
{

class flexbar;
class gui_browser;
class gui_file;
class gui_plugin_load;
class image;
class instance;
class label;
class tabs;

class gui_browser_imp
{
  public:
    // The file kinds, also the page index of the switch and view value 0 of the root view.
    enum submenus : int { projects = 0, tracks, slots, programs, clips, plugins, midis, kind_count };

    gui_browser_imp(gui_browser* owner, instance* app);

    void select_kind(int n);
    void refresh();
    // Reads the shown kind's folder again ("Refresh"), or rescans the plug-ins ("Rescan").
    void rescan();
    void edit_info();
    void load_dropped_files(const std::vector<std::wstring>& paths);
    // The file page of a kind other than plug-ins, or null.
    gui_file* file_page(int kind) const;
    // View value 0, -1 without a main window.
    int current_kind() const;

    gui_browser* owner;
    instance* app;
    flexbar* header = nullptr;
    std::array<label*, kind_count> heads{};
    tabs* pages = nullptr;
    label* open = nullptr;
    label* save = nullptr;
    label* save_as = nullptr;
    label* reset = nullptr;
    label* refresh_label = nullptr;
    label* info = nullptr;
    image* info_button = nullptr;
    gui_file* project_page = nullptr;
    gui_file* track_page = nullptr;
    gui_file* slot_page = nullptr;
    gui_file* program_page = nullptr;
    gui_file* clip_page = nullptr;
    gui_plugin_load* plugin_page = nullptr;
    gui_file* midi_page = nullptr;

  private:
    void build();
};

} // namespace tessaro
