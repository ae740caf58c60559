#include "gui/toolkit/image_dragger.h"

#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"

#include <algorithm>

namespace tessaro
{

struct image_dragger::image_dragger_imp {
    image_dragger* owner = nullptr;
    bool horizontal = false;
    bool silent = false;
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int coarse_step = 1;
    int drag_start_value = 0;
    int drag_start_position = 0;
    signal pressed;
    signal released;
    widget_signal<void(int)> changed;
};

image_dragger::image_dragger() : g_(std::make_unique<image_dragger_imp>())
{
    g_->owner = this;
    imp().set_flag(flag_left | flag_right | flag_hover, true);
    set_alignment(image_centred);
}

image_dragger::~image_dragger() = default;

void image_dragger::on_mouse(int kind, point at)
{
    const int coordinate = g_->horizontal ? -at.x : at.y;
    switch (kind) {
    case mouse_left_press:
    case mouse_right_press:
        g_->pressed();
        g_->drag_start_value = g_->value;
        g_->drag_start_position = coordinate;
        break;
    case mouse_left_drag:
        set_value(g_->drag_start_value + (g_->drag_start_position - coordinate) / 3 * g_->coarse_step);
        break;
    case mouse_right_drag:
        set_value(g_->drag_start_value + (g_->drag_start_position - coordinate) / 3);
        break;
    case mouse_left_click:
    case mouse_left_outside:
    case mouse_right_click:
    case mouse_right_outside:
        g_->released();
        return;
    default:
        return;
    }
    set_cursor_shape(g_->horizontal ? 4 : 5);
}

void image_dragger::on_wheel(point, int steps)
{
    g_->pressed();
    set_value(g_->value - steps);
}

void image_dragger::set_value(int value)
{
    value = std::clamp(value, g_->minimum, std::max(g_->minimum, g_->maximum));
    if (value == g_->value)
        return;
    g_->value = value;
    repaint();
    if (!g_->silent)
        g_->changed(value);
}

int image_dragger::value() const
{
    return g_->value;
}

void image_dragger::set_range(int minimum, int maximum)
{
    g_->minimum = minimum;
    g_->maximum = maximum;
}

void image_dragger::set_coarse_step(int step)
{
    g_->coarse_step = step;
}

void image_dragger::set_horizontal(bool horizontal)
{
    g_->horizontal = horizontal;
}

void image_dragger::set_silent(bool silent)
{
    g_->silent = silent;
}

void image_dragger::connect_changed(value_handler h)
{
    imp().add_connection(g_->changed.connect(std::move(h)));
}

void image_dragger::connect_drag_pressed(handler h)
{
    imp().add_connection(g_->pressed.connect(std::move(h)));
}

void image_dragger::connect_drag_released(handler h)
{
    imp().add_connection(g_->released.connect(std::move(h)));
}

} // namespace tessaro
