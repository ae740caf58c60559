/*
 * Builds the remote page, which has four tabs: Programs, Clip Control, Track States and Global
 * States. Each tab is a button bar over a view of row_count rows, made on demand by the
 * create_*_row methods; the file also holds the row-building helpers those methods use. The shown
 * tab is kept in view slot 8 of the main root, and caption clicks set it through the instance.
 * update turns the relevant change kinds into refresh, which asks the shown tab's deferred_rows
 * for a rebuild; rebuild then syncs the captions, the pages and the scroll position. Row labels
 * carry their kind and index, so a drag between rows of the same kind swaps or copies entries
 * through drop_row.
 */
#include "gui/project/gui_remote.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_root_imp.h"
#include "gui/project/gui_remote_imp.h"
#include "gui/project/gui_remote_rows.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/popup_menu.h"
#include "platform/text.h"
#include "platform/window_imp.h"

#include <algorithm>

namespace tessaro
{

bool remote_row_label::can_drop(widget* source, point, bool)
{
    const auto* other = dynamic_cast<const remote_row_label*>(source);
    // Drops are accepted only from another row label of the same page object and the same kind, so
    // a program row cannot land on a clip row.
    return other && &other->page_ == &page_ && other->kind_ == kind_;
}

void remote_row_label::drop(widget* source, point at, bool copy)
{
    if (!can_drop(source, at, copy))
        return;
    // The static_cast holds only because can_drop has just confirmed the dynamic type.
    const auto* other = static_cast<const remote_row_label*>(source);
    // The source index is passed first and the destination second; drop_row uses copy only for
    // clips.
    page_.drop_row(kind_, other->index_, index_, copy);
}

void remote_row_label::on_mouse(int kind, point at)
{
    label::on_mouse(kind, at);
    // A drag that ended away from a target leaves a refresh that waited for it.
    if (kind == mouse_left_outside)
        page_.rows[std::size_t(kind_)].flush();
}

// Returns a bare row bar that is not yet added to any parent, three units square at minimum and
// three units high.
flexbar* remote_row_bar()
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    row->set_min_size(3 * u, 3 * u);
    row->set_height(3 * u);
    return row;
}

remote_row_label* add_remote_name(gui_remote_imp& page, flexbar& row, int kind, int index,
                                  const std::wstring& name, bool current)
{
    auto* l = row.imp().add(new remote_row_label(page, kind, index));
    // An unnamed entry shows its one-based number in three digits: index 4 shows "005" and index
    // 119 shows "120".
    style_label(l, 11, name.empty() ? format_wstring(L"%03d", index + 1) : name);
    // The list's selection look of the programs and clips lists, legible when selected.
    apply_skin_painter(38, *l);
    apply_skin_label_colours(2, *l);
    l->set_selected(current);
    // The left, right and drag flags let the label take both clicks and start the drags that
    // can_drop and drop handle.
    l->imp().set_flag(flag_left | flag_right | flag_drag, true);
    row.set_flexible(l);
    return l;
}

image* add_remote_store(flexbar& row, bool used, bool locked, bool waiting)
{
    const int u = skin_unit();
    // A locked store uses a different skin image from an unlocked one, and a waiting store shows
    // no image at all.
    auto* store = row.imp().add(style_image(new image, 0, locked ? 22 : 21));
    apply_skin_painter(50, *store);
    store->set_min_size(6 * u, 3 * u);
    store->set_size(6 * u, 3 * u);
    store->set_alignment(image_centred);
    if (waiting)
        store->set_image(nullptr);
    store->set_selected(used);
    // Left clicks are taken only when the entry is unlocked, and right clicks only when something
    // is stored.
    store->imp().set_flag(flag_left, !locked);
    store->imp().set_flag(flag_right, used);
    return store;
}

