// A float value over a range cut into equal steps. A thumb image moves along a track: a left press
// or drag puts the thumb under the pointer, a right drag moves one step per pixel, a wheel notch
// raises or lowers the value by a step (at least a hundredth of a range), and Ctrl with a left
// press restores the default. Given a falling range (from above to), the slider is inverted:
// index 0, at the left or top end, is the maximum.
#pragma once

#include "gui/toolkit/widget.h"
#include "platform/canvas.h"
#include "platform/colour.h"

#include "gui/toolkit/widget_signal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessaro
{

class font;
class font_set;
class image_set;

class slider : public widget
{
  public:
    using formatter = std::function<void(float, std::wstring&)>;
    using index_handler = std::function<void(int)>;
    using handler = std::function<void()>;

    slider();
    ~slider() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    void on_wheel(point at, int steps) override;

    // Silently: orders the range (a falling one inverts the slider), steps = (maximum - minimum) /
    // step + 0.5, and the index is clamped again. A step that is not above 0, or a range that
    // gives no whole step or too many, would divide by zero or overflow; it is rejected: nothing
    // changes and false is returned.
    bool set_range(float from, float to, float step, float default_value);
    // Silently selects the index nearest the value; nothing without a range.
    void set_value(float value);
    // index x step + minimum, mirrored within the range when inverted.
    float value() const;
    // Clamped to 0..steps; changed is signalled unless silent.
    void set_index(int index);
    int index() const;
    // For integer parameters pages set the number of steps directly; fewer than 1 is rejected.
    bool set_steps(int steps);
    int steps() const;
    bool is_inverted() const;
    void set_silent(bool silent);

    // A length of 0 or less takes the image's width (horizontal) or height (vertical).
    void set_thumb(const image_set* thumb, int length);
    void set_horizontal(bool horizontal);
    bool is_horizontal() const;
    int thumb_length() const;
    // Where paint put the thumb last, relative to the widget.
    rect thumb_rect() const;

    void set_formatter(formatter f);
    void set_text_font(const font_set* fonts);
    void set_text_colour(std::optional<colour> c);
    // Pages that show values in rows (mixers, control grids) keep the value text up at rest too;
    // otherwise it shows only while hovered or held.
    void set_text_at_rest(bool shown);

    void connect_changed(index_handler h);
    void connect_hovered(handler h);
    void connect_released(handler h);

  private:
    void draw_value_text(canvas& c, const std::wstring& text, const font& f) const;

    struct slider_imp;
    std::unique_ptr<slider_imp> s_;
};

// The steps a wheel notch moves a fader cut into that many steps: a hundredth of its range, at
// least one step, so that a notch shows on a fine range.
long long fader_wheel_notch(int steps);

// A value text made to fit a room: the unit after its last space goes first, then the number's
// decimals, down to two significant digits, rounded ("7000.00 Hz", "7000.00", "7000"; "0.460696",
// "0.46"). The last of them is returned when none fits.
std::wstring compact_value_text(const std::wstring& text, const std::function<bool(const std::wstring&)>& fits);

} // namespace tessaro
