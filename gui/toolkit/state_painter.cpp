/*
 * Draws the image the set picks for the widget, either sliced over its full rect or unscaled at
 * its origin.
 */
#include "gui/toolkit/state_painter.h"

#include "gui/toolkit/image_set.h"
#include "gui/toolkit/widget.h"

namespace tessaro
{

void state_painter::paint(widget& w, canvas& c)
{
    if (!set)
        return;
    const bitmap* image = set->pick(w);
    // If the set picks nothing, or picks an empty image, nothing is drawn.
    if (!image || image->empty())
        return;
    if (set->sliced)
        c.draw_bitmap_sliced(set->cuts, rect(w.width(), w.height(), 0, 0), *image, 255);
    else
        c.draw_bitmap(point(0, 0), *image, 255);
}

} // namespace tessaro
