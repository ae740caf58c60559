/*
 * Draws the picture an image set picks for the widget's current state, placed inside the padded
 * area by the alignment, and turns mouse events into one signal per kind. The set and alignment
 * live in the private image_imp, and changing either repaints only when the new value differs.
 * Each connect call hands its connection to the widget's imp, so the connection is kept with the
 * widget.
 */
#include "gui/toolkit/image.h"

#include "gui/toolkit/image_set.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"

namespace tessaro
{

struct image::image_imp {
    image* owner = nullptr;
    const image_set* set = nullptr;
    int alignment = image_top_left;
    signal pressed;
    signal right_pressed;
    signal clicked;
    signal released_outside;
    signal double_clicked;
    signal right_clicked;
};

image::image() : i_(std::make_unique<image_imp>())
{
    i_->owner = this;
}

image::~image() = default;

// The area is the widget's size less its padding. Centred uses integer halves: a 10-wide picture
// in a 25-wide area gives 25 / 2 - 10 / 2 = 12 - 5 = 7. Top-right keeps y at 0, and any other
// alignment value falls to the origin. The padding only shrinks the area; it is not added to the
// returned point, and a picture larger than the area gives a negative offset.
point image::place_of(size picture) const
{
    const spacing4& pad = imp().padding();
    const int area_width = width() - pad.left - pad.right;
    const int area_height = height() - pad.top - pad.bottom;
    switch (i_->alignment) {
    case image_centred:
        return point(area_width / 2 - picture.width / 2, area_height / 2 - picture.height / 2);
    case image_top_right:
        return point(area_width - picture.width, 0);
    default:
        return point(0, 0);
    }
}

void image::paint(canvas& c)
{
    if (!i_->set)
        return;
    // The set picks by the widget's state; a null or empty result draws nothing.
    const bitmap* picture = i_->set->pick(*this);
    if (!picture || picture->empty())
        return;
    // Drawn at full opacity.
    c.draw_bitmap(place_of(size(picture->width(), picture->height())), *picture, 255);
}

// The point is ignored, and any kind without a matching signal is dropped.
void image::on_mouse(int kind, point)
{
    switch (kind) {
    case mouse_left_press:
        i_->pressed();
        break;
    case mouse_right_press:
        i_->right_pressed();
        break;
    case mouse_left_click:
        i_->clicked();
        break;
    case mouse_left_outside:
        i_->released_outside();
        break;
    case mouse_left_double_click:
        i_->double_clicked();
        break;
    case mouse_right_click:
        i_->right_clicked();
        break;
    default:
        break;
    }
}

void image::set_image(const image_set* set)
{
    // The same pointer again causes no repaint.
    if (set == i_->set)
        return;
    i_->set = set;
    repaint();
}

const image_set* image::get_image() const
{
    return i_->set;
}

void image::set_alignment(int alignment)
{
    if (alignment == i_->alignment)
        return;
    i_->alignment = alignment;
    repaint();
}

int image::alignment() const
{
    return i_->alignment;
}

void image::connect_pressed(handler h)
{
    imp().add_connection(i_->pressed.connect(std::move(h)));
}

void image::connect_clicked(handler h)
{
    // The left-button flag is set before the handler is added, and it stays set even if nothing
    // else uses it.
    imp().set_flag(flag_left, true);
    imp().add_connection(i_->clicked.connect(std::move(h)));
}

void image::connect_right_clicked(handler h)
{
    imp().add_connection(i_->right_clicked.connect(std::move(h)));
}

void image::connect_double_clicked(handler h)
{
    imp().add_connection(i_->double_clicked.connect(std::move(h)));
}

void image::connect_right_pressed(handler h)
{
    imp().add_connection(i_->right_pressed.connect(std::move(h)));
}

void image::connect_released_outside(handler h)
{
    imp().add_connection(i_->released_outside.connect(std::move(h)));
}

} // namespace tessaro
