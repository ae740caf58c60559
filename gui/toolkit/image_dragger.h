// An image whose integer value the user changes by dragging it or with the wheel, like a dragger
// without text. It is not a drag source, so its pressed picture gives way while the pointer is
// outside it.
#pragma once

#include "gui/toolkit/image.h"

namespace tessaro
{

class image_dragger : public image
{
  public:
    using value_handler = std::function<void(int)>;

    image_dragger();
    ~image_dragger() override;

    void on_mouse(int kind, point at) override;
    void on_wheel(point at, int steps) override;

    // Clamped to minimum..maximum; changed is signalled unless silent.
    void set_value(int value);
    int value() const;
    void set_range(int minimum, int maximum);
    void set_coarse_step(int step);
    void set_horizontal(bool horizontal);
    void set_silent(bool silent);

    void connect_changed(value_handler h);
    void connect_drag_pressed(handler h);
    void connect_drag_released(handler h);

  private:
    struct image_dragger_imp;
    std::unique_ptr<image_dragger_imp> g_;
};

} // namespace tessaro
