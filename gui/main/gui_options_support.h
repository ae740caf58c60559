// Pieces shared by the option pages: the separator line, a list with a heading row, a caption
// with its value, the menus and boxes shown over the main window, and clamping stored values to
// the option lists they index.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

class bar;
class flexbar;
class label;
class sash;
class view;
class widget;

// A styled list (kind 1) whose heading row holds the texts; heading `flexible` (by default the
// last) takes the room left.
view* make_headed_list(const std::vector<std::wstring>& headings, const std::vector<int>& widths_in_units,
                       int flexible = -1);
// A sash at the right edge of the target, added to the bar of lists it relays out.
sash* add_sash(flexbar& lists, widget* target);
// Widens the label, where it is narrower, to its text in its normal font plus its padding, so that
// a caption is never shortened whatever the font style. Measures text: for pages being shown.
void fit_caption(label& l);
// A row bar of a list: left to right, one unit high rows of 3 units.
flexbar* make_list_row();
// A plain menu at the pointer over the widget's window; -1 when dismissed.
int options_menu(widget& w, const std::vector<std::wstring>& items);
// An information box over the widget's window.
void options_information(widget& w, const std::wstring& text);
// The items of a constant table entry, and an item without its leading menu flag character.
std::vector<std::wstring> constant_items(unsigned entry);
std::wstring constant_item(unsigned entry, int index);
// The value brought into 0..count-1 (0 for an empty list).
int clamp_index(int value, int count);

} // namespace tessaro