image* add_remote_check(flexbar& row, int width, bool on, bool shown)
{
    const int u = skin_unit();
    auto* check = row.imp().add(style_image(new image, 0, 19));
    apply_skin_painter(49, *check);
    // The check's frame is 3u square, centred in its column by margins.
    check->set_min_size(3 * u, 3 * u);
    check->set_size(3 * u, 3 * u);
    // Worked example with u = 8: width 9 leaves room 48, giving margins of 24 and 24, while width
    // 3 or less gives no margin. An odd room puts the extra pixel on the right; room 5, for
    // example, gives 2 and 3.
    const int room = std::max(0, (width - 3) * u);
    check->imp().set_margin(room / 2, room - room / 2, 0, 0);
    check->set_alignment(image_centred);
    check->set_selected(on);
    check->imp().set_shown(shown);
    return check;
}

label* add_remote_choice(flexbar& row, int width, const std::wstring& text, bool shown)
{
    const int u = skin_unit();
    auto* l = row.imp().add(style_label(new label, 11, text));
    if (text.empty())
        l->set_text(text);
    apply_skin_painter(40, *l);
    apply_skin_label_colours(4, *l);
    l->set_min_size(width * u, 3 * u);
    l->set_size(width * u, 3 * u);
    l->imp().set_shown(shown);
    return l;
}

label* add_remote_head(flexbar& heads, int style, const std::wstring& text, int width)
{
    const int u = skin_unit();
    auto* l = heads.imp().add(style_label(new label, style, text));
    apply_skin_painter(43, *l);
    apply_skin_label_colours(7, *l);
    // A positive width fixes the head in units, a negative one makes it take the leftover width,
    // and zero leaves its size as styled.
    if (width > 0) {
        l->set_min_size(width * u, 3 * u);
        l->set_size(width * u, 3 * u);
    } else if (width < 0) {
        heads.set_flexible(l);
    }
    return l;
}

std::vector<std::wstring> remote_option_items(int list)
{
    // The items of a constant list are separated by "|".
    return split_text(get_constant(unsigned(list)), L"|");
}

std::wstring remote_option_text(int list, int item)
{
    const std::vector<std::wstring> items = remote_option_items(list);
    // An out-of-range item gives an empty string.
    if (item < 0 || item >= int(items.size()))
        return std::wstring();
    return strip_menu_prefix(items[std::size_t(item)]);
}

// Each tab's deferred_rows is given that tab's list slot and a callback that rebuilds that tab.
// refresh reaches them by tab index and drop_row by kind. build() then fills the lists, and
// show_first_tab sets slot 8 to Programs.
gui_remote_imp::gui_remote_imp(gui_remote* owner_, instance* app_)
    : owner(owner_), app(app_), rows{deferred_rows(lists[0], [this] { rebuild(programs_tab); }),
                                     deferred_rows(lists[1], [this] { rebuild(clips_tab); }),
                                     deferred_rows(lists[2], [this] { rebuild(scenes_tab); }),
                                     deferred_rows(lists[3], [this] { rebuild(snapshots_tab); })}
{
    build();
    show_first_tab();
}

void gui_remote_imp::build()
{
    const int u = skin_unit();
    owner->set_min_size(3 * u, 3 * u);
    head_bar = owner->imp().add(new flexbar(bar_right));
    head_bar->set_min_size(3 * u, 3 * u);
    head_bar->imp().set_margin(u, u, u, u);
    const wchar_t* names[tab_count] = {L"Programs", L"Clip Control", L"Track States", L"Global States"};
    for (int i = 0; i < tab_count; ++i) {
        label* caption = head_bar->imp().add(style_label(new label, 8, names[i]));
        // A caption click only writes view slot 8 through the instance; rebuild reads that slot
        // and syncs the captions and pages to it.
        caption->connect_clicked([this, i] { app->set_view_value(8, i); });
        captions[std::size_t(i)] = caption;
    }
    pages = owner->imp().add(new tabs);
    pages->set_min_size(3 * u, 3 * u);
    owner->set_flexible(pages);
    for (int i = 0; i < tab_count; ++i) {
        auto* page = pages->imp().add(new flexbar(bar_down));
        auto* buttons = page->imp().add(new flexbar(bar_right));
        buttons->set_min_size(3 * u, 3 * u);
        buttons->set_height(3 * u);
        page->imp().add(style_image(new image, 6, 139));
        view* list = page->imp().add(style_view(new view, 1, false));
        page->set_flexible(list);
        lists[std::size_t(i)] = list;
        // Every list reports row_count rows, and each row is made by index through the create
        // method of the tab whose index i this list captured.
        list->set_creator([] { return unsigned(row_count); },
                          [this, i](int n) {
                              switch (i) {
                              case programs_tab:
                                  return create_program_row(n);
                              case clips_tab:
                                  return create_clip_row(n);
                              case scenes_tab:
                                  return create_scene_row(n);
                              default:
                                  return create_snapshot_row(n);
                              }
                          });
        switch (i) {
        case programs_tab:
            build_programs_tab(*buttons);
            break;
        case clips_tab:
            build_clips_tab(*buttons);
            break;
        case scenes_tab:
            build_scenes_tab(*buttons);
            break;
        default:
            build_snapshots_tab(*buttons);
            break;
        }
    }
}

