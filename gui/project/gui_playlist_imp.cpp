/*
 * Builds and runs the playlist page. From top to bottom it holds a title bar; a toolbar of edit
 * commands and value draggers; a ruler row with the zoom dragger and the time ruler; a view of 64
 * rows, each pairing a track name with a lane; and a bottom bar with the select-mode toggle and
 * the scrollbar. Zoom and scroll live on the project and are clamped when read and written.
 * Commands change the current track's parts and post change_playlist. A refresh for that kind
 * syncs the scrollbar, zoom and ruler and rebuilds the rows, unless a lane holds them.
 */
#include "gui/project/gui_playlist_imp.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/model/transport_state.h"
#include "gui/project/gui_playlist.h"
#include "gui/project/gui_playlist_time.h"
#include "gui/project/gui_playlist_track.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/image_dragger.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tick_callback.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// Skin image sets for the zoom dragger and the select-mode button.
constexpr int playlist_set_zoom = 143;
constexpr int playlist_set_select_mode = 34;

} // namespace

gui_playlist_head::gui_playlist_head() : flexbar(bar_right)
{
    const int u = skin_unit();
    apply_skin_min_size(*this);
    set_height(3 * u);
    title = imp().add(style_label(new label, 8, L"Playlist"));
    title->set_selected(true);
    set_flexible(title);
}

gui_playlist_imp::gui_playlist_imp(gui_playlist* owner_, instance* app_) : owner(owner_), app(app_) {}

gui_playlist_imp::~gui_playlist_imp() = default;

project_imp& gui_playlist_imp::project() const
{
    return *app->imp->project;
}

track_imp& gui_playlist_imp::current_track() const
{
    return project().current_track();
}

bool gui_playlist_imp::select_mode() const
{
    // The button is null until build has made the bottom bar, so select mode reads false before
    // that.
    return select_mode_button && select_mode_button->is_selected();
}

int gui_playlist_imp::zoom() const
{
    // Zoom is clamped to 3..64 on every read, the same range as the dragger and set_zoom, so a
    // stored 100 is shown as 64.
    return std::clamp(project().playlist_zoom, 3, 64);
}

int gui_playlist_imp::scroll() const
{
    // A negative stored scroll reads as 0.
    return std::max(0, project().playlist_scroll);
}

