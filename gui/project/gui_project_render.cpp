/*
 * Builds the Render tab: Start and Explorer buttons above a sheet of render settings kept in the
 * application settings, and a render that runs synchronously on the GUI thread. The menu, dragger
 * and check handlers write the settings and call refresh, which rereads all of them and shows the
 * bars row or the tail row according to clip mode. During render_project the engine calls back
 * with progress and stage. Each callback updates the Start label and drives one dialog frame by
 * hand. Meanwhile set_busy disables the root widget and shows a busy cursor until the run ends.
 */
#include "gui/project/gui_project_render.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/engine/render.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/project/gui_project_render_imp.h"
#include "gui/project/gui_project_rows.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/file_manager.h"
#include "platform/globals.h"
#include "platform/text.h"
#include "platform/window_imp.h"

#include <algorithm>

namespace tessaro
{

// choose_sample_rate builds its menu from this table in the same order and stores rates[k] for
// menu item k.
const int gui_project_render_imp::rates[rate_count] = {44100, 48000, 88200, 96000, 192000, 384000};

gui_project_render::gui_project_render(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_project_render_imp>(this, app))
{
}

gui_project_render::~gui_project_render() = default;

void gui_project_render::update(const change_kinds& kinds)
{
    const auto has = [&](int kind) { return int(kinds.size()) > kind && kinds[std::size_t(kind)]; };
    // change_clip_mode matters here because it decides which of the bars and tail rows is shown.
    if (has(change_project) || has(change_project_pages) || has(change_clip_mode))
        imp_->refresh();
}

gui_project_render_imp::gui_project_render_imp(gui_project_render* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);
    buttons = owner->imp().add(new flexbar(bar_right));
    buttons->set_height(3 * u);
    buttons->set_spacing(1);
    start = buttons->imp().add(style_label(new label, 9, L"Start"));
    start->connect_clicked([this] { render_project(); });
    label* explore = buttons->imp().add(style_label(new label, 9, L"Explorer"));
    explore->connect_clicked([this] { explore_render_folder(); });
    add_project_separator(*owner);

    rows = owner->imp().add(style_sheet(new sheet(u)));
    owner->set_flexible(rows);
    bar& content = rows->content();
    destination = add_project_value(*add_project_row(content, L"Destination"), 0);
    format = add_project_value(*add_project_row(content, L"Format"), 20);
    format->connect_clicked([this] { choose_format(); });
    rate = add_project_value(*add_project_row(content, L"Sample Rate"), 20);
    rate->connect_clicked([this] { choose_sample_rate(); });

    // Both draggers share the maximum of 256 bars; only the minimum differs, and set_render_bars
    // and set_tail_bars clamp to the same bounds.
    const auto add_bars = [&](const wchar_t* caption, int minimum, flexbar*& row) {
        row = add_project_row(content, caption);
        dragger* d = row->imp().add(style_dragger(new dragger, 3));
        apply_skin_painter(40, *d);
        apply_skin_dragger_colours(4, *d);
        d->set_width(20 * u);
        d->set_range(minimum, 256);
        d->set_coarse_step(1);
        return d;
    };
    bars = add_bars(L"Bars to render", 1, bars_row);
    bars->connect_changed([this](int v) { set_render_bars(v); });
    tail = add_bars(L"Bars on tail", 0, tail_row);
    tail->connect_changed([this](int v) { set_tail_bars(v); });

    flexbar* tracks_row = add_project_row(content, L"Render to tracks");
    tracks_check = tracks_row->imp().add(style_image(new image, 0, 159));
    apply_skin_painter(49, *tracks_check);
    tracks_check->set_width(3 * u);
    tracks_check->connect_clicked([this] { toggle_render_to_tracks(); });
}

void gui_project_render_imp::refresh()
{
    const settings_imp& s = *app->imp->settings->imp;
    // An empty destination folder shows the hint instead of a path.
    const std::wstring folder = render::destination_folder(*app);
    destination->set_text(folder.empty() ? std::wstring(L"No render folder chosen (Options, Folders)")
                                         : folder);
    format->set_text(constant_item(54, s.render_format));
    rate->set_text(format_wstring(L"%d Hz", s.render_rate));
    // Without a project the tab behaves as if clip mode were off and shows the tail row.
    const bool clip_mode = app->imp->project && app->imp->project->clip_switch;
    // Relayout happens only when the rows' visibility disagrees with clip mode. Exactly one of the
    // two rows ends up visible: the bars row in clip mode, the tail row otherwise.
    if (bars_row->imp().is_visible() != clip_mode || tail_row->imp().is_visible() == clip_mode) {
        bars_row->imp().set_visible(clip_mode);
        tail_row->imp().set_visible(!clip_mode);
        rows->relayout();
    }
    for (auto [d, v] : {std::pair{bars, s.render_bars}, std::pair{tail, s.render_tail}}) {
        d->set_silent(true);
        d->set_value(v);
        d->set_silent(false);
    }
    tracks_check->set_selected(s.render_tracks);
}

