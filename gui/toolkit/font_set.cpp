/*
 * Picks a font by the first state that holds, in a fixed order starting with disabled; the widget
 * overload reads its state through state_of.
 */
#include "gui/toolkit/font_set.h"

namespace tessaro
{

const font* font_set::pick(const widget_state& s) const
{
    if (s.disabled)
        return disabled;
    if (s.selected)
        return selected;
    if (s.pressed)
        return pressed;
    if (s.hover)
        return hover;
    if (s.focused)
        return focused;
    return normal;
}

const font* font_set::pick(const widget& w) const
{
    return pick(state_of(w));
}

} // namespace tessaro
