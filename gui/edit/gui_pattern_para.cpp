/*
 * Draws and edits one value lane of a clip: note-on velocities, pitch bend, channel pressure,
 * program changes, or one controller per lane from lane 4 up. gui_pattern_scale beside it shows
 * the lane's name plus a hint, and opens the lane menu. gui_pattern_para pushes the hint to it
 * through frame->scale->set_hint. A left press on the lane either moves the selection, draws
 * values along the pointer's path, or selects with a band, and a right press or drag erases. Each
 * gesture records drag_clip at its press, and its drag and release steps do nothing to another
 * clip that became current meanwhile. Edits the player may read go through player_guard or
 * publish_scope.
 */
#include "gui/edit/gui_pattern_para.h"
#include "gui/toolkit/dialog.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "core/model/drummap.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_skin.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <ranges>

namespace tessaro
{

using namespace pattern_view;

namespace
{

// Image set of the value bars: its base image draws the bar at an event, its hover image the level
// held after it.
constexpr int set_bar = 155;

// Maps a lane to the MIDI status it edits, without channel: 0 note-on velocity, 1 pitch bend, 2
// channel pressure, 3 program change, and each lane from 4 below lane_count a control change with
// controller number lane - 4. Any other lane gives -1, which callers check before touching events.
int lane_status(int lane)
{
    switch (lane) {
    case 0:
        return 0x90;
    case 1:
        return 0xE0;
    case 2:
        return 0xD0;
    case 3:
        return 0xC0;
    default:
        return lane >= 4 && lane < pattern_imp::lane_count ? 0xB0 : -1;
    }
}

} // namespace

// The selector.

gui_pattern_scale::gui_pattern_scale(gui_pattern_imp* frame_) : frame(frame_)
{
    const auto& metrics = get_skin().metrics;
    // Takes skin metric 1 when the skin has it, else twelve of the editor's units.
    set_width(metrics.size() > 1 ? metrics[1] : 12 * frame->unit);
    imp().set_flag(flag_left, true);
    imp().set_flag(flag_right, true);
}

gui_pattern_scale::~gui_pattern_scale() = default;

void gui_pattern_scale::update(const change_kinds& kinds)
{
    // The shown lane name comes from the clip, so clip and editor changes both repaint.
    if (kinds[change_clip_editor] || kinds[change_clip])
        repaint();
}

void gui_pattern_scale::set_hint(const std::wstring& text)
{
    // Drags set the hint on every pointer step; equal text skips the repaint.
    if (text == hint)
        return;
    hint = text;
    repaint();
}

void gui_pattern_scale::paint(canvas& c)
{
    const auto& fonts = get_skin().fonts;
    if (fonts.size() <= 2 || !fonts[2])
        return;
    const rect area = box(3, 3, width() - 6, std::max(height() - 6, 0));
    std::wstring text = pattern_imp::lane_name(frame->clip().lane) + L" " + hint;
    // A hint too long to show below the lane's name (the whole name of a drum row under the
    // pointer) takes the selector alone, rather than losing its last line.
    if (!hint.empty() && c.measure_text_height(*fonts[2], text, area.width) > area.height)
        text = hint;
    c.draw_text(skin_colour(30), text, area, *fonts[2], text_wrapped);
}

void gui_pattern_scale::on_mouse(int kind, point)
{
    if (kind == mouse_left_click) {
        lane_menu();
    } else if (kind == mouse_right_press) {
        // Clears the selection of the whole clip, not only of this lane.
        frame->clip().select_all(false);
        frame->post(change_clip_editor);
    }
}

void gui_pattern_scale::lane_menu()
{
    pattern_imp& c = frame->clip();
    const std::set<int> used = c.used_lanes(c.channel);
    std::vector<std::wstring> items;
    for (int lane = 0; lane < pattern_imp::lane_count; ++lane) {
        // Each item starts with "x" when the lane has events on the clip's channel, else a space.
        // Lane 1 and every sixteenth lane from 4 (4, 20, 36, ...) get one more mark before the
        // name.
        std::wstring item = used.count(lane) ? L"x" : L" ";
        if (lane == 1)
            item += L"_";
        else if (lane >= 4 && (lane - 4) % 16 == 0)
            item += L"~";
        items.push_back(item + pattern_imp::lane_name(lane));
    }
    const int chosen = popup_check_menu(items, frame->app->get_dialog());
    // A result outside the lanes leaves the lane as it was.
    if (chosen < 0 || chosen >= pattern_imp::lane_count)
        return;
    c.lane = chosen;
    frame->post(change_clip_editor);
}

// The lane.

gui_pattern_para::gui_pattern_para(gui_pattern_imp* frame_) : frame(frame_)
{
    imp().set_flag(flag_left, true);
    imp().set_flag(flag_right, true);
}

gui_pattern_para::~gui_pattern_para() = default;

void gui_pattern_para::update(const change_kinds& kinds)
{
    if (kinds[change_clip_editor] || kinds[change_clip])
        grid_step = std::max(frame->clip().grid_ticks(), 10);
}

int gui_pattern_para::value_at(int y, bool clamp) const
{
    // u is pixels per value. With height 256, u is 2, so y 10 gives step 5 and value 122.
    // Unclamped, a y above the top gives values over 127, which lets a drag's delta keep growing.
    const float u = float(std::max(1, height())) / 128.0f;
    const int step = int(float(y) / u);
    return 127 - (clamp ? std::clamp(step, 0, 127) : step);
}

int gui_pattern_para::tick_at(int x) const
{
    // p is pixels per tick and view_start counts 960 ticks. With zoom 96, p is 0.1, so x 50 is 500
    // ticks after the view's left edge.
    const float p = float(frame->zoom()) / 960.0f;
    const double t = double(x) / p + double(frame->clip().view_start) * 960.0;
    // Leaves 960 ticks of room below INT_MAX.
    return int(std::clamp(t, 0.0, double(INT_MAX - 960)));
}

bool gui_pattern_para::in_lane(const midi_event& e) const
{
    const pattern_imp& c = frame->clip();
    const int status = lane_status(c.lane);
    // The channel must match too: lane 7 on channel 2 takes only status 0xB2 events whose data1 is
    // 3.
    if (status < 0 || e.status() != (status | c.channel))
        return false;
    return status != 0xB0 || e.data1() == c.lane - 4;
}

int gui_pattern_para::value_of(const midi_event& e) const
{
    const int lane = frame->clip().lane;
    // Pressure and program keep their value in data1. Velocity, pitch bend (its high byte) and
    // controllers keep it in data2.
    return lane == 2 || lane == 3 ? e.data1() : e.data2();
}

void gui_pattern_para::set_value_of(midi_event& e, int value) const
{
    const int lane = frame->clip().lane;
    value = std::clamp(value, 0, 127);
    if (lane == 2 || lane == 3)
        e.set_data(value, e.data2());
    else
        e.set_data(e.data1(), value);
}

void gui_pattern_para::hint_value(int value)
{
    // On the program lane, the number is replaced by the selected slot's program name when it has
    // a non-empty one.
    std::wstring text = format_wstring(L"%d", value);
    if (frame->clip().lane == 3) {
        const plugin_imp& slot = frame->track().selected_slot_ref();
        if (const program_imp* program = slot.programs.find(value); program && !program->name.empty())
            text = program->name;
    }
    frame->scale->set_hint(text);
}

void gui_pattern_para::paint(canvas& c)
{
    pattern_imp& clip = frame->clip();
    const int w = width(), hv = height();
    // Guide lines at value 64, and at 32 and 96, are drawn only when the lane is tall enough to
    // hold them apart.
    paint_time_lines(c, w, hv, grid_step, frame->zoom(), clip.view_start);
    const float u = float(hv) / 128.0f;
    if (hv > 4)
        c.fill_rect(box(0, int(64 * u), w, 1), skin_colour(52), 255);
    if (hv > 32) {
        c.fill_rect(box(0, int(32 * u), w, 1), skin_colour(53), 255);
        c.fill_rect(box(0, int(96 * u), w, 1), skin_colour(53), 255);
    }
    const bitmap* bar = skin_bitmap(set_bar, image_base);
    const bitmap* hold = skin_bitmap(set_bar, image_hover);
    const int lane = clip.lane;
    if (bar && lane_status(lane) >= 0) {
        // The recorder writes the clip from the audio thread.
        player_guard guard(frame->recording() ? clip.track : nullptr);
        const float p = float(frame->zoom()) / 960.0f;
        const long long left = static_cast<long long>(clip.view_start) * 960;
        // Rounds to the nearest pixel and clamps to ±1e7, so ticks far outside the view still fit
        // an int at high zoom.
        auto x_of = [&](long long t) { return int(std::clamp(double(t - left) * p + 0.5, -1e7, 1e7)); };
        const rect whole = box(0, 0, w, hv);
        const bool drums = frame->drum_mode();
        const drummap& map = *frame->track().drum_map;
        // Bars start at their event: one left of the view shows nothing of it.
        const auto first = clip.events.lower_bound(first_tick_to_paint(clip, p, false));
        if (lane == 0) {
            // Unselected bars are drawn in the first pass and selected ones in the second, so
            // selected bars lie on top where they overlap.
            for (int pass = 0; pass < 2; ++pass)
                for (const auto& [tick, e] : std::ranges::subrange(first, clip.events.end())) {
                    const int x = x_of(tick);
                    if (x >= w)
                        break;
                    // Notes of drum rows hidden in the drum map show no velocity either.
                    if (e.selected != (pass == 1) || !in_lane(e) || (drums && !map.show[e.data1()]))
                        continue;
                    // The bar is 3 pixels wide. Only a note wider than that gets the hold image
                    // over the rest of its length, and a selected one also gets a 1-pixel top
                    // line.
                    const int nw = std::max(1, x_of(static_cast<long long>(tick) + e.length) - x);
                    const int y = int(float(127 - e.data2()) * u);
                    const rect b = box(x, y, 3, hv - y);
                    if (rect::intersection(b, whole).is_empty())
                        continue;
                    c.draw_bitmap_stretched(b, *bar, 255);
                    if (nw > 3) {
                        if (hold)
                            c.draw_bitmap_stretched(box(x + 3, y, nw - 3, hv - y), *hold, 255);
                        if (e.selected)
                            c.fill_rect(box(x + 3, y, nw - 3, 1), skin_colour(51), 255);
                    }
                    if (e.selected)
                        c.fill_rect(b, skin_colour(51), 255);
                }
        } else {
            // A lane value holds until the next event. Each bar's level is drawn as hold from 3
            // pixels after the previous bar (px, py) up to this bar, and after the last bar to the
            // right edge.
            bool any = false;
            int px = 0, py = 0;
            for (const auto& [tick, e] : std::ranges::subrange(first, clip.events.end())) {
                const int x = x_of(tick);
                if (x >= w)
                    break;
                if (!in_lane(e))
                    continue;
                const int y = int(float(127 - value_of(e)) * u);
                const rect b = box(x, y, 3, hv - y);
                if (rect::intersection(b, whole).is_empty())
                    continue;
                c.draw_bitmap_stretched(b, *bar, 255);
                if (any && hold && x > px + 3)
                    c.draw_bitmap_stretched(box(px + 3, py, x - px - 3, hv - py), *hold, 255);
                if (e.selected)
                    c.fill_rect(b, skin_colour(51), 255);
                any = true;
                px = x;
                py = y;
            }
            if (any && hold && w > px + 3)
                c.draw_bitmap_stretched(box(px + 3, py, w - px - 3, hv - py), *hold, 255);
        }
    }
    if (drag_mode == drag_band) {
        // The band spans the value rows from hi down to lo, and the ticks from the earlier corner
        // to one grid step past the later one.
        const int lo = std::min(press_value, band_value), hi = std::max(press_value, band_value);
        const float p = float(frame->zoom()) / 960.0f;
        const long long left = static_cast<long long>(clip.view_start) * 960;
        const long long t1 = std::min(press_tick, band_tick);
        const long long t2 = static_cast<long long>(std::max(press_tick, band_tick)) + grid_step;
        const int x = int(double(t1 - left) * p), x2 = int(double(t2 - left) * p);
        const int y = int(float(127 - hi) * u);
        // With u 2, hi 100 and lo 90: y is 54 and the height is 2 * 38 - 54 = 22 pixels, eleven
        // values of two pixels each.
        const rect band = box(x, y, x2 - x, std::max(1, int(u * float(128 - lo) - float(y))));
        if (const bitmap* s = skin_bitmap(set_selection, image_base))
            c.draw_bitmap_stretched(band, *s, 255);
        c.frame_rect(skin_colour(51), band);
    }
}

event_map::iterator gui_pattern_para::find_event(int tick)
{
    pattern_imp& c = frame->clip();
    auto found = c.events.end();
    if (lane_status(c.lane) < 0)
        return found;
    const auto end =
        c.events.lower_bound(static_cast<int>(std::min<long long>(INT_MAX, 0LL + tick + drag_step)));
    for (auto it = c.events.lower_bound(tick); it != end; ++it) {
        if (!in_lane(it->second))
            continue;
        if (it->second.selected)
            return it;
        found = it;
    }
    return found;
}

void gui_pattern_para::take_lane_snapshot()
{
    // Copies every selected event of the clip with its tick, in order. Each move step rebuilds
    // from this copy, so steps are measured from the press and never add up.
    drag_snapshot.clear();
    for (const auto& [tick, e] : frame->clip().events)
        if (e.selected)
            drag_snapshot.emplace_hint(drag_snapshot.end(), tick, e);
}

void gui_pattern_para::delete_selected_events()
{
    frame->clip().delete_selected(false);
}

void gui_pattern_para::move_lane_snapshot(int dv, int dt)
{
    // Each step deletes the events the previous step placed (the selection) and inserts the
    // snapshot again with dv and dt applied.
    pattern_imp& c = frame->clip();
    // The player gets one copy of the clip per step, with every value moved.
    publish_scope step(c.track);
    // On the first step of a Ctrl drag, the originals stay in place, deselected, and only the
    // copies, selected as in the snapshot, are moved from then on.
    if (copy_on_drag) {
        copy_on_drag = false;
        copy_mode = true;
        c.select_all(false);
    } else {
        delete_selected_events();
    }
    const int lane = c.lane;
    for (const auto& [tick, e] : drag_snapshot) {
        midi_event copy = e;
        // Copies keep their values and move only in time.
        if (!copy_mode) {
            if (lane == 2 || lane == 3)
                copy.set_data(std::clamp(e.data1() + dv, 0, 127), e.data2());
            else
                copy.set_data(e.data1(),
                              std::clamp(e.data2() + dv, lane == 0 && e.is_note_on() ? 1 : 0, 127));
        }
        // Ticks stop at 0: an event at 100 dragged by -240 lands at 0.
        c.insert_event(std::max(0, tick + dt), copy);
    }
    if (copy_mode)
        return;
    // One event shows its new value. Several events show the signed delta, such as "+12".
    if (drag_snapshot.size() == 1) {
        const midi_event& e = drag_snapshot.begin()->second;
        hint_value(std::clamp((lane == 2 || lane == 3 ? e.data1() : e.data2()) + dv, 0, 127));
    } else if (drag_snapshot.size() > 1) {
        frame->scale->set_hint(format_wstring(L"%+d", std::clamp(dv, -128, 128)));
    }
}

void gui_pattern_para::set_value(int tick, int value, bool erase)
{
    pattern_imp& c = frame->clip();
    const int lane = c.lane;
    value = std::clamp(value, 0, 127);
    if (lane == 0) {
        bool changed = false;
        const auto end = c.events.lower_bound(int(std::min<long long>(INT_MAX, 0LL + tick + drag_step)));
        {
            // The player reads velocities while it plays.
            player_guard guard(c.track, &c);
            for (auto it = c.events.lower_bound(tick); it != end; ++it) {
                midi_event& e = it->second;
                // The guard is held across the whole loop, so the player sees all the step's
                // velocities change together.
                if (in_lane(e) && (e.selected || erase)) {
                    // Velocity 0 would make the note its own end.
                    e.set_data(e.data1(), std::max(1, value));
                    changed = true;
                }
            }
        }
        if (changed)
            hint_value(value);
    } else if (lane_status(lane) >= 0) {
        const auto target = value_event_at(tick);
        // Drawing leaves only the written event selected, so a later move or click acts on it
        // alone.
        if (!erase) {
            c.select_all(false);
            put_value(tick, value)->second.selected = true;
            hint_value(value);
        } else if (target != c.events.end()) {
            c.select_all(false);
            target->second.selected = true;
            delete_selected_events();
        }
    }
    repaint();
    frame->repaint_views();
}

event_map::iterator gui_pattern_para::value_event_at(int tick)
{
    pattern_imp& c = frame->clip();
    const int lane = c.lane;
    const int status = lane_status(lane) | c.channel;
    for (auto [it, last] = c.events.equal_range(tick); it != last; ++it) {
        const midi_event& e = it->second;
        if (e.status() != status)
            continue;
        if (lane == 1 && e.data1() != 0)
            continue;
        if (lane >= 4 && e.data1() != lane - 4)
            continue;
        return it;
    }
    return c.events.end();
}

event_map::iterator gui_pattern_para::put_value(int tick, int value)
{
    pattern_imp& c = frame->clip();
    const int lane = c.lane;
    value = std::clamp(value, 0, 127);
    // An existing event is changed in place, under the player lock, rather than adding a second
    // event at the tick.
    if (const auto target = value_event_at(tick); target != c.events.end()) {
        player_guard guard(c.track, &c);
        set_value_of(target->second, value);
        return target;
    }
    midi_event e;
    // Builds the byte layout that value_of reads. Lane 7 with value 64 gives status 0xB0 plus the
    // channel, data1 3 and data2 64. Pitch bend gives data1 0 and data2 value.
    const int d1 = lane == 2 || lane == 3 ? value : lane == 1 ? 0 : lane - 4;
    const int d2 = lane == 2 || lane == 3 ? 0 : value;
    e.assign(lane_status(lane) | c.channel, d1, d2, 0);
    return c.insert_event(tick, e);
}

void gui_pattern_para::set_line(int from_tick, int from_value, int to_tick, int to_value, bool erase)
{
    pattern_imp& c = frame->clip();
    const long long step = std::max(1, drag_step);
    // The line starts at the step holding from_tick. Step 1 onward is set here, because step 0 was
    // set by the previous call.
    const long long first = floor_to(from_tick, int(step));
    const long long span = to_tick - first;
    // From tick 0 to 480 with step 120, count is 4. Under one step, only the end point is set.
    const long long count = (span < 0 ? -span : span) / step;
    if (count == 0 || lane_status(c.lane) < 0) {
        set_value(to_tick, to_value, erase);
        return;
    }
    // The value of the line at the k-th step after the first; the last step takes the pointer's.
    const auto at = [&](long long k) {
        const long long tick = span < 0 ? first - k * step : first + k * step;
        const double share = double(k) / double(count);
        // In the example, going from 0 to 100: k 1 gives (120, 25), and k 4 gives (480, 100).
        return std::pair{int(tick), int(std::lround(from_value + (to_value - from_value) * share))};
    };
    if (c.lane == 0) {
        // Only the notes of each step change: nothing else to keep cheap.
        for (long long k = 1; k <= count; ++k) {
            const auto [tick, value] = at(k);
            set_value(tick, value, erase);
        }
        return;
    }
    // As set_value step by step, which leaves the last step's event alone selected and deletes
    // the events it erases, with the selection walked once for the whole line instead of per step.
    c.select_all(false);
    auto last = c.events.end();
    bool doomed = false;
    for (long long k = 1; k <= count; ++k) {
        const auto [tick, value] = at(k);
        if (!erase) {
            last = put_value(tick, value);
        } else if (const auto target = value_event_at(tick); target != c.events.end()) {
            target->second.selected = true;
            doomed = true;
        }
    }
    if (erase) {
        if (doomed)
            delete_selected_events();
    } else {
        // count is at least 1 here, so last holds the event put at the line's last step.
        last->second.selected = true;
        hint_value(to_value);
    }
    repaint();
    frame->repaint_views();
}

void gui_pattern_para::select_lane_band()
{
    // Starts from an empty selection, so shrinking the band deselects what left it.
    pattern_imp& c = frame->clip();
    c.select_all(false);
    const int lo = std::min(press_value, band_value), hi = std::max(press_value, band_value);
    const long long t1 = std::min(press_tick, band_tick);
    const long long t2 = static_cast<long long>(std::max(press_tick, band_tick)) + grid_step;
    for (auto& [tick, e] : c.events) {
        // The tick range is half-open: the band's last grid step is included, the tick after it is
        // not.
        if (!in_lane(e) || tick < t1 || tick >= t2)
            continue;
        const int v = value_of(e);
        if (v >= lo && v <= hi)
            e.selected = true;
    }
}

void gui_pattern_para::set_clicked_value()
{
    pattern_imp& c = frame->clip();
    const auto e = find_event(press_tick);
    if (e == c.events.end() || !e->second.selected)
        return;
    frame->note_emptiness();
    {
        player_guard guard(c.track, &c);
        // Velocity 0 would make the note its own end.
        set_value_of(e->second, c.lane == 0 ? std::max(1, press_value) : press_value);
    }
    frame->after_edit();
}

void gui_pattern_para::drop_covered_events()
{
    pattern_imp& c = frame->clip();
    // Only controller-like lanes. Notes that land on others are handled at release by
    // drop_notes_under_selection.
    if (c.lane < 1 || lane_status(c.lane) < 0)
        return;
    // Moves every unselected event of the lane out, then puts each back only if no event at its
    // tick, with the same status (and controller number from lane 4), is left in the clip. So
    // moved or drawn values replace the ones they land on.
    event_map taken;
    player_guard guard(c.track, &c);
    for (auto it = c.events.begin(); it != c.events.end();) {
        auto next = std::next(it);
        if (!it->second.selected && in_lane(it->second))
            taken.insert(c.events.extract(it));
        it = next;
    }
    while (!taken.empty()) {
        auto node = taken.extract(taken.begin());
        bool covered = false;
        // Among several unselected events at one tick, the first put back covers the rest, which
        // are dropped.
        for (auto [it, last] = c.events.equal_range(node.key()); it != last; ++it)
            if (it->second.status() == node.mapped().status() &&
                (c.lane < 4 || it->second.data1() == node.mapped().data1()))
                covered = true;
        if (!covered)
            c.events.insert(std::move(node));
    }
}

void gui_pattern_para::on_mouse(int kind, point at)
{
    pattern_imp& c = frame->clip();
    // A press or a step of drawing sets values, selects and inserts under several takes of the
    // player lock: the player gets one copy of the clip when the step is done. A move takes none.
    std::optional<publish_scope> step;
    if (kind != mouse_moved && kind != mouse_exited)
        step.emplace(c.track);
    // Shift and Ctrl held together act as neither.
    bool shift = is_shift_down(), ctrl = is_control_down();
    if (shift && ctrl)
        shift = ctrl = false;
    // Select mode or Shift turns presses into selection and band gestures instead of drawing.
    const bool select = frame->select_mode() || shift;
    const int value = value_at(at.y);
    switch (kind) {
    case mouse_exited:
        frame->scale->set_hint(L"");
        return;
    case mouse_left_press: {
        // Alt makes every step of the gesture 10 ticks instead of a grid step.
        drag_step = is_alt_down() ? 10 : grid_step;
        const int tick = floor_to(tick_at(at.x), drag_step);
        copy_on_drag = false;
        click_sets_value = false;
        drag_mode = drag_none;
        auto e = find_event(tick);
        if (e != c.events.end()) {
            // Ctrl on a selected event copies the selection at the first drag step, except on the
            // velocity lane.
            copy_on_drag = e->second.selected && ctrl && c.lane != 0;
            if (copy_on_drag)
                set_cursor_shape(10);
            if (!shift) {
                // An unselected event under the pointer is drawn over, not moved.
                if (!e->second.selected && !copy_on_drag)
                    c.select_all(false);
                take_lane_snapshot();
                // A snapshot comes out empty when the selection was just cleared, which sends the
                // press on to drawing.
                if (!drag_snapshot.empty()) {
                    c.push_undo();
                    drag_mode = drag_move;
                    // A press on a selected event, not copying and not in select mode, may set its
                    // value if released in place.
                    click_sets_value = e->second.selected && !copy_on_drag && !select;
                }
            }
        }
        // Drawing starts here. stroke_tick and stroke_value are where the next drag step's line
        // begins.
        if (drag_mode == drag_none && !select) {
            frame->note_emptiness();
            c.push_undo();
            c.select_all(false);
            // The velocity lane sets the selected notes only: the note under the pointer is
            // selected first, so that a click without motion sets it too.
            if (e != c.events.end())
                e->second.selected = true;
            set_value(tick, value, false);
            e = find_event(tick);
            if (e != c.events.end())
                e->second.selected = true;
            drag_mode = drag_draw;
            stroke_tick = tick;
            stroke_value = value;
            frame->after_edit();
        } else if (drag_mode == drag_none) {
            // Shift on an event toggles only its selection. A bare press in select mode clears the
            // selection before the band starts.
            if (shift && e != c.events.end())
                e->second.selected = !e->second.selected;
            else
                c.select_all(false);
            band_tick = tick;
            band_value = value;
            drag_mode = drag_band;
        }
        press_value = value;
        press_tick = tick;
        last_value_delta = last_tick_delta = 0;
        // Remembers the clip, so that drag and release steps can tell when another clip became
        // current.
        drag_clip = &c;
        break;
    }
    case mouse_left_drag: {
        if (drag_mode == drag_none)
            return;
        // The gesture ends without touching the new clip.
        if (&c != drag_clip) {
            drag_mode = drag_none;
            drag_snapshot.clear();
            break;
        }
        const int tick = floor_to(tick_at(at.x), drag_step);
        if (drag_mode == drag_draw) {
            // Joins this step to the previous one, so fast motion leaves no gaps of unset steps.
            set_line(stroke_tick, stroke_value, tick, value, false);
            stroke_tick = tick;
            stroke_value = value;
            break;
        }
        // The unclamped value lets the delta exceed the lane's range; a pointer step that changes
        // neither delta does nothing.
        const int dv = value_at(at.y, false) - press_value, dt = tick - press_tick;
        if (dv == last_value_delta && dt == last_tick_delta)
            return;
        if (drag_mode == drag_move) {
            click_sets_value = false;
            move_lane_snapshot(dv, dt);
        } else if (drag_mode == drag_band) {
            band_tick = tick;
            band_value = value;
            select_lane_band();
        }
        last_value_delta = dv;
        last_tick_delta = dt;
        break;
    }
    case mouse_left_click:
    case mouse_left_outside:
    case mouse_right_click:
    case mouse_right_outside: {
        // Notes moved in time or copied may lie on notes of their key, channel and start, which
        // they replace as in the note views.
        const bool notes_arrived = drag_mode == drag_move && (last_tick_delta != 0 || copy_mode);
        const bool clicked = kind == mouse_left_click && drag_mode == drag_move && click_sets_value;
        drag_mode = drag_none;
        click_sets_value = false;
        // A press that did not move must not leave its copy request to the next drag.
        copy_on_drag = false;
        copy_mode = false;
        // Another clip became current under the gesture: its values are none of the gesture's.
        if (&c == drag_clip) {
            // The clicked value is set before covered events are dropped, so the dropping sees the
            // final state.
            if (clicked)
                set_clicked_value();
            drop_covered_events();
            if (notes_arrived)
                c.drop_notes_under_selection();
        }
        frame->scale->set_hint(L"");
        set_cursor_shape(0);
        frame->post(change_clip_editor);
        break;
    }
    case mouse_right_press:
    case mouse_right_drag: {
        // The right press always starts a new gesture on the current clip. A right drag on another
        // clip does nothing.
        if (kind == mouse_right_press)
            drag_clip = &c;
        else if (&c != drag_clip)
            return;
        drag_step = is_alt_down() ? 10 : grid_step;
        const int tick = floor_to(tick_at(at.x), drag_step);
        frame->note_emptiness();
        if (kind == mouse_right_press)
            c.push_undo();
        if (kind == mouse_right_drag) {
            set_line(stroke_tick, stroke_value, tick, value, true);
        } else if (c.lane == 0) {
            set_value(tick, value, true);
        } else if (auto e = find_event(tick); e != c.events.end() && e->second.selected) {
            delete_selected_events();
        } else {
            set_value(tick, value, true);
        }
        // Erasing on the other lanes leaves nothing selected, since an erase selects the events it
        // deletes.
        if (c.lane != 0)
            c.select_all(false);
        stroke_tick = tick;
        stroke_value = value;
        frame->after_edit();
        break;
    }
    default:
        return;
    }
    repaint();
    frame->repaint_views();
}

void gui_pattern_para::on_wheel(point, int steps)
{
    take_lane_snapshot();
    if (drag_snapshot.empty())
        return;
    // Resets the copy and click flags so a wheel step always moves values, never copies.
    copy_on_drag = copy_mode = click_sets_value = false;
    // Wheel up raises the selected values; beyond 0..127 the values only clamp.
    move_lane_snapshot(int(std::clamp(wheel_rise(steps), -128LL, 128LL)), 0);
    repaint();
    frame->repaint_views();
}

} // namespace tessaro
