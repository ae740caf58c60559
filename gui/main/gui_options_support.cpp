/*
 * Builds the widgets and small dialogs that the option pages share, as free functions over the
 * toolkit's bars, views, labels and sashes. Each maker creates its widget with new and either
 * returns it or adds it to the bar it is given. The menu and message helpers look up the widget's
 * dialog and show over it. constant_item reads a table entry, splits it on '|', clamps the index
 * with clamp_index and strips the menu prefix, so a stored value that is out of range still names
 * an item.
 */
#include "gui/main/gui_options_support.h"

#include "app/constants.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/popup_menu.h"
#include "platform/text.h"
#include "platform/window_imp.h"

#include <algorithm>

namespace tessaro
{

sash* add_sash(flexbar& lists, widget* target)
{
    // The sash is added to the lists bar itself and set to relay that bar out, resizing the target
    // from its right edge.
    sash* s = lists.imp().add(style_sash(new sash, 0));
    s->set_target(target);
    s->set_relayout(&lists);
    s->set_edge(sash_right);
    return s;
}

view* make_headed_list(const std::vector<std::wstring>& headings, const std::vector<int>& widths_in_units,
                       int flexible)
{
    // A negative value picks the last heading. With no headings it becomes -1, and no heading is
    // made flexible.
    if (flexible < 0)
        flexible = int(headings.size()) - 1;
    const int u = skin_unit();
    view* v = style_view(new view, 1, false);
    v->header().set_height(3 * u);
    for (std::size_t i = 0; i < headings.size(); ++i) {
        label* head = v->header().imp().add(style_label(new label, 7, headings[i]));
        apply_skin_painter(44, *head);
        apply_skin_label_colours(5, *head);
        // A heading beyond the widths given, or with a width of zero or less, keeps its styled
        // width.
        const int w = i < widths_in_units.size() ? widths_in_units[i] : 0;
        if (w > 0)
            head->set_width(w * u);
        if (int(i) == flexible)
            v->header().set_flexible(head);
    }
    return v;
}

void fit_caption(label& l)
{
    const font_set* fonts = l.fonts();
    if (!fonts || !fonts->normal)
        return;
    // The 1×1 canvas only measures the text, and the +1 leaves one pixel beyond the padding. For
    // example, text 40 wide with padding 4 and 4 needs 49, so a label 45 wide grows to 49 and one
    // 60 wide stays as it is.
    canvas measure(size(1, 1));
    const spacing4& pad = l.imp().padding();
    const int needed = measure.text_extent(*fonts->normal, l.text()).width + pad.left + pad.right + 1;
    l.set_width(std::max(l.width(), needed));
}

flexbar* make_list_row()
{
    flexbar* row = new flexbar(bar_right);
    apply_skin_min_size(*row);
    row->set_spacing(0);
    row->set_height(3 * skin_unit());
    return row;
}

namespace
{

window* window_of(widget& w)
{
    return w.get_dialog();
}

} // namespace

int options_menu(widget& w, const std::vector<std::wstring>& items)
{
    return popup_menu(items, window_of(w), -1);
}

void options_information(widget& w, const std::wstring& text)
{
    window* owner = window_of(w);
    // With no dialog found, the box is shown with no owner handle (0).
    show_message_box(owner ? owner->imp().native_handle() : 0, L"Information", text, box_information);
}

std::vector<std::wstring> constant_items(unsigned entry)
{
    return split_text(get_constant(entry), L"|");
}

std::wstring constant_item(unsigned entry, int index)
{
    const std::vector<std::wstring> items = constant_items(entry);
    if (items.empty())
        return {};
    // Out-of-range indexes pick the nearest end: with three items, -2 picks item 0 and 7 picks
    // item 2.
    return strip_menu_prefix(items[std::size_t(clamp_index(index, int(items.size())))]);
}

int clamp_index(int value, int count)
{
    // This guards std::clamp, whose range would be inverted (0..-1) for an empty list.
    if (count <= 0)
        return 0;
    return std::clamp(value, 0, count - 1);
}

} // namespace tessaro
