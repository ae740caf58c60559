// A piano keyboard of the 128 MIDI notes on which the user sets a key range (low and high key) and
// a root key with the mouse and the wheel. The pages listening to its changed signal read the three
// keys back; they set the keys without notify when they show a model's values.
#pragma once

#include "gui/toolkit/widget.h"

#include <functional>
#include <memory>

namespace tessaro
{

class keyrange_imp;

// Modifier keys as the widget sees them during one event.
struct keyrange_modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

class keyrange : public widget
{
  public:
    using changed_handler = std::function<void(bool)>;

    keyrange();
    ~keyrange() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    void on_wheel(point at, int steps) override;

    // Clamped to 0..127; the other end follows when the range would be inverted.
    void set_low_key(int key, bool notify);
    void set_high_key(int key, bool notify);
    void set_root_key(int key, bool notify);
    // Moves both ends by n keys; nothing when either end would leave 0..127.
    void shift_range(int n);
    int low_key() const;
    int high_key() const;
    int root_key() const;

    // Pixels per key (4 at start); a page that sets 3 also sets the width to 384.
    void set_key_width(int pixels);
    int key_width() const;
    // Mouse and wheel work in whole octaves.
    void set_octave(bool on);
    bool octave() const;

    // The connection ends with the widget.
    void connect_changed(changed_handler h);

    // Where the modifier keys are read (the keyboard's state by default).
    void set_modifier_source(std::function<keyrange_modifiers()> source);

  private:
    std::unique_ptr<keyrange_imp> k_;
};

} // namespace tessaro