void gui_playlist_imp::build()
{
    unit = skin_unit();
    const int u = unit;
    gui_playlist& page = *owner;
    page.set_min_size(3 * u, 3 * u);

    head = page.imp().add(new gui_playlist_head);
    head->imp().set_margin(0, 0, 0, u);

    // The toolbar.
    auto* tools = page.imp().add(new flexbar(bar_right));
    tools->set_min_size(3 * u, 3 * u);
    tools->set_height(3 * u);
    // Adds one toolbar label of width units; gap puts a one-unit margin on it so that groups of
    // commands stand apart.
    auto tool = [&](const wchar_t* caption, int width, bool gap, std::function<void()> click) {
        label* l = tools->imp().add(style_label(new label, 9, caption));
        l->set_width(width * u);
        if (gap)
            l->imp().set_margin(u, 0, 0, 0);
        l->connect_clicked(std::move(click));
        return l;
    };
    // Passing -1 makes edit open its popup menu instead of running a fixed command.
    tool(L"Edit", 7, false, [this] { edit(-1); });
    tool(L"Mode", 7, false, [this] { options_menu(); });
    tool(L"All", 6, true, [this] { edit(edit_select_all); });
    tool(L"None", 6, false, [this] { edit(edit_deselect); });
    tool(L"Clip", 6, false, [this] { edit(edit_select_clip); });
    auto_button = tool(L"Auto", 6, false, [this] { toggle_auto(); });
    tool(L"Cut", 6, true, [this] { edit(edit_cut); });
    tool(L"Copy", 6, false, [this] { edit(edit_copy); });
    tool(L"Paste", 6, false, [this] { edit(edit_paste); });
    name_button = tool(L"Name", 6, true, [this] { set_display_mode(show_names); });
    // A value dragger runs from -range to range. Pressing it snapshots the selected parts and
    // resets it to 0, and each change applies its value as an offset from that snapshot.
    auto value_dragger = [&](const wchar_t* caption, int range, bool velocity) {
        dragger* d = tools->imp().add(style_dragger(new dragger, 1));
        d->set_width(7 * u);
        d->set_range(-range, range);
        d->set_fixed_text(caption);
        if (velocity) {
            d->connect_pressed([this] { begin_velocity_edit(); });
            d->connect_changed([this](int v) { edit_velocity(v); });
        } else {
            d->connect_pressed([this] { begin_transpose_edit(); });
            d->connect_changed([this](int v) { edit_transpose(v); });
        }
        return d;
    };
    // The dragger ranges are wider than the results can be: apply_value clamps velocity to 0..200
    // and transposition to -64..64.
    velocity_dragger = value_dragger(L"Velo.", 200, true);
    transpose_dragger = value_dragger(L"Trans.", 128, false);

    style_image(page.imp().add(new image), 6, 0);

    // The ruler row.
    auto* ruler_row = page.imp().add(new flexbar(bar_right));
    ruler_row->set_min_size(3 * u, 3 * u);
    ruler_row->set_height(6 * u);
    zoom_dragger = ruler_row->imp().add(new image_dragger);
    zoom_dragger->set_image(get_skin_images(playlist_set_zoom));
    zoom_dragger->set_horizontal(true);
    zoom_dragger->set_width(12 * u);
    zoom_dragger->set_range(3, 64);
    zoom_dragger->set_coarse_step(1);
    zoom_dragger->set_silent(true);
    zoom_dragger->set_value(zoom());
    zoom_dragger->set_silent(false);
    zoom_dragger->connect_changed([this](int z) { set_zoom(z); });
    time = ruler_row->imp().add(new gui_playlist_time(this));
    ruler_row->set_flexible(time);

    // The rows.
    rows = page.imp().add(style_view(new view, 0, false));
    page.set_flexible(rows);
    rows->set_creator([this] { return row_count(); }, [this](int i) { return create_row(i); });

    // The bottom bar.
    auto* bottom = page.imp().add(new flexbar(bar_right));
    bottom->set_min_size(3 * u, 3 * u);
    bottom->set_height(3 * u);
    bottom->set_spacing(0);
    select_mode_button = bottom->imp().add(style_image(new image, 0, playlist_set_select_mode));
    select_mode_button->set_image(get_skin_images(playlist_set_select_mode));
    select_mode_button->set_width(3 * u);
    apply_skin_painter(49, *select_mode_button);
    select_mode_button->connect_clicked([this] { select_mode_button->toggle_selected(); });
    scroll_bar = bottom->imp().add(new scrollbar);
    style_scrollbar(scroll_bar, 1, false);
    scroll_bar->set_auto_hide(false);
    scroll_bar->connect_scrolled([this](int p) { set_scroll(p); });
    bottom->set_flexible(scroll_bar);

    // Every timer tick gives follow_song_position a chance to scroll the view.
    add_tick_callback(page, *app, [this] { follow_song_position(); });
    // Build ends with a refresh that acts as if change_playlist had arrived, so the scrollbar
    // range, the zoom and the rows start in step with the project.
    std::vector<bool> all(change_kind_count, false);
    all[change_playlist] = true;
    refresh(all);
}

void gui_playlist_imp::post(int kind) const
{
    // Without an app or its record, nothing is posted.
    if (app && app->imp)
        app->imp->post_change(kind);
}

// ---- rows ----

widget* gui_playlist_imp::create_row(int i)
{
    const int u = unit;
    auto* row = new flexbar(bar_right);
    row->set_min_size(3 * u, 3);
    row->set_height(6 * u - 1);
    row->set_spacing(0);
    // Without a project the row stays empty and keeps only its size.
    if (!app->imp->project)
        return row;
    track_imp& t = project().track_at(i);
    const bool current = i == project().current_track_index;
    label* name = row->imp().add(
        style_label(new label, 12, t.name.empty() ? format_wstring(L"Track %d", i + 1) : t.name));
    // As wide as the zoom picture above it, so that the lanes line up with the ruler.
    name->set_width(zoom_dragger ? zoom_dragger->width() : 12 * u);
    // The name's painter depends on whether the track's arrangement has any parts.
    apply_skin_painter(t.playlist->parts.empty() ? 23 : 29, *name);
    name->set_selected(current);
    name->connect_clicked([this, i] { select_track(i); });
    auto* lane = row->imp().add(new gui_playlist_track(this, i));
    lane->set_selected(current);
    row->set_flexible(lane);
    return row;
}

