#include "gui/toolkit/dialog_painter.h"

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace tessaro
{

void dialog_painter::paint(widget& w, canvas& c)
{
    if (backgrounds.empty() && fallback)
        c.fill_rect(rect(w.width(), w.height(), 0, 0), *fallback, 255);
    dialog* d = w.get_dialog();
    if (!d)
        return;
    const int index = d->background_index();
    if (index < 0 || index >= int(backgrounds.size()) || !backgrounds[index] || backgrounds[index]->empty())
        return;
    const point at = w.imp().absolute_position();
    c.draw_bitmap_part(rect(w.width(), w.height(), at.x, at.y), point(0, 0), *backgrounds[index], 255);
}

} // namespace tessaro
