// Draws each image of the default skin into a canvas of the table's size.
#pragma once

#include "gui/toolkit/skin_table.h"
#include "tools/draw_skin/look.h"

namespace tessaro::skin_art
{

// The image set's picture in one state, onto a transparent canvas of the set's size.
void draw_image_set(canvas& c, const skin_image_info& info, state s);

// The groups of pictures, by the kind of widget that shows them.
bool draw_button_picture(canvas& c, const skin_image_info& info, state s);
bool draw_rack_picture(canvas& c, const skin_image_info& info, state s);
bool draw_view_picture(canvas& c, const skin_image_info& info, state s);
bool draw_page_picture(canvas& c, const skin_image_info& info, state s);

// The palette image (its swatches hold the skin's 62 colours) and background n (0 to 2).
void draw_palette(canvas& c);
void draw_background(canvas& c, int n);

// The program's window icon, a square of skin_app_icon_size.
void draw_app_icon(canvas& c);

// The skin's colours as 0xRRGGBB, in the palette's order.
const uint32_t* default_skin_colours();

} // namespace tessaro::skin_art