namespace
{

label* add_remote_button(flexbar& buttons, const wchar_t* text, bool margin, std::function<void()> action)
{
    label* b = buttons.imp().add(style_label(new label, 9, text));
    if (margin) {
        const int u = skin_unit();
        b->imp().set_margin(u, 0, 0, 0);
    }
    b->connect_clicked(std::move(action));
    return b;
}

} // namespace

void gui_remote_imp::build_programs_tab(flexbar& buttons)
{
    add_remote_button(buttons, L"Lock All", false, [this] { lock_all(0, true); });
    add_remote_button(buttons, L"Unlock All", false, [this] { lock_all(0, false); });
    flexbar& heads = lists[programs_tab]->header();
    add_remote_head(heads, 7, L"Store", 6);
    add_remote_head(heads, 4, L"Name", -1);
    add_remote_head(heads, 7, L"Slot", 10);
    add_remote_head(heads, 7, L"Parameters", 10);
    // Width 0 keeps the VST Index head at its own size. rebuild hides it unless the slot holds a
    // VST plugin in bank mode.
    vst_index_head = add_remote_head(heads, 4, L"VST Index", 0);
}

void gui_remote_imp::build_clips_tab(flexbar& buttons)
{
    add_remote_button(buttons, L"Browse", true, [this] { browse_clipmap(); });
    add_remote_button(buttons, L"Load", true, [this] { load_clipmap(); });
    add_remote_button(buttons, L"Save", true, [this] { save_clipmap(); });
    add_remote_button(buttons, L"Reset", true, [this] { reset_clipmap(); });
    add_remote_button(buttons, L"Auto Assign", true, [this] { auto_assign_clips(); });
    const int u = skin_unit();
    flexbar& heads = lists[clips_tab]->header();
    add_remote_head(heads, 4, L"Name", -1);
    add_remote_head(heads, 4, L"Mode", 9);
    add_remote_head(heads, 7, L"Sync", 5);
    add_remote_head(heads, 7, L"Thru", 5);
    add_remote_head(heads, 7, L"KT", 4);
    label* keys = add_remote_head(heads, 4, L"Keyrange and Rootkey", 0);
    // This head's size is given in pixels less nine units, not in whole units like the other
    // heads.
    keys->set_min_size(384 - 9 * u, 3 * u);
    keys->set_size(384 - 9 * u, 3 * u);
    add_remote_head(heads, 6, L"Snap", 6);
    octave_snap = heads.imp().add(style_image(new image, 0, 19));
    apply_skin_painter(51, *octave_snap);
    octave_snap->set_min_size(3 * u, 3 * u);
    octave_snap->set_size(3 * u, 3 * u);
    octave_snap->set_alignment(image_centred);
    // Octave snap starts on, and toggle_octave_snap flips it.
    octave_snap->set_selected(true);
    octave_snap->connect_clicked([this] { toggle_octave_snap(); });
    add_remote_head(heads, 4, L"Sens", 6);
    // rest_head is kept so that rebuild can show it only when the track plays only its selected
    // clip.
    rest_head = add_remote_head(heads, 4, L"Rest", 6);
}

