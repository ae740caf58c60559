// Single entries of the process skin, and the functions that apply one entry to a widget.
// An index outside its table is a programming error: the program ends with a message.
#pragma once

namespace tessaro
{

class colour_set;
class dragger;
class font_set;
class image_set;
class label;
class solid_painter;
class state_painter;
class widget;

colour_set* get_skin_colours(int n);
font_set* get_skin_fonts(int n);
// Image sets 0 to 158.
image_set* get_skin_images(int n);
solid_painter* get_skin_solid_painter();
state_painter* get_skin_painter(int n);
// The layout unit u (skin metric 0), 6 pixels before a skin is loaded.
int skin_unit();

// The widget's background becomes state painter n (a repaint follows only when it changed).
void apply_skin_painter(int n, widget& w);
void apply_skin_label_colours(int n, label& l);
void apply_skin_dragger_colours(int n, dragger& d);
// Minimum size 3u by 3u.
void apply_skin_min_size(widget& w);

} // namespace tessaro
