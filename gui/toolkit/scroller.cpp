/*
 * Keeps a scroll position within 0..range and draws and drives a thumb for it. The setters clamp
 * and repaint, and only set_position emits scrolled. place_thumb computes the thumb geometry at
 * each paint and again on a left press, and its stored results feed the drag math. While dragging,
 * the position moves in whole units and drag_correction holds the leftover pixels, so the drawn
 * thumb follows the pointer. Paging, scroll_by and a range change each drop that correction.
 */
#include "gui/toolkit/scroller.h"

#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/image_set.h"

#include <algorithm>

namespace tessaro
{

struct scroller::scroller_imp {
    int position = 0;
    int total = 0;
    int visible = 1;
    double pixels_per_unit = 0.0;
    int range = 0;
    int thumb_length = 0;
    int thumb_offset = 0;
    int drag_correction = 0;
    // Holds the pointer's distance from the thumb's start when the press hit the thumb, else -1.
    // Drags only act while it is 0 or more.
    int grab = -1;
    int minimum_thumb = 1;
    rect thumb;
    bool horizontal = false;
    bool fixed_thumb = false;
    insets cuts;
    const image_set* thumb_image = nullptr;
    const colour_set* colour = nullptr;
};

scroller::scroller() : scroller_imp_(std::make_unique<scroller_imp>())
{
    imp().set_flag(flag_left | flag_hover, true);
}

scroller::~scroller() = default;

void scroller::set_range(int total, int visible)
{
    scroller_imp& s = *scroller_imp_;
    total = std::max(total, 0);
    visible = std::max(visible, 1);
    if (total == s.total && visible == s.visible)
        return;
    s.drag_correction = 0;
    repaint();
    s.total = total;
    s.visible = visible;
    // For example, total 100 and visible 30 give range 70, and a position of 80 is then clamped to
    // 70 with a scrolled signal.
    s.range = visible < total ? total - visible : 0;
    set_position(s.position);
    set_enabled(s.range >= 1);
}

void scroller::set_position(int position)
{
    scroller_imp& s = *scroller_imp_;
    position = std::clamp(position, 0, s.range);
    if (position == s.position)
        return;
    s.position = position;
    repaint();
    scrolled(position);
}

void scroller::scroll_by(int steps)
{
    // The correction is cleared and repainted here because set_position does not repaint when the
    // clamped position is unchanged.
    if (scroller_imp_->drag_correction != 0) {
        scroller_imp_->drag_correction = 0;
        repaint();
    }
    set_position(scroller_imp_->position + steps);
}

boost::signals2::connection scroller::connect_scrolled(std::function<void(int)> handler)
{
    return connect_kept(*this, scrolled, std::move(handler));
}

int scroller::position() const
{
    return scroller_imp_->position;
}

int scroller::total() const
{
    return scroller_imp_->total;
}

int scroller::visible() const
{
    return scroller_imp_->visible;
}

int scroller::range() const
{
    return scroller_imp_->range;
}

bool scroller::horizontal() const
{
    return scroller_imp_->horizontal;
}

void scroller::set_horizontal(bool horizontal)
{
    if (scroller_imp_->horizontal == horizontal)
        return;
    scroller_imp_->horizontal = horizontal;
    relayout();
}

void scroller::set_thumb_image(const image_set* set, insets cuts)
{
    scroller_imp_->thumb_image = set;
    scroller_imp_->cuts = cuts;
    repaint();
}

void scroller::set_colour(const colour_set* set)
{
    scroller_imp_->colour = set;
    repaint();
}

void scroller::set_fixed_thumb(int length)
{
    scroller_imp_->fixed_thumb = true;
    scroller_imp_->thumb_length = std::max(length, 0);
    repaint();
}

rect scroller::thumb_rect() const
{
    return scroller_imp_->thumb;
}

int scroller::thumb_length() const
{
    return scroller_imp_->thumb_length;
}

int scroller::thumb_offset() const
{
    return scroller_imp_->thumb_offset;
}

double scroller::pixels_per_unit() const
{
    return scroller_imp_->pixels_per_unit;
}

namespace
{

// The thumb's length, offset and rect for the current state; false when the track is too short
// to hold the thumb.
bool place_thumb(scroller& w, const bitmap* image, int& minimum, bool fixed, int total, int visible,
                 int range, int position, int correction, int& length, int& offset, double& per_unit,
                 rect& thumb, bool horizontal)
{
    // Example: a 200-pixel track with total 100 and visible 25 gives length 50. The free length of
    // 150 over range 75 gives 2.0 pixels per unit, so position 30 puts the offset at 60 plus any
    // correction.
    const int track = horizontal ? w.width() : w.height();
    if (image)
        minimum = horizontal ? image->width() : image->height();
    if (!fixed) {
        const double share = total > 0 ? std::min(1.0, double(visible) / total) : 1.0;
        length = std::max(int(share * track + 0.5), minimum);
    }
    // When the track is shorter than the thumb, the offset, pixels per unit and rect keep their
    // previous values, though length has already been updated.
    if (track < length)
        return false;
    const int free_length = track - length;
    per_unit = range > 0 ? double(free_length) / range : 0.0;
    offset = std::clamp(int(per_unit * position + 0.5) + correction, 0, free_length);
    thumb = horizontal ? rect(length, w.height(), offset, 0) : rect(w.width(), length, 0, offset);
    return true;
}

} // namespace

void scroller::paint(canvas& c)
{
    scroller_imp& s = *scroller_imp_;
    const bitmap* image = s.thumb_image ? s.thumb_image->pick(*this) : nullptr;
    if (image && image->empty())
        image = nullptr;
    const std::optional<colour> fill = s.colour ? s.colour->pick(*this) : std::nullopt;
    // Nothing is drawn when place_thumb fails, nor when neither an image nor a colour is
    // available.
    if (!place_thumb(*this, image, s.minimum_thumb, s.fixed_thumb, s.total, s.visible, s.range, s.position,
                     s.drag_correction, s.thumb_length, s.thumb_offset, s.pixels_per_unit, s.thumb,
                     s.horizontal))
        return;
    if (image)
        c.draw_bitmap_sliced(s.cuts, s.thumb, *image, 255);
    else if (fill)
        c.fill_rect(s.thumb, *fill, 255);
}

void scroller::on_mouse(int kind, point at)
{
    scroller_imp& s = *scroller_imp_;
    const int coordinate = s.horizontal ? at.x : at.y;
    if (kind == mouse_left_press) {
        // The metrics of what is on screen: the last paint's, refreshed in case none ran yet.
        const bitmap* image = s.thumb_image ? s.thumb_image->pick(*this) : nullptr;
        place_thumb(*this, image && !image->empty() ? image : nullptr, s.minimum_thumb, s.fixed_thumb,
                    s.total, s.visible, s.range, s.position, s.drag_correction, s.thumb_length,
                    s.thumb_offset, s.pixels_per_unit, s.thumb, s.horizontal);
        s.grab = -1;
        // A press before the thumb pages back and a press after it pages forward by the visible
        // amount. A press on the thumb only records the grab for the drag that follows.
        if (coordinate < s.thumb_offset) {
            s.drag_correction = 0;
            set_position(s.position - s.visible);
        } else if (coordinate < s.thumb_offset + s.thumb_length) {
            s.grab = coordinate - s.thumb_offset;
        } else {
            s.drag_correction = 0;
            set_position(s.position + s.visible);
        }
    } else if (kind == mouse_left_drag && s.grab >= 0 && s.pixels_per_unit > 0.0) {
        const int target = std::clamp(int((coordinate - s.grab) / s.pixels_per_unit), 0, s.range);
        // Example: at 2.0 pixels per unit with grab 10 and the pointer at 75, the target is 32,
        // the unit offset 64 and the correction 1. Paint then places the thumb at 65, exactly the
        // pointer minus the grab.
        s.drag_correction = coordinate - int(target * s.pixels_per_unit + 0.5) - s.grab;
        repaint();
        // Last: a handler of the position change may delete this scroller.
        set_position(target);
    }
}

void scroller::on_wheel(point, int steps)
{
    scroll_by(steps);
}

} // namespace tessaro