void gui_remote_imp::build_scenes_tab(flexbar& buttons)
{
    add_remote_button(buttons, L"Lock All", true, [this] { lock_all(1, true); });
    add_remote_button(buttons, L"Unlock All", true, [this] { lock_all(1, false); });
    add_remote_button(buttons, L"Auto Assign", true, [this] { auto_assign_scenes(); });
    flexbar& heads = lists[scenes_tab]->header();
    add_remote_head(heads, 7, L"Store", 6);
    add_remote_head(heads, 4, L"Name", -1);
    add_remote_head(heads, 4, L"Hotkey", 7);
    add_remote_head(heads, 4, L"Change on", 10);
    for (const wchar_t* name : {L"Tracks", L"Slots", L"Program", L"Clips", L"Groove"})
        add_remote_head(heads, 7, name, 9);
}

void gui_remote_imp::build_snapshots_tab(flexbar& buttons)
{
    add_remote_button(buttons, L"Lock All", true, [this] { lock_all(2, true); });
    add_remote_button(buttons, L"Unlock All", true, [this] { lock_all(2, false); });
    add_remote_button(buttons, L"Auto Assign", true, [this] { auto_assign_snapshots(); });
    flexbar& heads = lists[snapshots_tab]->header();
    add_remote_head(heads, 7, L"Store", 6);
    add_remote_head(heads, 4, L"Name", -1);
    add_remote_head(heads, 4, L"Hotkey", 7);
    add_remote_head(heads, 4, L"Change on", 10);
    for (const wchar_t* name :
         {L"Master", L"Tracks", L"Slots", L"Programs", L"Clips", L"Grooves", L"Indirect"})
        add_remote_head(heads, 7, name, 9);
}

project_imp* gui_remote_imp::project() const
{
    // Each accessor from here on returns null when the one it builds on does, so callers can check
    // only the last one they need.
    return app && app->imp ? app->imp->project.get() : nullptr;
}

track_imp* gui_remote_imp::current_track() const
{
    project_imp* p = project();
    return p ? &p->current_track() : nullptr;
}

plugin_imp* gui_remote_imp::current_slot() const
{
    track_imp* t = current_track();
    return t ? &t->selected_slot_ref() : nullptr;
}

dialog* gui_remote_imp::main_dialog() const
{
    return app->get_dialog();
}

bool gui_remote_imp::ctrl_held() const
{
    return ctrl_held_in(app);
}

void gui_remote_imp::report(const std::wstring& text) const
{
    dialog* d = main_dialog();
    // Without a main dialog the box gets owner 0.
    show_message_box(d ? d->window::imp().native_handle() : 0, L"Error", text, box_error);
}

int gui_remote_imp::shown_tab() const
{
    gui_root_imp* root = main_root_of(app);
    // -1 without a main root; refresh and rebuild treat it as no tab.
    return root ? int(root->view_slots[8]) : -1;
}

void gui_remote_imp::show_first_tab()
{
    gui_root_imp* root = main_root_of(app);
    if (!root)
        return;
    // This writes the slot directly and invalidates page 8, rather than going through
    // set_view_value.
    root->view_slots[8] = 0;
    root->invalidate_page(8);
}

void gui_remote_imp::refresh()
{
    const int t = shown_tab();
    // Only the shown tab is asked for a rebuild, and a slot value outside 0..3 does nothing.
    if (t < 0 || t >= tab_count)
        return;
    rows[std::size_t(t)].request();
}

