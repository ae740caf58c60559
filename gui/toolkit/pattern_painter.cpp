/*
 * Fills the widget's whole rect, from its origin, with the bitmap as a pattern, and draws nothing
 * when the bitmap is null or empty.
 */
#include "gui/toolkit/pattern_painter.h"

#include "gui/toolkit/widget.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace tessaro
{

void pattern_painter::paint(widget& w, canvas& c)
{
    if (!image_ || image_->empty())
        return;
    c.fill_pattern(rect(w.width(), w.height(), 0, 0), *image_);
}

} // namespace tessaro
