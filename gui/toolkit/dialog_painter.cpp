/*
 * Paints a dialog's background under a widget: chosen takes the bitmap at the dialog's background
 * index, paint draws it or the fallback colour, and paints_by_place reports whether that
 * background covers the widget fully.
 */
#include "gui/toolkit/dialog_painter.h"

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

#include <algorithm>

namespace tessaro
{

const bitmap* dialog_painter::chosen(const widget& w) const
{
    const dialog* d = w.get_dialog();
    const int index = d ? d->background_index() : -1;
    // No dialog, a negative index or one past the list all give null, which paint handles like an
    // empty bitmap.
    return index >= 0 && index < int(backgrounds.size()) ? backgrounds[std::size_t(index)] : nullptr;
}

bool dialog_painter::paints_by_place(const widget& w) const
{
    const bitmap* image = chosen(w);
    return !image || image->opaque();
}

void dialog_painter::paint(widget& w, canvas& c)
{
    const bitmap* image = chosen(w);
    if (!image || image->empty()) {
        if (fallback)
            c.fill_rect(rect(w.width(), w.height(), 0, 0), *fallback, 255);
        return;
    }
    const point at = w.imp().absolute_position();
    c.draw_bitmap_part(rect(w.width(), w.height(), at.x, at.y), point(0, 0), *image, 255);
    if (!fallback)
        return;
    // A window made larger than the skin by force shows the fallback colour beyond the picture.
    const int inside_w = std::clamp(image->width() - at.x, 0, w.width());
    const int inside_h = std::clamp(image->height() - at.y, 0, w.height());
    if (inside_w < w.width())
        c.fill_rect(rect(w.width() - inside_w, w.height(), inside_w, 0), *fallback, 255);
    if (inside_h < w.height())
        c.fill_rect(rect(inside_w, w.height() - inside_h, 0, inside_h), *fallback, 255);
}

} // namespace tessaro
