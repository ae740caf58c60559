/*
 * Clears the canvas, fills a rounded square in line_colour, a second one inset s/32 per side in
 * selected_colour, then centres the keys glyph at 0.62 of the width.
 */
#include "platform/path.h"
#include "tools/draw_skin/glyphs.h"
#include "tools/draw_skin/pictures.h"

namespace tessaro::skin_art
{

void draw_app_icon(canvas& c)
{
    const double s = c.width();
    c.erase(rect(c.width(), c.height(), 0, 0));
    c.fill_path(path().rounded_rectangle(0, 0, s, s, s * 0.18), line_colour, 255);
    c.fill_path(path().rounded_rectangle(s / 32, s / 32, s - s / 16, s - s / 16, s * 0.16), selected_colour,
                255);
    draw_glyph(c, glyph::keys, s / 2, s / 2, s * 0.62, accent_colour);
}

} // namespace tessaro::skin_art
