/*
 * Drives the track-state and global-state page. Two captions switch a tabs control between a list
 * of the current track's scenes and a list of project snapshots, and the views build each row from
 * the model only when they ask for it. Row clicks store, lock, recall, rename or reset a state,
 * and dragging one name onto another in the same list swaps the two states. scene_rows and
 * snapshot_rows are deferred_rows objects that call rebuild: refresh only requests one, and every
 * handler holds a handler_scope on its list while it changes the model. rebuild updates the
 * captions, records shown_track and scrolls the current state into view.
 */
#include "gui/edit/gui_track_scenes.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_track_scenes_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// The name of a track state or global state row: dragged onto another name of its own list, the
// two states change places.
class track_scenes_row_label : public label
{
  public:
    // index_ is the state's position in its list; global_ says whether that list is the snapshot
    // list or the scene list.
    track_scenes_row_label(gui_track_scenes_imp& page, bool global, int index)
        : page_(page), global_(global), index_(index)
    {
    }

    // Accepts only another row label from the same page and the same list, so a track state can
    // never be dropped onto a global state.
    bool can_drop(widget* source, point, bool) override
    {
        const auto* other = dynamic_cast<const track_scenes_row_label*>(source);
        return other && &other->page_ == &page_ && other->global_ == global_;
    }
    void drop(widget* source, point, bool) override
    {
        // Repeats the can_drop test, so a drop from any other source does nothing.
        const auto* other = dynamic_cast<const track_scenes_row_label*>(source);
        if (!other || &other->page_ != &page_ || other->global_ != global_)
            return;
        if (global_)
            page_.drop_snapshot(other->index_, index_);
        else
            page_.drop_scene(other->index_, index_);
    }
    void on_mouse(int kind, point at) override
    {
        label::on_mouse(kind, at);
        // A drag that ended away from a target leaves a refresh that waited for it.
        if (kind == mouse_left_outside)
            (global_ ? page_.snapshot_rows : page_.scene_rows).flush();
    }

  private:
    gui_track_scenes_imp& page_;
    bool global_;
    int index_;
};

} // namespace

namespace
{

// The right column's width, which the root view gives the page (skin metric 4).
int track_scenes_column_width()
{
    const auto& metrics = get_skin().metrics;
    // Falls back to 120 when the skin has no metric 4 or gives a value of zero or less.
    return metrics.size() > 4 && metrics[4] > 0 ? metrics[4] : 120;
}

} // namespace

gui_track_scenes_imp::gui_track_scenes_imp(gui_track_scenes* owner_, instance* app_)
    : owner(owner_), app(app_), scene_rows(scene_list, [this] { rebuild(); }),
      snapshot_rows(snapshot_list, [this] { rebuild(); })
{
    // build runs after the two deferred_rows members are set up, because the handlers and refresh
    // it wires in use them.
    build();
}

void gui_track_scenes_imp::build()
{
    const int u = skin_unit();
    owner->set_min_size(3 * u, 3 * u);
    auto* captions = owner->imp().add(new flexbar(bar_right));
    captions->set_min_size(3 * u, 3 * u);
    captions->set_height(3 * u);
    track_caption = captions->imp().add(style_label(new label, 8, L"Track"));
    global_caption = captions->imp().add(style_label(new label, 8, L"Global"));
    // A left click switches the local tab; a right click opens the same list on root page 8
    // instead.
    track_caption->connect_clicked([this] { show_tab(track_tab); });
    global_caption->connect_clicked([this] { show_tab(global_tab); });
    track_caption->connect_right_clicked([this] { open_remote_tab(track_tab); });
    global_caption->connect_right_clicked([this] { open_remote_tab(global_tab); });
    // The column is narrow: the two captions share it.
    const int half = std::max(track_scenes_column_width() / 2, 3 * u);
    for (label* caption : {track_caption, global_caption}) {
        caption->imp().set_flag(flag_right, true);
        caption->set_min_size(half - u, 3 * u);
        caption->set_max_size(half, 3 * u);
        caption->set_size(half, 3 * u);
    }
    captions->set_flexible(global_caption);

    pages = owner->imp().add(new tabs);
    pages->set_min_size(3 * u, 3 * u);
    owner->set_flexible(pages);
    snapshot_list = pages->imp().add(style_view(new view, 0, true));
    scene_list = pages->imp().add(style_view(new view, 0, true));
    // Each list always reports row_count rows and builds a row only when the view asks for index
    // n.
    snapshot_list->set_creator([] { return unsigned(row_count); },
                               [this](int n) { return create_snapshot_row(n); });
    scene_list->set_creator([] { return unsigned(row_count); },
                            [this](int n) { return create_scene_row(n); });
    // Scrollbar steps recall the next or previous state rather than just scrolling.
    scene_list->get_scrollbar().connect_stepped([this](int d) { step_scene(d); });
    snapshot_list->get_scrollbar().connect_stepped([this](int d) { step_snapshot(d); });
    // The page opens on the track tab, and the initial refresh only requests a rebuild.
    pages->select_index(track_tab);
    refresh();
}