void gui_project_render_imp::choose_format()
{
    const std::vector<std::wstring> items = constant_items(54);
    const int k = options_menu(*owner, items);
    if (k < 0 || k >= int(items.size()))
        return;
    // The format index is stored as k unchanged, unlike the surface tab's k - 1.
    app->imp->settings->imp->render_format = k;
    refresh();
}

void gui_project_render_imp::choose_sample_rate()
{
    std::vector<std::wstring> items;
    for (int r : rates)
        items.push_back(format_wstring(L"%d Hz", r));
    const int k = options_menu(*owner, items);
    // k is checked against rate_count, which is also the length of items. For example, k = 3
    // stores 96000 and refresh then shows "96000 Hz".
    if (k < 0 || k >= rate_count)
        return;
    app->imp->settings->imp->render_rate = rates[k];
    refresh();
}

void gui_project_render_imp::set_render_bars(int v)
{
    // The clamp uses 1..256 like the dragger, so a setting of 0 bars to render is never stored.
    app->imp->settings->imp->render_bars = std::clamp(v, 1, 256);
}

void gui_project_render_imp::set_tail_bars(int v)
{
    // Unlike the bars to render, zero tail bars are allowed.
    app->imp->settings->imp->render_tail = std::clamp(v, 0, 256);
}

void gui_project_render_imp::toggle_render_to_tracks()
{
    bool& on = app->imp->settings->imp->render_tracks;
    on = !on;
    // refresh updates the check's selected look from the flipped flag.
    refresh();
}

void gui_project_render_imp::explore_render_folder()
{
    const std::wstring folder = app->imp->settings->get_folder(settings::render_folder);
    if (folder.empty()) {
        options_information(*owner,
                            L"No render folder is chosen.\n\nChoose a folder of the kind \"Render\" on "
                            L"the Folders options page.");
        return;
    }
    // The message names the folder, so the user can look for it by hand.
    if (!open_in_file_manager(folder))
        options_information(*owner,
                            L"The folder\n\n" + folder + L"\n\ncould not be opened in a file manager.");
}

void gui_project_render_imp::run_frame()
{
    // Without a main dialog only on_frame runs.
    if (dialog* d = app->get_dialog())
        d->imp().run_frame();
    if (on_frame)
        on_frame(start->text());
}

void gui_project_render_imp::set_busy(bool now)
{
    // A call with the state already in place does nothing, so the stage callback and the final
    // set_busy(false) can both call it.
    if (busy == now)
        return;
    busy = now;
    dialog* d = app->get_dialog();
    widget* root = d ? d->root() : nullptr;
    if (now) {
        // The busy look goes up before the run: cursor, disabled root, repaint, and one frame to
        // put them on screen. The run shows no frames other than the ones its callbacks drive.
        set_cursor_shape(1);
        // No mouse or key input reaches a page while the run holds the GUI thread.
        if (root && root->is_enabled()) {
            root->set_enabled(false);
            root->relayout();
        }
        if (root)
            root->repaint();
        run_frame();
        return;
    }
    // The label still holds the last progress or stage text, so it is set back to Start before the
    // final frame.
    start->set_text(L"Start");
    if (root) {
        root->set_enabled(true);
        root->relayout();
        root->repaint();
    }
    run_frame();
    // The cursor is reset only after the frame that shows the re-enabled page.
    set_cursor_shape(0);
}

void gui_project_render_imp::render_project()
{
    // Returns while a run is in progress, so a Start click during a driven frame cannot begin a
    // second, nested render.
    if (busy)
        return;
    render_options o = render::options_from_settings(*app);
    dialog* d = app->get_dialog();
    // The handle is 0 when there is no main dialog, and the message boxes then get no owner
    // window.
    const uintptr_t window = d ? d->window::imp().native_handle() : 0;
    const auto progress = [this](float percent) {
        // A callback of 42.57 shows "42.6 %" on the Start label.
        start->set_text(format_wstring(L"%.1f %%", double(percent)));
        run_frame();
    };
    const auto stage = [this](render_stage s) {
        // Busy begins only at the opening stage. A run that ends before opening files leaves the
        // page enabled, and the set_busy(false) after the loop then does nothing.
        if (s == render_stage::opening)
            set_busy(true);
        start->set_text(s == render_stage::opening ? L"Open files ..." : L"Close files ...");
        run_frame();
    };
    render_result r;
    for (;;) {
        r = render::run(*app, o, progress, stage);
        // Only file_in_place repeats the run; every other status ends the loop and is reported
        // below.
        if (r.status != render_status::file_in_place)
            break;
        // A file holds the destination folder's name: deleted only when the user says so.
        if (show_message_box(window, L"Information", r.message, box_yes_no) != 1)
            return;
        // The retry runs from the start again with replace_file set, so the next run does not stop
        // at the same file.
        o.replace_file = true;
    }
    set_busy(false);
    // Only no_folder and no_master_file get the title Error; every other status is shown as
    // Information.
    const bool error = r.status == render_status::no_folder || r.status == render_status::no_master_file;
    show_message_box(window, error ? L"Error" : L"Information", r.message, box_information);
}

} // namespace tessaro