void gui_playlist_imp::hold_rows(gui_playlist_track* lane)
{
    // Only one lane holds the rows at a time; a new hold replaces the old one.
    holding_lane = lane;
}

void gui_playlist_imp::release_rows(gui_playlist_track* lane)
{
    // A release from a lane that is not the holder is ignored; a rebuild deferred during the hold
    // runs now.
    if (holding_lane != lane)
        return;
    holding_lane = nullptr;
    if (rows_pending) {
        rows_pending = false;
        rows->relayout();
    }
}

void gui_playlist_imp::lane_gone(gui_playlist_track* lane)
{
    // A dying lane clears its hold but drops the pending rebuild without running it, since the
    // lane may be going away inside a layout of the rows.
    if (holding_lane != lane)
        return;
    holding_lane = nullptr;
    rows_pending = false;
}

void gui_playlist_imp::drop_stale_hold()
{
    // A drag released over a widget other than the lane it placed a part on ends without the
    // lane hearing of it: with no press under way the hold and the placed part go.
    dialog* d = owner->get_dialog();
    // A press still under way means the gesture is live, so the hold is kept.
    if (!holding_lane || !d || d->imp().pressed)
        return;
    gui_playlist_track* lane = holding_lane;
    lane->drag_leave();
    // Releasing here also runs any rebuild that was deferred while the lane held the rows.
    release_rows(lane);
}

void gui_playlist_imp::select_track(int i)
{
    project().select_track_or_empty(i);
}

// ---- refresh ----

void gui_playlist_imp::refresh(const std::vector<bool>& kinds)
{
    if (!app->imp->project)
        return;
    // Kinds past the end of the vector count as not pending.
    auto pending = [&](int k) { return k < int(kinds.size()) && kinds[std::size_t(k)]; };
    // With Auto on, a clip change selects the current clip's parts and then goes on to the full
    // refresh; without it, only change_playlist gets past this point.
    if (pending(change_playlist_clip) && auto_button->is_selected())
        select_current_clip();
    else if (!pending(change_playlist))
        return;

    const int z = zoom();
    // v is the number of visible quarters and e is the song end in quarters. At zoom 6, 582 / 6
    // gives 97, and a song end of 96000 ticks gives 100, so the range is 196 with a page of 97.
    const int v = lane_width / z;
    const int e = project().song_end / ticks_per_quarter;
    scroll_bar->set_range(e + v - 1, v);
    scroll_bar->set_position(scroll());
    // Muting the dragger keeps set_value from calling set_zoom, which would post change_playlist
    // again.
    zoom_dragger->set_silent(true);
    zoom_dragger->set_value(z);
    zoom_dragger->set_silent(false);
    time->repaint();
    // A stale hold is dropped first so that the choice below sees whether a lane really still
    // holds the rows.
    drop_stale_hold();
    // keep_rows asks for a single refresh that only repaints; it is cleared after every refresh.
    if (keep_rows) {
        rows->repaint();
    } else if (holding_lane) {
        // The lane under the gesture stays; the others show the change at the rebuild after it.
        rows_pending = true;
        rows->repaint();
    } else {
        // A relayout rebuilds every row, deleting the old lanes.
        rows->relayout();
    }
    keep_rows = false;
    // The three mode buttons light to show which display mode is active.
    name_button->set_selected(mode == show_names);
    velocity_dragger->set_selected(mode == show_velocities);
    transpose_dragger->set_selected(mode == show_transpositions);
}

// ---- edit ----

void gui_playlist_imp::refresh_current_player()
{
    current_track().refresh_player_locked();
}

