/*
 * Draws the playlist page's time ruler and turns mouse presses on it into requests to the project.
 * A tick callback copies the transport's song position and loop, truncated to whole quarters, into
 * the widget's fields, and repaints only when one of them changed. Paint draws from those cached
 * values and the page's zoom (pixels per quarter) and scroll (first visible quarter).
 * Left-dragging the loop start uses both the cached loop end and the project's current one, so it
 * depends on on_tick having run since the loop last changed.
 */
#include "gui/project/gui_playlist_time.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/transport_state.h"
#include "gui/project/gui_playlist_imp.h"
#include "gui/project/gui_playlist_track.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/tick_callback.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

namespace tessaro
{

namespace
{

constexpr int ruler_set_time = 153;
constexpr int ruler_set_play = 154;
// Palette entries: bar lines, beat lines, numbers.
constexpr int ruler_colour_bar = 52;
constexpr int ruler_colour_beat = 53;
constexpr int ruler_colour_text = 55;

colour ruler_skin_colour(int n)
{
    const auto& colours = get_skin().colours;
    return n >= 0 && n < int(colours.size()) && colours[std::size_t(n)] ? *colours[std::size_t(n)] : colour();
}

// The rect constructor takes width and height before x and y. Every value is clamped to ±2^24 and
// negative sizes become 0, so products like zoom times a long song cannot overflow the 32-bit
// rect: 64 × 1,000,000 = 64,000,000 becomes 16,777,216.
rect ruler_box(long long x, long long y, long long w, long long h)
{
    auto fit = [](long long v) { return std::int32_t(std::clamp<long long>(v, -(1LL << 24), 1LL << 24)); };
    return rect(fit(std::max(0LL, w)), fit(std::max(0LL, h)), fit(x), fit(y));
}

// Truncates toward zero, so 2.9 gives 2 and -1.5 gives -1, and NaN or infinity gives 0. Clamping
// to half the int range keeps a sum of two results, such as loop start plus length, within int.
int whole_quarters(double q)
{
    if (!std::isfinite(q))
        return 0;
    return int(std::clamp(std::trunc(q), double(INT_MIN / 2), double(INT_MAX / 2)));
}

} // namespace

gui_playlist_time::gui_playlist_time(gui_playlist_imp* page_) : page(page_)
{
    imp().set_flag(flag_left, true);
    imp().set_flag(flag_right, true);
    set_background(get_skin_painter(57));
    add_tick_callback(*this, *page->app, [this] { on_tick(); });
}

gui_playlist_time::~gui_playlist_time() = default;

void gui_playlist_time::on_tick()
{
    if (!page->app->imp->project)
        return;
    const transport_state* t = page->project().transport();
    if (!t)
        return;
    // A tick that changes nothing on the ruler asks for no repaint.
    const auto now = std::make_tuple(whole_quarters(t->song_position), whole_quarters(t->loop_start),
                                     whole_quarters(t->loop_length), bool(t->loop_on));
    if (now == std::make_tuple(position, loop_start, loop_length, loop_on))
        return;
    std::tie(position, loop_start, loop_length, loop_on) = now;
    repaint();
}

void gui_playlist_time::paint(canvas& c)
{
    const int w = width(), h = height(), half = h / 2;
    const long long z = page->zoom();
    const long long s = page->scroll();
    // Song end in ticks divided by 960 ticks per quarter, truncated, so the base strip stops at
    // the last whole quarter.
    const long long e = page->project().song_end / 960;
    const image_set* time_set = get_skin_images(ruler_set_time);
    if (const bitmap* b = time_set ? time_set->get(image_base) : nullptr; b && !b->empty())
        c.draw_bitmap_stretched(ruler_box(0, 0, z * (e - s), half), *b, 255);
    if (const bitmap* b = time_set ? time_set->get(image_hover) : nullptr; b && !b->empty())
        c.draw_bitmap_stretched(ruler_box(z * (loop_start - s), 0, z * loop_length, half), *b, 255);
    const image_set* play_set = get_skin_images(ruler_set_play);
    if (const bitmap* b = play_set ? play_set->normal() : nullptr; b && !b->empty())
        c.draw_bitmap_stretched(ruler_box(z * (position - s), half, z, half), *b, 255);
    const auto& fonts = get_skin().fonts;
    const font* f = fonts.size() > 2 ? fonts[2].get() : nullptr;
    // Bar columns read "bar" and beat columns read "bar.beat", the latter only at 64 or more
    // pixels per quarter: quarter 6 gives "2.3" and quarter 8 gives "3". Without a third skin font
    // no text is drawn.
    gui_playlist_track::grid_columns(int(s), int(z), w, [&](int x, int q, bool bar) {
        c.fill_rect(ruler_box(x, 1, 1, h - 2), ruler_skin_colour(bar ? ruler_colour_bar : ruler_colour_beat),
                    255);
        std::wstring text;
        if (bar)
            text = format_wstring(L"%d", q / 4 + 1);
        else if (z >= 64)
            text = format_wstring(L"%d.%d", q / 4 + 1, q % 4 + 1);
        if (f && !text.empty())
            c.draw_text(ruler_skin_colour(ruler_colour_text), text, ruler_box(x + 2, 0, 32, half), *f,
                        text_middle_left);
    });
}

void gui_playlist_time::on_mouse(int kind, point at)
{
    if (kind != mouse_left_press && kind != mouse_left_drag && kind != mouse_right_press &&
        kind != mouse_right_drag)
        return;
    project_imp& p = page->project();
    if (p.clip_switch)
        return;
    // Division truncates toward zero, so at zoom 16 every x from -15 to 15 maps to the scroll
    // quarter, and the max keeps q at 0 or more.
    const int q = std::max(0, at.x / page->zoom() + page->scroll());
    const bool upper = at.y <= height() / 2;
    // The press fixes the gesture. The upper half starts a loop drag. The lower half sets the
    // position, to the clicked quarter with the left button or to the loop start with the right,
    // and later drags do nothing.
    if (kind == mouse_left_press || kind == mouse_right_press) {
        loop_drag = upper;
        if (!upper)
            p.request_position(kind == mouse_left_press ? double(q) : double(p.loop_start));
    }
    if (!loop_drag)
        return;
    if (kind == mouse_left_press || kind == mouse_left_drag) {
        // The start stays at least one quarter before the project's loop end, and the length keeps
        // the loop ending at the cached end: with a loop at 8 of length 4, a press at q=10
        // requests start 10 and length 2.
        const long long old_end = static_cast<long long>(loop_start) + loop_length;
        const long long end = static_cast<long long>(p.loop_start) + p.loop_length;
        const long long start = q < end ? q : end - 1;
        p.request_loop_start(int(std::clamp<long long>(start, 0, INT_MAX)));
        p.set_loop_length(int(std::clamp<long long>(old_end - q, INT_MIN, INT_MAX)));
    } else {
        // The right button moves the end so the loop covers loop_start through q inclusive, at
        // least one quarter long: loop_start 8 and q 11 give length 4.
        p.set_loop_length(int(std::clamp<long long>(static_cast<long long>(q) - loop_start + 1, 1, INT_MAX)));
    }
    page->post(change_playlist);
}

} // namespace tessaro
