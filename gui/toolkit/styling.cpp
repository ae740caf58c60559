/*
 * Styles widgets from the skin by kind number. Each function applies the skin minimum size, then
 * applies a fixed group of settings for a known kind (sizes in skin units, painters, fonts,
 * colours, alignment), and returns its argument. Labels and draggers read their settings from
 * table rows, while the other widgets switch on the kind inline. The scroll bar, list and sheet
 * helpers style their inner parts through the simpler helpers.
 */
#include "gui/toolkit/styling.h"

#include "gui/toolkit/bar.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/scroll_button.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/solid_painter.h"
#include "gui/toolkit/state_painter.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// Marks a table entry that sets no painter or no colours.
constexpr int none = -1;

void min_3u(widget& w)
{
    apply_skin_min_size(w);
}

// Makes the dialog highlight the widget under the pointer and give it the left button.
void set_reacts(widget& w)
{
    w.imp().set_flag(flag_hover | flag_left, true);
}

// One row of the label table. Sizes are in units; padding -1 keeps the common padding (3, 3, 0, 0).
struct label_kind {
    // Width in skin units; 0 together with a height of 0 leaves the size as it is.
    int width;
    int height; // 0: only the width is set
    int padding;
    bool reacts;
    int painter; // none, -2 for the solid painter
    int fonts;
    int colours;
    int alignment;
};

// Kept distinct from none so that apply_painter can tell the two apart.
constexpr int solid = -2;
constexpr int keep_padding = -1;

// Row i styles label kind i; kinds 14 to 18 share the last row and differ only in font.
constexpr label_kind label_kinds[] = {
    {10, 0, 0, true, solid, 1, 3, 4},               // 0
    {10, 0, 0, true, none, 1, 0, 4},                // 1
    {20, 0, 0, true, 0, 5, 1, 4},                   // 2
    {17, 0, 0, true, 3, 5, 1, 4},                   // 3
    {10, 0, keep_padding, false, none, 0, none, 3}, // 4: padding left 3 only, below
    {12, 0, keep_padding, false, 42, 0, 4, 5},      // 5: padding and margin below
    {10, 0, keep_padding, false, none, 0, none, 5}, // 6
    {10, 0, 0, false, none, 0, none, 4},            // 7
    {16, 0, 0, true, 41, 1, 5, 4},                  // 8
    {12, 0, 0, true, 42, 0, 4, 4},                  // 9
    {10, 0, keep_padding, true, none, 1, none, 3},  // 10
    {10, 0, keep_padding, true, none, 2, none, 3},  // 11
    {12, 5, 3, true, none, 4, 8, 0},                // 12: 5u + 2 high
    {0, 0, 3, true, none, 4, 9, 0},                 // 13
    {0, 0, keep_padding, false, none, 7, 4, 3},     // 14 to 18: fonts 7 to 11
};

void apply_painter(widget& w, int painter)
{
    // The solid entry takes the skin's shared solid painter; any other value except none is
    // applied as a skin painter index.
    if (painter == solid)
        w.set_background(get_skin_solid_painter());
    else if (painter != none)
        apply_skin_painter(painter, w);
}

} // namespace

label* style_label(label* l, int kind, const std::wstring& text)
{
    const int u = skin_unit();
    min_3u(*l);
    if (!text.empty())
        l->set_text(text);
    // Out-of-range kinds still get the minimum size and the text, plus the common padding.
    if (kind < 0 || kind > 18) {
        l->imp().set_padding(3, 3, 0, 0);
        return l;
    }
    // Kinds 15 to 18 clamp to row 14, and their font is derived from the kind below: kind 16 takes
    // fonts 7 + 16 - 14 = 9.
    const label_kind& k = label_kinds[std::min(kind, 14)];
    // The padding is stored once, so that styling again with the same kind changes nothing.
    if (kind == 4)
        l->imp().set_padding(3, 0, 0, 0);
    else if (kind == 5)
        l->imp().set_padding(3, u, 0, 0);
    else if (k.padding != keep_padding)
        l->imp().set_padding(k.padding, k.padding, k.padding, k.padding);
    else
        l->imp().set_padding(3, 3, 0, 0);
    // Example: kind 12 with u = 8 is 96 wide and 5 × 8 + 2 = 42 high.
    if (k.height)
        l->set_size(k.width * u, k.height * u + 2);
    else if (k.width)
        l->set_width(k.width * u);
    if (kind == 5) {
        l->imp().set_margin(u, 0, 0, 0);
        l->set_enabled(false);
    }
    if (k.reacts)
        set_reacts(*l);
    apply_painter(*l, k.painter);
    l->set_font(get_skin_fonts(kind >= 14 ? 7 + kind - 14 : k.fonts));
    // Without a colour entry the label keeps its current colours.
    if (k.colours != none)
        apply_skin_label_colours(k.colours, *l);
    l->set_alignment(k.alignment);
    return l;
}

