// One colour per widget state, and the rule that picks the one for a widget.
// Pick order, first match wins: disabled; selected (when a selected colour exists); pressed;
// hover; focused; normal.
#pragma once

#include "gui/toolkit/widget_state.h"
#include "platform/colour.h"

#include <optional>

namespace tessaro
{

class widget;

class colour_set
{
  public:
    colour_set() = default;
    // A missing disabled, hover or pressed colour takes the normal one; the focused colour is the
    // normal one; the selected colour may stay empty.
    colour_set(colour normal, std::optional<colour> disabled, std::optional<colour> hover,
               std::optional<colour> pressed, std::optional<colour> selected);

    // Empty only for a default-made set.
    std::optional<colour> pick(const widget_state& s) const;
    std::optional<colour> pick(const widget& w) const;

    std::optional<colour> normal;
    std::optional<colour> disabled;
    std::optional<colour> hover;
    std::optional<colour> pressed;
    std::optional<colour> focused;
    std::optional<colour> selected;
};

} // namespace tessaro
