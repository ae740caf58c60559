// The integer value behind the dragger and the image dragger: its range, the drag gesture (a left
// drag moves coarse steps per three pixels from the press, a right drag single steps, a wheel
// notch the wheel step) and the pressed, released and changed signals.
#pragma once

#include "gui/toolkit/widget_signal.h"
#include "platform/geometry.h"

namespace tessaro
{

class widget;

class dragged_value
{
  public:
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int coarse_step = 1;
    // Steps a wheel notch moves.
    int wheel_step = 1;
    bool horizontal = false;
    bool silent = false;
    widget_signal<void()> pressed;
    widget_signal<void()> released;
    widget_signal<void(int)> changed;

    // Clamps to minimum..maximum; a change repaints the widget and is signalled unless silent.
    void set(widget& owner, int v);
    // The gesture's part of a mouse event on the widget.
    void on_mouse(widget& owner, int kind, point at);
    void on_wheel(widget& owner, int steps);

  private:
    int drag_start_value_ = 0;
    int drag_start_position_ = 0;
};

} // namespace tessaro
