// The state of a widget as the state sets read it when they pick an image, colour or font.
#pragma once

namespace tessaro
{

class widget;

struct widget_state {
    bool disabled = false; // not effectively enabled
    bool pressed = false;  // widget::is_pressed
    bool hover = false;    // the dialog's highlight widget
    bool focused = false;  // the dialog's focus widget
    bool selected = false; // the selected flag
};

// A widget that no dialog shows counts as neither pressed, hovered nor focused.
widget_state state_of(const widget& w);

} // namespace tessaro
