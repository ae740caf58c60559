// The controller lane below the note views and its selector: one kind of value of the edited clip
// on its edit channel (velocity, pitch wheel, channel pressure, program, a controller) drawn as
// bars and edited by drawing, dragging, rubber band and erasing.
#pragma once

#include "core/model/midi_event.h"
#include "gui/toolkit/widget.h"

#include <string>

namespace tessaro
{

class gui_pattern_imp;
class pattern_imp;

class gui_pattern_scale : public widget
{
  public:
    explicit gui_pattern_scale(gui_pattern_imp* frame);
    ~gui_pattern_scale() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    void update(const change_kinds& kinds) override;
    void set_hint(const std::wstring& text);
    void lane_menu();

    gui_pattern_imp* frame;
    std::wstring hint;
};

class gui_pattern_para : public widget
{
  public:
    enum drag_modes { drag_none, drag_draw, drag_move, drag_band };

    explicit gui_pattern_para(gui_pattern_imp* frame);
    ~gui_pattern_para() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    void on_wheel(point at, int steps) override;
    void update(const change_kinds& kinds) override;

    int value_at(int y, bool clamp = true) const;
    int tick_at(int x) const;

    // The lane's event starting in [tick, tick + drag step): a selected one first, else the last.
    event_map::iterator find_event(int tick);
    void take_lane_snapshot();
    void move_lane_snapshot(int value_delta, int tick_delta);
    void delete_selected_events();
    void set_value(int tick, int value, bool erase);
    // A drag step: every step from the one after `from_tick` to `to_tick` takes the value of the
    // line from (from_tick, from_value) to (to_tick, to_value), as set_value would, so that a fast
    // pointer motion leaves no step between undrawn or unerased.
    void set_line(int from_tick, int from_value, int to_tick, int to_value, bool erase);
    void select_lane_band();
    // The click of a press on a selected value that moved nothing: that event alone takes the value.
    void set_clicked_value();
    // After a stroke: selected values replace unselected ones at the same place.
    void drop_covered_events();

    gui_pattern_imp* frame;
    int grid_step = 240;
    int drag_step = 240;
    event_map drag_snapshot;
    int drag_mode = drag_none;
    // The clip the gesture started in: a drag ends when another clip becomes current.
    const pattern_imp* drag_clip = nullptr;
    int press_value = 0, last_value_delta = 0;
    int press_tick = 0, last_tick_delta = 0;
    int band_value = 0, band_tick = 0;
    // The snapped tick and the value of the pointer at the last press or drag step that set values.
    int stroke_tick = 0, stroke_value = 0;
    bool copy_on_drag = false;
    bool copy_mode = false;
    // A press on a selected value while drawing: released without a move step, it sets that value
    // alone to the pointer's height, as a click on an unselected one does.
    bool click_sets_value = false;

  private:
    // Whether an event belongs to the lane on the edit channel, and its value there.
    bool in_lane(const midi_event& e) const;
    int value_of(const midi_event& e) const;
    void set_value_of(midi_event& e, int value) const;
    // Of lanes 1..131: the event set_value works on at the tick, or the end.
    event_map::iterator value_event_at(int tick);
    // Of lanes 1..131: changes that event to the value, or inserts one unselected; returns it.
    event_map::iterator put_value(int tick, int value);
    void hint_value(int value);
};

} // namespace tessaro