project_imp* gui_track_scenes_imp::project() const
{
    // Null until the instance and its project exist; every model access below checks this result
    // or shown_track first.
    return app && app->imp ? app->imp->project.get() : nullptr;
}

int gui_track_scenes_imp::shown_tab() const
{
    // Any index other than the global tab counts as the track tab.
    return pages->selected_index() == global_tab ? global_tab : track_tab;
}

void gui_track_scenes_imp::refresh()
{
    (shown_tab() == track_tab ? scene_rows : snapshot_rows).request();
}

void gui_track_scenes_imp::rebuild()
{
    const int t = shown_tab();
    global_caption->set_selected(t == global_tab);
    track_caption->set_selected(t == track_tab);
    project_imp* p = project();
    if (!p)
        return;
    // The list scrolls only to bring the current state into view: a recall by a click on a row
    // shown leaves every row where it was, so a second click on the same spot hits the same state.
    if (t == track_tab) {
        // The scene rows read shown_track, so it must be set here before those rows are created.
        shown_track = &p->current_track();
        scene_list->scroll_into_view(shown_track->current_scene);
    } else {
        snapshot_list->scroll_into_view(p->current_snapshot);
    }
}

void gui_track_scenes_imp::show_tab(int k)
{
    // The tab is selected and laid out again only when it changes, but a refresh is requested
    // either way.
    if (pages->selected_index() != k) {
        pages->select_index(k);
        pages->relayout();
    }
    refresh();
}

void gui_track_scenes_imp::open_remote_tab(int k)
{
    gui_root_imp* root = main_root_of(app);
    if (!root)
        return;
    // The page 8 view slot is set to 2 for the track list and 3 for the global list, then the page
    // is redrawn.
    root->show_page(8);
    root->view_slots[8] = k == track_tab ? 2 : 3;
    root->invalidate_page(8);
}

namespace
{

// The store picture and the name label of one row.
struct track_scenes_row {
    flexbar* row;
    image* store;
    label* name;
};

track_scenes_row make_track_scenes_row(gui_track_scenes_imp& page, bool global, int n, bool used, bool locked,
                                       bool waiting, const std::wstring& name, bool current)
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    row->set_min_size(3 * u, 3 * u);
    // The store picture uses image set 22 for a locked state and 21 otherwise.
    auto* store = row->imp().add(style_image(new image, 0, locked ? 22 : 21));
    apply_skin_painter(50, *store);
    store->set_min_size(3 * u, 3 * u);
    store->set_size(3 * u, 3 * u);
    store->set_alignment(image_centred);
    // A stored state that waits for its recall shows no picture.
    if (waiting)
        store->set_image(nullptr);
    store->set_selected(used);
    auto* label_ = row->imp().add(new track_scenes_row_label(page, global, n));
    // A state with no name shows its one-based number in three digits, so index 4 shows "005".
    style_label(label_, 11, name.empty() ? format_wstring(L"%03d", n + 1) : name);
    // The list's selection look of the programs and clips lists, legible when selected.
    apply_skin_painter(38, *label_);
    apply_skin_label_colours(2, *label_);
    label_->set_selected(current);
    row->set_flexible(label_);
    return {row, store, label_};
}

} // namespace