void gui_playlist_imp::edit(int k)
{
    if (!app->imp->project)
        return;
    if (k < 0) {
        // The menu order matches the edit_op values 0..6, so the chosen index is used directly,
        // and Select Auto runs edit_select_clip.
        const std::vector<std::wstring> items{L"Select All", L"Select Auto", L"Deselect",  L"_Cut",
                                              L"Copy",       L"Paste",       L"_Duplicate"};
        k = popup_menu(items, app->get_dialog(), -1);
        if (k < 0)
            return;
    }
    switch (k) {
    case edit_select_all:
        select_all(true);
        break;
    case edit_deselect:
        select_all(false);
        break;
    case edit_select_clip:
        select_current_clip();
        break;
    case edit_cut:
        copy();
        remove_selected();
        break;
    case edit_copy:
        copy();
        break;
    case edit_paste:
        paste();
        break;
    case edit_duplicate:
        copy();
        paste();
        break;
    default:
        // An unknown operation returns without posting or touching the player.
        return;
    }
    post(change_playlist);
    refresh_current_player();
}

void gui_playlist_imp::options_menu()
{
    option_bits& options = app->imp->settings->imp->options;
    // The single menu item shows "x" when following is on; picking it (index 0) flips that option
    // bit in the settings.
    const std::vector<std::wstring> items{std::wstring(options.test(option_follow) ? L"x" : L" ") +
                                          L"Follow song position"};
    if (popup_check_menu(items, app->get_dialog()) != 0)
        return;
    options.flip(option_follow);
    post(change_playlist);
}

void gui_playlist_imp::toggle_auto()
{
    auto_button->toggle_selected();
}

void gui_playlist_imp::select_all(bool on)
{
    for (auto& [start, part] : current_track().playlist->parts)
        part.selected = on;
}

void gui_playlist_imp::select_current_clip()
{
    track_imp& t = current_track();
    const int clip = t.current_clip;
    for (auto& [start, part] : t.playlist->parts)
        part.selected = part.clip == clip;
    post(change_playlist);
}

void gui_playlist_imp::copy()
{
    clipboard.clear();
    int origin = -1;
    for (const auto& [start, part] : current_track().playlist->parts) {
        if (!part.selected)
            continue;
        // origin ends as the earliest selected start, or -1 when nothing is selected.
        if (origin < 0 || start < origin)
            origin = start;
        // The arrangement is iterated in key order, so each copy is hinted at the clipboard's end.
        clipboard.emplace_hint(clipboard.end(), start, part);
    }
    // The origin is rounded down to a whole quarter, so 2500 becomes 1920; an empty selection
    // gives 0.
    clip_origin = origin <= 0 ? 0 : origin / ticks_per_quarter * ticks_per_quarter;
    // The scroll at copy time decides later whether a paste is shifted.
    clip_scroll = project().playlist_scroll;
}

void gui_playlist_imp::paste()
{
    if (clipboard.empty())
        return;
    track_imp& t = current_track();
    const int s = project().playlist_scroll;
    // With the scroll unchanged since the copy, parts paste at their own starts. Otherwise the
    // copy's origin quarter lands at the left edge: with origin 1920 and scroll 10, shift is 9600
    // - 1920 = 7680, so a part at 2500 pastes at 10180.
    const long long shift =
        s == clip_scroll ? 0 : static_cast<long long>(s) * ticks_per_quarter - clip_origin;
    {
        player_guard guard(&t, t.playlist.get());
        for (auto& [start, part] : t.playlist->parts)
            part.selected = false;
        for (const auto& [start, part] : clipboard) {
            // The sum is taken in long long and clamped to 0..INT32_MAX, so the new key is never
            // negative and never overflows.
            const long long at = std::clamp<long long>(start + shift, 0, 0x7FFFFFFF);
            t.playlist->parts.emplace(std::int32_t(at), part);
        }
        t.refresh_player();
    }
    // The song length is updated after the guard is left.
    t.update_song_length();
}

void gui_playlist_imp::remove_selected()
{
    track_imp& t = current_track();
    {
        player_guard guard(&t, t.playlist.get());
        auto& parts = t.playlist->parts;
        std::erase_if(parts, [](const auto& entry) { return entry.second.selected; });
        t.refresh_player();
    }
    t.update_song_length();
}

// ---- value edits ----

