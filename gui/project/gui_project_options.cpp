/*
 * Builds the Surface tab as a sheet of value labels: one for the remote MIDI channel and one for
 * each of the eight transport functions. The labels edit the project's surface through menus.
 * Clicking a label opens a menu of a constant list, and the chosen index minus one is written to
 * the surface. changed() then flags the project's remote table for rebuild, and refresh() rereads
 * every value. update reruns refresh on change_project and change_project_pages.
 */
#include "gui/project/gui_project_options.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/project/gui_project_options_imp.h"
#include "gui/project/gui_project_rows.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

// Row n edits the surface note at row_notes[n], so the order of the rows need not follow the
// surface's note order.
const int gui_project_options_imp::row_notes[function_count] = {
    project_surface::start_stop_note, project_surface::record_note,   project_surface::record_drop_note,
    project_surface::rewind_note,     project_surface::backward_note, project_surface::forward_note,
    project_surface::loop_note,       project_surface::clip_note};

gui_project_options::gui_project_options(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_project_options_imp>(this, app))
{
}

gui_project_options::~gui_project_options() = default;

void gui_project_options::update(const change_kinds& kinds)
{
    const auto has = [&](int kind) { return int(kinds.size()) > kind && kinds[std::size_t(kind)]; };
    if (has(change_project) || has(change_project_pages))
        imp_->refresh();
}

gui_project_options_imp::gui_project_options_imp(gui_project_options* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);
    flexbar* top = owner->imp().add(new flexbar(bar_right));
    top->set_height(3 * u);
    add_project_separator(*owner);
    rows = owner->imp().add(style_sheet(new sheet(u)));
    owner->set_flexible(rows);
    bar& content = rows->content();

    add_project_heading(content, L"Global");
    flexbar* channel_row = add_project_row(content, L"MIDI Channel");
    channel_row->imp().set_margin(0, 0, 0, u);
    channel = add_project_value(*channel_row, 10);
    channel->connect_clicked([this] { choose_remote_channel(); });

    add_project_heading(content, L"Transport");
    const wchar_t* const captions[function_count] = {L"Start/Stop",  L"Record On/Off", L"Record Drop",
                                                     L"Rewind",      L"Backward",      L"Forward",
                                                     L"Loop On/Off", L"Clip On/Off"};
    for (int n = 0; n < function_count; ++n) {
        label* value = add_project_value(*add_project_row(content, captions[n]), 10);
        value->connect_clicked([this, n] { choose_note(n); });
        notes[std::size_t(n)] = value;
    }
}

void gui_project_options_imp::refresh()
{
    const project_surface& s = *app->imp->project->surface;
    // Stored values index their lists only through constant_item, which clamps them.
    channel->set_text(constant_item(42, s.remote_channel + 1));
    for (int n = 0; n < function_count; ++n)
        notes[std::size_t(n)]->set_text(constant_item(45, s.note[std::size_t(row_notes[n])] + 1));
}

void gui_project_options_imp::changed()
{
    // Only the flag is set here; this tab never rebuilds the remote table itself.
    app->imp->project->rebuild_remote_table = true;
    refresh();
}

void gui_project_options_imp::choose_remote_channel()
{
    const std::vector<std::wstring> items = constant_items(42);
    const int k = options_menu(*owner, items);
    // A negative index, or one past the end of the list, leaves the channel as it was.
    if (k < 0 || k >= int(items.size()))
        return;
    // Menu item k stores k - 1: picking item 0 stores -1 and item 1 stores 0, and refresh adds the
    // one back for display.
    app->imp->project->surface->remote_channel = k - 1;
    changed();
}

void gui_project_options_imp::choose_note(int n)
{
    // Rows outside 0..7 are ignored, because row_notes has only eight entries.
    if (n < 0 || n >= function_count)
        return;
    const std::vector<std::wstring> items = constant_items(45);
    const int k = options_menu(*owner, items);
    if (k < 0 || k >= int(items.size()))
        return;
    app->imp->project->surface->note[std::size_t(row_notes[n])] = k - 1;
    changed();
}

} // namespace tessaro
