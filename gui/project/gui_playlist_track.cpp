/*
 * Shows and edits one track's arrangement on the playlist page. Parts sit in the track's playlist
 * map keyed by start tick (960 per quarter). Paint draws them as boxes and rebuilds the hit
 * rectangles that hit_test and the mouse handlers use, so hits always reflect the last paint. A
 * left press picks a gesture (move, copy, band selection or insert) and records the anchor tick,
 * drags recompute from that anchor and the captured selection, and a click or outside event ends
 * the gesture. Changes the player reads are made under player_guard and followed by
 * refresh_player.
 */
#include "gui/project/gui_playlist_track.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_patterns_imp.h"
#include "gui/project/gui_playlist_imp.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/text.h"

#include <algorithm>
#include <climits>

namespace tessaro
{

namespace
{

constexpr int lane_set_selection = 156;
constexpr int lane_set_part = 157;
// Palette entries: bar and beat lines, the band's frame, texts on unselected and selected parts.
constexpr int lane_colour_bar = 52;
constexpr int lane_colour_beat = 53;
constexpr int lane_colour_frame = 51;
constexpr int lane_colour_text = 0;
constexpr int lane_colour_text_selected = 60;
constexpr int lane_cursor_copy = 10;
constexpr int lane_cursor_band = 4;
constexpr int lane_cursor_arrow = 0;

colour lane_skin_colour(int n)
{
    const auto& colours = get_skin().colours;
    return n >= 0 && n < int(colours.size()) && colours[std::size_t(n)] ? *colours[std::size_t(n)] : colour();
}

rect lane_box(int x, int y, int w, int h)
{
    // Takes width and height before x and y, with negative sizes made 0.
    return rect(std::max(0, w), std::max(0, h), x, y);
}

// Ticks from the lane's left edge to a pixel, rounded half up.
int lane_pixel(long long ticks, int zoom)
{
    // Rounds half up: 90 ticks at zoom 16 are 1.5 + 0.5 = 2 pixels.
    const double x = double(ticks) * zoom / 960.0 + 0.5;
    return int(std::clamp(std::floor(x), -1e9, 1e9));
}

int lane_clip_length(const track_imp& t, int clip)
{
    // An out-of-range clip index gives length 0.
    return clip >= 0 && clip < track_imp::clip_count ? t.clip(clip).length : 0;
}

} // namespace

gui_playlist_track::gui_playlist_track(gui_playlist_imp* page_, int index_)
    : page(page_), index(index_), track(&page_->project().track_at(index_))
{
    imp().set_flag(flag_left, true);
    imp().set_flag(flag_right, true);
    set_background(get_skin_painter(58));
}

gui_playlist_track::~gui_playlist_track()
{
    remove_placed();
    page->lane_gone(this);
}

playlist_imp::part_map& gui_playlist_track::parts() const
{
    return track->playlist->parts;
}

playlist_imp::part_map::iterator gui_playlist_track::find_placed() const
{
    auto& p = parts();
    if (!placed)
        return p.end();
    for (auto it = p.begin(); it != p.end(); ++it)
        if (&it->second == placed)
            return it;
    return p.end();
}

// placed is cleared before the part is removed, so the pointer never outlives its part.
void gui_playlist_track::remove_placed()
{
    if (!placed)
        return;
    auto it = find_placed();
    placed = nullptr;
    if (it != parts().end())
        track->playlist->remove_part(it);
}

void gui_playlist_track::end_gesture()
{
    // Pairs with the hold_rows calls made by a press or a drop preview.
    page->release_rows(this);
}

// Steps one quarter (z pixels) per column from quarter s and skips any column less than 32 px
// after the last one drawn. After the first skip, every stays false and only bar columns (q a
// multiple of 4) are drawn. At z=16 from s=0: q0 at x0 is drawn, q1 at x16 is skipped, q2 at x32
// is not a bar and q4 at x64 is drawn, so only bars appear. At z≥32 every quarter appears. If s is
// not a multiple of 4 and z<32, only bars appear.
void gui_playlist_track::grid_columns(int s, int z, int width, const std::function<void(int, int, bool)>& f)
{
    if (z <= 0)
        return;
    bool every = z >= 32 || s % 4 == 0;
    int last = -32;
    for (long long q = s, x = 0; x < width; ++q, x += z) {
        if (x - last < 32) {
            every = false;
            continue;
        }
        if (every || q % 4 == 0) {
            f(int(x), int(q), q % 4 == 0);
            last = int(x);
        }
    }
}

// Pixels become ticks at zoom/960 pixels per tick, offset by the scroll quarter times 960. The
// result is clamped to int and rounded to the snap toward zero. Zoom 16, scroll 2, x 50, snap 240:
// about 3000 + 1920 = 4920, snapped to 4800. Negative ticks truncate toward zero, so −100 becomes
// 0.
int gui_playlist_track::tick_at(int x) const
{
    const float per_tick = float(page->zoom()) / 960.0f;
    const double t = double(x) / double(per_tick) + double(page->scroll()) * 960.0;
    const long long ticks = static_cast<long long>(std::clamp(t, double(INT_MIN), double(INT_MAX)));
    const int snap = std::max(1, page->snap);
    return int(std::clamp<long long>(ticks / snap * snap, INT_MIN, INT_MAX));
}

int gui_playlist_track::hit_test(point at) const
{
    // Searches from the back because paint appends selected parts last, so a selected box drawn
    // over an unselected one wins.
    for (int i = int(hits.size()) - 1; i >= 0; --i) {
        const hit_rect& r = hits[std::size_t(i)];
        if (at.x >= r.x && at.y >= r.y && at.x < r.x + r.width && at.y < r.y + r.height)
            return i;
    }
    return -1;
}

void gui_playlist_track::paint(canvas& c)
{
    const int w = width(), h = height();
    const int z = page->zoom();
    const int s = page->scroll();
    grid_columns(s, z, w, [&](int x, int, bool bar) {
        c.fill_rect(lane_box(x, 0, 1, h), lane_skin_colour(bar ? lane_colour_bar : lane_colour_beat), 255);
    });
    hits.clear();
    const image_set* set = get_skin_images(lane_set_part);
    const bitmap* normal = set ? set->get(image_base) : nullptr;
    const bitmap* chosen = set ? set->get(image_selected) : nullptr;
    const auto& fonts = get_skin().fonts;
    const font* f = fonts.empty() ? nullptr : fonts[0].get();
    const long long left = static_cast<long long>(s) * 960;
    // Unselected parts are drawn in the first pass and selected ones on top in the second, and
    // hits follow the same order.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& [start, part] : parts()) {
            if (part.selected != (pass == 1))
                continue;
            const int length = lane_clip_length(*track, part.clip);
            const int x0 = lane_pixel(start - left, z);
            const int x1 = lane_pixel(start - left + length, z);
            const int bw = std::max(1, x1 - x0);
            // Boxes wholly outside the lane are neither drawn nor hit-testable.
            if (x0 >= w || x0 + bw <= 0)
                continue;
            const rect r = lane_box(x0, 0, bw, h);
            if (const bitmap* b = part.selected ? chosen : normal; b && !b->empty())
                c.draw_bitmap_sliced(insets{6, 6, 6, 6}, r, *b, 255);
            std::wstring text;
            switch (page->mode) {
            case gui_playlist_imp::show_velocities:
                text = format_wstring(L"%d%%", part.velocity);
                break;
            case gui_playlist_imp::show_transpositions:
                text = part.transpose == 0 ? std::wstring(L"0") : format_wstring(L"%+d", part.transpose);
                break;
            default: {
                // The clamp keeps the name lookup in range. An unnamed clip shows its 1-based
                // number, in parentheses when it holds no events: an empty clip 4 gives "(005)".
                const pattern_imp& clip = track->clip(std::clamp(part.clip, 0, track_imp::clip_count - 1));
                if (!clip.name.empty())
                    text = clip.name;
                else
                    text = format_wstring(clip.has_events() ? L"%03d" : L"(%03d)", part.clip + 1);
            }
            }
            // Text needs a box wider than 4 px. It starts 3 px in and ends 1 px before the right
            // edge.
            const int right = bw < 4 ? 3 : bw - 1;
            if (f && right > 3)
                c.draw_text(lane_skin_colour(part.selected ? lane_colour_text_selected : lane_colour_text),
                            text, lane_box(x0 + 3, 0, right - 3, h - 2), *f, text_bottom_left);
            // The hit rect keeps the part's address, so hits are cleared wherever parts are
            // removed or replaced.
            hits.push_back({x0, 0, bw, h, &part});
        }
    }
    if (mode == drag_band) {
        const long long lo = std::min(anchor, band_end), hi = std::max(anchor, band_end);
        const int x0 = lane_pixel(lo - left, z);
        // The band includes the snap cell at its later end: from the lower tick to the higher tick
        // plus one snap.
        const int x1 = lane_pixel(hi + page->snap - left, z);
        const rect band = lane_box(x0, 0, x1 - x0, h);
        const image_set* sel = get_skin_images(lane_set_selection);
        if (const bitmap* b = sel ? sel->normal() : nullptr; b && !b->empty())
            c.draw_bitmap_stretched(band, *b, 255);
        c.frame_rect(lane_skin_colour(lane_colour_frame), band);
    }
}

