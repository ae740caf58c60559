/*
 * Draws a scroll bar button from the image set and colour set it has been given. A non-empty
 * picked image is preferred over a colour fill. Left clicks become the clicked signal, and the
 * setters only store the unowned pointers and repaint.
 */
#include "gui/toolkit/scroll_button.h"

#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/image_set.h"

namespace tessaro
{

scroll_button::scroll_button()
{
    imp().set_flag(flag_left | flag_hover, true);
}

void scroll_button::paint(canvas& c)
{
    if (image_) {
        const bitmap* image = image_->pick(*this);
        if (image && !image->empty()) {
            // An unsliced image is centred: a 12 by 8 image on a 20 by 20 button lands at (4, 6).
            if (image_->sliced)
                c.draw_bitmap_sliced(image_->cuts, rect(width(), height(), 0, 0), *image, 255);
            else
                c.draw_bitmap(point((width() - image->width()) / 2, (height() - image->height()) / 2), *image,
                              255);
            return;
        }
    }
    if (colour_)
        if (const auto fill = colour_->pick(*this))
            c.fill_rect(rect(width(), height(), 0, 0), *fill, 255);
}

void scroll_button::on_mouse(int kind, point)
{
    if (kind == mouse_left_click)
        clicked();
}

void scroll_button::set_image(const image_set* set)
{
    // Setting the same set again returns early, so nothing is repainted needlessly.
    if (image_ == set)
        return;
    image_ = set;
    repaint();
}

void scroll_button::set_colour(const colour_set* set)
{
    if (colour_ == set)
        return;
    colour_ = set;
    repaint();
}

boost::signals2::connection scroll_button::connect_clicked(std::function<void()> handler)
{
    return connect_kept(*this, clicked, std::move(handler));
}

} // namespace tessaro
