// A numeric value box: shows an integer step index (or, in float mode, lower bound + index x step)
// as text; the user changes it by dragging up and down (or sideways) and with the wheel.
#pragma once

#include "gui/toolkit/widget.h"

#include "gui/toolkit/widget_signal.h"

#include <functional>
#include <memory>
#include <string>

namespace tessaro
{

class colour_set;
class font_set;

class dragger : public widget
{
  public:
    using int_formatter = std::function<void(int, std::wstring&)>;
    using float_formatter = std::function<void(float, std::wstring&)>;
    using handler = std::function<void()>;
    using value_handler = std::function<void(int)>;

    dragger();
    ~dragger() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    void on_wheel(point at, int steps) override;

    // Clamped to minimum..maximum; changed is signalled unless silent.
    void set_value(int value);
    int value() const;
    // Orders the bounds; maximum = (upper - lower) / step + 0.5. A step that is not above 0 (or
    // not finite) would divide by zero and is rejected: nothing changes and false is returned.
    bool set_float_range(float lower, float upper, float step, int coarse_step);
    // The value as float mode shows it: float minimum + value x float step.
    float float_value() const;
    // The text paint draws.
    std::wstring text() const;

    void set_int_display(int_formatter formatter);
    void set_float_display(float_formatter formatter);
    void set_fonts(const font_set* fonts);
    void set_colours(const colour_set* colours);
    const colour_set* colours() const;
    void set_alignment(int alignment);

    // Set directly by pages.
    void set_range(int minimum, int maximum);
    int minimum() const;
    int maximum() const;
    void set_coarse_step(int step);
    // Steps a wheel notch moves; 1 at start.
    void set_wheel_step(int step);
    void set_horizontal(bool horizontal);
    void set_silent(bool silent);
    void set_fixed_text(const std::wstring& text);

    void connect_pressed(handler h);
    void connect_released(handler h);
    void connect_changed(value_handler h);
    void connect_double_clicked(handler h);

  private:
    struct dragger_imp;
    std::unique_ptr<dragger_imp> d_;
};

} // namespace tessaro