void gui_playlist_track::deselect_all()
{
    for (auto& [start, part] : parts())
        part.selected = false;
    repaint();
}

void gui_playlist_track::capture_selection()
{
    // Walks the map in key order, so hinting at the end appends each selected part with its start
    // tick.
    move_buffer.clear();
    for (const auto& [start, part] : parts())
        if (part.selected)
            move_buffer.emplace_hint(move_buffer.end(), start, part);
}

void gui_playlist_track::move_selection(int d)
{
    // The moved parts are made before the player lock is taken and the removed ones freed after it
    // is left: under the lock nodes are only relinked.
    playlist_imp::part_map moved;
    // d counts from the press anchor, so each call rebuilds the selection from move_buffer rather
    // than shifting it step by step. Starts are clamped to 0..INT_MAX.
    for (const auto& [start, part] : move_buffer) {
        const long long at = std::clamp<long long>(static_cast<long long>(start) + d, 0, INT_MAX);
        auto it = moved.emplace_hint(moved.end(), std::int32_t(at), part);
        it->second.selected = true;
    }
    playlist_imp::part_map removed;
    {
        player_guard guard(track, track->playlist.get());
        auto& p = parts();
        // On a copy, the first call keeps the originals but unselects them and clears copy_drag.
        // Later calls then replace the selected copies as in a plain move.
        if (copy_drag) {
            copy_drag = false;
            for (auto& [start, part] : p)
                part.selected = false;
        } else {
            for (auto it = p.begin(); it != p.end();) {
                if (it->second.selected)
                    removed.insert(p.extract(it++));
                else
                    ++it;
            }
        }
        p.merge(moved);
        track->refresh_player();
    }
    hits.clear();
}

