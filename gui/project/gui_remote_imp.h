// The remote page's record: the tabs, their row creators and the handlers of their rows and
// buttons (programs in gui_remote_programs.cpp, clips in gui_remote_clips.cpp, states in
// gui_remote_states.cpp).
#pragma once

#include "gui/project/state_rows.h"

#include <array>
#include <string>

namespace tessaro
{

class clipmap;
class dialog;
class flexbar;
class gui_remote;
class image;
class instance;
class keyrange;
class label;
class plugin_imp;
class project_imp;
class tabs;
class track_imp;
class view;
class widget;

class gui_remote_imp
{
  public:
    static constexpr int row_count = 128;
    enum tab_index : int {
        programs_tab = 0,
        clips_tab = 1,
        scenes_tab = 2,
        snapshots_tab = 3,
        tab_count = 4
    };
    // The kinds of row labels; a label takes drops only from its own kind.
    enum label_kind : int { program_label = 0, pattern_label = 1, scene_label = 2, snapshot_label = 3 };
    // Recall flags of the check columns.
    enum recall_flag : int { recall_tracks, recall_slots, recall_programs, recall_clips, recall_grooves };

    gui_remote_imp(gui_remote* owner, instance* app);

    // The tab in view slot 8 (-1 without a main window).
    int shown_tab() const;
    // Shows the tab of view slot 8 and rebuilds its rows; waits while a drag from its list is
    // under way or one of its row handlers runs.
    void refresh();
    void show_first_tab();
    // kind 0 programs, 1 track states, 2 global states.
    void lock_all(int kind, bool lock);
    // The octave menu of Auto Assign: the start note, or -1 when it was closed without a choice.
    int ask_start_note();

    widget* create_program_row(int i);
    widget* create_clip_row(int i);
    widget* create_scene_row(int i);
    widget* create_snapshot_row(int i);

    // Programs.
    void show_loading(int row);
    void select_program(int i);
    void store_program(int i);
    void lock_program(int i);
    void program_menu(int i);
    void toggle_program_slot(int i, image& picture);
    void toggle_program_parameters(int i, image& picture);

    // Clips.
    void select_clip(int i);
    void clip_menu(int i);
    void clip_mode_menu(int i, label& cell);
    void toggle_clip_sync(int i, image& picture);
    void toggle_clip_thru(int i, image& picture);
    void toggle_clip_key_transpose(int i, image& picture);
    void set_clip_keys(int i, const keyrange& keys);
    void set_clip_sensitivity(int i, int value);
    void set_clip_rest(int i, int value);
    void browse_clipmap();
    void load_clipmap();
    void save_clipmap();
    // True when the question was answered Yes (and the defaults were applied).
    bool reset_clipmap();
    void auto_assign_clips();
    void apply_clipmap(const clipmap& map);
    // Loads the file into a map and applies it; a file that does not load is reported and
    // nothing changes.
    bool load_clipmap_file(const std::wstring& path);
    void toggle_octave_snap();

    // Track states and global states.
    void select_scene(int i);
    void store_scene(int i);
    void lock_scene(int i);
    void scene_menu(int i);
    void scene_hotkey_menu(int i);
    void set_scene_hotkey(int i, int note);
    void scene_change_on_menu(int i);
    void toggle_scene_recall(int i, int flag, image& picture);
    void auto_assign_scenes();
    void assign_scene_notes(int start);
    void select_snapshot(int i);
    void store_snapshot(int i);
    void lock_snapshot(int i);
    void snapshot_menu(int i);
    void snapshot_hotkey_menu(int i);
    void set_snapshot_hotkey(int i, int note);
    void snapshot_change_on_menu(int i);
    void toggle_snapshot_master(int i, image& picture);
    void toggle_snapshot_recall(int i, int flag, image& picture);
    void toggle_snapshot_indirect(int i, image& picture);
    void auto_assign_snapshots();
    void assign_snapshot_notes(int start);

    // A row label of the kind dragged from row s onto row d; copy when Ctrl was held at its start.
    void drop_row(int kind, int s, int d, bool copy);

    project_imp* project() const;
    track_imp* current_track() const;
    plugin_imp* current_slot() const;
    dialog* main_dialog() const;
    bool ctrl_held() const;
    // A message box on the main window.
    void report(const std::wstring& text) const;

    gui_remote* owner;
    instance* app;
    flexbar* head_bar = nullptr;
    std::array<label*, tab_count> captions{};
    tabs* pages = nullptr;
    std::array<view*, tab_count> lists{};
    image* octave_snap = nullptr;
    label* vst_index_head = nullptr;
    label* rest_head = nullptr;
    int loading_row = -1;
    std::array<deferred_rows, tab_count> rows;

  private:
    void build();
    void build_programs_tab(flexbar& page);
    void build_clips_tab(flexbar& page);
    void build_scenes_tab(flexbar& page);
    void build_snapshots_tab(flexbar& page);
    void rebuild(int tab);
    // Note table and player of the current track after its clips' remote settings changed.
    void clips_changed();
    void clip_defaults_changed();
};

} // namespace tessaro
