// Skin entries and small helpers shared by the clip editor's views.
#pragma once

#include "gui/toolkit/image_set.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/geometry.h"

#include <algorithm>
#include <cstddef>

namespace tessaro::pattern_view
{

// The selection frame's image set.
inline constexpr int set_selection = 156;
// Option bit of the settings: follow the song position.
inline constexpr int option_follow = 13;
// Option bit of the settings: light the keys the current slot is sounding.
inline constexpr int option_highlight = 15;

// A rectangle from its corner and size, never negative in size.
inline rect box(int x, int y, int w, int h)
{
    return rect(std::max(0, w), std::max(0, h), x, y);
}

// Skin colour n, black when the skin has none.
inline colour skin_colour(int n)
{
    const auto& colours = get_skin().colours;
    return n >= 0 && n < int(colours.size()) && colours[std::size_t(n)] ? *colours[std::size_t(n)] : colour();
}

inline const font* skin_font(int n)
{
    const auto& fonts = get_skin().fonts;
    return n >= 0 && n < int(fonts.size()) ? fonts[std::size_t(n)].get() : nullptr;
}

// Entry of an image set, null when the skin has no picture there.
inline const bitmap* skin_bitmap(int set, int entry)
{
    const image_set* s = get_skin_images(set);
    const bitmap* b = s ? s->get(entry) : nullptr;
    return b && !b->empty() ? b : nullptr;
}

// The largest multiple of step not above value.
inline int floor_to(int value, int step)
{
    if (step <= 1)
        return value;
    return value >= 0 ? value / step * step : -((-value + step - 1) / step) * step;
}

// Adds the child to the parent, which owns it; returns it.
template <class W> W* add(widget& parent, W* child)
{
    parent.imp().add_child(child);
    return child;
}

} // namespace tessaro::pattern_view
