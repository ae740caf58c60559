// The root view's record: the frame's bars, the pages, the shown page with its history, the view
// slots and the piano's key states.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaro
{

class cpu_meter;
class dialog;
class flexbar;
class gui_browser;
class gui_help;
class gui_info;
class gui_manager;
class gui_options_main;
class gui_pattern;
class gui_patterns;
class gui_playlist;
class gui_plugin_control;
class gui_plugin_editor;
class gui_plugin_midi;
class gui_plugin_mixer;
class gui_plugin_programs;
class gui_pluginbar;
class gui_project_main;
class gui_remote;
class gui_root;
class gui_track_master;
class gui_track_scenes;
class gui_track_setup;
class gui_trackbar;
class gui_transport;
class image;
class instance;
class tabs;
class widget;
struct key_event;

inline constexpr int page_count = 14;
inline constexpr int info_page = 13;

class gui_root_imp
{
  public:
    gui_root_imp(gui_root* owner, instance* app);
    ~gui_root_imp();
    gui_root_imp(const gui_root_imp&) = delete;
    gui_root_imp& operator=(const gui_root_imp&) = delete;

    // Shows page n (0 to 13) unless it is shown; the page left goes onto the back history.
    void show_page(int n);
    // Posts the change kind of the page group that shows view slot 0 to 11.
    void invalidate_page(int slot);
    // -1 back, +1 forward.
    void step_history(int delta);
    void toggle_view();
    // Opens or closes the slots' own editor windows as stored, when the option asks for it.
    void restore_editors();
    // On change kinds 2, 8 and 9: heads, large view, history buttons, page, background, title.
    void refresh();
    // Asked when the main window is about to close; true lets it close.
    bool confirm_close();

    // Keys, piano and track menus.
    bool handle_key(const key_event& key);
    void poll_piano();
    void track_menu();
    void track_list_menu();
    // Files dropped on the window go to the browser page, which loads them by their extensions.
    void load_dropped_files(const std::vector<std::wstring>& paths);

    // The widget shown for page n.
    widget* page_widget(int n) const;
    dialog* main_dialog() const;
    bool large_view() const;

    gui_root* owner;
    instance* app;
    int current_page = info_page;
    std::array<int32_t, page_count> view_slots{};
    flexbar* main_row = nullptr;
    flexbar* left_column = nullptr;
    flexbar* right_column = nullptr;
    flexbar* head_bar = nullptr;
    flexbar* middle_column = nullptr;
    flexbar* footer = nullptr;
    std::array<image*, page_count> page_heads{};
    image* back = nullptr;
    image* forward = nullptr;
    image* view_toggle = nullptr;
    tabs* page_area = nullptr;
    gui_pluginbar* slot_bar = nullptr;
    flexbar* rack_row = nullptr;
    gui_trackbar* track_bar = nullptr;
    gui_browser* browser = nullptr;
    gui_manager* manager = nullptr;
    gui_help* help = nullptr;
    gui_remote* remote = nullptr;
    gui_playlist* playlist = nullptr;
    gui_patterns* patterns = nullptr;
    gui_track_setup* track_setup = nullptr;
    gui_track_scenes* track_scenes = nullptr;
    gui_pattern* pattern = nullptr;
    gui_plugin_mixer* plugin_mixer = nullptr;
    gui_plugin_midi* plugin_midi = nullptr;
    gui_plugin_control* plugin_control = nullptr;
    gui_plugin_editor* plugin_editor = nullptr;
    gui_plugin_programs* plugin_programs = nullptr;
    gui_options_main* options_main = nullptr;
    gui_info* info = nullptr;
    gui_project_main* project_main = nullptr;
    gui_track_master* track_master = nullptr;
    cpu_meter* cpu = nullptr;
    gui_transport* transport = nullptr;
    std::vector<int32_t> page_history;
    int32_t history_index = 0;
    std::bitset<25> piano_keys;
    bool audio_error_pending = true;
    // The audio error was found; its box shows at the start of a later frame.
    bool audio_error_due = false;
    // At the start of a frame: shows the audio error's box once the window is shown.
    void show_due_audio_error();
    // Once, as soon as the devices were opened: a driver that does not run then makes the audio
    // error due.
    void check_audio();

  private:
    void build();
    void build_heads();
    void post_page_kind(int n);
};

} // namespace tessaro