widget* gui_track_scenes_imp::create_scene_row(int n)
{
    // With no shown_track, every flag is false, the name is empty and no row is current.
    track_imp* t = shown_track;
    const scene_imp* s = t ? &t->scene(n) : nullptr;
    const bool used = s && s->stored;
    const bool locked = s && s->locked;
    // A scene counts as waiting only while its track is active and that scene is the track's
    // pending one; snapshots below skip the active test.
    const bool waiting = used && t->active && t->pending_scene == n;
    track_scenes_row r = make_track_scenes_row(*this, false, n, used, locked, waiting,
                                               s ? s->name : std::wstring(), t && t->current_scene == n);
    r.store->connect_clicked([this, n] {
        deferred_rows::handler_scope scope(scene_rows);
        store_scene(n);
    });
    r.store->connect_right_clicked([this, n] {
        deferred_rows::handler_scope scope(scene_rows);
        lock_scene(n);
    });
    r.store->imp().set_flag(flag_left, !locked);
    r.store->imp().set_flag(flag_right, used);
    r.name->connect_clicked([this, n] {
        deferred_rows::handler_scope scope(scene_rows);
        select_scene(n);
    });
    // With Ctrl held a right press makes the state current without a recall, as the menu and
    // the lock toggle that follow it do.
    r.name->connect_right_pressed([this, n] {
        deferred_rows::handler_scope scope(scene_rows);
        if (shown_track)
            shown_track->select_scene(n, !ctrl_held_in(app));
    });
    r.name->connect_right_clicked([this, n] {
        deferred_rows::handler_scope scope(scene_rows);
        scene_menu(n);
    });
    r.name->imp().set_flag(flag_left | flag_right | flag_drag, true);
    return r.row;
}

widget* gui_track_scenes_imp::create_snapshot_row(int n)
{
    project_imp* p = project();
    const snapshot_imp* s = p ? &p->snapshot_at(n) : nullptr;
    const bool used = s && s->stored;
    const bool locked = s && s->locked;
    const bool waiting = used && p->pending_snapshot == n;
    track_scenes_row r = make_track_scenes_row(*this, true, n, used, locked, waiting,
                                               s ? s->name : std::wstring(), p && p->current_snapshot == n);
    r.store->connect_clicked([this, n] {
        deferred_rows::handler_scope scope(snapshot_rows);
        store_snapshot(n);
    });
    r.store->connect_right_clicked([this, n] {
        deferred_rows::handler_scope scope(snapshot_rows);
        lock_snapshot(n);
    });
    r.store->imp().set_flag(flag_left, !locked);
    r.store->imp().set_flag(flag_right, used);
    r.name->connect_clicked([this, n] {
        deferred_rows::handler_scope scope(snapshot_rows);
        select_snapshot(n);
    });
    r.name->connect_right_pressed([this, n] {
        deferred_rows::handler_scope scope(snapshot_rows);
        if (project_imp* p = project())
            p->select_snapshot(n, !ctrl_held_in(app));
    });
    r.name->connect_right_clicked([this, n] {
        deferred_rows::handler_scope scope(snapshot_rows);
        snapshot_menu(n);
    });
    r.name->imp().set_flag(flag_left | flag_right | flag_drag, true);
    return r.row;
}

void gui_track_scenes_imp::select_scene(int n)
{
    if (shown_track)
        shown_track->select_scene(n, true);
}

void gui_track_scenes_imp::step_scene(int d)
{
    if (!shown_track)
        return;
    // The step wraps around. From scene 0 a step of -1 gives (0 - 1 + row_count) % row_count =
    // row_count - 1, which holds for any step whose size is at most row_count.
    select_scene((shown_track->current_scene + d + row_count) % row_count);
}

void gui_track_scenes_imp::store_scene(int n)
{
    if (shown_track)
        store_track_state(app, *shown_track, n);
}

