// Where a widget of a window laid out off-screen in the test's process sits, in window
// coordinates: the tests click the same places in the program's own window.
#pragma once

#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/geometry.h"

namespace tessaro::test
{

inline rect place_of(widget& w)
{
    const point at = w.imp().absolute_position();
    return rect(w.width(), w.height(), at.x, at.y);
}

// Whether w is laid out inside area: a widget of a page not yet laid out where it shows keeps the
// place it had (or none), which a click must not go to.
inline bool lies_within(widget& w, widget& area)
{
    const rect a = place_of(area), r = place_of(w);
    return r.width > 0 && r.height > 0 && r.x >= a.x && r.y >= a.y && r.x + r.width <= a.x + a.width &&
           r.y + r.height <= a.y + a.height;
}

inline point centre_of(widget& w)
{
    const point at = w.imp().absolute_position();
    return point(at.x + w.width() / 2, at.y + w.height() / 2);
}

} // namespace tessaro::test
