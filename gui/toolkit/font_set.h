// One font per widget state (all the same font when built), picked like a colour set except that
// a selected widget always takes the selected font.
#pragma once

#include "gui/toolkit/widget_state.h"

namespace tessaro
{

class font;
class widget;

class font_set
{
  public:
    font_set() = default;
    // Every entry the same font (not owned).
    explicit font_set(const font* f) : normal(f), disabled(f), hover(f), pressed(f), focused(f), selected(f)
    {
    }

    // Order: disabled, selected, pressed, hover, focused, normal. May be null.
    const font* pick(const widget_state& s) const;
    const font* pick(const widget& w) const;

    const font* normal = nullptr;
    const font* disabled = nullptr;
    const font* hover = nullptr;
    const font* pressed = nullptr;
    const font* focused = nullptr;
    const font* selected = nullptr;
};

} // namespace tessaro
