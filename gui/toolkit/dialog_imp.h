// The record behind a dialog: the root, the widgets that hold the pointer, the keys and the drag,
// the pending change kinds, and the frame and event routing that run the tree.
//
// Every widget pointer kept here is cleared by forget_widget when that widget is destroyed, and
// the dispatch code reads these fields again after every call into a widget, since a handler may
// delete any widget (itself, its parent, the dragged one).
#pragma once

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/widget.h"
#include "platform/geometry.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace tessaro
{

class widget_imp;

// Bits of dialog_imp::flags.
enum dialog_flag : unsigned {
    dialog_needs_layout = 0x1,
    dialog_needs_repaint = 0x2,
    dialog_changes_pending = 0x4,
};

// Press modes: which button holds the pressed widget.
enum press_mode : int { press_none = 0, press_left = 1, press_middle = 2, press_right = 3 };

class dialog_imp
{
  public:
    dialog_imp(dialog& owner, widget* root);
    ~dialog_imp();
    dialog_imp(const dialog_imp&) = delete;
    dialog_imp& operator=(const dialog_imp&) = delete;

    dialog& owner() const { return owner_; }
    widget_imp* root() const { return root_; }

    // One frame: tick handler, change delivery, layout, paint and copy to the window; both pass
    // through the gate.
    void run_frame();
    void deliver_changes();
    void layout();
    void paint();
    // The root takes the window's client size.
    void fit_root();

    // Routing of the window's events.
    void dispatch_mouse(int window_kind, point at, int steps);
    bool dispatch_key(const key_event& key);
    // Ends the press and drag under way as a release away from the pressed widget would, without
    // a click or a drop: a modal dialog or menu took the input, so the release will not come.
    void cancel_press();

    // Drags a file out of the window to other programs (offered as text/uri-list). Returns when
    // the drop or cancel happened; false when no drag could start.
    bool drag_file_out(const std::wstring& path);

    // A widget is being destroyed: it stops being the highlight, pressed, focus, hovered or drop
    // target widget. A pressed widget leaves its clip behind as the press area, so that a widget
    // rebuilt in its place takes over the press.
    void forget_widget(widget_imp* w);

    void request(unsigned flag) { flags |= flag; }
    void post_change(int kind);
    bool changes_pending() const { return (flags & dialog_changes_pending) != 0; }

    // The canvas the paint pass draws into: the window's, unless one was set (off-screen drawing
    // for tests and benchmarks).
    canvas* target_canvas() const;
    void paint_outside(canvas& c);
    void set_canvas(canvas* target) { canvas_ = target; }
    // The window's client size.
    size client_size() const;

    void set_highlight(widget_imp* w);
    void set_pressed(widget_imp* w);
    void focus_from(widget_imp* w);

    widget_imp* highlight = nullptr;
    widget_imp* pressed = nullptr;
    widget_imp* focus = nullptr;
    widget_imp* pressed_outside = nullptr;
    widget_imp* hovered = nullptr;
    widget_imp* drop_target = nullptr;
    dialog::close_handler on_close;
    dialog::closed_handler on_closed;
    dialog::tick_handler on_tick;
    dialog::drop_handler on_drop;
    dialog::gate_handler gate;
    // Runs the body through the gate; true when it ran. The gate is called through a copy, since
    // the body may replace it.
    bool pass(const std::function<void()>& body)
    {
        if (!gate) {
            body();
            return true;
        }
        const dialog::gate_handler through = gate;
        return through(body);
    }
    unsigned flags = 0;
    widget_painter* painter = nullptr;
    int background_index = -1;
    rect dirty;
    rect press_area;
    int mode = press_none;
    int press_area_mode = press_none;
    point press_point;
    bool dragging = false;
    bool drag_copies = false;
    bool dragging_out = false;
    change_kinds kinds;
    // Shown by the program (not what the X server says about mapping); read by other threads.
    std::atomic<bool> shown{false};
    // The pointer as the last event gave it, and whether it is inside the window.
    point pointer;
    bool pointer_inside = false;
    // Whether Ctrl is held at this moment (replaceable for tests).
    std::function<bool()> ctrl_held;

    // The change pass records the widgets it is inside, so that it notices when an update
    // handler deletes one of them.
    std::size_t enter_walk(widget_imp* w);
    bool still_alive(std::size_t walk_index) const { return walk_[walk_index] != nullptr; }
    void leave_walk() { walk_.pop_back(); }

  private:
    // The widget under the pointer during one dispatch; cleared when it is destroyed.
    widget_imp* target_ = nullptr;
    // The widget a button release is delivered to; cleared when it is destroyed.
    widget_imp* source_ = nullptr;
    std::vector<widget_imp*> walk_;
    void move(point at);
    void press(point at, unsigned button_flag, int new_mode, int press_kind, int double_kind, bool is_double);
    void release_left(point at);
    void release_other(point at, int kind_over, int kind_outside);
    void end_press();
    static point relative(const widget_imp* w, point at);

    dialog& owner_;
    widget_imp* root_;
    canvas* canvas_ = nullptr;
};

} // namespace tessaro
