#include "gui/toolkit/slider.h"

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/path.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwctype>

namespace tessaro
{

struct slider::slider_imp {
    slider* owner = nullptr;
    bool silent = false;
    int index = 0;
    double pixels_per_step = 0;
    int steps = 0;
    int thumb_length = 0;
    int thumb_offset = 0;
    int drag_start_index = 0;
    int drag_start_position = 0;
    float maximum = 0;
    float minimum = 0;
    float step = 0;
    float default_value = 0;
    rect thumb_rect;
    bool horizontal = false;
    bool inverted = false;
    // The steps were set directly: the index is an integer parameter's value.
    bool counted = false;
    bool text_at_rest = false;
    insets cuts;
    const image_set* thumb = nullptr;
    std::optional<colour> text_colour;
    const font_set* text_font = nullptr;
    formatter format;
    widget_signal<void(int)> changed;
    widget_signal<void()> hovered;
    widget_signal<void()> released;

    int track_length() const { return horizontal ? owner->width() : owner->height(); }

    // Pixels per step along the free track; 0 when there is no free track or no step.
    void measure()
    {
        const int free = track_length() - thumb_length;
        pixels_per_step = steps > 0 && free > 0 ? double(free) / steps : 0;
    }

    void set_value(float value)
    {
        if (step <= 0)
            return;
        if (inverted)
            value = maximum + minimum - value;
        const bool was_silent = silent;
        silent = true;
        const double raw = double(value - minimum) / step + 0.5;
        owner->set_index(raw <= 0 ? 0 : raw >= double(steps) ? steps : int(raw));
        silent = was_silent;
    }
};

slider::slider() : s_(std::make_unique<slider_imp>())
{
    s_->owner = this;
    imp().set_flag(flag_left | flag_right | flag_hover, true);
}

slider::~slider() = default;

bool slider::set_range(float from, float to, float step, float default_value)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(from) || !std::isfinite(to))
        return false;
    const float low = std::min(from, to);
    const float high = std::max(from, to);
    const double steps = double(high - low) / step + 0.5;
    if (steps < 1 || steps > double(INT_MAX))
        return false;
    // Pages reuse a slider for ranges of either direction: each range sets the direction anew.
    s_->inverted = to < from;
    s_->counted = false;
    s_->minimum = low;
    s_->maximum = high;
    s_->step = step;
    s_->default_value = default_value;
    const bool was_silent = s_->silent;
    s_->silent = true;
    if (int(steps) != s_->steps) {
        s_->steps = int(steps);
        set_index(s_->index);
    }
    s_->silent = was_silent;
    return true;
}

void slider::set_value(float value)
{
    s_->set_value(value);
}

float slider::value() const
{
    const float raw = float(s_->index) * s_->step + s_->minimum;
    return s_->inverted ? s_->maximum + s_->minimum - raw : raw;
}

void slider::set_index(int index)
{
    index = std::clamp(index, 0, std::max(0, s_->steps));
    if (index == s_->index)
        return;
    s_->index = index;
    repaint();
    if (!s_->silent)
        s_->changed(index);
}

int slider::index() const
{
    return s_->index;
}

bool slider::set_steps(int steps)
{
    if (steps < 1)
        return false;
    s_->steps = steps;
    s_->counted = true;
    const bool was_silent = s_->silent;
    s_->silent = true;
    set_index(s_->index);
    s_->silent = was_silent;
    repaint();
    return true;
}

int slider::steps() const
{
    return s_->steps;
}

bool slider::is_inverted() const
{
    return s_->inverted;
}

void slider::set_silent(bool silent)
{
    s_->silent = silent;
}

void slider::set_thumb(const image_set* thumb, int length)
{
    s_->thumb = thumb;
    s_->cuts = thumb ? thumb->cuts : insets{};
    if (length <= 0) {
        const bitmap* b = thumb ? thumb->normal() : nullptr;
        length = b ? (s_->horizontal ? b->width() : b->height()) : 0;
    }
    s_->thumb_length = length;
    repaint();
}

void slider::set_horizontal(bool horizontal)
{
    if (horizontal == s_->horizontal)
        return;
    s_->horizontal = horizontal;
    repaint();
}

bool slider::is_horizontal() const
{
    return s_->horizontal;
}

int slider::thumb_length() const
{
    return s_->thumb_length;
}

rect slider::thumb_rect() const
{
    return s_->thumb_rect;
}

