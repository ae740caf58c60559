// The Clip Control tab of the remote page: the remote settings of the current track's clips and
// the clip remote map files.
#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/model/clipmap.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/keyrange.h"
#include "gui/project/gui_remote_imp.h"
#include "gui/project/gui_remote_rows.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/popup_menu.h"
#include "platform/text.h"
#include "platform/window_imp.h"

#include <array>
#include <memory>

namespace tessaro
{

namespace
{

// The settings folder kind passed to get_folder by browse_clipmap, load_clipmap and save_clipmap,
// so all three clip map file handlers start in the same folder.
constexpr int clipmap_folder_kind = 7;

// Adds a 0 to 100 percent dragger to the row, six by three skin units in size, holding value and
// hidden when shown is false; the clip rows use it for the sensitivity and rest columns.
dragger* add_remote_percent(flexbar& row, int value, bool shown)
{
    const int u = skin_unit();
    dragger* d = row.imp().add(style_dragger(new dragger, 3));
    apply_skin_painter(40, *d);
    apply_skin_dragger_colours(4, *d);
    d->set_min_size(6 * u, 3 * u);
    d->set_size(6 * u, 3 * u);
    d->set_range(0, 100);
    d->set_int_display([](int v, std::wstring& out) { int_value_text(v, out, strings::int_percent); });
    // The starting value is set while the dragger is silent, so filling the row is not reported as
    // a change.
    d->set_silent(true);
    d->set_value(value);
    d->set_silent(false);
    d->imp().set_shown(shown);
    return d;
}

} // namespace

// Builds row i of the Clip Control tab from clip i of the current track; without a current track
// the row stays empty. For a clip without events the mode, check, key range and percent columns
// are added but hidden, and only the name remains visible.
widget* gui_remote_imp::create_clip_row(int i)
{
    flexbar* row = remote_row_bar();
    track_imp* t = current_track();
    if (!t)
        return row;
    pattern_imp& c = t->clip(i);
    const bool used = c.has_events();
    deferred_rows& guard = rows[clips_tab];
    // Wraps a handler so it runs inside a handler_scope on the clips tab's deferred_rows; refresh
    // waits while such a handler runs, so a handler that leads to a rebuild does not delete the
    // widget whose signal is being delivered.
    auto scoped = [this, &guard](auto f) {
        return [this, &guard, f] {
            deferred_rows::handler_scope scope(guard);
            f(this);
        };
    };
    label* name = add_remote_name(*this, *row, pattern_label, i, c.name, t->current_clip == i);
    name->imp().set_flag(flag_drag_copy, true);
    // A left click or a right press selects the clip, so the menu opened by the right click that
    // follows acts on the clip that is now current.
    name->connect_clicked(scoped([i](gui_remote_imp* p) { p->select_clip(i); }));
    name->connect_right_pressed(scoped([i](gui_remote_imp* p) { p->select_clip(i); }));
    name->connect_right_clicked(scoped([i](gui_remote_imp* p) { p->clip_menu(i); }));
    name->connect_double_clicked([this] { app->show_page(9); });

    label* mode = add_remote_choice(*row, 9, remote_option_text(48, c.remote_mode), used);
    mode->connect_clicked(scoped([i, mode](gui_remote_imp* p) { p->clip_mode_menu(i, *mode); }));
    // The check is on for any remote_sync of 1 or more, but toggle_clip_sync writes back only 0 or
    // 1.
    image* sync = add_remote_check(*row, 5, c.remote_sync >= 1, used);
    sync->connect_clicked(scoped([i, sync](gui_remote_imp* p) { p->toggle_clip_sync(i, *sync); }));
    image* thru = add_remote_check(*row, 5, c.remote_thru, used);
    thru->connect_clicked(scoped([i, thru](gui_remote_imp* p) { p->toggle_clip_thru(i, *thru); }));
    image* kt = add_remote_check(*row, 4, c.remote_transpose, used);
    kt->connect_clicked(scoped([i, kt](gui_remote_imp* p) { p->toggle_clip_key_transpose(i, *kt); }));

    auto* keys = row->imp().add(new keyrange);
    keys->set_key_width(3);
    keys->set_min_size(384, 3 * skin_unit());
    keys->set_size(384, 3 * skin_unit());
    // Octave snapping is read from the octave_snap image only when the row is built, which is why
    // toggle_octave_snap refreshes the tab.
    keys->set_octave(octave_snap && octave_snap->is_selected());
    keys->set_low_key(c.remote_key_low, false);
    keys->set_high_key(c.remote_key_high, false);
    keys->set_root_key(c.remote_root_key, false);
    keys->imp().set_shown(used);
    // Written out instead of using scoped because the changed signal passes a bool, which the
    // handler ignores.
    keys->connect_changed([this, i, keys](bool) {
        deferred_rows::handler_scope scope(rows[clips_tab]);
        set_clip_keys(i, *keys);
    });

    dragger* sens = add_remote_percent(*row, c.remote_sens, used);
    sens->connect_changed([this, i](int v) {
        deferred_rows::handler_scope scope(rows[clips_tab]);
        set_clip_sensitivity(i, v);
    });
    // The rest column exists only while the track plays only its selected clip, so rows built in
    // the other case have one dragger fewer.
    if (t->play_only_selected_clip) {
        dragger* rest = add_remote_percent(*row, c.remote_rest, used);
        rest->connect_changed([this, i](int v) {
            deferred_rows::handler_scope scope(rows[clips_tab]);
            set_clip_rest(i, v);
        });
    }
    return row;
}

void gui_remote_imp::clips_changed()
{
    if (track_imp* t = current_track())
        t->clips_changed();
}

void gui_remote_imp::select_clip(int i)
{
    if (track_imp* t = current_track())
        t->select_clip(i);
}

// Selects the clip first, then offers Rename and Reset. Rename stores the answer through
// make_file_name, and Reset also updates the note table and player. Any other menu result,
// including a closed menu, changes nothing.
void gui_remote_imp::clip_menu(int i)
{
    track_imp* t = current_track();
    if (!t)
        return;
    t->select_clip(i);
    pattern_imp& c = t->clip(i);
    const bool used = c.has_events();
    const std::vector<std::wstring> items{used ? L"Rename" : L"*Rename", used ? L"_Reset" : L"#Reset"};
    switch (popup_menu(items, main_dialog(), -1)) {
    case 0: {
        const std::wstring text = ask_row_name(app, L"Rename Clip", c.name);
        if (!is_dialog_accepted(text))
            return;
        c.set_name(make_file_name(text));
        app->imp->post_change(change_clip);
        return;
    }
    case 1:
        c.reset();
        clips_changed();
        app->imp->post_change(change_clip);
        return;
    default:
        return;
    }
}

// The mode items are followed by Hold at index 4, which is marked in the menu while remote_hold is
// set. Results 0 to 3 set remote_mode and rewrite the cell's text directly without rebuilding the
// row. Result 4 flips remote_hold. Any other result returns before anything is touched. Picking
// the third item, for example, gives k = 2 and remote_mode = 2.
void gui_remote_imp::clip_mode_menu(int i, label& cell)
{
    track_imp* t = current_track();
    if (!t)
        return;
    pattern_imp& c = t->clip(i);
    std::vector<std::wstring> items = remote_option_items(48);
    items.push_back(L"_Hold");
    const int k = popup_menu(items, main_dialog(), c.remote_hold ? 4 : -1);
    if (k < 0 || k > 4)
        return;
    if (k < 4) {
        c.remote_mode = k;
        cell.set_text(remote_option_text(48, k));
    } else {
        c.remote_hold = !c.remote_hold;
    }
    clips_changed();
    if (project_imp* p = project())
        p->refresh_playback();
}

// The image is toggled first, and its new state is what gets stored. The write happens while a
// player_guard for the track and this clip exists.
void gui_remote_imp::toggle_clip_sync(int i, image& picture)
{
    picture.toggle_selected();
    if (track_imp* t = current_track()) {
        player_guard guard(t, &t->clip(i));
        t->clip(i).remote_sync = picture.is_selected() ? 1 : 0;
    }
}

// Unlike sync, thru is written without a player_guard, and playback is refreshed afterwards
// instead.
void gui_remote_imp::toggle_clip_thru(int i, image& picture)
{
    picture.toggle_selected();
    if (track_imp* t = current_track())
        t->clip(i).remote_thru = picture.is_selected();
    if (project_imp* p = project())
        p->refresh_playback();
}

void gui_remote_imp::toggle_clip_key_transpose(int i, image& picture)
{
    picture.toggle_selected();
    if (track_imp* t = current_track()) {
        player_guard guard(t, &t->clip(i));
        t->clip(i).remote_transpose = picture.is_selected();
    }
}

// All three keys are copied from the keyrange before clips_changed runs, so the note table is
// rebuilt once from a consistent range.
void gui_remote_imp::set_clip_keys(int i, const keyrange& keys)
{
    track_imp* t = current_track();
    if (!t)
        return;
    pattern_imp& c = t->clip(i);
    c.remote_key_low = keys.low_key();
    c.remote_key_high = keys.high_key();
    c.remote_root_key = keys.root_key();
    clips_changed();
}

void gui_remote_imp::set_clip_sensitivity(int i, int value)
{
    if (track_imp* t = current_track()) {
        player_guard guard(t, &t->clip(i));
        t->clip(i).remote_sens = value;
    }
}

void gui_remote_imp::set_clip_rest(int i, int value)
{
    if (track_imp* t = current_track()) {
        player_guard guard(t, &t->clip(i));
        t->clip(i).remote_rest = value;
    }
}

void gui_remote_imp::toggle_octave_snap()
{
    octave_snap->toggle_selected();
    refresh();
}

// Hands pointers to the track's first entry_count clips to map.apply, which writes into them in
// place. The note table, player and open notes are then updated and the rows rebuilt. Loading and
// resetting both go through here.
void gui_remote_imp::apply_clipmap(const clipmap& map)
{
    track_imp* t = current_track();
    if (!t)
        return;
    std::array<pattern_imp*, clipmap::entry_count> clips{};
    for (int i = 0; i < clipmap::entry_count; ++i)
        clips[std::size_t(i)] = &t->clip(i);
    map.apply(clips);
    t->clips_changed();
    t->all_notes_off();
    refresh();
}

bool gui_remote_imp::load_clipmap_file(const std::wstring& path)
{
    // The map starts from its reset state before the file is read into it.
    auto map = std::make_unique<clipmap>();
    map->reset();
    // Busy is set only for the duration of the read. On failure the message may carry the
    // newer-file reason that load_file reported, and the track is not touched.
    app->imp->set_busy(true);
    bool newer = false;
    const bool loaded = map->load_file(path, &newer);
    app->imp->set_busy(false);
    if (!loaded) {
        report(instance_imp::with_newer_reason(
            L"The clip map \"" + path_file_name(path) + L"\" could not be loaded.", newer));
        return false;
    }
    apply_clipmap(*map);
    return true;
}

// An empty choice means the file menu closed without a pick. Otherwise the main dialog is redrawn
// before the chosen file is loaded.
void gui_remote_imp::browse_clipmap()
{
    const std::wstring folder = app->imp->settings->get_folder(clipmap_folder_kind);
    std::wstring chosen;
    // The extension passed on is constant 23 without its first character.
    const std::wstring extension = get_constant(23).substr(1);
    popup_file_menu({}, chosen, main_dialog(), folder, extension, false);
    if (chosen.empty())
        return;
    if (dialog* d = main_dialog())
        d->redraw();
    load_clipmap_file(chosen);
}

void gui_remote_imp::load_clipmap()
{
    const std::wstring folder = app->imp->settings->get_folder(clipmap_folder_kind);
    const std::wstring path =
        ask_open_file_dialog(folder, L"Load Clipmap", get_constant(33), get_constant(23).substr(1));
    if (!path.empty())
        load_clipmap_file(path);
}

// Captures the first entry_count clips of the current track into a fresh map, and passes
// save_file's result to report_failed_save. A cancelled dialog or a missing track saves nothing.
void gui_remote_imp::save_clipmap()
{
    track_imp* t = current_track();
    if (!t)
        return;
    const std::wstring folder = app->imp->settings->get_folder(clipmap_folder_kind);
    const std::wstring path =
        ask_save_file_dialog(folder, L"Save Clipmap", get_constant(33), get_constant(23).substr(1), L"");
    if (path.empty())
        return;
    std::array<const pattern_imp*, clipmap::entry_count> clips{};
    for (int i = 0; i < clipmap::entry_count; ++i)
        clips[std::size_t(i)] = &t->clip(i);
    auto map = std::make_unique<clipmap>();
    map->capture(clips);
    app->imp->report_failed_save(L"clip map", map->save_file(path));
}

bool gui_remote_imp::reset_clipmap()
{
    dialog* d = main_dialog();
    // Only an answer of 1 from the yes/no box continues. Without a main dialog the box gets a null
    // owner handle.
    if (show_message_box(d ? d->window::imp().native_handle() : 0, L"Warning", L"Reset Clipmap?",
                         box_yes_no) != 1)
        return false;
    auto map = std::make_unique<clipmap>();
    map->reset();
    apply_clipmap(*map);
    return true;
}

// The start note is asked for before the track is checked; a -1 from the octave menu or a missing
// track stops here. Otherwise the clip map is reset, and the track is switched off from playing
// only the selected clip and set to clip_mode 1.
void gui_remote_imp::auto_assign_clips()
{
    track_imp* t = current_track();
    const int start = ask_start_note();
    if (!t || start < 0)
        return;
    reset_clipmap();
    t->play_only_selected_clip = false;
    t->clip_mode = 1;
    int n = start;
    // Each clip with events gets the next note as a one-key range with remote_mode 2, sync on and
    // key transpose off; empty clips are skipped and do not use up a note. With start 60 and only
    // clips 0 and 2 used, clip 0 gets 60 and clip 2 gets 61. The loop stops after note 127, so
    // start 126 covers at most two used clips.
    for (int i = 0; i < clipmap::entry_count && n <= 127; ++i) {
        pattern_imp& c = t->clip(i);
        if (!c.has_events())
            continue;
        c.remote_mode = 2;
        c.remote_key_low = c.remote_key_high = c.remote_root_key = n;
        c.remote_transpose = false;
        c.remote_sync = 1;
        ++n;
    }
    t->clips_changed();
    t->all_notes_off();
    app->imp->post_change(change_track);
    refresh();
}

} // namespace tessaro