void gui_playlist_track::band_select()
{
    const long long lo = std::min(anchor, band_end);
    const long long hi = static_cast<long long>(std::max(anchor, band_end)) + page->snap;
    for (auto& [start, part] : parts()) {
        const long long a = start, b = a + lane_clip_length(*track, part.clip);
        // Selected when the start lies in [lo, hi) or the end in (lo, hi]. With anchor 960,
        // band_end 1920 and snap 240, lo is 960 and hi is 2160: a part at 1800 is chosen, a part
        // from 0 to 960 is not.
        part.selected = (lo <= a && a < hi) || (lo < b && b <= hi);
    }
    repaint();
}

void gui_playlist_track::remove_selected()
{
    {
        player_guard guard(track, track->playlist.get());
        std::erase_if(parts(), [](const auto& entry) { return entry.second.selected; });
        track->refresh_player();
    }
    // The song length is recomputed after the guard is left.
    track->update_song_length();
}

void gui_playlist_track::on_mouse(int kind, point at)
{
    project_imp& project = page->project();
    switch (kind) {
    case mouse_left_press: {
        const int t = tick_at(at.x);
        page->keep_rows = true;
        page->hold_rows(this);
        project.select_track_or_empty(index);
        page->rows->repaint();
        const int h = hit_test(at);
        bool shift = is_shift_down(), ctrl = is_control_down();
        // Shift and Ctrl pressed together count as neither.
        if (shift && ctrl)
            shift = ctrl = false;
        const bool insert = !page->select_mode() && !shift;
        mode = drag_none;
        copy_drag = false;
        if (h >= 0) {
            playpart& part = *hits[std::size_t(h)].part;
            bool take = false;
            // Ctrl on a selected part copies the selection. A press on an unselected part without
            // Shift selects only that part. A press on a selected part without Shift moves the
            // whole selection. Shift on a part takes nothing here, and the part is toggled below
            // while a band starts.
            if (part.selected && ctrl) {
                copy_drag = true;
                set_cursor_shape(lane_cursor_copy);
                take = true;
            } else if (!part.selected) {
                if (!shift) {
                    deselect_all();
                    take = true;
                }
            } else if (!shift) {
                take = true;
            }
            if (take) {
                part.selected = true;
                track->select_clip(part.clip);
                capture_selection();
                mode = drag_move;
            }
        }
        if (mode == drag_none) {
            if (insert) {
                deselect_all();
                // The new part goes at the press tick (at least 0) with the track's current clip
                // and can be dragged in the same gesture.
                auto it = track->playlist->add_part(std::max(0, t), track->current_clip);
                it->second.selected = true;
                capture_selection();
                mode = drag_move;
                repaint();
                track->refresh_player_locked();
            } else {
                if (shift && h >= 0)
                    hits[std::size_t(h)].part->selected = !hits[std::size_t(h)].part->selected;
                else
                    deselect_all();
                band_end = t;
                mode = drag_band;
                set_cursor_shape(lane_cursor_band);
            }
        }
        repaint();
        anchor = t;
        last_offset = 0;
        break;
    }
    case mouse_left_drag: {
        // Drags are ignored when the press started neither a move nor a band, or when the offset
        // from the anchor is unchanged.
        if (move_buffer.empty() && mode != drag_band)
            break;
        if (mode == drag_none)
            break;
        const int t = tick_at(at.x);
        const int d = t - anchor;
        if (d == last_offset)
            break;
        if (mode == drag_move) {
            move_selection(d);
        } else {
            band_end = t;
            band_select();
        }
        last_offset = d;
        repaint();
        break;
    }
    case mouse_left_click:
    case mouse_left_outside:
    case mouse_right_click:
    case mouse_right_outside:
        // Each gesture ends here: the arrangement change is reported once and the rows held at the
        // press are released.
        if (mode != drag_none || copy_drag)
            set_cursor_shape(lane_cursor_arrow);
        mode = drag_none;
        copy_drag = false;
        repaint();
        page->arrangement_changed();
        end_gesture();
        break;
    case mouse_left_double_click:
        page->app->show_page(9);
        break;
    case mouse_right_press: {
        page->hold_rows(this);
        project.select_track_or_empty(index);
        page->rows->repaint();
        const int h = hit_test(at);
        // A hit on an unselected part deletes only that part, a hit on a selected part deletes the
        // whole selection, and empty space just clears the selection.
        if (h < 0) {
            deselect_all();
        } else {
            playpart& part = *hits[std::size_t(h)].part;
            if (!part.selected) {
                deselect_all();
                part.selected = true;
            }
            remove_selected();
            track->refresh_player_locked();
            hits.clear();
        }
        repaint();
        break;
    }
    default:
        break;
    }
}

