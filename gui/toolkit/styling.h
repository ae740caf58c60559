// The looks of the main window's widgets by kind number: a page builds a widget plainly and asks
// for, say, a kind 9 label; sizes (in units of u, skin metric 0), fonts, colours, painters and
// alignment follow from the skin. Each function returns the widget it was given. Every setting is
// a change-detecting store, so styling a widget again with the same kind requests nothing.
#pragma once

#include <string>

namespace tessaro
{

class bar;
class dragger;
class flexbar;
class image;
class label;
class sash;
class scrollbar;
class scroller;
class sheet;
class slider;
class view;

// Kinds 0 to 18 (see the table in the source); other kinds keep the common settings only. An
// empty text keeps the label's text.
label* style_label(label* l, int kind, const std::wstring& text);
// Kinds 0 to 4.
dragger* style_dragger(dragger* d, int kind);
// Kinds 0 to 6; image set 159 keeps the image the widget shows.
image* style_image(image* i, int kind, int image_set);
// Orientation 1 horizontal, 0 vertical.
scroller* style_scroller(scroller* s, int orientation);
slider* style_slider(slider* s, int orientation);
// Kind 0 a visible separator, 1 an invisible one; other kinds change nothing.
sash* style_sash(sash* s, int kind);
// Kind 0 a column, 1 a row.
bar* style_bar(bar* b, int kind);
scrollbar* style_scrollbar(scrollbar* s, int orientation, bool step_buttons);
// Kind 0 a plain list, 1 a list with a head row.
view* style_view(view* v, int kind, bool step_buttons);
sheet* style_sheet(sheet* s);
// A file-tree row: the expander indents by depth and shows the arrow of its state; the name label
// fills the rest.
flexbar* style_treeitem(flexbar* row, image* expander, label* name, int depth, bool has_children,
                        bool expanded);

} // namespace tessaro
