/*
 * Draws a 128-key keyboard from skin bitmaps and turns mouse and wheel input into changes of the
 * low, high and root keys held in keyrange_imp. The widget forwards paint and mouse events to that
 * record. Most key changes go through the clamping setters, which repaint and, with notify, fire
 * the changed signal with true. A press chooses root mode or range mode, and that mode holds for
 * the drag that follows. The modifier keys come from a replaceable source, so they can be supplied
 * without the real keyboard.
 */
#include "gui/main/keyrange.h"

#include "gui/toolkit/image_set.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/widget_imp.h"
#include "gui/toolkit/widget_signal.h"
#include "platform/canvas.h"
#include "platform/globals.h"

#include <algorithm>

namespace tessaro
{

namespace
{

constexpr int keyboard3_images = 141;
constexpr int keyboard4_images = 142;
constexpr int root_colour = 51;

// Keeps every key within 0..127: 130 becomes 127 and -3 becomes 0.
int clamp_key(int key)
{
    return std::clamp(key, 0, 127);
}

keyrange_modifiers keyboard_modifiers()
{
    return keyrange_modifiers{is_control_down(), is_shift_down(), is_alt_down()};
}

} // namespace

class keyrange_imp
{
  public:
    explicit keyrange_imp(keyrange* owner) : owner(owner) {}

    void paint(canvas& c);
    void on_mouse(int kind, point at);
    void tell(bool value) { changed(value); }

