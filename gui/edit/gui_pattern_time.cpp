/*
 * Draws the clip editor's time ruler and sets the clip length from clicks. on_tick polls the track
 * engine's player for the span it last played in the current clip and repaints only when that span
 * changes. paint stretches the time image over the clip's length in the upper half and the play
 * image over the played span in the lower half. It then draws bar and beat lines with their
 * numbers. on_mouse turns a click in the upper half into a new clip length and posts a clip editor
 * change.
 */
#include "gui/edit/gui_pattern_time.h"
#include "gui/toolkit/dialog.h"

#include "app/change_kinds.h"
#include "core/engine/track_process.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_skin.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/text.h"

#include <algorithm>
#include <climits>

namespace tessaro
{

using namespace pattern_view;

namespace
{

constexpr int set_time = 153, set_play = 154;

} // namespace

gui_pattern_time::gui_pattern_time(gui_pattern_imp* frame_) : frame(frame_)
{
    imp().set_flag(flag_left, true);
    imp().set_flag(flag_right, true);
    set_background(get_skin_painter(57));
}

gui_pattern_time::~gui_pattern_time() = default;

void gui_pattern_time::on_tick()
{
    track_imp& t = frame->track();
    // With no engine, nothing is read and the last span stays drawn.
    if (track_process* p = t.engine.get()) {
        // Read without the player lock: an editor holding it would count as an edit.
        const auto [from, to] = p->player.clip_range(t.current_clip);
        if (from != play_start || to != play_end) {
            play_start = from;
            play_end = to;
            repaint();
        }
    }
}

void gui_pattern_time::paint(canvas& c)
{
    const pattern_imp& clip = frame->clip();
    const int w = width(), hr = height(), half = hr / 2;
    const int z = frame->zoom();
    // zoom is pixels per quarter note of 960 ticks. For example, zoom 16, length 7680 and
    // view_start 2 give 16 * (8 - 2) = 96 pixels. The result is capped at the width, and the math
    // is done in long long so a large zoom cannot overflow.
    const long long x_end = std::min<long long>(
        w, static_cast<long long>(z) * (clip.length / 960 - static_cast<long long>(clip.view_start)));
    const image_set* time_set = get_skin_images(set_time);
    if (x_end > 0 && time_set && time_set->normal() && !time_set->normal()->empty())
        c.draw_bitmap_stretched(box(0, 0, int(x_end), half), *time_set->normal(), 255);
    // play_end stays -1 until the player reports a span, so no play bar is drawn before that.
    if (play_end >= 0) {
        const float p = float(z) / 960.0f;
        const long long left = static_cast<long long>(clip.view_start) * 960;
        // Ticks are turned into pixels from the left edge. For example, zoom 32 and view_start 4
        // give left = 3840, so play_start 4800 maps to 32. The clamp keeps spans far off screen
        // inside the int range.
        const int x1 = int(std::clamp(double(play_start - left) * p + 0.5, -1e6, 1e6));
        const int x2 = int(std::clamp(double(play_end - left) * p + 0.5, -1e6, 1e6));
        const image_set* play_set = get_skin_images(set_play);
        // The bar is made at least 2 pixels wide so a very short span still shows.
        if (play_set && play_set->normal() && !play_set->normal()->empty())
            c.draw_bitmap_stretched(box(x1, half, std::max(x2 - x1, 2), half), *play_set->normal(), 255);
    }
    const auto& fonts = get_skin().fonts;
    // Without skin font 2 the lines are still drawn, only without numbers.
    const font* f = fonts.size() > 2 ? fonts[2].get() : nullptr;
    bool beats = z >= 32 || clip.view_start % 4 == 0;
    // Starting far to the left lets the first line always pass the spacing test.
    int last = INT_MIN / 2;
    for (long long q = clip.view_start, x = 0; x < w; ++q, x += z) {
        // A line closer than 32 pixels to the last drawn one is skipped, and beat lines are then
        // dropped for the rest of the ruler. At zoom 16, for example, quarter 1 at x = 16 is
        // skipped and only bars remain.
        if (x - last < 32) {
            beats = false;
            continue;
        }
        std::wstring text;
        // Every fourth quarter starts a bar, and its number is q / 4 + 1. For example, q = 8 gives
        // "3".
        if (q % 4 == 0) {
            c.fill_rect(box(int(x), 0, 1, hr), skin_colour(52), 255);
            text = format_wstring(L"%lld", q / 4 + 1);
        } else if (beats) {
            // From zoom 64 up, beats are labelled bar.beat. For example, q = 5 gives "2.2".
            if (z >= 64)
                text = format_wstring(L"%lld.%lld", q / 4 + 1, q % 4 + 1);
            c.fill_rect(box(int(x), 0, 1, hr), skin_colour(53), 255);
        } else {
            continue;
        }
        last = int(x);
        if (f && !text.empty())
            c.draw_text(skin_colour(55), text, box(int(x) + 2, 0, 32, half), *f, text_middle_left);
    }
}

void gui_pattern_time::on_mouse(int kind, point at)
{
    if (kind != mouse_left_click || at.y > height() / 2)
        return;
    pattern_imp& clip = frame->clip();
    // The clicked quarter plus one, so the clip ends after it. For example, view_start 4, zoom 32
    // and x = 70 give 4 + 2 + 1 = 7 quarters, which is 6720 ticks.
    const long long n = static_cast<long long>(clip.view_start) + std::max(0, at.x) / frame->zoom() + 1;
    // A length that would come within a bar of INT_MAX falls back to one quarter note.
    const long long ticks = n * 960 > INT_MAX - pattern_imp::ticks_per_bar ? 960 : n * 960;
    if (ticks == clip.length)
        return;
    // The length is kept at least one tick.
    clip.set_length(int(std::max(1LL, ticks)));
    frame->post(change_clip_editor);
}

} // namespace tessaro
