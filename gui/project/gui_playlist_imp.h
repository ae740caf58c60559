// The playlist page's record: the page-wide view state, the toolbar and menus, the clipboard, the
// value edits of selected parts, follow song position, and the 64 rows of a track label and a lane.
// Every edit of the toolbar and menus acts on the parts of the project's current track.
#pragma once

#include "core/model/playlist_imp.h"
#include "gui/toolkit/flexbar.h"

#include <vector>

namespace tessaro
{

class dragger;
class gui_playlist;
class gui_playlist_time;
class gui_playlist_track;
class image;
class image_dragger;
class instance;
class label;
class project_imp;
class scrollbar;
class track_imp;
class view;

// The page's title bar.
class gui_playlist_head : public flexbar
{
  public:
    gui_playlist_head();
    label* title = nullptr;
};

class gui_playlist_imp
{
  public:
    // Display modes: what the part boxes show.
    enum display_mode : int { show_names = 0, show_velocities = 1, show_transpositions = 2 };
    // Edit operations, as the Edit menu numbers them.
    enum edit_op : int {
        edit_select_all = 0,
        edit_select_clip = 1,
        edit_deselect = 2,
        edit_cut = 3,
        edit_copy = 4,
        edit_paste = 5,
        edit_duplicate = 6,
    };
    // The lanes are computed as this wide for the scroll range and follow, whatever their width.
    static constexpr int lane_width = 582;
    static constexpr int ticks_per_quarter = 960;
    static constexpr int option_follow = 13;

    gui_playlist_imp(gui_playlist* owner, instance* app);
    ~gui_playlist_imp();
    gui_playlist_imp(const gui_playlist_imp&) = delete;
    gui_playlist_imp& operator=(const gui_playlist_imp&) = delete;

    void build();
    void refresh(const std::vector<bool>& kinds);
    widget* create_row(int i);
    unsigned row_count() const { return 64; }

    // Toolbar and menus.
    void edit(int k);
    void options_menu();
    void toggle_auto();
    void select_track(int i);
    void select_all(bool on);
    void select_current_clip();
    void copy();
    void paste();
    void remove_selected();
    void set_display_mode(int m);
    void begin_velocity_edit();
    void edit_velocity(int v);
    void begin_transpose_edit();
    void edit_transpose(int v);
    void set_zoom(int z);
    void set_scroll(int p);
    // Every timer tick: jumps a page at a time after the playing quarter.
    void follow_song_position();
    // After a lane gesture, a drop or a wheel edit: the song end, then change kind 23.
    void arrangement_changed();
    void post(int kind) const;

    // The rows view deletes its lanes on every layout: while a lane gesture or a drag over a lane
    // is under way, that lane holds the rows and a rebuild waits until it lets go.
    void hold_rows(gui_playlist_track* lane);
    void release_rows(gui_playlist_track* lane);
    // A lane is being destroyed (by a layout of the rows, or with the page).
    void lane_gone(gui_playlist_track* lane);
    bool rows_held() const { return holding_lane != nullptr; }

    project_imp& project() const;
    track_imp& current_track() const;
    bool select_mode() const;
    int zoom() const;
    int scroll() const;

    gui_playlist* owner;
    instance* app;
    int unit = 6;
    int mode = show_names;
    int snap = ticks_per_quarter;
    gui_playlist_head* head = nullptr;
    int clip_origin = 0;
    int clip_scroll = 0;
    playlist_imp::part_map clipboard;
    struct value_edit {
        playpart before;
        playpart* live = nullptr;
    };
    std::vector<value_edit> value_edits;
    label* name_button = nullptr;
    label* auto_button = nullptr;
    dragger* velocity_dragger = nullptr;
    dragger* transpose_dragger = nullptr;
    image_dragger* zoom_dragger = nullptr;
    gui_playlist_time* time = nullptr;
    view* rows = nullptr;
    image* select_mode_button = nullptr;
    scrollbar* scroll_bar = nullptr;
    bool keep_rows = false;

  private:
    void begin_value_edit(int m, dragger* d);
    void collect_selected();
    void apply_value(int v, bool velocity);
    void refresh_current_player();
    void drop_stale_hold();

    gui_playlist_track* holding_lane = nullptr;
    bool rows_pending = false;
};

} // namespace tessaro
