/*
 * Builds the value box on a dragged_value held in a private struct: mouse and wheel events go to
 * it, except a left double click, which raises double_clicked, and paint draws text() with the
 * font and colour picked for the widget's state. Float mode maps the integer index onto lower +
 * index x step. The shown string comes from fixed text if set, else the float or integer
 * formatter, else a printf-style default. Signal handlers are registered with the widget through
 * add_connection.
 */
#include "gui/toolkit/dragger.h"

#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/dragged_value.h"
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
    dragged_value v;
    float float_maximum = 0;
    float float_minimum = 0;
    float float_step = 0;
    const font_set* fonts = nullptr;
    const colour_set* colours = nullptr;
    int alignment = text_middle_left;
    std::wstring fixed_text;
    widget_signal<void()> double_clicked;
    float_formatter float_format;
    int_formatter int_format;
};

dragger::dragger() : d_(std::make_unique<dragger_imp>())
{
    d_->owner = this;
    imp().set_flag(flag_left | flag_right | flag_hover | flag_drag, true);
}

dragger::~dragger() = default;

void dragger::set_value(int value)
{
    d_->v.set(*this, value);
}

int dragger::value() const
{
    return d_->v.value;
}

bool dragger::set_float_range(float lower, float upper, float step, int coarse_step)
{
    // The negated comparison also rejects a NaN step.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(lower) || !std::isfinite(upper))
        return false;
    if (upper < lower)
        std::swap(lower, upper);
    // The half rounds the step count: 0 to 1 by 0.3 gives 3.33 + 0.5 = 3.83, so maximum 3.
    const double steps = double(upper - lower) / step + 0.5;
    if (steps > double(INT32_MAX))
        return false;
    const bool was_silent = d_->v.silent;
    // Silenced so that re-clamping the current index to a new maximum fires no changed signal; the
    // earlier setting is restored after.
    d_->v.silent = true;
    d_->float_minimum = lower;
    d_->float_maximum = upper;
    d_->float_step = step;
    d_->v.coarse_step = coarse_step;
    const int maximum = int(steps);
    // Only a new maximum re-clamps; the index itself is kept, so its float meaning shifts when
    // lower or step change.
    if (maximum != d_->v.maximum) {
        d_->v.maximum = maximum;
        set_value(d_->v.value);
    }
    d_->v.silent = was_silent;
    return true;
}

float dragger::float_value() const
{
    // Lower -12, step 0.5 and index 30 give -12 + 15 = 3.
    return d_->float_minimum + float(d_->v.value) * d_->float_step;
}

std::wstring dragger::text() const
{
    if (!d_->fixed_text.empty())
        return d_->fixed_text;
    std::wstring out;
    // Float mode is on once a positive step has been stored, which only set_float_range does.
    if (d_->float_step > 0) {
        if (d_->float_format)
            d_->float_format(float_value(), out);
        else
            out = format_wstring(L"%f", double(float_value()));
    } else if (d_->int_format) {
        d_->int_format(d_->v.value, out);
    } else {
        out = format_wstring(L"%d", d_->v.value);
    }
    return out;
}

void dragger::paint(canvas& c)
{
    // Nothing is drawn until both sets are given, nor when the state's entry is missing.
    if (!d_->fonts || !d_->colours)
        return;
    const font* f = d_->fonts->pick(*this);
    const std::optional<colour> col = d_->colours->pick(*this);
    if (!f || !col)
        return;
    const spacing4& pad = imp().padding();
    // The text box is the widget less its padding, placed at the padding's top left.
    const rect area(width() - pad.left - pad.right, height() - pad.top - pad.bottom, pad.left, pad.top);
    c.draw_text(*col, text(), area, *f, d_->alignment);
}

void dragger::on_mouse(int kind, point at)
{
    // A double click goes only to double_clicked, not into the drag gesture.
    if (kind == mouse_left_double_click)
        d_->double_clicked();
    else
        d_->v.on_mouse(*this, kind, at);
}

void dragger::on_wheel(point, int steps)
{
    d_->v.on_wheel(*this, steps);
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
    // New bounds do not re-clamp the current value; the next set_value, drag or wheel does.
    d_->v.minimum = minimum;
    d_->v.maximum = maximum;
}

int dragger::minimum() const
{
    return d_->v.minimum;
}

int dragger::maximum() const
{
    return d_->v.maximum;
}

void dragger::set_coarse_step(int step)
{
    d_->v.coarse_step = step;
}

void dragger::set_wheel_step(int step)
{
    d_->v.wheel_step = step;
}

void dragger::set_horizontal(bool horizontal)
{
    d_->v.horizontal = horizontal;
}

void dragger::set_silent(bool silent)
{
    d_->v.silent = silent;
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
    imp().add_connection(d_->v.pressed.connect(std::move(h)));
}

void dragger::connect_released(handler h)
{
    imp().add_connection(d_->v.released.connect(std::move(h)));
}

void dragger::connect_changed(value_handler h)
{
    imp().add_connection(d_->v.changed.connect(std::move(h)));
}

void dragger::connect_double_clicked(handler h)
{
    imp().add_connection(d_->double_clicked.connect(std::move(h)));
}

} // namespace tessaro
