#include "gui/toolkit/dragger.h"

#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace tessaro
{

struct dragger::dragger_imp {
    dragger* owner = nullptr;
    bool horizontal = false;
    bool silent = false;
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int coarse_step = 1;
    int drag_start_value = 0;
    int drag_start_position = 0;
    float float_maximum = 0;
    float float_minimum = 0;
    float float_step = 0;
    const font_set* fonts = nullptr;
    const colour_set* colours = nullptr;
    int alignment = text_middle_left;
    std::wstring fixed_text;
    widget_signal<void()> pressed;
    widget_signal<void()> released;
    widget_signal<void(int)> changed;
    widget_signal<void()> double_clicked;
    float_formatter float_format;
    int_formatter int_format;

    int axis(point at) const { return horizontal ? -at.x : at.y; }
};

dragger::dragger() : d_(std::make_unique<dragger_imp>())
{
    d_->owner = this;
    imp().set_flag(flag_left | flag_right | flag_hover | flag_drag, true);
}

dragger::~dragger() = default;

void dragger::set_value(int value)
{
    value = std::clamp(value, d_->minimum, std::max(d_->minimum, d_->maximum));
    if (value == d_->value)
        return;
    d_->value = value;
    repaint();
    if (!d_->silent)
        d_->changed(value);
}

int dragger::value() const
{
    return d_->value;
}

bool dragger::set_float_range(float lower, float upper, float step, int coarse_step)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(lower) || !std::isfinite(upper))
        return false;
    if (upper < lower)
        std::swap(lower, upper);
    const double steps = double(upper - lower) / step + 0.5;
    if (steps > double(INT32_MAX))
        return false;
    const bool was_silent = d_->silent;
    d_->silent = true;
    d_->float_minimum = lower;
    d_->float_maximum = upper;
    d_->float_step = step;
    d_->coarse_step = coarse_step;
    const int maximum = int(steps);
    if (maximum != d_->maximum) {
        d_->maximum = maximum;
        set_value(d_->value);
    }
    d_->silent = was_silent;
    return true;
}

float dragger::float_value() const
{
    return d_->float_minimum + float(d_->value) * d_->float_step;
}

std::wstring dragger::text() const
{
    if (!d_->fixed_text.empty())
        return d_->fixed_text;
    std::wstring out;
    if (d_->float_step > 0) {
        if (d_->float_format)
            d_->float_format(float_value(), out);
        else
            out = format_wstring(L"%f", double(float_value()));
    } else if (d_->int_format) {
        d_->int_format(d_->value, out);
    } else {
        out = format_wstring(L"%d", d_->value);
    }
    return out;
}

void dragger::paint(canvas& c)
{
    if (!d_->fonts || !d_->colours)
        return;
    const font* f = d_->fonts->pick(*this);
    const std::optional<colour> col = d_->colours->pick(*this);
    if (!f || !col)
        return;
    const spacing4& pad = imp().padding();
    const rect area(width() - pad.left - pad.right, height() - pad.top - pad.bottom, pad.left, pad.top);
    c.draw_text(*col, text(), area, *f, d_->alignment);
}

void dragger::on_mouse(int kind, point at)
{
    const int coordinate = d_->axis(at);
    switch (kind) {
    case mouse_left_press:
    case mouse_right_press:
        d_->pressed();
        d_->drag_start_value = d_->value;
        d_->drag_start_position = coordinate;
        break;
    case mouse_left_drag:
        // Recomputed from the press on every event, so nothing accumulates; the division
        // truncates towards zero as the value box always has.
        set_value(d_->drag_start_value + (d_->drag_start_position - coordinate) / 3 * d_->coarse_step);
        break;
    case mouse_right_drag:
        set_value(d_->drag_start_value + (d_->drag_start_position - coordinate) / 3);
        break;
    case mouse_left_click:
    case mouse_left_outside:
    case mouse_right_click:
    case mouse_right_outside:
        d_->released();
        return;
    case mouse_left_double_click:
        d_->double_clicked();
        return;
    default:
        return;
    }
    set_cursor_shape(d_->horizontal ? 4 : 5);
}

void dragger::on_wheel(point, int steps)
{
    d_->pressed();
    set_value(d_->value - steps);
}

void dragger::set_int_display(int_formatter formatter)
{
    d_->int_format = std::move(formatter);
}

void dragger::set_float_display(float_formatter formatter)
{
    d_->float_format = std::move(formatter);
}

void dragger::set_fonts(const font_set* fonts)
{
    if (fonts == d_->fonts)
        return;
    d_->fonts = fonts;
    repaint();
}

void dragger::set_colours(const colour_set* colours)
{
    if (colours == d_->colours)
        return;
    d_->colours = colours;
    repaint();
}

const colour_set* dragger::colours() const
{
    return d_->colours;
}

void dragger::set_alignment(int alignment)
{
    if (alignment == d_->alignment)
        return;
    d_->alignment = alignment;
    repaint();
}

void dragger::set_range(int minimum, int maximum)
{
    d_->minimum = minimum;
    d_->maximum = maximum;
}

int dragger::minimum() const
{
    return d_->minimum;
}

int dragger::maximum() const
{
    return d_->maximum;
}

void dragger::set_coarse_step(int step)
{
    d_->coarse_step = step;
}

void dragger::set_horizontal(bool horizontal)
{
    d_->horizontal = horizontal;
}

void dragger::set_silent(bool silent)
{
    d_->silent = silent;
}

void dragger::set_fixed_text(const std::wstring& text)
{
    if (text == d_->fixed_text)
        return;
    d_->fixed_text = text;
    repaint();
}

void dragger::connect_pressed(handler h)
{
    imp().add_connection(d_->pressed.connect(std::move(h)));
}

void dragger::connect_released(handler h)
{
    imp().add_connection(d_->released.connect(std::move(h)));
}

void dragger::connect_changed(value_handler h)
{
    imp().add_connection(d_->changed.connect(std::move(h)));
}

void dragger::connect_double_clicked(handler h)
{
    imp().add_connection(d_->double_clicked.connect(std::move(h)));
}

} // namespace tessaro
