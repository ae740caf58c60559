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
#include "platform/key_event.h"

#include <atomic>
#include <cstddef>
#include <deque>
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

// One input event of the window, as the dialog keeps it while its gate keeps the tree out.
struct held_input {
    // press_end ends the press under way without a click (see end_input).
    enum kind_t : unsigned char { pointer, key_press, key_poll, activation, file_drop, press_end };
    kind_t kind = pointer;
    int mouse_kind = 0; // a window_mouse_kind
    point at;           // the pointer, or the drop point
    int steps = 0;
    key_event key;
    // The modifiers held when the event came; the handlers read these when it runs.
    bool control = false, shift = false, alt = false;
    std::vector<std::wstring> paths;
};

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

    // Input of the window, through the gate: run now, or kept in order while the gate keeps the
    // tree out, and run before anything else once it lets the tree in again (the next frame, or
    // the next input that gets through). A key kept for later answers false: not consumed yet.
    bool take_input(held_input event);
    const std::deque<held_input>& held() const { return held_; }
    // Kept input is bounded: pointer moves fold into the last one, and past the limit only button
    // releases and leaves are kept, within the room beyond it, so that no press is left open.
    static constexpr std::size_t held_limit = 256;
    static constexpr std::size_t held_release_room = 16;
    // The window takes no more input for now: a modal dialog or menu took it, or the window was
    // hidden or destroyed. What was kept for it goes unrun, as what comes meanwhile goes; the press
    // under way ends without a click through the gate: at once when it lets the tree in, else
    // before anything that comes later.
    void end_input();

    // Frames and input events run inside this; kept input is run only outside all of them, so that
    // no handler (nor a redraw it asks for) sees another event run inside itself.
    class inside_tree
    {
      public:
        explicit inside_tree(dialog_imp& d) : d_(d) { ++d_.depth_; }
        ~inside_tree() { --d_.depth_; }
        inside_tree(const inside_tree&) = delete;
        inside_tree& operator=(const inside_tree&) = delete;

      private:
        dialog_imp& d_;
    };

    // Routing of the window's events.
    void dispatch_mouse(int window_kind, point at, int steps);
    bool dispatch_key(const key_event& key);
    // Files dropped at a point of the window: to the widget there, or the nearest of its parents,
    // that takes them, else to the drop handler.
    void drop_files(const std::vector<std::wstring>& paths, point at);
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
    bool run_input(const held_input& event);
    void hold(held_input event);
    // Inside the gate: runs the kept input, oldest first, unless a frame or event runs already.
    void run_held();
    std::deque<held_input> held_;
    int depth_ = 0;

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
