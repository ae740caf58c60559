// The base of every element of the skinned toolkit and of every page.
//
// A widget owns its children, sits at a position inside its parent's padded area, has a size kept
// between a minimum and a maximum, padding (inner space around the children) and margin (outer
// space used by the bars), state flags, a background and a foreground painter, and the signal
// connections it made, which end with it. A tree of widgets hangs under the root of a dialog,
// which runs three passes over it once per frame: change delivery (update), layout (arrange) and
// paint. Code never lays out or paints directly: it flags a widget with relayout() or repaint()
// and the dialog acts on the flags in its next frame.
//
// A page author overrides the virtual operations below (in this order: the order matters to
// nobody but is kept stable) and reaches the tree operations through imp().
#pragma once

#include "platform/geometry.h"
#include "platform/key_event.h"

#include <memory>
#include <vector>

namespace tessaro
{

class canvas;
class dialog;
class widget_imp;
class widget_painter;

// The event kinds given to widget::on_mouse. Kinds marked (0, 0) carry the point 0, 0; the others
// carry the pointer relative to the receiving widget.
enum mouse_kind : int {
    mouse_entered = 0,           // (0, 0) the pointer entered the widget
    mouse_exited = 1,            // (0, 0) the pointer left the widget
    mouse_moved = 2,             // the pointer moved over the widget
    mouse_left_drag = 3,         // moved while the left button holds this widget
    mouse_left_press = 4,        // left button went down on the widget
    mouse_left_click = 5,        // left button released over the widget it went down on
    mouse_left_double_click = 6, // sent right after kind 4
    mouse_left_outside = 7,      // (0, 0) left button released elsewhere
    mouse_middle_press = 9,
    mouse_middle_click = 10,
    mouse_middle_double_click = 11,
    mouse_middle_outside = 12, // (0, 0)
    mouse_right_drag = 13,
    mouse_right_press = 14,
    mouse_right_click = 15,
    mouse_right_double_click = 16,
    mouse_right_outside = 17, // (0, 0)
};

// How many of its own steps a value control (slider, value box, key range, lane value) rises for
// the wheel's steps: wheel up raises every value, while lists scroll by the steps as they come.
constexpr long long wheel_rise(int steps)
{
    return -static_cast<long long>(steps);
}

// State flags of a widget (widget_imp::flags). A new widget has visible, shown, enabled and
// parent enabled set.
enum widget_flag : unsigned {
    flag_needs_layout = 0x1,
    flag_needs_repaint = 0x2,
    flag_visible = 0x4,         // takes part in layout, painting and hit testing
    flag_shown = 0x8,           // painted and hit; a visible widget that is not shown keeps its room
    flag_enabled = 0x10,        // the widget's own setting
    flag_parent_enabled = 0x20, // the parent's effective state, refreshed by every layout pass
    flag_selected = 0x40,
    flag_hover = 0x100,      // becomes the dialog's highlight while the pointer is over it
    flag_left = 0x200,       // takes the left button
    flag_middle = 0x400,     // takes the middle button
    flag_right = 0x800,      // takes the right button
    flag_focus = 0x1000,     // takes the keyboard focus when it or a descendant is clicked
    flag_drag = 0x2000,      // drag source; counts as pressed while the pointer is outside it
    flag_drag_copy = 0x4000, // a drag from it copies when Ctrl is held at its start
};

// Change kinds as delivered to widget::update: 256 entries, true for each kind posted since the
// last delivery.
using change_kinds = std::vector<bool>;

class widget
{
  public:
    widget();
    // Deletes the children first, then leaves the parent and the dialog, then ends the kept
    // signal connections.
    virtual ~widget();
    widget(const widget&) = delete;
    widget& operator=(const widget&) = delete;

    // Places and sizes the children; called by the layout pass while the widget is flagged.
    virtual void arrange() {}
    // Draws the widget; the canvas origin is the widget's top-left corner and it is clipped.
    virtual void paint(canvas&) {}
    virtual void on_visible(bool /*now_visible*/) {}
    // Draws over the children, before the foreground painter.
    virtual void paint_over(canvas&) {}
    // A mouse_kind and the point relative to the widget.
    virtual void on_mouse(int /*kind*/, point /*at*/) {}
    // Keys travel up the parent chain until one consumes them; false without a parent.
    virtual bool on_key(const key_event& key);
    virtual void on_key_state() {}
    // Steps: one notch away from the user (wheel up) is -1, so that a list scrolled by the steps
    // moves up; a value control rises by wheel_rise(steps). Passed to the parent by default.
    virtual void on_wheel(point at, int steps);
    // A dragged widget over this one: may it be dropped here? Never asked about itself.
    virtual bool can_drop(widget* /*source*/, point /*at*/, bool /*copy*/) { return false; }
    virtual void drop(widget* /*source*/, point /*at*/, bool /*copy*/) {}
    virtual void drag_leave() {}
    // The change kinds posted since the last delivery; every widget of the tree sees each once.
    virtual void update(const change_kinds& /*kinds*/) {}
    virtual void on_activate() {}

    // The dialog that showed the widget in its last layout pass, or null.
    dialog* get_dialog() const;
    widget* child_at(int index) const;
    int child_count() const;
    widget* parent() const;

    // Sizes are clamped to the minimum, to a maximum above 0, and to 0; negative values become 0.
    void set_size(int width, int height);
    void set_width(int width);
    void set_height(int height);
    void set_min_size(int width, int height);
    void set_max_size(int width, int height);
    int width() const;
    int height() const;
    size get_size() const;
    size min_size() const;
    size max_size() const;
    // Offsets the children by (0, y), as a sheet scrolls its content.
    void set_vertical_offset(int y);

    // Flags the widget for layout (and repaint) in the next frame.
    void relayout();
    // Flags the widget for repaint in the next frame.
    void repaint();

    // Changes the widget's own enabled bit; the children follow at the next layout pass.
    void set_enabled(bool enabled);
    // Bits enabled and parent enabled both set.
    bool is_enabled() const;
    void set_selected(bool selected);
    void toggle_selected();
    bool is_selected() const;
    // While the widget is its dialog's pressed widget and the pointer is over it, or it is a drag
    // source.
    bool is_pressed() const;
    // The dialog's highlight widget / its focus widget.
    bool is_hovered() const;
    bool is_focused() const;

    void set_background(widget_painter* painter);
    void set_foreground(widget_painter* painter);

    widget_imp& imp() { return *imp_; }
    const widget_imp& imp() const { return *imp_; }

  private:
    std::unique_ptr<widget_imp> imp_;
};

} // namespace tessaro
