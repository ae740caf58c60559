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

inline point centre_of(widget& w)
{
    const point at = w.imp().absolute_position();
    return point(at.x + w.width() / 2, at.y + w.height() / 2);
}

} // namespace tessaro::test
