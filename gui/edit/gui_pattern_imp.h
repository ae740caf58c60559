// The clip editor's frame record: the children, the shared view values and the operations every
// child reaches through it. The edited clip is always the current clip of the current track.
#pragma once

#include <cstdint>
#include <string>

namespace tessaro
{

class canvas;
class flexbar;
class gui_drumgrid_edit;
class gui_drumgrid_keys;
class gui_pattern;
class gui_pattern_foot;
class gui_pattern_head;
class gui_pattern_keys;
class gui_pattern_para;
class gui_pattern_roll;
class gui_pattern_scale;
class gui_pattern_time;
class image;
class image_dragger;
class instance;
class label;
class pattern_imp;
class project_imp;
class sash;
class scrollbar;
class tabs;
class track_imp;
struct key_event;

class gui_pattern_imp
{
  public:
    gui_pattern_imp(gui_pattern* owner, instance* app);
    gui_pattern_imp(const gui_pattern_imp&) = delete;
    gui_pattern_imp& operator=(const gui_pattern_imp&) = delete;

    void build();
    void refresh();

    project_imp& project() const;
    track_imp& track() const;
    pattern_imp& clip() const;
    bool drum_mode() const;
    bool recording() const;

    // The effective view values: the clip's own while "Clip individual View" is on, else the
    // frame's.
    int zoom() const;
    int key_scroll() const;
    int key_height() const;
    int key_anchor() const;
    int drum_scroll() const;
    // Rows of the drum grid, one separator line apart.
    int drum_row_height() const { return 3 * unit; }
    int drum_row_pitch() const { return 3 * unit + 1; }

    void post(int kind) const;
    // Records whether the clip is empty before an edit.
    void note_emptiness();
    // The common tail of the edits: refreshes the player when the clip's emptiness changed.
    void after_edit();
    void undo();
    void redo();
    bool handle_key(const key_event& key);

    void on_time_scroll(int position);
    void on_zoom(int value);
    void on_key_height(int value);
    void on_key_scroll(int position);
    void on_drum_scroll(int position);
    void toggle_lane();
    void on_tick();
    // Follow song position: jumps the view to the play position when it left the view.
    void follow(int play_tick);

    void ask_clip_length();
    // The answer of the length dialog; false when it was refused (a message says why).
    bool apply_clip_length(const std::wstring& answer);
    void clip_file_menu();
    void drummap_menu();
    void show_error(const std::wstring& text) const;
    // Plays a note of the edit channel into the current track (velocity 0 ends it).
    void audition(int channel, int key, int velocity) const;
    // Repaints the note view of the shown mode and the lane.
    void repaint_views() const;
    bool select_mode() const;

    gui_pattern* owner;
    instance* app;
    int unit = 6;
    gui_pattern_head* head = nullptr;
    image_dragger* zoom_dragger = nullptr;
    gui_pattern_time* time = nullptr;
    tabs* pages = nullptr;
    flexbar* roll_bar = nullptr;
    flexbar* drum_bar = nullptr;
    gui_pattern_keys* keys = nullptr;
    gui_pattern_roll* roll = nullptr;
    scrollbar* key_scrollbar = nullptr;
    gui_drumgrid_keys* drum_keys = nullptr;
    gui_drumgrid_edit* drum_grid = nullptr;
    scrollbar* drum_scrollbar = nullptr;
    scrollbar* time_scrollbar = nullptr;
    image* length_button = nullptr;
    sash* lane_sash = nullptr;
    image_dragger* key_height_dragger = nullptr;
    image* lane_select_toggle = nullptr;
    flexbar* lane_bar = nullptr;
    gui_pattern_scale* scale = nullptr;
    gui_pattern_para* para = nullptr;
    gui_pattern_foot* foot = nullptr;
    bool was_empty = false;
    // Set while refresh puts the clip's view into the scroll bars: what they report then is no
    // change of the clip's view.
    bool refreshing = false;
    int shared_zoom = 64;
    int shared_key_scroll = 60;
    int shared_key_height = 7;
    int shared_key_anchor = 100;
    int shared_drum_scroll = 0;
};

// Grid, beat and bar lines of the note views and the lane over the widget's width and height.
void paint_time_lines(canvas& c, int width, int height, int grid_step, int zoom, int view_start);
// The tick from which a view of the clip at p pixels per tick looks at its events: an event
// starting before it lies wholly left of the view (with_lengths: with its length; else the 3
// pixels of its bar).
int first_tick_to_paint(const pattern_imp& clip, double p, bool with_lengths);

} // namespace tessaro
