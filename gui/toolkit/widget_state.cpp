/*
 * Fills a widget_state from the widget's own queries, disabled being the negation of effective
 * enabled.
 */
#include "gui/toolkit/widget_state.h"

#include "gui/toolkit/widget.h"

namespace tessaro
{

widget_state state_of(const widget& w)
{
    widget_state s;
    s.disabled = !w.is_enabled();
    s.selected = w.is_selected();
    s.pressed = w.is_pressed();
    s.hover = w.is_hovered();
    s.focused = w.is_focused();
    return s;
}

} // namespace tessaro
