/*
 * Drives the master strip's stereo meter and its two level handles. Each GUI tick, set_levels
 * takes the master mix peaks and passes them through follow into the shown levels, held peaks and
 * over-range flags, and it repaints only when the drawn picture changes. paint draws the meter
 * bars, the peak marks and the handles, and while hovered or pressed it also shows both levels in
 * percent. Mouse and wheel input turn a pointer height or wheel notches into master levels written
 * to the project. The constructor installs set_levels as the instance's master_levels hook and the
 * destructor clears it, so the instance stops calling a destroyed strip.
 */
#include "gui/main/gui_track_master.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaro
{

namespace
{

// Peaks at or below this count as no peak, so no peak mark is drawn for them.
constexpr float peak_floor = 1.1920929e-07f;
// Ticks without a new peak on either channel before both held peaks fall to the current levels;
// each set_levels call is one tick.
constexpr int peak_hold_ticks = 26;
// Ticks without over-range input before both clip flags clear.
constexpr int clip_hold_ticks = 51;
// Shape handed to set_cursor_shape while a level is being set with the mouse.
constexpr int cursor_size_vertical = 5;

// One channel's update; true when it saw a new peak. Over-range sets the peak above the scale.
bool follow(float& level, float& peak, bool& clip, float x, float k, float offset, bool& over)
{
    // A NaN or infinite input reads as silence, so it never reaches level or peak.
    if (!std::isfinite(x))
        x = 0.0f;
    // On a falling input the level decays toward x by the fraction k each tick, plus the offset:
    // level 0.5, x 0 and k 0.1 give 0.45 + offset. A falling input never touches the peak or the
    // clip flag.
    if (level > x) {
        level = (1 - k) * level + k * x + offset;
        return false;
    }
    // On a rising or equal input the level jumps straight to x, capped at 1 so the bar never
    // exceeds the meter.
    level = std::min(x, 1.0f);
    bool new_peak = false;
    if (level > peak) {
        peak = level;
        new_peak = true;
    }
    // A peak of 2 puts the mark above the bitmap, where paint skips it; the lit handle shows the
    // clip instead.
    if (x > 1.0f) {
        peak = 2.0f;
        clip = true;
        over = true;
    }
    return new_peak;
}

} // namespace

// Maps a pointer row to a level over the span the handle's centre can travel. With a height of 118
// and a handle of 18, usable is 100: y 9 gives 1.0, y 59 gives 0.5 and y 109 gives 0. Rows beyond
// these ends give values above 1 or below 0, and this method passes them on without clamping.
bool gui_track_master_imp::level_at(int y, float& level) const
{
    const int usable = owner->height() - handle_height;
    if (usable <= 0)
        return false;
    level = 1.0f - (float(y) - float(handle_height) / 2.0f) / float(usable);
    return std::isfinite(level);
}

gui_track_master::gui_track_master(instance* app) : imp_(std::make_unique<gui_track_master_imp>())
{
    gui_track_master_imp& m = *imp_;
    m.app = app;
    m.owner = this;
    m.meter_image = get_skin_images(56);
    m.left_handle = get_skin_images(57);
    m.right_handle = get_skin_images(58);
    // The handle height comes from the left handle's bitmap. It falls back to 18 when that bitmap
    // is missing or has zero height, so level_at and paint always work with a positive height.
    const bitmap* handle = m.left_handle ? m.left_handle->normal() : nullptr;
    m.handle_height = handle && handle->height() > 0 ? handle->height() : 18;
    app->imp->gui_hooks.master_levels = [this](float left, float right) { set_levels(left, right); };
    set_width(8 * skin_unit());
    // Sets the drag, hover and both button flags that the cases of on_mouse depend on.
    imp().set_flag(flag_drag | flag_hover | flag_left | flag_right, true);
}

gui_track_master::~gui_track_master()
{
    // Clears the hook so the instance no longer calls set_levels on this strip once it is
    // destroyed.
    imp_->app->imp->gui_hooks.master_levels = nullptr;
}

void gui_track_master::set_levels(float left, float right)
{
    gui_track_master_imp& m = *imp_;
    const bitmap* b = m.meter_image ? m.meter_image->normal() : nullptr;
    const float h = b ? float(b->height()) : 0.0f;
    // Captures what paint depends on, in pixels and flags. Comparing the state before and after
    // the update skips repaints for changes smaller than a pixel.
    auto drawn = [&] {
        return std::array<int, 6>{int(m.level_left * h + 0.5f),
                                  int(m.level_right * h + 0.5f),
                                  int((1 - m.peak_left) * (h - 6)),
                                  int((1 - m.peak_right) * (h - 6)),
                                  int(m.clip_left) + 2 * int(m.clip_right),
                                  int(m.peak_left > peak_floor) + 2 * int(m.peak_right > peak_floor)};
    };
    const auto before = drawn();
    bool over = false;
    // Both channels share one over flag, so over-range on either channel keeps both clip flags
    // held.
    const bool new_left = follow(m.level_left, m.peak_left, m.clip_left, left, m.release, m.offset, over);
    const bool new_right =
        follow(m.level_right, m.peak_right, m.clip_right, right, m.release, m.offset, over);
    // A new peak on either channel restarts the hold. After 26 quiet ticks, both marks drop to the
    // current levels together.
    if (new_left || new_right) {
        m.peak_counter = 0;
    } else if (++m.peak_counter >= peak_hold_ticks) {
        m.peak_left = m.level_left;
        m.peak_right = m.level_right;
        m.peak_counter = 0;
    }
    if (over) {
        m.clip_counter = 0;
    } else if (++m.clip_counter >= clip_hold_ticks) {
        m.clip_left = m.clip_right = false;
        m.clip_counter = 0;
    }
    // Fed on every tick: only a change of what is drawn asks for a repaint.
    if (!b || drawn() != before)
        repaint();
    // The offset changes sign on every tick, so the constant added during decay alternates instead
    // of building up in one direction.
    m.offset = -m.offset;
}

void gui_track_master::paint(canvas& c)
{
    gui_track_master_imp& m = *imp_;
    const bitmap* b = m.meter_image ? m.meter_image->pick(*this) : nullptr;
    if (b && !b->empty()) {
        // Each channel uses half of the bitmap's width: the left channel the left half, the right
        // channel the right half.
        const int w = b->width(), h = b->height(), half = w / 2;
        const float levels[2] = {m.level_left, m.level_right};
        const float peaks[2] = {m.peak_left, m.peak_right};
        for (int channel = 0; channel < 2; ++channel) {
            // The bar is the bottom shown rows of the bitmap, copied in place. With h 200 and
            // level 0.25, shown is 50 and rows 150 to 199 are drawn.
            const int shown = std::clamp(int(float(h) * levels[channel] + 0.5f), 0, h);
            if (shown > 0)
                c.draw_bitmap_part(rect(half, shown, channel * half, h - shown),
                                   point(channel * half, h - shown), *b, 255);
            if (peaks[channel] > peak_floor) {
                // The peak mark is a 6-row slice: a peak of 1 sits at row 0 and a peak near 0 at
                // row h-6.
                const int y = int((1 - peaks[channel]) * float(h - 6));
                if (y >= 0)
                    c.draw_bitmap_part(rect(half, 6, channel * half, y), point(channel * half, y), *b, 255);
            }
        }
    }
    const int w = b ? b->width() : width();
    const project_imp* p = m.app->imp->project.get();
    // Without a project, both handles are drawn at full level.
    const float masters[2] = {p ? float(p->master_left) : 1.0f, p ? float(p->master_right) : 1.0f};
    const image_set* handles[2] = {m.left_handle, m.right_handle};
    const bool clips[2] = {m.clip_left, m.clip_right};
    for (int channel = 0; channel < 2; ++channel) {
        if (!handles[channel])
            continue;
        const int x = channel == 0 ? 0 : w / 2;
        if (const bitmap* normal = handles[channel]->normal(); normal && !normal->empty())
            c.draw_bitmap(point(x, int(float(height() - m.handle_height) * (1 - masters[channel]))), *normal,
                          255);
        if (clips[channel])
            if (const bitmap* lit = handles[channel]->get(image_selected); lit && !lit->empty())
                c.draw_bitmap(point(x, 0), *lit, 255);
    }
    // The skin's font and colour lists are checked for length first because they may be shorter.
    // %.0f rounds the value, so 0.756 shows as 76.
    if (is_hovered() || is_pressed()) {
        const skin& s = get_skin();
        if (s.fonts.size() > 2 && s.fonts[2] && s.colours.size() > 51 && s.colours[51]) {
            const rect area(width(), height() - 4, 0, 2);
            c.draw_text(*s.colours[51], format_wstring(L"%.0f", double(masters[0]) * 100), area, *s.fonts[2],
                        text_bottom_left);
            c.draw_text(*s.colours[51], format_wstring(L"%.0f", double(masters[1]) * 100), area, *s.fonts[2],
                        text_bottom_right);
        }
    }
}

void gui_track_master::on_mouse(int kind, point at)
{
    gui_track_master_imp& m = *imp_;
    project_imp* p = m.app->imp->project.get();
    if (!p)
        return;
    // A right press records the half it started in, so a right drag keeps setting that channel
    // even after the pointer crosses the middle.
    if (kind == mouse_right_press)
        m.right_drag_left = at.x < width() / 2;
    // Enter and exit only repaint, which shows or hides the percent text, and then fall to the
    // default case.
    if (kind == mouse_entered || kind == mouse_exited)
        repaint();
    float level = 0;
    switch (kind) {
    case mouse_left_press:
    case mouse_left_drag:
        if (!m.level_at(at.y, level))
            return;
        p->set_master_left(level);
        p->set_master_right(level);
        break;
    case mouse_right_press:
    case mouse_right_drag:
        if (!m.level_at(at.y, level))
            return;
        if (m.right_drag_left)
            p->set_master_left(level);
        else
            p->set_master_right(level);
        break;
    default:
        return;
    }
    // The cursor shape and the repaint happen only after a level was actually set.
    set_cursor_shape(cursor_size_vertical);
    repaint();
}

void gui_track_master::on_wheel(point, int steps)
{
    project_imp* p = imp_->app->imp->project.get();
    if (!p)
        return;
    // The levels as a fader of 0 to 1 in hundredths, as the strip shows them: a notch moves both
    // handles, each from its own level.
    constexpr int hundredths = 100;
    // by is the whole change in hundredths for the given notches.
    const long long by = wheel_rise(steps) * fader_wheel_notch(hundredths);
    auto moved = [&](float level) {
        // Each level is rounded to hundredths, shifted and clamped to 0..100. For example, 0.756
        // becomes 76, a change of 5 gives 81, and the result is 0.81. A gap between the two
        // channels stays until one of them reaches a bound.
        const long long at = std::lround(double(level) * hundredths);
        return float(std::clamp<long long>(at + by, 0, hundredths)) / float(hundredths);
    };
    p->set_master_left(moved(float(p->master_left)));
    p->set_master_right(moved(float(p->master_right)));
    repaint();
}

} // namespace tessaro
