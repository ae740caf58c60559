// The note area of the clip editor: the piano roll, and over the drum map's shown keys the drum
// grid. Both draw the notes of the edited clip and turn the mouse into note edits: select, move,
// copy, resize, draw, delete, velocity and length, rubber band and inserting a clip file.
#pragma once

#include "core/model/midi_event.h"
#include "gui/toolkit/widget.h"

#include <vector>

namespace tessaro
{

class gui_pattern_imp;
class pattern_imp;

class gui_pattern_roll : public widget
{
  public:
    // A drawn note: its rectangle, its place in the clip (its tick and its rank among the events
    // of that tick) and a copy of it, by which the clip's note is found again (the clip may have
    // changed since the paint).
    struct hit_region {
        rect area;
        int tick;
        int rank;
        midi_event event;
    };
    enum drag_modes { drag_none, drag_move, drag_resize, drag_band, drag_velocity };

    explicit gui_pattern_roll(gui_pattern_imp* frame, bool drums = false);
    ~gui_pattern_roll() override;

    void update(const change_kinds& kinds) override;
    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    void on_wheel(point at, int steps) override;

    // Geometry of the rows: the top of a key's row (none for a hidden drum key), the row height
    // and the key under a pointer y (-1 when the drum map shows no key).
    bool row_top(int key, int& top) const;
    int row_height() const;
    int key_at(int y) const;
    int tick_at(int x) const;
    int x_of(long long tick) const;

    // The clip's note a region shows, or the end of the events when it is gone. A copy lying on
    // its original is told apart by its place, not by its value.
    event_map::iterator event_of(const hit_region& region) const;
    int hit_body(point at) const;
    int hit_resize(point at) const;
    int hit_other(point at) const;
    void update_cursor(point at);

    void take_snapshot();
    void move_snapshot(int key_delta, int tick_delta);
    void resize_snapshot(int tick_delta);
    void velocity_length_snapshot(int velocity_delta, int tick_delta);
    void select_band();
    // Shift + right press: a clip file from the clips folder, its lowest note on the key.
    void insert_clip_file(int tick, int key);

    gui_pattern_imp* frame;
    const bool drums;
    std::vector<hit_region> body_regions, resize_regions, other_regions;
    event_map drag_snapshot;
    int drag_mode = drag_none;
    // The clip the gesture started in: a drag ends when another clip becomes current.
    const pattern_imp* drag_clip = nullptr;
    int press_key = 0, last_key_delta = 0;
    int press_tick = 0, last_tick_delta = 0;
    int band_key = 0, band_tick = 0;
    int press_y = 0, last_y_delta = 0;
    int grid_step = 240;
    int note_length = 240;
    int drag_step = 240;
    bool copy_on_drag = false;
    bool copy_cursor = false;
    // The press drew a note or a drag step made copies: the release lets them replace the notes
    // they lie on, as it does for notes moved elsewhere.
    bool new_notes = false;
    int audition_channel = 0, audition_key = -1, audition_velocity = 0;

  private:
    void paint_rows(canvas& c);
    void paint_notes(canvas& c);
    void paint_band(canvas& c);
    void press(point at);
    void drag(point at);
    void release();
    void right_press(point at);
    bool key_muted(int key) const;
};

// The drum grid: the note area over the rows of the drum map's shown keys.
class gui_drumgrid_edit : public gui_pattern_roll
{
  public:
    explicit gui_drumgrid_edit(gui_pattern_imp* frame) : gui_pattern_roll(frame, true) {}
};

} // namespace tessaro
