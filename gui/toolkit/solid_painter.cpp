/*
 * Paints an optional inner layer first, then fills the inset rect over it with the plain colour
 * or, failing that, the colour the set picks.
 */
#include "gui/toolkit/solid_painter.h"

#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/widget.h"

#include <algorithm>

namespace tessaro
{

void solid_painter::paint(widget& w, canvas& c)
{
    if (inner)
        inner->paint(w, c);
    std::optional<colour> fill = plain;
    if (!fill && set)
        fill = set->pick(w);
    if (!fill)
        return;
    // Insets as wide as the widget clamp the size to 0 and skip the fill.
    const int width = std::max(0, w.width() - cuts.left - cuts.right);
    const int height = std::max(0, w.height() - cuts.top - cuts.bottom);
    if (width > 0 && height > 0)
        c.fill_rect(rect(width, height, cuts.left, cuts.top), *fill, 255);
}

} // namespace tessaro