void gui_playlist_track::on_wheel(point, int n)
{
    // Shift scrolls the page's scroll bar, Ctrl steps the clip of each selected part, and a plain
    // wheel scrolls the rows' scroll bar.
    if (is_shift_down()) {
        page->scroll_bar->get_scroller().scroll_by(n);
        return;
    }
    if (is_control_down()) {
        bool any = false;
        {
            player_guard guard(track, track->playlist.get());
            for (auto& [start, part] : parts()) {
                if (!part.selected)
                    continue;
                // The true modulo: one wheel event may carry more than 128 notches.
                const long long next = (part.clip + wheel_rise(n)) % playpart::clip_count;
                // Clip 0 with a rise of −1 gives −1, which wraps to clip_count − 1.
                part.clip = int(next < 0 ? next + playpart::clip_count : next);
                any = true;
            }
            track->refresh_player();
        }
        if (any)
            page->arrangement_changed();
        repaint();
        return;
    }
    page->rows->get_scrollbar().get_scroller().scroll_by(n);
}

bool gui_playlist_track::can_drop(widget* source, point at, bool)
{
    auto* label = dynamic_cast<gui_patterns_imp::name_label*>(source);
    // Only a gui_patterns_imp::name_label source is accepted, and only on the current track's
    // lane.
    if (!label || index != page->project().current_track_index)
        return false;
    page->hold_rows(this);
    deselect_all();
    const int t = std::max(0, tick_at(at.x));
    int clip = label->clip;
    auto it = find_placed();
    // The placed part follows the pointer. At the same tick it is only reselected; otherwise it is
    // removed and added again at the new tick, keeping its own clip rather than the label's.
    if (it != parts().end()) {
        if (it->first == t) {
            it->second.selected = true;
            return true;
        }
        clip = it->second.clip;
        placed = nullptr;
        track->playlist->remove_part(it);
    }
    auto added = track->playlist->add_part(t, clip);
    placed = &added->second;
    added->second.selected = true;
    repaint();
    return true;
}

void gui_playlist_track::drag_leave()
{
    // The preview part disappears when the drag leaves the lane.
    remove_placed();
    repaint();
    end_gesture();
}

void gui_playlist_track::drop(widget*, point, bool)
{
    // Forgetting placed is what keeps the dropped part.
    placed = nullptr;
    page->arrangement_changed();
    end_gesture();
}

} // namespace tessaro