void gui_playlist_imp::collect_selected()
{
    value_edits.clear();
    for (auto& [start, part] : current_track().playlist->parts)
        if (part.selected)
            value_edits.push_back({part, &part});
}

void gui_playlist_imp::begin_value_edit(int m, dragger* d)
{
    if (!app->imp->project)
        return;
    collect_selected();
    d->set_silent(true);
    // The dragger is reset to 0 silently, so that its value is always the offset from the
    // snapshot.
    d->set_value(0);
    d->set_silent(false);
    // Starting an edit switches the part boxes to show the value being edited.
    mode = m;
    post(change_playlist);
}

void gui_playlist_imp::apply_value(int v, bool velocity)
{
    if (!app->imp->project || value_edits.empty())
        return;
    // The list points at live parts: only those still in the current track's arrangement are
    // touched, so a part deleted since the press is never written.
    std::vector<value_edit*> order;
    order.reserve(value_edits.size());
    for (value_edit& e : value_edits)
        order.push_back(&e);
    // Sorting the pointers lets each live part be found by binary search; std::less gives pointers
    // a total order.
    std::sort(order.begin(), order.end(), [](const value_edit* a, const value_edit* b) {
        return std::less<playpart*>()(a->live, b->live);
    });
    track_imp& t = current_track();
    {
        // The player's copy of the arrangement takes the new values as the guard is left.
        player_guard guard(&t, t.playlist.get());
        for (auto& [start, part] : t.playlist->parts) {
            auto it =
                std::lower_bound(order.begin(), order.end(), &part, [](const value_edit* e, playpart* p) {
                    return std::less<playpart*>()(e->live, p);
                });
            // Parts that were not in the snapshot are skipped.
            if (it == order.end() || (*it)->live != &part)
                continue;
            const playpart& before = (*it)->before;
            if (velocity)
                part.velocity = std::clamp(before.velocity + v, 0, 200);
            else
                part.transpose = std::clamp(before.transpose + v, -64, 64);
        }
    }
    post(change_playlist);
}

void gui_playlist_imp::begin_velocity_edit()
{
    begin_value_edit(show_velocities, velocity_dragger);
}

void gui_playlist_imp::edit_velocity(int v)
{
    apply_value(v, true);
}

void gui_playlist_imp::begin_transpose_edit()
{
    begin_value_edit(show_transpositions, transpose_dragger);
}

void gui_playlist_imp::edit_transpose(int v)
{
    apply_value(v, false);
}

void gui_playlist_imp::set_display_mode(int m)
{
    mode = m;
    post(change_playlist);
}

// ---- view ----

void gui_playlist_imp::set_zoom(int z)
{
    // Zoom is clamped on write as well as on read.
    project().playlist_zoom = std::clamp(z, 3, 64);
    post(change_playlist);
}

void gui_playlist_imp::set_scroll(int p)
{
    project().playlist_scroll = std::max(0, p);
    post(change_playlist);
}

void gui_playlist_imp::follow_song_position()
{
    if (!app->imp->project)
        return;
    const transport_state* t = project().transport();
    // Following happens only while the transport is playing and the follow option is on.
    if (!t || !t->playing || !app->imp->settings->imp->options.test(option_follow))
        return;
    // The page must be shown and be the app's current page 10.
    if (!owner->get_dialog() || !owner->imp().is_visible() || app->get_page() != 10)
        return;
    // The song position is treated as a quarter, the same unit as the scroll position; a negative
    // value counts as 0.
    const int q = int(std::max(0.0, double(t->song_position)));
    const int f = scroll_bar->position();
    const int v = lane_width / zoom();
    // A playhead left of the view scrolls back to it. Past the right edge but not past the song
    // end, the view jumps so that the playhead becomes its first quarter: with f at 0 and v at 97,
    // a q of 97 moves the view to 97.
    if (q < f)
        scroll_bar->set_position(q);
    else if (q >= f + v && q <= project().song_end / ticks_per_quarter)
        scroll_bar->set_position(q);
}

void gui_playlist_imp::arrangement_changed()
{
    // The song end is recomputed before posting so that the refresh sets the scrollbar range from
    // the new end.
    project().update_song_length();
    post(change_playlist);
}

} // namespace tessaro
