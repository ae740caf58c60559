// The Track States and Global States tabs of the remote page.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_file.h"
#include "gui/project/gui_remote_imp.h"
#include "gui/project/gui_remote_rows.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <set>

namespace tessaro
{

namespace
{

// Option lists read by the hotkey and change-on cells. In the hotkey list, item k stands for note
// k - 1, because a row shows item remote_note + 1 and the menu handlers store r - 1.
constexpr int remote_note_list = 45;
constexpr int remote_change_on_list = 52;

// Maps a recall flag to the track state's matching field by reference, so toggle_scene_recall can
// write through the result. Any flag other than the four named cases falls to recall_tracks.
bool& scene_recall_field(scene_imp& s, int flag)
{
    switch (flag) {
    case gui_remote_imp::recall_slots:
        return s.recall_slots;
    case gui_remote_imp::recall_programs:
        return s.recall_programs;
    case gui_remote_imp::recall_clips:
        return s.recall_clips;
    case gui_remote_imp::recall_grooves:
        return s.recall_groove;
    default:
        return s.recall_tracks;
    }
}

// Read-only counterpart for global states that returns the value. Writes to global states go
// through the set_recall_* setters in toggle_snapshot_recall. Unknown flags fall to recall_tracks
// here too.
bool snapshot_recall_field(const snapshot_imp& s, int flag)
{
    switch (flag) {
    case gui_remote_imp::recall_slots:
        return s.recall_slots;
    case gui_remote_imp::recall_programs:
        return s.recall_programs;
    case gui_remote_imp::recall_clips:
        return s.recall_clips;
    case gui_remote_imp::recall_grooves:
        return s.recall_grooves;
    default:
        return s.recall_tracks;
    }
}

// The three items of a state's right-click menu, in the order 0, 1, 2 that scene_menu and
// snapshot_menu switch on. For a state that is not stored, the items carry the * and # prefixes
// instead of plain or _ text.
std::vector<std::wstring> remote_state_menu_items(bool used)
{
    return {used ? L"Rename" : L"*Rename", used ? L"_Reset" : L"#Reset",
            used ? L"_Store recall settings as default" : L"#Store recall settings as default"};
}

} // namespace

// Builds track state row i of the current track. The row holds the Store picture, the name label,
// the hotkey and change-on choices, then one check per recall flag. Without a current track it
// returns the empty bar. Every handler is wrapped by scoped, which holds a handler_scope on
// rows[scenes_tab] while the handler runs. A refresh the handler causes therefore waits instead of
// deleting the row whose widget is still running.
widget* gui_remote_imp::create_scene_row(int i)
{
    flexbar* row = remote_row_bar();
    track_imp* t = current_track();
    if (!t)
        return row;
    scene_imp& s = t->scene(i);
    const bool used = s.stored;
    deferred_rows& guard = rows[scenes_tab];
    // The wrapped handler keeps this and a reference to rows[scenes_tab], not a copy, so each call
    // raises and lowers that same list's depth.
    auto scoped = [this, &guard](auto f) {
        return [this, &guard, f] {
            deferred_rows::handler_scope scope(guard);
            f(this);
        };
    };
    // The Store picture shows waiting only when the state is stored, the track is active and this
    // row is the track's pending scene.
    image* store = add_remote_store(*row, used, s.locked, used && t->active && t->pending_scene == i);
    store->connect_clicked(scoped([i](gui_remote_imp* p) { p->store_scene(i); }));
    store->connect_right_clicked(scoped([i](gui_remote_imp* p) { p->lock_scene(i); }));
    label* name = add_remote_name(*this, *row, scene_label, i, s.name, t->current_scene == i);
    name->connect_clicked(scoped([i](gui_remote_imp* p) { p->select_scene(i); }));
    name->connect_right_pressed(scoped([i](gui_remote_imp* p) { p->select_scene(i); }));
    name->connect_right_clicked(scoped([i](gui_remote_imp* p) { p->scene_menu(i); }));
    // Shows the hotkey list item remote_note + 1, so note 0 shows item 1. With no note (-1) the
    // text is blanked. The cells after the name pass used as their shown flag.
    label* hotkey = add_remote_choice(*row, 7, remote_option_text(remote_note_list, s.remote_note + 1), used);
    if (s.remote_note < 0)
        hotkey->set_text(L"");
    hotkey->connect_clicked(scoped([i](gui_remote_imp* p) { p->scene_hotkey_menu(i); }));
    label* change_on =
        add_remote_choice(*row, 10, remote_option_text(remote_change_on_list, s.launch_mode), used);
    change_on->connect_clicked(scoped([i](gui_remote_imp* p) { p->scene_change_on_menu(i); }));
    // One check per flag from recall_tracks through recall_grooves, in enum order. Each handler
    // captures its own picture, so the toggle can read back that picture's new state.
    for (int flag = recall_tracks; flag <= recall_grooves; ++flag) {
        image* check = add_remote_check(*row, 9, scene_recall_field(s, flag), used);
        check->connect_clicked(
            scoped([i, flag, check](gui_remote_imp* p) { p->toggle_scene_recall(i, flag, *check); }));
    }
    return row;
}

// Same layout as create_scene_row for global state i of the project, with a master check before
// the recall flags and an indirect check after them. The Store picture's waiting mark needs no
// active flag here. Without a project it returns the empty bar.
widget* gui_remote_imp::create_snapshot_row(int i)
{
    flexbar* row = remote_row_bar();
    project_imp* p = project();
    if (!p)
        return row;
    snapshot_imp& s = p->snapshot_at(i);
    const bool used = s.stored;
    deferred_rows& guard = rows[snapshots_tab];
    auto scoped = [this, &guard](auto f) {
        return [this, &guard, f] {
            deferred_rows::handler_scope scope(guard);
            f(this);
        };
    };
    image* store = add_remote_store(*row, used, s.locked, used && p->pending_snapshot == i);
    store->connect_clicked(scoped([i](gui_remote_imp* g) { g->store_snapshot(i); }));
    store->connect_right_clicked(scoped([i](gui_remote_imp* g) { g->lock_snapshot(i); }));
    label* name = add_remote_name(*this, *row, snapshot_label, i, s.name, p->current_snapshot == i);
    name->connect_clicked(scoped([i](gui_remote_imp* g) { g->select_snapshot(i); }));
    name->connect_right_pressed(scoped([i](gui_remote_imp* g) { g->select_snapshot(i); }));
    name->connect_right_clicked(scoped([i](gui_remote_imp* g) { g->snapshot_menu(i); }));
    label* hotkey = add_remote_choice(*row, 7, remote_option_text(remote_note_list, s.remote_note + 1), used);
    if (s.remote_note < 0)
        hotkey->set_text(L"");
    hotkey->connect_clicked(scoped([i](gui_remote_imp* g) { g->snapshot_hotkey_menu(i); }));
    label* change_on =
        add_remote_choice(*row, 10, remote_option_text(remote_change_on_list, s.launch_mode), used);
    change_on->connect_clicked(scoped([i](gui_remote_imp* g) { g->snapshot_change_on_menu(i); }));
    image* master = add_remote_check(*row, 9, s.recall_master, used);
    master->connect_clicked(
        scoped([i, master](gui_remote_imp* g) { g->toggle_snapshot_master(i, *master); }));
    for (int flag = recall_tracks; flag <= recall_grooves; ++flag) {
        // While the state is indirect, its recall checks are passed shown = false.
        // toggle_snapshot_indirect calls refresh so the rows are built again with the new value.
        image* check = add_remote_check(*row, 9, snapshot_recall_field(s, flag), used && !s.indirect);
        check->connect_clicked(
            scoped([i, flag, check](gui_remote_imp* g) { g->toggle_snapshot_recall(i, flag, *check); }));
    }
    image* indirect = add_remote_check(*row, 9, s.indirect, used);
    indirect->connect_clicked(
        scoped([i, indirect](gui_remote_imp* g) { g->toggle_snapshot_indirect(i, *indirect); }));
    return row;
}

void gui_remote_imp::select_scene(int i)
{
    if (track_imp* t = current_track())
        t->select_scene(i, true);
}

void gui_remote_imp::store_scene(int i)
{
    if (track_imp* t = current_track())
        store_track_state(app, *t, i);
}

void gui_remote_imp::lock_scene(int i)
{
    if (track_imp* t = current_track())
        lock_track_state(app, *t, i);
}

// Right-click menu of track state i, which first selects the row so the menu acts on the current
// state. A negative or other result from the menu does nothing.
void gui_remote_imp::scene_menu(int i)
{
    track_imp* t = current_track();
    if (!t || i < 0 || i >= row_count)
        return;
    select_scene(i);
    scene_imp& s = t->scene(i);
    switch (popup_menu(remote_state_menu_items(s.stored), main_dialog(), -1)) {
    case 0: {
        // If the dialog is not accepted, the name stays. Accepted text goes through make_file_name
        // before it is stored and change_track is posted.
        const std::wstring text = ask_row_name(app, L"Rename Track State", s.name);
        if (!is_dialog_accepted(text))
            return;
        s.name = make_file_name(text);
        app->imp->post_change(change_track);
        return;
    }
    case 1:
        // After a reset the track's note table is rebuilt from the states' notes.
        s.reset();
        t->update_note_table();
        return;
    case 2: {
        // Copies this state's launch mode and its five recall flags into the project defaults;
        // nothing is posted or refreshed.
        project_defaults& d = *project()->defaults;
        d.launch_default = s.launch_mode;
        d.recall_tracks = s.recall_tracks;
        d.recall_slots = s.recall_slots;
        d.recall_programs = s.recall_programs;
        d.recall_clips = s.recall_clips;
        d.recall_grooves = s.recall_groove;
        return;
    }
    default:
        return;
    }
}

void gui_remote_imp::set_scene_hotkey(int i, int note)
{
    track_imp* t = current_track();
    if (!t || i < 0 || i >= row_count)
        return;
    // A note recalls one track state at most.
    if (note >= 0)
        for (int k = 0; k < row_count; ++k)
            if (t->scene(k).remote_note == note)
                t->scene(k).remote_note = -1;
    // Each note recalls at most one state. Example: giving note 60 to state 3 while state 7 holds
    // 60 leaves state 7 at -1 and state 3 at 60. Note -1 skips the sweep and clears only state i.
    t->scene(i).remote_note = note;
    refresh();
    t->clips_changed();
}

// Menu item r means note r - 1: item 0 clears the hotkey, and items 1 to 128 give notes 0 to 127.
// A negative result or any larger index is ignored.
void gui_remote_imp::scene_hotkey_menu(int i)
{
    const int r = popup_menu(remote_option_items(remote_note_list), main_dialog(), -1);
    if (r >= 0 && r <= 128)
        set_scene_hotkey(i, r - 1);
}

// Only results 0 to 2 are stored as launch_mode. Any other result, including a negative one,
// leaves the mode unchanged.
void gui_remote_imp::scene_change_on_menu(int i)
{
    track_imp* t = current_track();
    if (!t)
        return;
    const int r = popup_menu(remote_option_items(remote_change_on_list), main_dialog(), -1);
    if (r < 0 || r > 2)
        return;
    t->scene(i).launch_mode = r;
    refresh();
}

void gui_remote_imp::toggle_scene_recall(int i, int flag, image& picture)
{
    track_imp* t = current_track();
    if (!t)
        return;
    // The picture is toggled first and the field takes its new state. Because the row is not
    // rebuilt, the picture already shows the value.
    picture.toggle_selected();
    scene_recall_field(t->scene(i), flag) = picture.is_selected();
}

// Gives consecutive notes from start to the stored track states in row order. Example: with start
// 60 and stored rows 0, 2 and 5, those rows get 60, 61 and 62. An unstored row holding 61 is then
// cleared to -1. A negative start does nothing.
void gui_remote_imp::assign_scene_notes(int start)
{
    track_imp* t = current_track();
    if (!t || start < 0)
        return;
    std::set<int> given;
    std::set<int> assigned;
    // The loop stops once n passes 127. Stored rows after that point are not assigned, and they
    // lose their old note if it is one just given.
    for (int i = 0, n = start; i < row_count && n <= 127; ++i)
        if (t->scene(i).stored) {
            t->scene(i).remote_note = n;
            given.insert(n++);
            assigned.insert(i);
        }
    // A note given here leaves every other state, as the hotkey menu does.
    for (int i = 0; i < row_count; ++i)
        if (!assigned.count(i) && given.count(t->scene(i).remote_note))
            t->scene(i).remote_note = -1;
    t->clips_changed();
    refresh();
}

void gui_remote_imp::auto_assign_scenes()
{
    // Takes the start note from ask_start_note; assign_scene_notes ignores a negative result.
    assign_scene_notes(ask_start_note());
}

void gui_remote_imp::select_snapshot(int i)
{
    if (project_imp* p = project())
        select_global_state(app, *p, i);
}

void gui_remote_imp::store_snapshot(int i)
{
    if (project_imp* p = project())
        store_global_state(app, *p, i);
}

void gui_remote_imp::lock_snapshot(int i)
{
    if (project_imp* p = project())
        lock_global_state(app, *p, i);
}

// Works like scene_menu for global states. Reset marks the remote table for rebuild and posts
// change_states. Storing defaults also copies recall_master and indirect.
void gui_remote_imp::snapshot_menu(int i)
{
    project_imp* p = project();
    if (!p || i < 0 || i >= row_count)
        return;
    select_snapshot(i);
    snapshot_imp& s = p->snapshot_at(i);
    switch (popup_menu(remote_state_menu_items(s.stored), main_dialog(), -1)) {
    case 0: {
        const std::wstring text = ask_row_name(app, L"Rename Global State", s.name);
        if (!is_dialog_accepted(text))
            return;
        s.name = make_file_name(text);
        app->imp->post_change(change_states);
        return;
    }
    case 1:
        s.reset();
        p->rebuild_remote_table = true;
        app->imp->post_change(change_states);
        return;
    case 2: {
        project_defaults& d = *p->defaults;
        d.recall_master = s.recall_master;
        d.launch_default = s.launch_mode;
        d.recall_tracks = s.recall_tracks;
        d.recall_slots = s.recall_slots;
        d.recall_programs = s.recall_programs;
        d.recall_clips = s.recall_clips;
        d.recall_grooves = s.recall_grooves;
        d.indirect = s.indirect;
        return;
    }
    default:
        return;
    }
}

// Applies the same one-state-per-note rule as set_scene_hotkey. It marks the project's remote
// table for rebuild where the scene version calls clips_changed.
void gui_remote_imp::set_snapshot_hotkey(int i, int note)
{
    project_imp* p = project();
    if (!p || i < 0 || i >= row_count)
        return;
    if (note >= 0)
        for (int k = 0; k < row_count; ++k)
            if (p->snapshot_at(k).remote_note == note)
                p->snapshot_at(k).remote_note = -1;
    p->snapshot_at(i).remote_note = note;
    refresh();
    p->rebuild_remote_table = true;
}

void gui_remote_imp::snapshot_hotkey_menu(int i)
{
    const int r = popup_menu(remote_option_items(remote_note_list), main_dialog(), -1);
    if (r >= 0 && r <= 128)
        set_snapshot_hotkey(i, r - 1);
}

void gui_remote_imp::snapshot_change_on_menu(int i)
{
    project_imp* p = project();
    if (!p)
        return;
    const int r = popup_menu(remote_option_items(remote_change_on_list), main_dialog(), -1);
    if (r < 0 || r > 2)
        return;
    p->snapshot_at(i).launch_mode = r;
    refresh();
}

void gui_remote_imp::toggle_snapshot_master(int i, image& picture)
{
    project_imp* p = project();
    if (!p)
        return;
    picture.toggle_selected();
    p->snapshot_at(i).recall_master = picture.is_selected();
}

// Unlike track states, global state writes go through snapshot_imp's setters, with unknown flags
// falling to recall_tracks.
void gui_remote_imp::toggle_snapshot_recall(int i, int flag, image& picture)
{
    project_imp* p = project();
    if (!p)
        return;
    picture.toggle_selected();
    snapshot_imp& s = p->snapshot_at(i);
    const bool on = picture.is_selected();
    switch (flag) {
    case recall_slots:
        s.set_recall_slots(on);
        return;
    case recall_programs:
        s.set_recall_programs(on);
        return;
    case recall_clips:
        s.set_recall_clips(on);
        return;
    case recall_grooves:
        s.set_recall_grooves(on);
        return;
    default:
        s.set_recall_tracks(on);
        return;
    }
}

void gui_remote_imp::toggle_snapshot_indirect(int i, image& picture)
{
    project_imp* p = project();
    if (!p)
        return;
    // Refreshes afterwards because the recall checks' shown flag depends on indirect.
    picture.toggle_selected();
    p->snapshot_at(i).indirect = picture.is_selected();
    refresh();
}

// Uses the same numbering and clearing rules as assign_scene_notes, applied to the project's
// global states.
void gui_remote_imp::assign_snapshot_notes(int start)
{
    project_imp* p = project();
    if (!p || start < 0)
        return;
    std::set<int> given;
    std::set<int> assigned;
    for (int i = 0, n = start; i < row_count && n <= 127; ++i)
        if (p->snapshot_at(i).stored) {
            p->snapshot_at(i).remote_note = n;
            given.insert(n++);
            assigned.insert(i);
        }
    for (int i = 0; i < row_count; ++i)
        if (!assigned.count(i) && given.count(p->snapshot_at(i).remote_note))
            p->snapshot_at(i).remote_note = -1;
    p->rebuild_remote_table = true;
    refresh();
}

void gui_remote_imp::auto_assign_snapshots()
{
    assign_snapshot_notes(ask_start_note());
}

} // namespace tessaro
