/*
 * Builds the rows of the track setup sheets. setup_row makes each row a right-running flexbar with
 * a fixed-width caption, and value, number and check each add one widget after it. Where that
 * widget has a fixed width, a trailing blank label is made flexible to take up the rest of the
 * row. heading and end_section mark where sections start and end.
 */
#include "gui/edit/gui_track_setup_rows.h"

#include "gui/toolkit/dragger.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro::setup_rows
{

namespace
{

// Every row is 3 units high, and its caption is 40 units wide.
flexbar* setup_row(bar& content, const wchar_t* caption)
{
    const int u = skin_unit();
    flexbar* row = content.imp().add(new flexbar(bar_right));
    style_bar(row, 1);
    apply_skin_min_size(*row);
    row->set_height(3 * u);
    row->set_spacing(1);
    label* name = row->imp().add(style_label(new label, 4, caption));
    apply_skin_painter(44, *name);
    apply_skin_label_colours(6, *name);
    name->set_width(40 * u);
    return row;
}

} // namespace

void heading(bar& content, const wchar_t* text)
{
    label* h = content.imp().add(style_label(new label, 16, text));
    h->set_height(4 * skin_unit());
}

label* value(bar& content, const wchar_t* caption, int width)
{
    flexbar* row = setup_row(content, caption);
    label* v = row->imp().add(style_label(new label, 11, L" "));
    apply_skin_painter(40, *v);
    apply_skin_label_colours(4, *v);
    // width > 0 fixes the pixel width, 0 lets the value take the rest of the row, and a negative
    // width keeps the style's size.
    if (width > 0)
        v->set_width(width);
    else if (width == 0)
        row->set_flexible(v);
    // In both non-zero cases a flexible blank label fills the space after the value.
    if (width != 0) {
        label* rest = row->imp().add(style_label(new label, 6, L" "));
        row->set_flexible(rest);
    }
    return v;
}

dragger* number(bar& content, const wchar_t* caption, int minimum, int maximum)
{
    flexbar* row = setup_row(content, caption);
    dragger* d = row->imp().add(style_dragger(new dragger, 3));
    apply_skin_painter(40, *d);
    apply_skin_dragger_colours(4, *d);
    d->set_width(10 * skin_unit());
    // The dragger moves over minimum..maximum, for example -64..64 for a transpose row.
    d->set_range(minimum, maximum);
    label* rest = row->imp().add(style_label(new label, 6, L" "));
    row->set_flexible(rest);
    return d;
}

image* check(bar& content, const wchar_t* caption)
{
    flexbar* row = setup_row(content, caption);
    image* box = row->imp().add(style_image(new image, 0, 159));
    apply_skin_painter(49, *box);
    box->set_image(get_skin_images(19));
    box->set_width(3 * skin_unit());
    label* rest = row->imp().add(style_label(new label, 6, L" "));
    row->set_flexible(rest);
    return box;
}

void end_section(bar& content)
{
    // The bottom margin goes on whatever child was added last; with no children, nothing changes.
    const int n = content.child_count();
    if (n > 0)
        content.child_at(n - 1)->imp().set_margin(0, 0, 0, skin_unit());
}

} // namespace tessaro::setup_rows