dragger* style_dragger(dragger* d, int kind)
{
    struct dragger_kind {
        int width, painter, fonts, colours, alignment;
    };
    static constexpr dragger_kind kinds[] = {
        {10, none, 1, none, 4}, {12, 42, 0, 4, 4}, {10, none, 1, none, 3},
        {10, none, 2, none, 3}, {9, 4, 5, 1, 4},
    };
    const int u = skin_unit();
    min_3u(*d);
    // Every dragger gets this padding, even one of an unknown kind.
    d->imp().set_padding(4, 4, 2, 2);
    if (kind < 0 || kind > 4)
        return d;
    const dragger_kind& k = kinds[kind];
    d->set_width(k.width * u);
    apply_painter(*d, k.painter);
    d->set_fonts(get_skin_fonts(k.fonts));
    if (k.colours != none)
        apply_skin_dragger_colours(k.colours, *d);
    d->set_alignment(k.alignment);
    return d;
}

image* style_image(image* i, int kind, int image_set)
{
    const int u = skin_unit();
    min_3u(*i);
    // Kinds 0 to 5 react and centre their image; only kinds 1 to 4 set a width, and only kinds 3
    // to 5 set a painter.
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        set_reacts(*i);
        i->set_alignment(image_centred);
        if (kind == 1)
            i->set_width(10 * u);
        else if (kind >= 2 && kind <= 4)
            i->set_width(9 * u);
        if (kind == 3)
            apply_skin_painter(1, *i);
        else if (kind == 4)
            apply_skin_painter(2, *i);
        else if (kind == 5)
            apply_skin_painter(52, *i);
        break;
    case 6:
        // A one-pixel separator line, as wide as the middle column.
        i->set_min_size(0, 0);
        i->set_size(672, 1);
        break;
    default:
        break;
    }
    // Any other value replaces the image with that skin image set, for every kind including
    // unknown ones.
    if (image_set != 159)
        i->set_image(get_skin_images(image_set));
    return i;
}

scroller* style_scroller(scroller* s, int orientation)
{
    min_3u(*s);
    if (orientation != 0 && orientation != 1)
        return s;
    // The thumb image set is chosen by orientation, and the set's own cuts slice it.
    const int thumb = orientation == 1 ? 134 : 135;
    s->set_horizontal(orientation == 1);
    const tessaro::image_set* set = get_skin_images(thumb);
    s->set_thumb_image(set, set->cuts);
    apply_skin_painter(orientation == 1 ? 55 : 56, *s);
    s->repaint();
    return s;
}

slider* style_slider(slider* s, int orientation)
{
    min_3u(*s);
    if (orientation != 0 && orientation != 1)
        return s;
    s->set_horizontal(orientation == 1);
    // The thumb is three units long along the track; its image set follows the orientation, as for
    // the scroller.
    s->set_thumb(get_skin_images(orientation == 1 ? 134 : 135), 3 * skin_unit());
    return s;
}

sash* style_sash(sash* s, int kind)
{
    // Unknown kinds skip even the minimum size; kind 1 gets no painter.
    if (kind != 0 && kind != 1)
        return s;
    const int u = skin_unit();
    s->set_min_size(u, u);
    set_reacts(*s);
    if (kind == 0)
        apply_skin_painter(53, *s);
    return s;
}

