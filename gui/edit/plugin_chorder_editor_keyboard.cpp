/*
 * Draws and edits the chord generator's interval map as 49 keys, with key k at x = 13k. paint and
 * the mouse handler each take a fresh copy of the map, and changes go back through set_interval
 * and remove_interval. painted_serial_ records the map's change count at the last paint, and a
 * tick callback repaints when the count moves. Once forget_chorder has run, paint and on_mouse
 * return at once.
 */
#include "gui/edit/plugin_chorder_editor_keyboard.h"

#include "core/plugins/plugin_chorder.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/tick_callback.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/text.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// Keys are drawn 12 pixels wide, leaving a 1-pixel gap in each 13-pixel pitch.
constexpr int key_width = 12;

// A missing or null skin colour entry gives a default colour.
colour skin_colour(int n)
{
    const auto& colours = get_skin().colours;
    return n < int(colours.size()) && colours[std::size_t(n)] ? *colours[std::size_t(n)] : colour();
}

bool is_black(int key)
{
    // The black-key pattern repeats every 12 keys, counted from key 0.
    switch (key % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

} // namespace

plugin_chorder_editor_keyboard::plugin_chorder_editor_keyboard(plugin_chorder* chorder) : chorder_(chorder)
{
    imp().set_flag(flag_left | flag_right, true);
    // Chunks (program recalls) and chord choices change the map outside this widget: the
    // keyboard repaints when the map's change count moves.
    if (chorder_ && chorder_->get_application()) {
        // Starting from the current count means the first tick does not repaint for no reason.
        painted_serial_ = chorder_->map_serial();
        add_tick_callback(*this, *chorder_->get_application(), [this] {
            if (chorder_ && chorder_->map_serial() != painted_serial_)
                repaint();
        });
    }
}

plugin_chorder_editor_keyboard::~plugin_chorder_editor_keyboard() = default;

void plugin_chorder_editor_keyboard::paint(canvas& c)
{
    if (!chorder_)
        return;
    // Recording the count while painting means the tick repaints only after a later change.
    painted_serial_ = chorder_->map_serial();
    const plugin_chorder::interval_map map = chorder_->intervals();
    const colour ink = skin_colour(30);
    const int h = height();
    c.fill_rect(rect(width(), h, 0, 0), ink, 16);
    for (int k = 0; k < key_count; ++k) {
        const int x = key_pitch * k;
        if (is_black(k))
            c.fill_rect(rect(key_width, h, x, 0), ink, 255);
        // A faint line one pixel left of every twelfth key, except key 0, marks each octave.
        if (k % 12 == 0 && k != 0)
            c.fill_rect(rect(1, h, x - 1, 0), ink, 32);
        const auto found = map.find(k);
        if (found != map.end()) {
            c.fill_rect(rect(key_width, h, x, 0), skin_colour(51), 255);
            // A chunk may hold any percent; the marker shows it within the keyboard's 0..200.
            const int percent = std::clamp(found->second, 0, 200);
            // With h = 61: 100 percent gives 61 − 30 = 31, 200 gives 0, and 0 gives 61, which is
            // clamped to 59 so the 2-pixel marker stays inside the widget.
            const int y = std::clamp(h - h * percent / 200, 0, std::max(0, h - 2));
            c.fill_rect(rect(10, 2, x + 1, y), ink, 255);
        }
    }
    const auto& fonts = get_skin().fonts;
    if (fonts.empty() || !fonts[0])
        return;
    // An octave number is drawn every 12 keys: k/12 − 2 gives −2, −1, 0, 1, 2 for k = 0, 12, 24,
    // 36 and 48.
    for (int k = 0; k < key_count; k += 12)
        c.draw_text(ink, format_wstring(L"%d", k / 12 - 2), rect(20, h, key_pitch * k + 1, 0), *fonts[0],
                    text_bottom_left);
}

void plugin_chorder_editor_keyboard::on_mouse(int kind, point at)
{
    if (!chorder_)
        return;
    // For example, x = 130 maps to key 10, and any x past the last key maps to key 48.
    const int key = std::clamp(at.x / key_pitch, 0, key_count - 1);
    switch (kind) {
    case mouse_left_press: {
        const plugin_chorder::interval_map map = chorder_->intervals();
        const auto found = map.find(key);
        if (found != map.end()) {
            drag_key_ = key;
            // The drag keeps its starting percent and y, so each drag event works from the press
            // rather than adding up steps.
            drag_start_percent_ = std::clamp(found->second, 0, 200);
            drag_start_y_ = at.y;
        } else {
            chorder_->request_all_notes_off();
            chorder_->set_interval(key, 100);
            repaint();
        }
        break;
    }
    case mouse_left_drag: {
        if (drag_key_ < 0)
            break;
        // A map replaced under the drag that lost the key ends the drag instead of bringing the
        // key back.
        const plugin_chorder::interval_map map = chorder_->intervals();
        if (map.find(drag_key_) == map.end()) {
            drag_key_ = -1;
            break;
        }
        // Each pixel of upward movement adds one percent: starting at 100 and moving up 30 pixels
        // gives 130, kept within 0..200.
        const int percent = std::clamp(drag_start_percent_ + drag_start_y_ - at.y, 0, 200);
        chorder_->set_interval(drag_key_, percent);
        repaint();
        break;
    }
    case mouse_left_click:
    case mouse_left_outside:
        // A release or a release outside ends the drag, so later drag events are ignored until the
        // next press on a set key.
        drag_key_ = -1;
        break;
    case mouse_right_press:
        chorder_->remove_interval(key);
        repaint();
        break;
    default:
        break;
    }
}

} // namespace tessaro
