/*
 * Resolves a widget's colour from its state. The constructor fills any unset disabled, hover and
 * pressed colour with the normal one, so any constructed set gives a colour for every state.
 */
#include "gui/toolkit/colour_set.h"

namespace tessaro
{

colour_set::colour_set(colour normal_colour, std::optional<colour> disabled_colour,
                       std::optional<colour> hover_colour, std::optional<colour> pressed_colour,
                       std::optional<colour> selected_colour)
    : normal(normal_colour), disabled(disabled_colour.value_or(normal_colour)),
      hover(hover_colour.value_or(normal_colour)), pressed(pressed_colour.value_or(normal_colour)),
      focused(normal_colour), selected(selected_colour)
{
}

std::optional<colour> colour_set::pick(const widget_state& s) const
{
    if (s.disabled)
        return disabled;
    // A selected widget with no selected colour falls through, so a selected, hovered one gets the
    // hover colour.
    if (s.selected && selected)
        return selected;
    if (s.pressed)
        return pressed;
    if (s.hover)
        return hover;
    if (s.focused)
        return focused;
    return normal;
}

std::optional<colour> colour_set::pick(const widget& w) const
{
    return pick(state_of(w));
}

} // namespace tessaro