void slider::paint(canvas& c)
{
    if (!s_->thumb)
        return;
    const bitmap* picture = s_->thumb->pick(*this);
    if (!picture || picture->empty())
        return;
    const int length = s_->track_length();
    if (length < s_->thumb_length)
        return;
    const int free = length - s_->thumb_length;
    s_->measure();
    s_->thumb_offset = std::clamp(int(s_->pixels_per_step * s_->index + 0.5), 0, free);
    s_->thumb_rect = s_->horizontal ? rect(s_->thumb_length, height(), s_->thumb_offset, 0)
                                    : rect(width(), s_->thumb_length, 0, s_->thumb_offset);
    c.draw_bitmap_sliced(s_->cuts, s_->thumb_rect, *picture, 255);

    dialog* d = get_dialog();
    const bool highlighted = d && d->imp().highlight == &imp();
    if (!(highlighted || is_pressed() || s_->text_at_rest) || !s_->text_font || !s_->text_colour ||
        !s_->format)
        return;
    const font* f = s_->text_font->pick(*this);
    if (!f)
        return;
    std::wstring text;
    s_->format(value(), text);
    draw_value_text(c, text, *f);
}

void slider::draw_value_text(canvas& c, const std::wstring& text, const font& f) const
{
    // The text stands beside the thumb, in the longer free part of the track, on a plate darker
    // than its colour, so that neither the thumb nor the track's marks run through it. A text
    // longer than the free part first loses its unit and the decimals beyond two significant
    // digits. What still does not fit there is shown whole over the track instead, at its end
    // away from the thumb, covering as little of the thumb as it can: a value cut short says
    // nothing (a narrow pan reads "L…%"). Only a text longer than the whole track is shortened in
    // the middle, with an ellipsis.
    const spacing4& pad = imp().padding();
    const rect inner(width() - pad.left - pad.right - 4, height() - pad.top - pad.bottom - 4, pad.left + 2,
                     pad.top + 2);
    if (inner.width <= 0 || inner.height <= 0)
        return;
    const bool horizontal = s_->horizontal;
    const int along = horizontal ? inner.width : inner.height;
    const int start = horizontal ? inner.x : inner.y;
    const int thumb_start = horizontal ? s_->thumb_rect.x : s_->thumb_rect.y;
    const int thumb_end = thumb_start + (horizontal ? s_->thumb_rect.width : s_->thumb_rect.height);
    const int before = thumb_start - start, after = start + along - thumb_end;
    const auto length_of = [&](const std::wstring& t) {
        const size e = c.text_extent(f, t);
        return (horizontal ? e.width : e.height) + 4;
    };
    const int beside = std::max(before, after);
    std::wstring shown =
        compact_value_text(text, [&](const std::wstring& t) { return length_of(t) <= beside; });
    const bool over_thumb = length_of(shown) > beside;
    if (over_thumb)
        shown = compact_value_text(text, [&](const std::wstring& t) { return length_of(t) <= along; });
    const size extent = c.text_extent(f, shown);
    const int room = over_thumb ? along : beside;
    const int needed = std::min(room, (horizontal ? extent.width : extent.height) + 4);
    if (needed <= 0)
        return;
    const int at = over_thumb        ? (before > after ? start : start + along - needed)
                   : before >= after ? start + (before - needed) / 2
                                     : thumb_end + (after - needed) / 2;
    const int across =
        std::min(horizontal ? inner.height : inner.width, (horizontal ? extent.height : extent.width) + 4);
    const int across_at =
        (horizontal ? inner.y + (inner.height - across) / 2 : inner.x + (inner.width - across) / 2);
    const rect plate = horizontal ? rect(needed, across, at, across_at) : rect(across, needed, across_at, at);
    const colour ink = *s_->text_colour;
    const colour dark(uint32_t(ink.red() / 8) | uint32_t(ink.green() / 8) << 8 |
                      uint32_t(ink.blue() / 8) << 16);
    c.fill_path(path().rounded_rectangle(plate.x, plate.y, plate.width, plate.height, 2), dark, 255);
    c.draw_text(ink, shown, plate, f, text_middle_centre);
}

namespace
{

// A plain decimal number ("12.345", "0.0049") rounded, halves away from zero, to the fewest
// decimals that keep two significant digits; all its integer digits stay. Shorter numbers come
// back as they are.
std::wstring two_significant_digits(const std::wstring& number)
{
    const auto point = number.find(L'.');
    const std::wstring whole = number.substr(0, point), fraction = number.substr(point + 1);
    const auto first = whole.find_first_not_of(L'0');
    std::size_t decimals = 0;
    if (first != std::wstring::npos) {
        const std::size_t digits = whole.size() - first;
        decimals = digits >= 2 ? 0 : 2 - digits;
    } else {
        const auto lead = fraction.find_first_not_of(L'0');
        decimals = lead == std::wstring::npos ? 0 : lead + 2;
    }
    if (decimals >= fraction.size())
        return number;
    std::wstring digits = whole + fraction.substr(0, decimals);
    if (fraction[decimals] >= L'5') {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == L'9')
            digits[--i] = L'0';
        if (i == 0)
            digits.insert(digits.begin(), L'1');
        else
            ++digits[i - 1];
    }
    // A carry adds a digit (9.96 to 10.0): the last decimal then says nothing more.
    const auto significant = digits.find_first_not_of(L'0');
    if (decimals > 0 && significant != std::wstring::npos && digits.size() - significant > 2) {
        digits.pop_back();
        --decimals;
    }
    const std::size_t whole_digits = digits.size() - decimals;
    return decimals == 0 ? digits : digits.substr(0, whole_digits) + L"." + digits.substr(whole_digits);
}

} // namespace

