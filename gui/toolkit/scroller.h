// The body of a scroll bar: a thumb over a track showing a position within a range. Dragging the
// thumb moves the position (the thumb stays exactly under the pointer between unit positions),
// clicking the track before or after the thumb pages by the visible amount, and the wheel
// scrolls by its steps.
//
// total: units of content; visible: units shown at once (at least 1); range = total - visible
// when visible < total, else 0; the position lies in 0..range.
#pragma once

#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_signal.h"
#include "platform/canvas.h"

#include <memory>

namespace tessaro
{

class colour_set;
class image_set;

class scroller : public widget
{
  public:
    scroller();
    ~scroller() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    void on_wheel(point at, int steps) override;

    // Clamps the position to the new range; enabled exactly when the range is 1 or more.
    void set_range(int total, int visible);
    // Clamped to 0..range; signals scrolled when it changes.
    void set_position(int position);
    void scroll_by(int steps);
    // The handler is told the new position; the connection ends with the scroller.
    boost::signals2::connection connect_scrolled(std::function<void(int)> handler);

    int position() const;
    int total() const;
    int visible() const;
    int range() const;
    bool horizontal() const;
    void set_horizontal(bool horizontal);

    // The thumb's look: a nine-piece image (with the insets), else a filled colour. Not owned.
    void set_thumb_image(const image_set* set, insets cuts);
    void set_colour(const colour_set* set);
    // Keeps a thumb length given from outside instead of the visible share of the track.
    void set_fixed_thumb(int length);

    // Where the thumb was last drawn, and its metrics (from the last paint).
    rect thumb_rect() const;
    int thumb_length() const;
    int thumb_offset() const;
    double pixels_per_unit() const;

    widget_signal<void(int)> scrolled;

  private:
    struct scroller_imp;
    std::unique_ptr<scroller_imp> scroller_imp_;
};

} // namespace tessaro