void gui_track_scenes_imp::lock_scene(int n)
{
    if (shown_track)
        lock_track_state(app, *shown_track, n);
}

int gui_track_scenes_imp::row_menu(bool used)
{
    // Returns the chosen item index, 0 for Rename and 1 for Reset; any other value means nothing
    // was chosen. An unused state gets each item text with a different leading mark.
    const std::vector<std::wstring> items{used ? L"Rename" : L"*Rename", used ? L"_Reset" : L"#Reset"};
    return popup_menu(items, app->get_dialog(), -1);
}

void gui_track_scenes_imp::scene_menu(int n)
{
    // The index is checked because this handler reaches the model directly through t.scene(n).
    if (!shown_track || n < 0 || n >= row_count)
        return;
    // With Ctrl held the state becomes current without a recall, as the lock toggle does.
    track_imp& t = *shown_track;
    // The row becomes current before the menu opens, so the menu acts on the state the list shows
    // as selected.
    t.select_scene(n, !ctrl_held_in(app));
    scene_imp& s = t.scene(n);
    switch (row_menu(s.stored)) {
    case 0: {
        const std::wstring text = ask_row_name(app, L"Rename Track State", s.name);
        if (!is_dialog_accepted(text))
            return;
        // The new name passes through make_file_name, and the change is posted as change_track.
        s.name = make_file_name(text);
        app->imp->post_change(change_track);
        return;
    }
    case 1:
        // A reset rebuilds the track's note table but posts no change.
        s.reset();
        t.update_note_table();
        return;
    default:
        return;
    }
}

void gui_track_scenes_imp::select_snapshot(int n)
{
    if (project_imp* p = project())
        select_global_state(app, *p, n);
}

void gui_track_scenes_imp::step_snapshot(int d)
{
    if (project_imp* p = project())
        select_snapshot((p->current_snapshot + d + row_count) % row_count);
}

void gui_track_scenes_imp::store_snapshot(int n)
{
    if (project_imp* p = project())
        store_global_state(app, *p, n);
}

void gui_track_scenes_imp::lock_snapshot(int n)
{
    if (project_imp* p = project())
        lock_global_state(app, *p, n);
}

void gui_track_scenes_imp::snapshot_menu(int n)
{
    project_imp* p = project();
    // Same checks and order as scene_menu, but on the project's snapshots.
    if (!p || n < 0 || n >= row_count)
        return;
    p->select_snapshot(n, !ctrl_held_in(app));
    snapshot_imp& s = p->snapshot_at(n);
    switch (row_menu(s.stored)) {
    case 0: {
        const std::wstring text = ask_row_name(app, L"Rename Global State", s.name);
        if (!is_dialog_accepted(text))
            return;
        s.name = make_file_name(text);
        app->imp->post_change(change_states);
        return;
    }
    case 1:
        // A reset marks the remote table for a rebuild and posts change_states so the list is
        // redrawn.
        s.reset();
        p->rebuild_remote_table = true;
        app->imp->post_change(change_states);
        return;
    default:
        return;
    }
}

void gui_track_scenes_imp::drop_scene(int from, int n)
{
    deferred_rows::handler_scope scope(scene_rows);
    // Dropping a name on itself does nothing.
    if (shown_track && from != n)
        shown_track->swap_scenes(from, n);
}

void gui_track_scenes_imp::drop_snapshot(int from, int n)
{
    deferred_rows::handler_scope scope(snapshot_rows);
    if (project_imp* p = project(); p && from != n)
        p->swap_snapshots(from, n);
}

gui_track_scenes::gui_track_scenes(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_track_scenes_imp>(this, app))
{
}

gui_track_scenes::~gui_track_scenes() = default;

instance* gui_track_scenes::app() const
{
    return imp_->app;
}

void gui_track_scenes::update(const change_kinds& kinds)
{
    // Only change_states triggers a refresh, and the size is checked before that kind is read.
    if (std::size_t(change_states) < kinds.size() && kinds[std::size_t(change_states)])
        imp_->refresh();
}

} // namespace tessaro
