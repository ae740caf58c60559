/*
 * Builds the clips page and carries out its row actions on the track that is shown. The
 * constructor lays out a header bar (page menu button, track heading, previous and next track
 * buttons) and a view whose rows create_row makes on demand, one per clip index. refresh records
 * the project's current track in track, scrolls the current clip into view and relays the list out
 * so that the rows are rebuilt. A row widget holds only the page and its clip index, and each
 * action checks track for null before using it. File drops go through a replaceable reader kept in
 * a function-local static.
 */
#include "gui/main/gui_patterns_imp.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_patterns.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dragged_file.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/scroll_button.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// By default the rows of the browser's file page and the librarian's file labels.
gui_patterns_imp::file_row_reader& row_reader()
{
    // Keeping the reader in a function-local static lets set_file_row_reader replace it before or
    // after any page is built. The default reports a row only when dragged_file_of gives a kind of
    // 0 or more and a non-empty path.
    static gui_patterns_imp::file_row_reader reader = [](widget* row, int& kind, std::wstring& path) {
        const dragged_file_info file = dragged_file_of(row);
        if (file.kind < 0 || file.path.empty())
            return false;
        kind = file.kind;
        path = file.path;
        return true;
    };
    return reader;
}

// Header buttons are 3 units wide, and flag_right lets them answer right clicks as well as clicks.
image* header_button(int image_set)
{
    image* b = style_image(new image, 0, image_set);
    b->set_width(3 * skin_unit());
    apply_skin_painter(48, *b);
    b->imp().set_flag(flag_right, true);
    return b;
}

} // namespace

// Busy is set here and cleared in the destructor, so an early return or an exception inside a
// command still ends the busy state.
busy_scope::busy_scope(instance_imp& app) : a(app)
{
    a.set_busy(true);
}

busy_scope::~busy_scope()
{
    a.set_busy(false);
}

void gui_patterns_imp::set_file_row_reader(file_row_reader reader)
{
    row_reader() = std::move(reader);
}

gui_patterns_imp::name_label::name_label(gui_patterns_imp* page_, int clip_) : page(page_), clip(clip_) {}

bool gui_patterns_imp::name_label::can_drop(widget* source, point, bool)
{
    // Another clip row is always accepted. Otherwise only file rows of kind 1 (track), 4 (clip) or
    // 11 (MIDI) are accepted, and every other widget is refused.
    if (dynamic_cast<name_label*>(source))
        return true;
    int kind = -1;
    std::wstring path;
    return row_reader() && row_reader()(source, kind, path) && (kind == 1 || kind == 4 || kind == 11);
}

void gui_patterns_imp::name_label::drop(widget* source, point, bool copy)
{
    gui_patterns_imp* p = page;
    const int target = clip;
    // With copy (Ctrl held as the drag started), the source clip is copied over the target;
    // without it the two clips trade places. Either way the target becomes the current clip.
    if (auto* row = dynamic_cast<name_label*>(source)) {
        if (!p->track)
            return;
        if (copy)
            p->track->copy_clip(row->clip, target);
        else
            p->track->swap_clips(row->clip, target);
        p->track->select_clip(target);
        return;
    }
    int kind = -1;
    std::wstring path;
    // Shift held at drop time is passed on as merge, which only a MIDI file uses.
    if (row_reader() && row_reader()(source, kind, path))
        p->drop_file(target, kind, path, is_shift_down());
}

gui_patterns_imp::gui_patterns_imp(gui_patterns* owner_, instance* app_) : owner(owner_), app(app_)
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);
    owner->set_spacing(6);

    flexbar* header = owner->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*header);
    header->set_height(3 * u);
    header->imp().add(header_button(32))->connect_clicked([this] { page_menu(); });
    heading = header->imp().add(style_label(new label, 10, L"Clips"));
    apply_skin_label_colours(3, *heading);
    apply_skin_painter(39, *heading);
    heading->imp().set_flag(flag_right, true);
    heading->connect_clicked([this] { toggle_file_kind(); });
    heading->connect_right_clicked([this] {
        app->show_page(8);
        app->set_view_value(8, 1);
    });
    header->set_flexible(heading);
    image* previous = header->imp().add(header_button(16));
    previous->connect_clicked([this] { step_track(-1); });
    previous->connect_right_clicked([this] { choose_track(); });
    image* next = header->imp().add(header_button(15));
    next->connect_clicked([this] { step_track(+1); });
    next->connect_right_clicked([this] { choose_track(); });

    list = owner->imp().add(style_view(new view, 0, true));
    owner->set_flexible(list);
    scrollbar& bar = list->get_scrollbar();
    for (scroll_button* b : {&bar.back_arrow(), &bar.forward_arrow(), &bar.back_step(), &bar.forward_step()})
        apply_skin_painter(46, *b);
    // A scrollbar step moves the current clip rather than only scrolling. The row count is the
    // fixed clip count, whatever the track holds.
    list->get_scrollbar().connect_stepped([this](int delta) { step_clip(delta); });
    list->set_creator([] { return unsigned(track_imp::clip_count); },
                      [this](int i) { return create_row(i); });
    refresh();
}

