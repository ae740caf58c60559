/*
 * Draws the clip's notes as a piano roll or, for drum tracks, as drum-map rows, and turns mouse
 * and wheel input into note edits. Each paint rebuilds three hit-region lists: note bodies, resize
 * handles and notes on other channels. Press, cursor and right-click code search these lists for
 * the note under the pointer, and event_of maps a region back to the live event by tick and rank.
 * A press snapshots the selected notes; each move, resize or velocity drag step deletes the
 * selection and reinserts the snapshot shifted by the total offset from the press. Release drops
 * notes the selection covers and stops any audition, with the drag state kept in members shared by
 * press, drag, release and paint_band.
 */
#include "gui/edit/gui_pattern_roll.h"
#include "gui/toolkit/dialog.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_pattern_head.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_para.h"
#include "gui/edit/gui_pattern_skin.h"
#include "gui/toolkit/image_dragger.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/popup_menu.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tessaro
{

using namespace pattern_view;

namespace
{

// Skin image-set numbers passed to skin_bitmap and get_skin_images for the two row kinds and the
// note images of each view.
constexpr int set_roll_black = 146, set_roll_white = 147, set_note = 151, set_drum = 152;
constexpr int option_velocity_shading = 8;

// Half-open test: a point on the right or bottom edge lies outside, so adjacent regions never both
// claim a pixel.
bool contains(const rect& r, point p)
{
    return p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom();
}

// Reads bit n % 12 of a mask, so every octave shows the same pattern of black rows.
bool black_key(int n)
{
    return (0x54A >> (n % 12)) & 1;
}

} // namespace

// Earliest tick an event must reach to show in the view, with p in pixels per tick and view_start
// in units of 960 ticks; example: view_start 2, p 0.1 and longest length 480 give 1920 - 40 - 1 -
// 480 = 1399.
int first_tick_to_paint(const pattern_imp& clip, double p, bool with_lengths)
{
    // A p that is zero, negative or NaN fails this test, so the walk starts at the clip's first
    // event.
    if (!(p > 0))
        return INT_MIN;
    // 4 pixels left of the view, and a tick for the rounding of a pixel.
    long long from =
        static_cast<long long>(clip.view_start) * 960 - static_cast<long long>(std::ceil(4.0 / p)) - 1;
    // A note starting this far before the view can still reach into it, so the bound moves back by
    // the longest note length.
    if (with_lengths)
        from -= clip.longest_length();
    // Worked in long long and clamped, so a huge view start or length cannot wrap around.
    return int(std::clamp<long long>(from, INT_MIN, INT_MAX));
}

void paint_time_lines(canvas& c, int width, int height, int grid_step, int zoom, int view_start)
{
    const float p = float(zoom) / 960.0f;
    // Grid lines appear only for steps finer than 960 ticks that are at least 4 px wide; at zoom
    // 96 (p 0.1) a 60-tick step (6 px) is drawn and a 30-tick step (3 px) is not.
    if (grid_step < 960 && float(grid_step) * p >= 4.0f) {
        int last = INT_MIN / 2;
        for (long long t = 0;; t += grid_step) {
            const int x = int(float(t) * p + 0.5f);
            if (x >= width)
                break;
            // Rounding can put two lines closer than 4 px; such a line is skipped.
            if (x - last >= 4) {
                c.fill_rect(box(x, 0, 1, height), skin_colour(54), 255);
                last = x;
            }
        }
    }
    // The first unit closer than 32 px to the last drawn line clears beats for good; at zoom 31 or
    // below the second unit is always that close, so only units with q % 4 == 0 can get a line.
    bool beats = zoom > 31 || view_start % 4 == 0;
    int last = INT_MIN / 2;
    // q is the unit index and x its pixel; both advance together, x in steps of zoom.
    for (long long q = view_start, x = 0; x < width; ++q, x += zoom) {
        if (x - last < 32) {
            beats = false;
            continue;
        }
        if (q % 4 == 0) {
            c.fill_rect(box(int(x), 0, 1, height), skin_colour(52), 255);
            last = int(x);
        } else if (beats) {
            c.fill_rect(box(int(x), 0, 1, height), skin_colour(53), 255);
            last = int(x);
        }
    }
}

gui_pattern_roll::gui_pattern_roll(gui_pattern_imp* frame_, bool drums_) : frame(frame_), drums(drums_)
{
    imp().set_flag(flag_left, true);
    imp().set_flag(flag_right, true);
    imp().set_flag(flag_middle, true);
}

gui_pattern_roll::~gui_pattern_roll() = default;

// Caches the grid and new-note lengths only on clip or clip-editor changes; press, drag and paint
// read these cached values.
void gui_pattern_roll::update(const change_kinds& kinds)
{
    if (!kinds[change_clip_editor] && !kinds[change_clip])
        return;
    const pattern_imp& c = frame->clip();
    grid_step = c.grid_ticks();
    note_length = c.note_length_ticks();
}

int gui_pattern_roll::row_height() const
{
    return drums ? frame->drum_row_height() : frame->key_height();
}

// False for keys outside 0..127 and for drum keys with a negative row_of_key. Piano example:
// anchor 100, height 10, scroll 60 put key 127 at -505 and key 67 at 95, so key 127 - scroll is
// centred on the anchor.
bool gui_pattern_roll::row_top(int key, int& top) const
{
    if (key < 0 || key > 127)
        return false;
    if (drums) {
        const int row = frame->track().drum_map->row_of_key[key];
        if (row < 0)
            return false;
        top = (row - frame->drum_scroll()) * frame->drum_row_pitch();
        return true;
    }
    const int h = frame->key_height();
    top = frame->key_anchor() - h / 2 - frame->key_scroll() * h + (127 - key) * h;
    return true;
}

// Inverse of row_top, clamped so it returns -1 only for drums with an empty key list; a y above
// the drum rows gives the first listed key.
int gui_pattern_roll::key_at(int y) const
{
    if (drums) {
        const auto& keys = frame->track().drum_map->key_list;
        if (keys.empty())
            return -1;
        const int row = frame->drum_scroll() + (y >= 0 ? y / frame->drum_row_pitch() : -1);
        return keys[std::size_t(std::clamp(row, 0, int(keys.size()) - 1))];
    }
    const int h = frame->key_height();
    const int y0 = frame->key_anchor() - h / 2 - frame->key_scroll() * h;
    // Division truncates toward zero; with row_top's example, y 95..104 gives key 67 and y 105
    // gives 66, matching the drawn rows.
    return std::clamp((y0 - y) / h + 127, 0, 127);
}

// Pixel to tick, zoom being pixels per 960 ticks; positions left of tick 0 give 0.
int gui_pattern_roll::tick_at(int x) const
{
    const float p = float(frame->zoom()) / 960.0f;
    const double t = double(x) / p + double(frame->clip().view_start) * 960.0;
    return int(std::clamp(t, 0.0, double(INT_MAX)));
}

// Tick to pixel, rounded to nearest and clamped to a quarter of the int range, so adding a width
// to the result cannot overflow.
int gui_pattern_roll::x_of(long long tick) const
{
    const float p = float(frame->zoom()) / 960.0f;
    const double x = double(tick - static_cast<long long>(frame->clip().view_start) * 960) * p + 0.5;
    return int(std::clamp(x, double(INT_MIN / 4), double(INT_MAX / 4)));
}

// Each layer paints over the previous one, so the rubber band ends on top.
void gui_pattern_roll::paint(canvas& c)
{
    paint_rows(c);
    paint_time_lines(c, width(), height(), grid_step, frame->zoom(), frame->clip().view_start);
    paint_notes(c);
    paint_band(c);
}

void gui_pattern_roll::paint_rows(canvas& c)
{
    const int w = width(), hv = height();
    if (drums) {
        const int rows = int(frame->track().drum_map->key_list.size());
        const int pitch = frame->drum_row_pitch();
        // One line per visible drum row, at the bottom of the row's height within its pitch.
        for (int r = frame->drum_scroll(), k = 0; r < rows && k * pitch < hv; ++r, ++k)
            c.fill_rect(box(0, frame->drum_row_height() + k * pitch, w, 1), skin_colour(54), 255);
        return;
    }
    const int h = frame->key_height();
    const bitmap* black = skin_bitmap(set_roll_black, image_base);
    const bitmap* white = skin_bitmap(set_roll_white, image_base);
    // Keys run top-down from 127, so the first row below the view ends the loop and rows wholly
    // above it are skipped.
    for (int n = 127; n >= 0; --n) {
        int top = 0;
        row_top(n, top);
        if (top >= hv)
            break;
        if (top <= -h)
            continue;
        // Without a loaded black-row bitmap, black keys fall back to the white one.
        const bitmap* b = black_key(n) && black ? black : white;
        if (b)
            c.draw_bitmap_stretched(box(0, top, w, h), *b, 255);
        // A line under each row whose key is a multiple of 12.
        if (n % 12 == 0)
            c.fill_rect(box(0, top + h - 1, w, 1), skin_colour(54), 255);
    }
}

// Also rebuilds body_regions, resize_regions and other_regions, so hit tests see the layout of the
// last paint.
void gui_pattern_roll::paint_notes(canvas& c)
{
    body_regions.clear();
    resize_regions.clear();
    other_regions.clear();
    pattern_imp& clip = frame->clip();
    const int w = width(), hv = height(), h = row_height();
    const rect whole = box(0, 0, w, hv);
    const bool shading = frame->app->imp->settings->imp->options.test(option_velocity_shading);
    const int set = drums ? set_drum : set_note;
    const int small_colour = drums ? 57 : 56;
    // The recorder writes the clip from the audio thread.
    player_guard guard(frame->recording() ? clip.track : nullptr);
    // The view's values, read once for the whole walk.
    const double p = double(float(frame->zoom()) / 960.0f);
    const long long left = static_cast<long long>(clip.view_start) * 960;
    // Same formula and clamp as x_of.
    const auto x_at = [&](long long t) {
        return int(std::clamp(double(t - left) * p + 0.5, double(INT_MIN / 4), double(INT_MAX / 4)));
    };
    const drummap& map = *frame->track().drum_map;
    const int first_row = frame->drum_scroll(), pitch = frame->drum_row_pitch();
    const int y0 = drums ? 0 : frame->key_anchor() - h / 2 - frame->key_scroll() * h;
    // Same rows as row_top, on values read once.
    const auto top_of = [&](int key, int& top) {
        if (key < 0 || key > 127)
            return false;
        if (!drums) {
            top = y0 + (127 - key) * h;
            return true;
        }
        const int row = map.row_of_key[key];
        top = (row - first_row) * pitch;
        return row >= 0;
    };
    // The walk starts at the first note that can reach into the view.
    const auto first = clip.events.lower_bound(first_tick_to_paint(clip, p, true));
    // Pass 0 paints unselected notes and pass 1 selected ones, so selected notes lie on top and
    // come later in the region lists, where the backward hit search finds them first.
    for (int pass = 0; pass < 2; ++pass) {
        int rank = 0;
        for (auto it = first; it != clip.events.end(); ++it) {
            const midi_event& e = it->second;
            // rank is the event's position among all events at its tick, non-notes included; first
            // comes from lower_bound, so the walk starts at the head of a tick group with rank 0.
            rank = it != clip.events.begin() && std::prev(it)->first == it->first ? rank + 1 : 0;
            const int x = x_at(it->first);
            // Events are in tick order, so once one starts right of the view every later one does
            // too.
            if (x >= w)
                break;
            if (!e.is_note_on() || e.selected != (pass == 1))
                continue;
            int top = 0;
            if (!top_of(e.data1(), top))
                continue;
            if (drums && (top < 0 || top >= hv))
                continue;
            // At least 1 px wide, so very short notes stay visible and clickable.
            const int nw = std::max(1, x_at(static_cast<long long>(it->first) + e.length) - x);
            const rect r = box(x, top, nw, h);
            if (rect::intersection(r, whole).is_empty())
                continue;
            // Notes on other channels are only outlined and go to other_regions instead of the
            // body and resize lists, so they cannot be dragged; a press on one switches the edit
            // channel.
            if (e.channel() != clip.channel) {
                c.frame_rect(skin_colour(e.selected ? 51 : 61), r);
                other_regions.push_back({r, it->first, rank, e});
                continue;
            }
            // With shading, opacity is 32 + 0.75 × velocity: 100 gives 107, 127 gives 127;
            // otherwise fully opaque.
            const int opacity = shading ? 32 + int(0.75 * e.data2()) : 255;
            // Under 4 px in either direction a flat fill stands in for bitmap and frame.
            if (nw < 4 || h < 4) {
                c.fill_rect(r, skin_colour(e.selected ? 51 : small_colour), opacity);
            } else {
                const int entry = e.muted() ? (e.accented() ? image_disabled_selected : image_disabled)
                                            : (e.accented() ? image_selected : image_base);
                if (const bitmap* b = skin_bitmap(set, entry)) {
                    // Drum notes with the base image draw a bar 0.13 × velocity px high above the
                    // row bottom: 127 gives 16 px, 100 gives 13.
                    if (drums && entry == image_base) {
                        const int bar = int(0.13 * e.data2());
                        c.draw_bitmap_stretched(box(x, top + h - bar - 1, nw, bar), *b, opacity);
                    } else {
                        c.draw_bitmap_stretched(r, *b, opacity);
                    }
                }
                // Selected notes get a double frame, the second inset by 1 px.
                if (e.selected) {
                    c.frame_rect(skin_colour(51), r);
                    rect inner = r;
                    inner.inset(1);
                    c.frame_rect(skin_colour(51), inner);
                } else {
                    c.frame_rect(skin_colour(60), r);
                }
            }
            // Body and resize regions are pushed together, so one index names the same note in
            // both lists.
            body_regions.push_back({r, it->first, rank, e});
            // The handle is the note's rightmost quarter, at most 16 px: a 40 px note gets 10 px,
            // a 100 px note 16 px; notes under 4 px get an empty rect and cannot be resized.
            const int handle = std::min(nw / 4, 16);
            resize_regions.push_back(
                {nw < 4 ? rect() : box(x + nw - handle, top, handle, h), it->first, rank, e});
        }
    }
    // The notes the recording holds on the edit channel: a stub of a 16th at their start. The
    // recorder fills and empties the table only while recording, under the lock held here.
    if (!frame->recording() || clip.held_notes.empty())
        return;
    const image_set* images = get_skin_images(set);
    const bitmap* stub =
        images && !images->loaded(image_pressed).empty() ? &images->loaded(image_pressed) : nullptr;
    // Stub width is 240 ticks at the current zoom, at least 1 px; zoom 96 gives 24 px.
    const int sw = std::max(1, int(240 * p + 0.5));
    for (int key = 0; key < 128; ++key) {
        // Held notes are keyed by channel * 256 + key, so only the edit channel is looked up.
        const held_note_table::entry* held = clip.held_notes.find(clip.channel * 256 + key);
        int top = 0;
        if (!held || !top_of(key, top))
            continue;
        const int x = x_at(held->start);
        const rect r = box(x, top, sw, h);
        if (x >= w || rect::intersection(r, whole).is_empty())
            continue;
        // Without a loaded pressed image the stub is a plain fill.
        if (!stub)
            c.fill_rect(r, skin_colour(51), 255);
        else if (sw < 4 || h < 4)
            c.fill_rect(r, skin_colour(small_colour), 255);
        else
            c.draw_bitmap_stretched(r, *stub, 255);
    }
}

// Only during a band drag. The band runs from the earlier snapped tick to the later one plus a
// grid step, so the step under the pointer is included, and from the lower key to the higher.
void gui_pattern_roll::paint_band(canvas& c)
{
    const int h = row_height();
    if (drag_mode == drag_band) {
        const int t1 = std::min(press_tick, band_tick);
        const long long t2 = static_cast<long long>(std::max(press_tick, band_tick)) + grid_step;
        const int x1 = x_of(t1), x2 = x_of(t2);
        rect band;
        if (drums) {
            const drummap& map = *frame->track().drum_map;
            const int lo = std::min(press_key, band_key), hi = std::max(press_key, band_key);
            // Drum rows follow the map's order, so the band covers the two keys' rows and every
            // row listed between.
            const int rlo = map.row_of_key[lo], rhi = map.row_of_key[hi];
            const int pitch = frame->drum_row_pitch();
            band = box(x1, (rlo - frame->drum_scroll()) * pitch, x2 - x1, (rhi - rlo + 1) * pitch);
        } else {
            const int lo = std::min(press_key, band_key), hi = std::max(press_key, band_key);
            int top = 0;
            // Higher keys lie above, so the band starts at the top of the higher key's row.
            row_top(hi, top);
            band = box(x1, top, x2 - x1, h * (hi - lo + 1));
        }
        if (const bitmap* b = skin_bitmap(set_selection, image_base))
            c.draw_bitmap_stretched(band, *b, 255);
        c.frame_rect(skin_colour(51), band);
    }
}

// First tries the event at the region's rank within its tick (rank 2 at tick 960 tries the third
// event there) if message and length still match, then the first event at that tick with the same
// message and length, else end().
event_map::iterator gui_pattern_roll::event_of(const hit_region& region) const
{
    event_map& events = frame->clip().events;
    const auto same = [&region](const midi_event& e) {
        return e.message == region.event.message && e.length == region.event.length;
    };
    auto [first, last] = events.equal_range(region.tick);
    auto at = first;
    for (int n = 0; n < region.rank && at != last; ++n)
        ++at;
    if (at != last && same(at->second))
        return at;
    // The clip changed since the paint: the first note of that value.
    for (auto it = first; it != last; ++it)
        if (same(it->second))
            return it;
    return events.end();
}

// Searches from the end so the last painted region, the topmost, wins.
int gui_pattern_roll::hit_body(point at) const
{
    for (int i = int(body_regions.size()) - 1; i >= 0; --i)
        if (contains(body_regions[std::size_t(i)].area, at))
            return i;
    return -1;
}

int gui_pattern_roll::hit_resize(point at) const
{
    for (int i = int(resize_regions.size()) - 1; i >= 0; --i)
        if (contains(resize_regions[std::size_t(i)].area, at))
            return i;
    return -1;
}

int gui_pattern_roll::hit_other(point at) const
{
    for (int i = int(other_regions.size()) - 1; i >= 0; --i)
        if (contains(other_regions[std::size_t(i)].area, at))
            return i;
    return -1;
}

// Shape 4 only when the handle and body under the pointer belong to the same note and no drag
// runs; a pending copy drag shows shape 10.
void gui_pattern_roll::update_cursor(point at)
{
    const int handle = hit_resize(at);
    if (handle >= 0 && hit_body(at) == handle && drag_mode == drag_none)
        set_cursor_shape(4);
    else if (copy_cursor)
        set_cursor_shape(10);
    else
        set_cursor_shape(0);
}

// Both views read the drum map's mute table; keys outside 0..127 count as unmuted.
bool gui_pattern_roll::key_muted(int key) const
{
    return key >= 0 && key < 128 && frame->track().drum_map->mute[key];
}

void gui_pattern_roll::on_mouse(int kind, point at)
{
    switch (kind) {
    case mouse_exited:
        set_cursor_shape(0);
        break;
    case mouse_moved:
        update_cursor(at);
        break;
    case mouse_left_press:
        press(at);
        break;
    case mouse_left_drag:
        drag(at);
        break;
    case mouse_left_click:
    case mouse_left_outside:
    case mouse_right_click:
    case mouse_right_outside:
        // Every gesture end passes through release; drum views call after_edit first.
        if (drums)
            frame->after_edit();
        release();
        update_cursor(at);
        break;
    case mouse_right_press:
        right_press(at);
        break;
    default:
        break;
    }
}

void gui_pattern_roll::press(point at)
{
    // Tells release whether this gesture added notes that may cover others.
    new_notes = false;
    bool shift = is_shift_down(), ctrl = is_control_down();
    const bool alt = is_alt_down();
    bool fine = false;
    // Shift and Ctrl together mean fine mode: neither acts alone, and the drag step becomes one
    // tick.
    if (shift && ctrl) {
        shift = ctrl = false;
        fine = true;
    }
    // With Alt held, Ctrl is ignored.
    if (alt && ctrl)
        ctrl = false;
    const bool draw_mode = !frame->select_mode() && !shift;
    const int key = key_at(at.y);
    // Only an empty drum map gives no key.
    if (key < 0)
        return;
    // At least 1 even when the grid is 0; resize also uses it as the shortest length.
    drag_step = fine ? 1 : std::max(1, grid_step);
    const int tick = floor_to(tick_at(at.x), drag_step);
    pattern_imp& clip = frame->clip();
    const int handle = hit_resize(at), body = hit_body(at), other = hit_other(at);
    copy_on_drag = false;

    // A press on another channel's note with no edit-channel note under it only switches the edit
    // channel and starts no drag.
    if (handle < 0 && body < 0 && other >= 0) {
        clip.channel = other_regions[std::size_t(other)].event.channel();
        frame->post(change_clip_editor);
        return;
    }
    if (handle < 0 && body < 0) {
        if (draw_mode) {
            if (ctrl) {
                frame->head->select_all_notes();
            } else {
                // The new note goes in as one undo step, selected alone, then follows the pointer
                // as a move drag, or a velocity drag with Alt, until release.
                frame->note_emptiness();
                publish_scope once(clip.track);
                clip.push_undo();
                clip.select_all(false);
                midi_event e(0x90 | clip.channel, key, frame->project().note_velocity,
                             note_length == 1 ? 240 : note_length);
                e.selected = true;
                clip.insert_event(tick, e);
                new_notes = true;
                take_snapshot();
                drag_mode = alt ? drag_velocity : drag_move;
                frame->after_edit();
            }
        } else {
            // Select mode or Shift starts a rubber band with both corners at the press point.
            clip.select_all(false);
            band_key = key;
            band_tick = tick;
            drag_mode = drag_band;
        }
    } else {
        // A body hit wins over a handle hit; both name the same note when their indices match.
        const int index = body >= 0 ? body : handle;
        const auto it = event_of((body >= 0 ? body_regions : resize_regions)[std::size_t(index)]);
        // The note changed since the paint and has no match: nothing starts and drag_clip keeps
        // its value.
        if (it == clip.events.end())
            return;
        clip.push_undo();
        midi_event& e = it->second;
        // Ctrl on a selected note asks for a copy on the first drag step.
        copy_on_drag = e.selected && ctrl;
        copy_cursor = copy_on_drag;
        // Shift toggles the note's selection; without Shift an unselected note becomes the only
        // selection.
        if (e.selected) {
            if (shift)
                e.selected = false;
        } else {
            if (!shift)
                clip.select_all(false);
            e.selected = true;
        }
        // A Shift press only changes the selection and sets no drag mode.
        if (!shift) {
            take_snapshot();
            // Alt drags velocity and length, the handle of that same note resizes, anything else
            // moves the selection.
            drag_mode = alt ? drag_velocity : (handle >= 0 && handle == body ? drag_resize : drag_move);
        }
    }
    frame->repaint_views();
    drag_clip = &clip;
    press_key = key;
    press_tick = tick;
    press_y = at.y;
    // Each drag step measures its offsets from these press values.
    last_key_delta = last_tick_delta = last_y_delta = 0;

    // Audition runs only for a single dragged note, outside recording, with audition on and the
    // key unmuted; it plays the note's channel and velocity at the pointer's key.
    if (!frame->recording() && frame->project().audition && drag_mode == drag_move &&
        drag_snapshot.size() == 1 && !key_muted(key)) {
        const midi_event& e = drag_snapshot.begin()->second;
        audition_channel = e.channel();
        audition_key = key;
        audition_velocity = e.data2();
        frame->audition(audition_channel, audition_key, audition_velocity);
    }
}

void gui_pattern_roll::drag(point at)
{
    // Move, resize and velocity drags need their snapshot; a band drag does not.
    if (drag_snapshot.empty() && drag_mode != drag_band)
        return;
    if (drag_mode == drag_none)
        return;
    if (&frame->clip() != drag_clip) {
        // Another clip became current (a page key, a recalled track state): the gesture ends
        // rather than carry its notes into that clip.
        drag_mode = drag_none;
        drag_snapshot.clear();
        frame->repaint_views();
        return;
    }
    const int key = key_at(at.y);
    if (key < 0)
        return;
    const int tick = floor_to(tick_at(at.x), drag_step);
    const int dk = key - press_key, dt = tick - press_tick, dy = press_y - at.y;
    // Each step applies the total offset from the press, so an unchanged offset would repeat the
    // same edit; moving back to the press point restores the snapshot.
    if (dk == last_key_delta && dt == last_tick_delta && dy == last_y_delta)
        return;
    switch (drag_mode) {
    case drag_move:
        move_snapshot(dk, dt);
        // The old key ends with velocity 0 and the new one starts; in the piano view muted keys
        // are not sounded.
        if (audition_key >= 0 && key != audition_key && (drums || !key_muted(key))) {
            frame->audition(audition_channel, audition_key, 0);
            audition_key = key;
            frame->audition(audition_channel, audition_key, audition_velocity);
        }
        break;
    case drag_resize:
        resize_snapshot(dt);
        break;
    case drag_band:
        band_tick = tick;
        band_key = key;
        select_band();
        break;
    case drag_velocity:
        // dy counts pixels upward, one velocity step per pixel: 20 px up from 100 gives 120, 40 px
        // gives the maximum 127.
        velocity_length_snapshot(dy, dt);
        break;
    default:
        break;
    }
    last_key_delta = dk;
    last_tick_delta = dt;
    last_y_delta = dy;
    frame->repaint_views();
}

void gui_pattern_roll::release()
{
    // A note drawn, moved or copied onto a note of the same key, channel and start replaces it:
    // two would sound as one, twice. Notes moved back to where they were change nothing.
    const bool moved = drag_mode == drag_move && (last_key_delta != 0 || last_tick_delta != 0);
    // Only in the clip the gesture started in.
    if ((new_notes || moved) && &frame->clip() == drag_clip)
        frame->clip().drop_notes_under_selection();
    new_notes = false;
    drag_mode = drag_none;
    // A press that did not move must not leave its copy request to the next drag.
    copy_on_drag = false;
    copy_cursor = false;
    // The audition stops on the clip's edit channel and, if different, on the channel it started
    // on.
    if (audition_key >= 0) {
        frame->audition(frame->clip().channel, audition_key, 0);
        if (audition_channel != frame->clip().channel)
            frame->audition(audition_channel, audition_key, 0);
        audition_key = -1;
    }
    frame->post(change_clip_editor);
}

void gui_pattern_roll::right_press(point at)
{
    pattern_imp& clip = frame->clip();
    // Ctrl alone pastes and Shift alone inserts a clip file; otherwise a note under the pointer is
    // copied through head and then deleted, together with the rest of the selection when it was
    // selected. Empty space or another channel's note clears the selection.
    if (is_control_down() && !is_shift_down()) {
        frame->note_emptiness();
        frame->head->paste();
        frame->after_edit();
    } else if (is_shift_down() && !is_control_down()) {
        const int key = key_at(at.y);
        if (key >= 0)
            insert_clip_file(tick_at(at.x), key);
    } else {
        const int body = hit_body(at);
        const auto it = body >= 0 ? event_of(body_regions[std::size_t(body)]) : clip.events.end();
        if (it != clip.events.end()) {
            frame->note_emptiness();
            frame->head->copy();
            publish_scope once(clip.track);
            clip.push_undo();
            midi_event& e = it->second;
            if (!e.selected) {
                clip.select_all(false);
                e.selected = true;
            }
            clip.delete_selected(true);
            frame->after_edit();
        } else {
            clip.select_all(false);
        }
    }
    frame->repaint_views();
}

void gui_pattern_roll::insert_clip_file(int tick, int key)
{
    std::wstring file;
    const std::wstring folder = frame->app->imp->settings->get_folder(settings::clips_folder);
    popup_file_menu({}, file, frame->app->get_dialog(), folder, L"tessaro_clip", false);
    // A cancelled menu leaves the name empty and changes nothing.
    if (file.empty())
        return;
    const bool fine = is_shift_down() && is_control_down();
    drag_step = fine ? 1 : std::max(1, grid_step);
    frame->note_emptiness();
    // On failure an error is shown and after_edit is skipped.
    if (!frame->clip().insert_clip_file(file, floor_to(tick, drag_step), key)) {
        frame->show_error(L"The clip file \"" + file + L"\" could not be loaded.");
        return;
    }
    frame->after_edit();
}

void gui_pattern_roll::on_wheel(point at, int steps)
{
    const bool ctrl = is_control_down(), shift = is_shift_down();
    // Drum view: Ctrl zooms time, Shift scrolls time, otherwise the rows scroll.
    if (drums) {
        if (ctrl)
            frame->zoom_dragger->set_value(frame->zoom_dragger->value() + steps);
        else if (shift)
            frame->time_scrollbar->get_scroller().scroll_by(steps);
        else
            frame->drum_scrollbar->get_scroller().scroll_by(steps);
        return;
    }
    // The key under the pointer becomes the scroll key with the pointer's y as anchor, which by
    // row_top's formula keeps that key centred there while the key height changes.
    if (ctrl) {
        const int k = key_at(at.y);
        frame->shared_key_anchor = frame->clip().view_offset = at.y;
        frame->shared_key_scroll = 127 - k;
        frame->key_scrollbar->get_scroller().set_position(127 - k);
        frame->on_key_scroll(127 - k);
        frame->key_height_dragger->set_value(frame->key_height_dragger->value() - steps);
    } else if (shift) {
        frame->time_scrollbar->get_scroller().scroll_by(steps);
    } else {
        frame->key_scrollbar->get_scroller().scroll_by(steps);
    }
}

// Copies selected note-ons of every channel in tick order; hinting at the end keeps same-tick
// notes in their order.
void gui_pattern_roll::take_snapshot()
{
    drag_snapshot.clear();
    for (const auto& [tick, e] : frame->clip().events)
        if (e.is_note_on() && e.selected)
            drag_snapshot.emplace_hint(drag_snapshot.end(), tick, e);
}

void gui_pattern_roll::move_snapshot(int dk, int dt)
{
    pattern_imp& clip = frame->clip();
    publish_scope step(clip.track);
    // The first copy step keeps the originals, deselected, and inserts the snapshot copies, which
    // carry the selected flag; later steps replace only those copies.
    if (copy_on_drag) {
        copy_on_drag = false;
        new_notes = true;
        clip.select_all(false);
    } else {
        clip.delete_selected(true);
    }
    for (const auto& [tick, e] : drag_snapshot) {
        midi_event copy = e;
        copy.set_data(std::clamp(e.data1() + dk, 0, 127), e.data2());
        // Keys clamp to 0..127 and ticks to 0: a note at 480 dragged by -960 lands at 0.
        clip.insert_event(std::max(0, tick + dt), copy);
    }
}

void gui_pattern_roll::resize_snapshot(int dt)
{
    pattern_imp& clip = frame->clip();
    publish_scope step(clip.track);
    clip.delete_selected(true);
    for (const auto& [tick, e] : drag_snapshot) {
        midi_event copy = e;
        // Length never drops below one drag step: 480 ticks shortened by 480 at a 240 step stays
        // 240.
        copy.length = std::max(e.length + dt, drag_step);
        clip.insert_event(tick, copy);
    }
}

void gui_pattern_roll::velocity_length_snapshot(int dv, int dt)
{
    pattern_imp& clip = frame->clip();
    publish_scope step(clip.track);
    clip.delete_selected(true);
    for (const auto& [tick, e] : drag_snapshot) {
        midi_event copy = e;
        // Velocity 0 would turn the note into its own end.
        copy.set_data(e.data1(), std::clamp(e.data2() + dv, 1, 127));
        copy.length = std::max(e.length + dt, drag_step);
        clip.insert_event(tick, copy);
    }
}

void gui_pattern_roll::select_band()
{
    pattern_imp& clip = frame->clip();
    clip.select_all(false);
    const int lo = std::min(press_key, band_key), hi = std::max(press_key, band_key);
    const long long t1 = std::min(press_tick, band_tick);
    const long long t2 = static_cast<long long>(std::max(press_tick, band_tick)) + grid_step;
    for (auto& [tick, e] : clip.events) {
        if (!e.is_note_on() || e.channel() != clip.channel || e.data1() < lo || e.data1() > hi)
            continue;
        const long long end = static_cast<long long>(tick) + e.length;
        // A note counts when its start lies in [t1, t2) or its end in (t1, t2]; one starting
        // before t1 and ending after t2 is not selected.
        if ((tick >= t1 && tick < t2) || (end > t1 && end <= t2))
            e.selected = true;
    }
}

} // namespace tessaro