std::wstring compact_value_text(const std::wstring& text, const std::function<bool(const std::wstring&)>& fits)
{
    if (fits(text))
        return text;
    std::wstring shorter = text;
    const auto space = shorter.find_last_of(L' ');
    if (space != std::wstring::npos && space > 0 &&
        shorter.find_first_of(L"0123456789") < space) {
        shorter.erase(space);
        if (fits(shorter))
            return shorter;
    }
    // The decimals go, but not below two significant digits: 0.460696 must not read 0.
    const auto point = shorter.find(L'.');
    if (point != std::wstring::npos && point > 0 && std::iswdigit(shorter[point - 1])) {
        auto begin = point;
        while (begin > 0 && std::iswdigit(shorter[begin - 1]))
            --begin;
        auto end = point + 1;
        while (end < shorter.size() && std::iswdigit(shorter[end]))
            ++end;
        shorter.replace(begin, end - begin, two_significant_digits(shorter.substr(begin, end - begin)));
    }
    return shorter;
}

void slider::on_mouse(int kind, point at)
{
    const int c = s_->horizontal ? at.x : at.y;
    switch (kind) {
    case mouse_entered:
        s_->hovered();
        return;
    case mouse_left_press: {
        dialog* d = get_dialog();
        const bool ctrl = d && d->imp().ctrl_held ? d->imp().ctrl_held() : is_control_down();
        if (ctrl) {
            s_->set_value(s_->default_value);
            if (!s_->silent)
                s_->changed(s_->index);
            return;
        }
        [[fallthrough]];
    }
    case mouse_left_drag: {
        // The step size is measured here too, so a press before the first paint still lands.
        s_->measure();
        if (s_->pixels_per_step <= 0)
            break;
        const double at_step = (c - s_->thumb_length / 2 + s_->pixels_per_step / 2) / s_->pixels_per_step;
        set_index(at_step <= 0 ? 0 : at_step >= s_->steps ? s_->steps : int(at_step));
        break;
    }
    case mouse_right_press:
        s_->drag_start_index = s_->index;
        s_->drag_start_position = c;
        break;
    case mouse_right_drag:
        set_index(s_->drag_start_index + c - s_->drag_start_position);
        return;
    case mouse_left_click:
    case mouse_left_outside:
        s_->released();
        return;
    default:
        return;
    }
    set_cursor_shape(s_->horizontal ? 4 : 5);
}

long long fader_wheel_notch(int steps)
{
    return std::max(1LL, (steps + 99LL) / 100);
}

void slider::on_wheel(point, int steps)
{
    // A notch is one step of an integer parameter, a fader's notch on a range. Wheel up raises the
    // value whichever way the range runs along the track.
    const long long notch = s_->counted ? 1 : fader_wheel_notch(s_->steps);
    const long long by = wheel_rise(steps) * notch;
    const long long index = s_->index + (s_->inverted && !s_->counted ? -by : by);
    set_index(int(std::clamp<long long>(index, 0, s_->steps)));
}

void slider::set_formatter(formatter f)
{
    s_->format = std::move(f);
}

void slider::set_text_font(const font_set* fonts)
{
    if (fonts == s_->text_font)
        return;
    s_->text_font = fonts;
    repaint();
}

void slider::set_text_colour(std::optional<colour> c)
{
    if (c == s_->text_colour)
        return;
    s_->text_colour = c;
    repaint();
}

void slider::set_text_at_rest(bool shown)
{
    if (shown == s_->text_at_rest)
        return;
    s_->text_at_rest = shown;
    repaint();
}

void slider::connect_changed(index_handler h)
{
    imp().add_connection(s_->changed.connect(std::move(h)));
}

void slider::connect_hovered(handler h)
{
    imp().add_connection(s_->hovered.connect(std::move(h)));
}

void slider::connect_released(handler h)
{
    imp().add_connection(s_->released.connect(std::move(h)));
}

} // namespace tessaro