    keyrange* owner;
    int low_key = 0;
    int high_key = 127;
    int root_key = 60;
    int key_width = 4;
    // Low, high, root and pointer key at the last press in range mode.
    int drag_start[4] = {0, 127, 60, 0};
    bool root_mode = false;
    bool octave = false;
    widget_signal<void(bool)> changed;
    std::function<keyrange_modifiers()> modifiers = keyboard_modifiers;
};

void keyrange_imp::paint(canvas& c)
{
    const skin& s = get_skin();
    // A key width of 3 picks one image set; every other width uses the other set.
    const int set_index = key_width == 3 ? keyboard3_images : keyboard4_images;
    // If the skin has no set at that index, set is null and each draw step below is skipped.
    const image_set* set =
        std::size_t(set_index) < s.image_sets.size() ? s.image_sets[std::size_t(set_index)].get() : nullptr;
    const int h = owner->height();
    const int w = key_width;
    if (set && set->normal() && !set->normal()->empty())
        c.draw_bitmap(point(0, 0), *set->normal(), 255);
    if (set && set->get(image_selected) && !set->get(image_selected)->empty()) {
        // The selected image is copied only over the range's columns: keys 60..64 at 4 pixels give
        // a strip 20 pixels wide starting at x 240.
        const int width = std::max(0, w * (high_key - low_key + 1));
        c.draw_bitmap_part(rect(width, h, low_key * w, 0), point(low_key * w, 0), *set->get(image_selected),
                           255);
    }
    if (std::size_t(root_colour) < s.colours.size() && s.colours[root_colour]) {
        // The root marker fills the root key's column from five eighths of the height down,
        // stopping one pixel short of the bottom. With h 40, top is 25 and the bar is 14 pixels
        // high.
        const int top = h * 5 / 8;
        c.fill_rect(rect(w, h - top - 1, root_key * w, top), *s.colours[root_colour], 255);
    }
}

void keyrange_imp::on_mouse(int kind, point at)
{
    // At least 1, so the division below can never divide by zero.
    const int w = std::max(1, key_width);
    const int h = owner->height();
    // Integer division rounds towards zero: a drag left of the keyboard still gives key 0.
    int key = at.x < 0 ? 0 : clamp_key(at.x / w);
    const keyrange_modifiers held = modifiers ? modifiers() : keyrange_modifiers{};
    const bool press = kind == mouse_left_press || kind == mouse_right_press;
    // The mode is chosen only on a press and kept through the drag. Ctrl, or a press in the lower
    // third, edits the root; with h 48 that means a y of 31 or more.
    if (press)
        root_mode = held.ctrl || at.y >= 2 * h / 3 - 1;
    // Octave mode snaps the key down to a multiple of 12 unless Shift or Alt is held: key 65
    // becomes 60.
    const bool snap = octave && !held.alt && !held.shift;
    if (snap)
        key = key / 12 * 12;
    if (root_mode) {
        if (kind == mouse_left_press || kind == mouse_left_drag) {
            if (key != root_key) {
                root_key = key;
                // The signal carries whether the key was snapped; the setters always send true.
                tell(snap);
            }
            owner->repaint();
        } else if (kind == mouse_right_press) {
            // A right press in root mode puts the root in the middle of the range, rounded down to
            // a multiple of 12 unless Alt is held. Low 40 and high 60 give 50, which becomes 48.
            int middle = low_key + (high_key - low_key + 1) / 2;
            if (!held.alt)
                middle = middle / 12 * 12;
            owner->set_root_key(middle, true);
            owner->repaint();
        }
        return;
    }
    if (press) {
        drag_start[0] = low_key;
        drag_start[1] = high_key;
        drag_start[2] = root_key;
        drag_start[3] = key;
    }
    const bool left = kind == mouse_left_press || kind == mouse_left_drag;
    const bool right = kind == mouse_right_press || kind == mouse_right_drag;
    if (left && held.shift) {
        // Shift with the left button collapses the range onto one key and moves the root there
        // too. The keys are written directly rather than through the setters, and the signal gets
        // false.
        low_key = high_key = root_key = key;
        tell(false);
    } else if (left) {
        // Moves the low end; set_low_key pushes the high end up if the range would otherwise be
        // inverted.
        owner->set_low_key(key, true);
    } else if (right) {
        // In octave mode the high end goes to the last key of the snapped octave: a pointer on 65
        // snaps to 60 and sets 71. Near the top, 120 + 11 is clamped to 127.
        owner->set_high_key(snap ? key + 11 : key, true);
    }
    owner->repaint();
}

keyrange::keyrange() : k_(std::make_unique<keyrange_imp>(this))
{
    // 512 pixels is 128 keys at the starting width of 4.
    set_width(512);
    imp().set_flag(flag_hover, true);
    imp().set_flag(flag_left, true);
    imp().set_flag(flag_right, true);
}

keyrange::~keyrange() = default;

void keyrange::paint(canvas& c)
{
    k_->paint(c);
}

void keyrange::on_mouse(int kind, point at)
{
    k_->on_mouse(kind, at);
}

void keyrange::on_wheel(point, int steps)
{
    const keyrange_modifiers held = k_->modifiers ? k_->modifiers() : keyrange_modifiers{};
    // Wheel up moves the range up the keyboard; more than the keyboard holds moves nothing.
    const long long keys = wheel_rise(steps) * (k_->octave && !held.alt ? 12 : 1);
    shift_range(int(std::clamp(keys, -128LL, 128LL)));
}

void keyrange::set_low_key(int key, bool notify)
{
    key = clamp_key(key);
    // Raising the low end past the high end drags the high end along first, so low never exceeds
    // high. Each end that changes fires its own notify.
    if (k_->high_key < key) {
        k_->high_key = key;
        repaint();
        if (notify)
            k_->tell(true);
    }
    if (key != k_->low_key) {
        k_->low_key = key;
        repaint();
        if (notify)
            k_->tell(true);
    }
}

void keyrange::set_high_key(int key, bool notify)
{
    key = clamp_key(key);
    // Mirrors set_low_key: a high end below the low end pulls the low end down to it first.
    if (k_->low_key > key) {
        k_->low_key = key;
        repaint();
        if (notify)
            k_->tell(true);
    }
    if (key != k_->high_key) {
        k_->high_key = key;
        repaint();
        if (notify)
            k_->tell(true);
    }
}

void keyrange::set_root_key(int key, bool notify)
{
    key = clamp_key(key);
    // An unchanged root returns early, with no repaint and no signal.
    if (key == k_->root_key)
        return;
    k_->root_key = key;
    repaint();
    if (notify)
        k_->tell(true);
}

void keyrange::shift_range(int n)
{
    // The whole shift is refused when either end would leave 0..127, so the range's width is
    // always kept. With low at 10, a shift of -12 does nothing.
    if (n == 0 || (n < 0 && k_->low_key + n < 0) || (n > 0 && k_->high_key + n > 127))
        return;
    // high is computed before set_low_key runs, because raising low past the old high would
    // already have moved high_key.
    const int high = k_->high_key + n;
    set_low_key(k_->low_key + n, true);
    set_high_key(high, true);
    repaint();
}

int keyrange::low_key() const
{
    return k_->low_key;
}

int keyrange::high_key() const
{
    return k_->high_key;
}

int keyrange::root_key() const
{
    return k_->root_key;
}

void keyrange::set_key_width(int pixels)
{
    // Widths below 1 are ignored, which keeps the key division in on_mouse valid.
    if (pixels < 1 || pixels == k_->key_width)
        return;
    k_->key_width = pixels;
    repaint();
}

int keyrange::key_width() const
{
    return k_->key_width;
}

void keyrange::set_octave(bool on)
{
    // Only changes how later mouse and wheel input snaps; there is no repaint.
    k_->octave = on;
}

bool keyrange::octave() const
{
    return k_->octave;
}

void keyrange::connect_changed(changed_handler h)
{
    connect_kept(*this, k_->changed, std::move(h));
}

void keyrange::set_modifier_source(std::function<keyrange_modifiers()> source)
{
    // An empty function is allowed: mouse and wheel then behave as if no modifier were held.
    k_->modifiers = std::move(source);
}

} // namespace tessaro