gui_patterns_imp::~gui_patterns_imp() = default;

void gui_patterns_imp::refresh()
{
    // Without a project, track keeps its old value, which is nullptr before the first project
    // arrives.
    if (!app->imp->project)
        return;
    track = &app->imp->project->current_track();
    const int c = track->current_clip;
    const int first = list->first_row();
    const int visible = list->visible_rows();
    // The list scrolls only when the current clip is outside the visible rows: a clip above them
    // becomes the first row, one below becomes the last. For example, with first 10 and 8 visible
    // (rows 10..17), current 20 sets the position to 13, showing rows 13..20.
    if (c < first)
        list->get_scrollbar().set_position(c);
    else if (visible > 0 && c >= first + visible)
        list->get_scrollbar().set_position(c - visible + 1);
    list->relayout();
    // An unnamed track shows its 1-based index, so index 0 reads "Track 1".
    const int index = app->imp->project->index_of(*track);
    heading->set_text(track->name.empty() ? format_wstring(L"Track %d", index + 1) : track->name);
}

widget* gui_patterns_imp::create_row(int i)
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    apply_skin_min_size(*row);
    row->set_height(3 * u);
    // Before any track is shown, the row stays empty but keeps its height.
    if (!track)
        return row;
    const pattern_imp& clip = track->clip(i);

    // The image set follows the switch state, and the selected look marks a clip that holds
    // events.
    image* on = row->imp().add(style_image(new image, 0, clip.switched_on ? 22 : 21));
    on->set_width(3 * u);
    apply_skin_painter(47, *on);
    on->set_selected(clip.has_events());
    on->imp().set_flag(flag_right, true);
    // Pressing starts the clip, and releasing it, inside or outside, stops it. A right click
    // toggles the switch, and with Ctrl makes this clip the only one switched on.
    on->connect_pressed([this, i] { launch_clip(i, true); });
    on->connect_clicked([this, i] { launch_clip(i, false); });
    on->connect_released_outside([this, i] { launch_clip(i, false); });
    on->connect_right_clicked([this, i] { toggle_switch(i, is_control_down()); });

    auto* name = row->imp().add(new name_label(this, i));
    // An unnamed clip shows its 1-based index padded to three digits, so clip 4 reads "005".
    style_label(name, 11, clip.name.empty() ? format_wstring(L"%03d", i + 1) : clip.name);
    apply_skin_label_colours(2, *name);
    apply_skin_painter(38, *name);
    // The name can be dragged, and flag_drag_copy allows the copying drag that drop tells apart by
    // its copy argument.
    name->imp().set_flag(flag_right | flag_drag | flag_drag_copy, true);
    name->set_selected(i == track->current_clip);
    name->connect_clicked([this, i] { select_clip(i); });
    name->connect_right_pressed([this, i] { select_clip(i); });
    name->connect_right_clicked([this, i] { clip_menu(i); });
    name->connect_double_clicked([this] { app->show_page(9); });
    row->set_flexible(name);
    return row;
}

void gui_patterns_imp::select_clip(int i)
{
    if (!track)
        return;
    track->select_clip(i);
    app->set_view_value(0, 4);
    app->set_view_value(1, 4);
    app->imp->post_change(change_playlist_clip);
}

void gui_patterns_imp::step_clip(int delta)
{
    if (!track)
        return;
    const int count = track_imp::clip_count;
    // count is added before the second modulo so that negative sums wrap. For example, current 0
    // with delta -1 gives ((-1 % count) + count) % count = count - 1, the last clip.
    track->select_clip(((track->current_clip + delta) % count + count) % count);
    app->imp->post_change(change_playlist_clip);
}

void gui_patterns_imp::toggle_file_kind()
{
    instance_imp& a = *app->imp;
    // On another page the heading only brings page 0 back. On page 0 it flips view value 0 between
    // 4 and 6 by the current file kind, and a missing hook counts as kind 4.
    if (app->get_page() != 0) {
        app->show_page(0);
        app->set_view_value(0, 4);
    } else {
        const int kind = a.gui_hooks.file_kind ? a.gui_hooks.file_kind() : 4;
        app->set_view_value(0, kind == 4 ? 6 : 4);
    }
}

