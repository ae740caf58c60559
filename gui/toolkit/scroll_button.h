// A small picture button of the scroll bar (arrows and step buttons): draws the image its image
// set picks for its state, or a filled colour from its colour set, and signals clicks.
#pragma once

#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_signal.h"

namespace tessaro
{

class colour_set;
class image_set;

class scroll_button : public widget
{
  public:
    scroll_button();

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;

    // Not owned; a sliced set is drawn in nine pieces over the button.
    void set_image(const image_set* set);
    void set_colour(const colour_set* set);
    const image_set* get_image() const { return image_; }

    boost::signals2::connection connect_clicked(std::function<void()> handler);
    widget_signal<void()> clicked;

  private:
    const image_set* image_ = nullptr;
    const colour_set* colour_ = nullptr;
};

} // namespace tessaro
