/*
 * Draws the widget-sized top-left part of the bitmap at the widget's origin at alpha 255, skipping
 * a null or empty bitmap.
 */
#include "gui/toolkit/bitmap_painter.h"

#include "gui/toolkit/widget.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace tessaro
{

void bitmap_painter::paint(widget& w, canvas& c)
{
    if (!image_ || image_->empty())
        return;
    c.draw_bitmap_part(rect(w.width(), w.height(), 0, 0), point(0, 0), *image_, 255);
}

} // namespace tessaro