void gui_patterns_imp::launch_clip(int i, bool on)
{
    // Out-of-range clips and clips that are switched on are ignored, so holding a switch neither
    // starts nor stops a clip that is switched on.
    if (!track || i < 0 || i >= track_imp::clip_count || track->clip(i).switched_on)
        return;
    // The engine reads the velocity once it sees the index: the velocity goes first.
    track->pending_velocity = on ? 100 : 0;
    track->pending_launch = i;
}

void gui_patterns_imp::toggle_switch(int i, bool ctrl)
{
    if (!track || i < 0 || i >= track_imp::clip_count)
        return;
    // A zero-velocity launch of clip i is queued first, velocity before index as in launch_clip,
    // and this happens before the switches are checked.
    track->pending_velocity = 0;
    track->pending_launch = i;
    if (ctrl) {
        // Ctrl switches every other clip off and clip i on, even when clip i holds no events.
        for (int n = 0; n < track_imp::clip_count; ++n)
            track->clip(n).switched_on = n == i;
    } else if (track->clip(i).has_events()) {
        pattern_imp& clip = track->clip(i);
        clip.switched_on = !clip.switched_on;
    } else {
        return;
    }
    // Only a changed switch gets here. The switches are written back to the track and the rows are
    // rebuilt to show them.
    track->clip_switches_written();
    list->relayout();
}

void gui_patterns_imp::drop_file(int i, int kind, const std::wstring& path, bool merge)
{
    if (!track || i < 0 || i >= track_imp::clip_count)
        return;
    // A clip or MIDI file is loaded into clip i under the busy cursor, and clip i becomes current.
    // A track file replaces the clips of the whole track, and any other kind does nothing.
    if (kind == 11 || kind == 4) {
        busy_scope busy(*app->imp);
        if (kind == 11)
            app->imp->import_midi_into(track->clip(i), path, merge);
        else
            app->imp->load_clip_into(track->clip(i), path);
        track->select_clip(i);
    } else if (kind == 1) {
        load_track_clips(path);
    }
}

void gui_patterns_imp::load_track_clips(const std::wstring& path)
{
    if (!track)
        return;
    instance_imp& a = *app->imp;
    project_imp& project = *a.project;
    busy_scope busy(a);
    {
        // A track the engine never sees; its slots create no plug-ins.
        std::unique_ptr<track_imp> loaded = track_imp::create(app, &project);
        // The flag is cleared right after load_file, before the failure return, so it is not left
        // set after a refused file.
        project.clips_only_load = true;
        bool newer = false;
        const bool read = loaded->load_file(path, &newer);
        project.clips_only_load = false;
        if (!read) {
            // The shown track keeps its clips and arrangement.
            a.report_failed_load(L"Track", path, instance_imp::refused_as_newer(newer));
            return;
        }
        // Clips are copied only when the file has some, and the playlist only when it has parts,
        // so a track file lacking either leaves that part of the shown track as it is.
        if (loaded->has_clips())
            for (int n = 0; n < track_imp::clip_count; ++n)
                track->clip(n).copy_from(loaded->clip(n));
        if (!loaded->playlist->parts.empty())
            track->playlist->assign(*loaded->playlist);
    }
    track->clips_changed();
    for (int kind : {3, 4, 5, 6, 22, 23, 7})
        a.post_change(kind);
}

void gui_patterns_imp::step_track(int delta)
{
    project_imp& project = *app->imp->project;
    const int count = project_imp::track_count;
    // This wraps like step_clip, over the project's track count: from the first track, delta -1
    // selects the last.
    project.select_track_or_empty(((project.current_track_index + delta) % count + count) % count);
}

void gui_patterns_imp::choose_track()
{
    project_imp& project = *app->imp->project;
    std::vector<std::wstring> items;
    for (int n = 0; n < project_imp::track_count; ++n) {
        const std::wstring& name = project.track_at(n).name;
        std::wstring item = name.empty() ? format_wstring(L"Track %d", n + 1) : name;
        items.push_back((n == 16 || n == 32 || n == 48 ? L"~" : L"") + item);
    }
    // One item is made per track, so the chosen index is the track index; -1 (dismissed) changes
    // nothing.
    const int chosen = popup_menu(items, app->get_dialog(), -1);
    if (chosen >= 0)
        project.select_track_or_empty(chosen);
}

} // namespace tessaro
