// The toolkit's button, icon, switch and arrow: shows one skin image set in the variant that
// matches its state, and reports presses and clicks.
#pragma once

#include "gui/toolkit/widget.h"

#include "gui/toolkit/widget_signal.h"

#include <functional>
#include <memory>

namespace tessaro
{

class image_set;

// Alignment of the picture inside the widget's area less its padding.
enum image_alignment : int { image_top_left = 3, image_centred = 4, image_top_right = 5 };

class image : public widget
{
  public:
    using handler = std::function<void()>;
    using signal = widget_signal<void()>;

    image();
    ~image() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;

    // The set is not owned (the skin keeps it); null shows nothing.
    void set_image(const image_set* set);
    const image_set* get_image() const;
    void set_alignment(int alignment);
    int alignment() const;
    // Where paint puts the picture of that size, relative to the widget's origin.
    point place_of(size picture) const;

    // Connecting to clicked also makes the image take the left button.
    void connect_pressed(handler h);
    void connect_clicked(handler h);
    void connect_right_clicked(handler h);
    // The other three signals: connecting leaves the button flags as they are.
    void connect_double_clicked(handler h);
    void connect_right_pressed(handler h);
    void connect_released_outside(handler h);

  private:
    struct image_imp;
    std::unique_ptr<image_imp> i_;
};

} // namespace tessaro
