/*
 * An image whose value, range, steps, flags and drag signals are all held in one dragged_value.
 * Mouse and wheel events, and set_value, are forwarded to it with the widget itself passed along.
 * The setters below write the dragged_value fields directly.
 */
#include "gui/toolkit/image_dragger.h"

#include "gui/toolkit/dragged_value.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

struct image_dragger::image_dragger_imp {
    image_dragger* owner = nullptr;
    dragged_value v;
};

image_dragger::image_dragger() : g_(std::make_unique<image_dragger_imp>())
{
    g_->owner = this;
    // Both buttons and hover are taken at construction, so drags and the wheel work without any
    // handler connected. The picture is centred by default.
    imp().set_flag(flag_left | flag_right | flag_hover, true);
    set_alignment(image_centred);
}

image_dragger::~image_dragger() = default;

void image_dragger::on_mouse(int kind, point at)
{
    g_->v.on_mouse(*this, kind, at);
}

void image_dragger::on_wheel(point, int steps)
{
    g_->v.on_wheel(*this, steps);
}

void image_dragger::set_value(int value)
{
    g_->v.set(*this, value);
}

int image_dragger::value() const
{
    return g_->v.value;
}

// The range is stored as given, and the current value is not re-clamped here. Call set_value
// afterwards to bring the value inside a new range.
void image_dragger::set_range(int minimum, int maximum)
{
    g_->v.minimum = minimum;
    g_->v.maximum = maximum;
}

void image_dragger::set_coarse_step(int step)
{
    g_->v.coarse_step = step;
}

void image_dragger::set_horizontal(bool horizontal)
{
    g_->v.horizontal = horizontal;
}

void image_dragger::set_silent(bool silent)
{
    g_->v.silent = silent;
}

// The connection is kept by the widget's imp, as with the image's own signals.
void image_dragger::connect_changed(value_handler h)
{
    imp().add_connection(g_->v.changed.connect(std::move(h)));
}

void image_dragger::connect_drag_pressed(handler h)
{
    imp().add_connection(g_->v.pressed.connect(std::move(h)));
}

void image_dragger::connect_drag_released(handler h)
{
    imp().add_connection(g_->v.released.connect(std::move(h)));
}

} // namespace tessaro