void gui_remote_imp::rebuild(int t)
{
    // The tab may have changed while the refresh waited.
    if (shown_tab() != t)
        return;
    for (int i = 0; i < tab_count; ++i)
        captions[std::size_t(i)]->set_selected(i == t);
    // The pages are switched and relaid out only when they differ from slot 8.
    if (pages->selected_index() != t) {
        pages->select_index(t);
        pages->relayout();
    }
    view& list = *lists[std::size_t(t)];
    list.relayout();
    project_imp* p = project();
    track_imp* track = current_track();
    plugin_imp* slot = current_slot();
    // Without a project, current track or slot, the captions and page are still synced, but no row
    // is scrolled into view.
    if (!p || !track || !slot)
        return;
    // The row to keep in view is the slot's current program, the track's current clip or scene, or
    // the project's current snapshot.
    const int current = t == programs_tab ? slot->current_program_index.get()
                        : t == clips_tab  ? int(track->current_clip)
                        : t == scenes_tab ? int(track->current_scene)
                                          : int(p->current_snapshot);
    // Changes are delivered before the frame's layout (and after a click, before any frame): a tab
    // shown for the first time has no rows yet, so its list scrolls once its layout knows how many
    // rows it shows.
    list.scroll_into_view(current);
    if (t == programs_tab) {
        const bool vst = dynamic_cast<plugin_vst*>(slot->plugin) != nullptr;
        vst_index_head->imp().set_visible(vst && slot->bank_mode.get());
    } else if (t == clips_tab) {
        rest_head->imp().set_visible(track->play_only_selected_clip);
    }
}

void gui_remote_imp::lock_all(int kind, bool lock)
{
    project_imp* p = project();
    if (!p)
        return;
    // Kind 0 locks the current slot's programs, kind 1 the current track's scenes, and kind 2 the
    // project's snapshots; in all three only stored entries change.
    for (int i = 0; i < row_count; ++i) {
        if (kind == 0) {
            program_imp* program = current_slot()->program_at(i);
            if (program && program->stored)
                program->set_locked(lock);
        } else if (kind == 1) {
            scene_imp& s = current_track()->scene(i);
            if (s.stored)
                s.set_locked(lock);
        } else if (kind == 2) {
            snapshot_imp& s = p->snapshot_at(i);
            if (s.stored) {
                s.locked = lock;
                // Snapshots post change_project once for each one changed. Programs post
                // change_program once after the loop, and scenes post nothing here.
                app->imp->post_change(change_project);
            }
        }
    }
    if (kind == 0)
        app->imp->post_change(change_program);
}

int gui_remote_imp::ask_start_note()
{
    const std::vector<std::wstring> octaves{L"C-2", L"C-1", L"C0", L"C1", L"C2", L"C3",
                                            L"C4",  L"C5",  L"C6", L"C7", L"C8"};
    const int k = popup_menu(octaves, main_dialog(), -1);
    // Menu item k maps to note 12 * k, so "C-2" gives 0 and "C3" (item 5) gives 60; no choice
    // gives -1.
    return k >= 0 && k < int(octaves.size()) ? 12 * k : -1;
}

void gui_remote_imp::drop_row(int kind, int s, int d, bool copy)
{
    // The scope is created before the checks, so it covers every return path of the handler.
    deferred_rows::handler_scope scope(rows[std::size_t(kind)]);
    // A drop onto the same row, or outside 0..row_count-1, changes nothing.
    if (s == d || s < 0 || d < 0 || s >= row_count || d >= row_count)
        return;
    project_imp* p = project();
    if (!p)
        return;
    switch (kind) {
    case program_label:
        current_slot()->swap_programs(s, d);
        return;
    case pattern_label:
        // Only clips honour copy; programs, scenes and snapshots are always swapped, and only
        // clips post a change here.
        if (copy)
            current_track()->copy_clip(s, d);
        else
            current_track()->swap_clips(s, d);
        app->imp->post_change(change_clip);
        return;
    case scene_label:
        current_track()->swap_scenes(s, d);
        return;
    case snapshot_label:
        p->swap_snapshots(s, d);
        return;
    default:
        return;
    }
}

gui_remote::gui_remote(instance* app) : flexbar(bar_down), imp_(std::make_unique<gui_remote_imp>(this, app))
{
}

gui_remote::~gui_remote() = default;

instance* gui_remote::app() const
{
    return imp_->app;
}

void gui_remote::update(const change_kinds& kinds)
{
    // A kind past the end of the vector counts as absent.
    auto has = [&kinds](int k) { return std::size_t(k) < kinds.size() && kinds[std::size_t(k)]; };
    // The rows show programs, clips and states, so changes to any of these, or to the remote page
    // itself, refresh the shown tab.
    if (has(change_remote_page) || has(change_program) || has(change_clip) || has(change_states))
        imp_->refresh();
}

} // namespace tessaro
