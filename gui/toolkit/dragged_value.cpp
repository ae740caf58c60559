/*
 * Runs the gesture for value widgets: a press records the value and position, each drag recomputes
 * from that snapshot, and set clamps, repaints and signals.
 */
#include "gui/toolkit/dragged_value.h"

#include "gui/toolkit/widget.h"
#include "platform/globals.h"

#include <algorithm>
#include <climits>

namespace tessaro
{

void dragged_value::set(widget& owner, int v)
{
    // Raising the upper bound to minimum keeps std::clamp's bounds ordered, so a reversed range
    // pins the value at minimum.
    v = std::clamp(v, minimum, std::max(minimum, maximum));
    if (v == value)
        return;
    value = v;
    owner.repaint();
    if (!silent)
        changed(v);
}

void dragged_value::on_mouse(widget& owner, int kind, point at)
{
    // Negating x makes moving right count like moving up: up 30 px with coarse step 5 adds 10 x 5
    // = 50.
    const int coordinate = horizontal ? -at.x : at.y;
    switch (kind) {
    case mouse_left_press:
    case mouse_right_press:
        pressed();
        drag_start_value_ = value;
        drag_start_position_ = coordinate;
        break;
    case mouse_left_drag:
        // Recomputed from the press on every event, so nothing accumulates; the division
        // truncates towards zero as the value box always has.
        set(owner, drag_start_value_ + (drag_start_position_ - coordinate) / 3 * coarse_step);
        break;
    case mouse_right_drag:
        set(owner, drag_start_value_ + (drag_start_position_ - coordinate) / 3);
        break;
    case mouse_left_click:
    case mouse_left_outside:
    case mouse_right_click:
    case mouse_right_outside:
        released();
        return;
    default:
        return;
    }
    set_cursor_shape(horizontal ? 4 : 5);
}

void dragged_value::on_wheel(widget& owner, int steps)
{
    pressed();
    set(owner, int(std::clamp<long long>(value + wheel_rise(steps) * wheel_step, INT_MIN, INT_MAX)));
}

} // namespace tessaro
