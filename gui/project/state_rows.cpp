/*
 * Holds helpers shared by the state row lists: finding the main window's root, reading Ctrl,
 * asking for a row name, and the deferred_rows gate. The gate holds a list's refresh while a row
 * handler runs or a drag from the list is under way, and request and flush run it once the list is
 * free. The store, lock and select functions reject n outside 0 to 127. They then change the
 * current state on the track or project and post a change to the instance.
 */
#include "gui/project/state_rows.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_root.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/globals.h"

namespace tessaro
{

gui_root_imp* main_root_of(instance* app)
{
    // Each step tolerates null: a missing app, no dialog, or a root that is not a gui_root all
    // give null.
    dialog* d = app ? app->get_dialog() : nullptr;
    auto* root = d ? dynamic_cast<gui_root*>(d->root()) : nullptr;
    return root ? &root->imp_root() : nullptr;
}

bool ctrl_held_in(instance* app)
{
    dialog* d = app ? app->get_dialog() : nullptr;
    // The dialog's ctrl_held hook is used when it is set; otherwise the platform's key state is
    // read.
    if (d && d->imp().ctrl_held)
        return d->imp().ctrl_held();
    return is_control_down();
}

std::wstring ask_row_name(instance* app, const std::wstring& title, const std::wstring& text)
{
    dialog* d = app ? app->get_dialog() : nullptr;
    // Without a main dialog, the platform text dialog opens with owner 0.
    return d ? d->ask_text(title, text, 1) : ask_text_dialog(0, title, text, 1);
}

bool widget_inside(const widget* w, const widget* ancestor)
{
    for (const widget* p = w; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

// Busy while any handler_scope is alive, or while the dialog is dragging with a pressed widget
// whose owner lies inside the list. Without a list or a dialog, only depth_ counts.
bool deferred_rows::busy() const
{
    if (depth_ > 0)
        return true;
    dialog* d = list_ ? list_->get_dialog() : nullptr;
    if (!d)
        return false;
    const dialog_imp& di = d->imp();
    return di.dragging && di.pressed && widget_inside(&di.pressed->owner(), list_);
}

void deferred_rows::request()
{
    // When busy, the refresh is only marked waiting, and flush runs it after the last scope ends.
    // Otherwise the mark is cleared before the refresh runs.
    if (busy()) {
        waiting_ = true;
        return;
    }
    waiting_ = false;
    refresh_();
}

void deferred_rows::flush()
{
    // With nested scopes, the inner scope's end still sees depth_ above 0 and keeps waiting. The
    // outermost end runs the refresh once.
    if (waiting_ && !busy())
        request();
}

namespace
{
constexpr int state_rows_count = 128;
}

void store_track_state(instance* app, track_imp& track, int n)
{
    if (n < 0 || n >= state_rows_count)
        return;
    track.current_scene = n;
    app->imp->post_change(change_states);
    track.scene(n).capture();
    // A stored state's note now recalls it.
    track.update_note_table();
}

void lock_track_state(instance* app, track_imp& track, int n)
{
    if (n < 0 || n >= state_rows_count)
        return;
    // With Ctrl held, false is passed to select_scene.
    track.select_scene(n, !ctrl_held_in(app));
    scene_imp& s = track.scene(n);
    s.set_locked(!s.locked);
}

void select_global_state(instance* app, project_imp& project, int n)
{
    if (n < 0 || n >= state_rows_count)
        return;
    project.current_snapshot = n;
    project.pending_snapshot = n;
    app->imp->post_change(change_states);
}

void store_global_state(instance* app, project_imp& project, int n)
{
    if (n < 0 || n >= state_rows_count)
        return;
    project.current_snapshot = n;
    app->imp->post_change(change_states);
    project.snapshot_at(n).capture();
    project.rebuild_remote_table = true;
}

void lock_global_state(instance* app, project_imp& project, int n)
{
    if (n < 0 || n >= state_rows_count)
        return;
    project.select_snapshot(n, !ctrl_held_in(app));
    snapshot_imp& s = project.snapshot_at(n);
    s.locked = !s.locked;
    app->imp->post_change(change_project);
}

} // namespace tessaro