bar* style_bar(bar* b, int kind)
{
    // Other kinds keep the current arrangement.
    min_3u(*b);
    if (kind == 0)
        b->set_arrangement(bar_down);
    else if (kind == 1)
        b->set_arrangement(bar_right);
    return b;
}

namespace
{

// Each arrow and step button takes the left button, its skin image set and one shared painter.
void style_button(scroll_button& b, int image_set)
{
    min_3u(b);
    set_reacts(b);
    b.set_image(get_skin_images(image_set));
    apply_skin_painter(49, b);
}

} // namespace

scrollbar* style_scrollbar(scrollbar* s, int orientation, bool step_buttons)
{
    const int u = skin_unit();
    if (orientation != 0 && orientation != 1)
        return s;
    const bool horizontal = orientation == 1;
    // Example: u = 8 gives a horizontal minimum of 48 × 24 and a vertical one of 24 × 48.
    if (horizontal)
        s->set_min_size(6 * u, 3 * u);
    else
        s->set_min_size(3 * u, 6 * u);
    s->set_horizontal(horizontal);
    style_scroller(&s->get_scroller(), orientation);
    style_button(s->back_arrow(), horizontal ? 12 : 10);
    style_button(s->forward_arrow(), horizontal ? 11 : 9);
    s->set_spacing(0);
    // Without step buttons, their visibility is left as it was.
    if (step_buttons) {
        style_button(s->back_step(), horizontal ? 16 : 14);
        style_button(s->forward_step(), horizontal ? 15 : 13);
        s->back_step().imp().set_visible(true);
        s->forward_step().imp().set_visible(true);
    }
    return s;
}

view* style_view(view* v, int kind, bool step_buttons)
{
    min_3u(*v);
    // The arrangement is set for every kind, so the scroll bar stands to the right of the frame.
    v->set_arrangement(bar_right);
    if (kind != 0 && kind != 1)
        return v;
    if (kind == 1) {
        v->set_spacing(0);
        min_3u(v->header());
        v->header().set_arrangement(bar_right);
        v->header().set_spacing(0);
        v->frame().set_spacing(0);
    }
    v->rows().set_spacing(1);
    v->rows().imp().set_padding(0, 0, 0, 0);
    // Lists always scroll vertically, whatever the kind.
    style_scrollbar(&v->get_scrollbar(), 0, step_buttons);
    return v;
}

sheet* style_sheet(sheet* s)
{
    min_3u(*s);
    s->set_arrangement(bar_right);
    s->set_spacing(0);
    s->set_flexible(&s->content());
    s->content().set_arrangement(bar_down);
    s->content().set_spacing(3);
    style_scrollbar(&s->get_scrollbar(), 0, false);
    // A sheet's scroll bar stays shown even when the content fits.
    s->get_scrollbar().set_auto_hide(false);
    s->get_scrollbar().imp().set_visible(true);
    return s;
}

flexbar* style_treeitem(flexbar* row, image* expander, label* name, int depth, bool has_children,
                        bool expanded)
{
    const int u = skin_unit();
    min_3u(*row);
    row->set_spacing(0);
    row->set_arrangement(bar_right);
    row->set_flexible(name);
    min_3u(*expander);
    set_reacts(*expander);
    expander->set_alignment(image_centred);
    // Kind 11 sets no painter or colours; the two calls after it add them.
    style_label(name, 11, L"");
    apply_skin_painter(40, *name);
    apply_skin_label_colours(4, *name);
    // Example: depth 2 with u = 8 gives an expander 72 wide.
    expander->set_width((depth + 1) * 3 * u);
    expander->set_alignment(image_top_right);
    if (has_children) {
        apply_skin_painter(49, *expander);
        expander->set_image(get_skin_images(expanded ? 18 : 17));
    } else {
        // A leaf's expander is disabled and gets no arrow image from here.
        expander->set_enabled(false);
    }
    return row;
}

} // namespace tessaro
