/*
 * Builds the shared parts of the Surface and Render settings sheets: a captioned row, a value
 * label inside it, a section heading, and the separator under a tab's button bar. Every size is
 * given in skin units, so the rows scale with the skin.
 */
#include "gui/project/gui_project_rows.h"

#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

flexbar* add_project_row(bar& content, const wchar_t* caption)
{
    const int u = skin_unit();
    flexbar* row = content.imp().add(new flexbar(bar_right));
    apply_skin_min_size(*row);
    row->set_height(3 * u);
    row->set_spacing(1);
    label* name = row->imp().add(style_label(new label, 4, caption));
    apply_skin_painter(44, *name);
    apply_skin_label_colours(6, *name);
    name->set_width(40 * u);
    return row;
}

label* add_project_value(flexbar& row, int width_units)
{
    label* value = row.imp().add(style_label(new label, 11, L"-"));
    apply_skin_painter(40, *value);
    apply_skin_label_colours(4, *value);
    // A positive width is fixed in units; zero or less makes the value take the rest of the row's
    // width.
    if (width_units > 0)
        value->set_width(width_units * skin_unit());
    else
        row.set_flexible(value);
    return value;
}

label* add_project_heading(bar& content, const wchar_t* text)
{
    label* heading = content.imp().add(style_label(new label, 16, text));
    heading->set_height(4 * skin_unit());
    return heading;
}

void add_project_separator(flexbar& page)
{
    page.imp().add(style_image(new image, 6, 139));
}

} // namespace tessaro
