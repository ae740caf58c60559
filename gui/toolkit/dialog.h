// A window that owns a widget tree and runs it.
//
// Every 40 ms tick (and after a resize, and on redraw) the dialog runs one frame:
//   1. its tick handler,
//   2. delivery of the pending change kinds to every widget (widget::update),
//   3. layout of what is flagged (widget::arrange),
//   4. paint of the flagged widgets into the back buffer and a copy of the changed rectangle.
// It turns the window's pointer events into the widget mouse kinds (press, click, drag, drop,
// hover, enter, leave) and gives keys to the focus widget. The three passes live together in
// dialog_imp::run_frame.
#pragma once

#include "app/change_kinds.h"
#include "platform/window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class canvas;
class dialog_imp;
class widget;
class widget_painter;

class dialog : public window
{
  public:
    using close_handler = std::function<bool(dialog&)>;
    using closed_handler = std::function<void(dialog&)>;
    using tick_handler = std::function<void(dialog&)>;
    using drop_handler = std::function<void(dialog&, const std::vector<std::wstring>&)>;
    // Runs the body and returns true, or leaves it out and returns false.
    using gate_handler = std::function<bool(const std::function<void()>& body)>;

    // The root is not owned by the dialog, unless the window is destroyed without a closed
    // handler: then the root and the dialog delete themselves.
    dialog(widget* root, closed_handler on_closed);
    ~dialog() override;

    // The window takes the root's size (and, unless embedded, its position) and is shown.
    void show();
    // Shown by the program and not closed since; an iconified window still counts as shown.
    bool is_shown() const;
    void set_close_handler(close_handler handler);
    void set_tick_handler(tick_handler handler);
    void set_drop_handler(drop_handler handler);
    // Every frame, change delivery and input event of the tree passes through the gate; what it
    // leaves out waits: a frame's flags and pending kinds for the next frame, input events, in
    // order, until a frame or a later event gets through, when they run first. The main window
    // closes it while its model is being replaced on another thread.
    void set_gate(gate_handler gate);
    // Kind 0 to 255; delivered in the next frame, or after the current mouse or key event.
    void post_change(int kind);
    // Posts every kind of the set: the change kinds other threads left with the application
    // object, taken on the GUI thread once per tick.
    void post_changes(const change_flags& kinds);
    // Flags the root for repaint and runs one frame at once.
    void redraw();

    // Painted under every widget before its own painters (the window background); not owned.
    void set_dialog_painter(widget_painter* painter);
    widget_painter* get_dialog_painter() const;
    void set_background_index(int index);
    int background_index() const;

    widget* root() const;
    dialog_imp& imp() { return *imp_; }
    const dialog_imp& imp() const { return *imp_; }

    // window operations
    void on_timer() override;
    void on_size() override;
    void on_mouse(int kind, point at, int steps) override;
    bool on_key(const key_event& key) override;
    void on_key_state() override;
    bool may_close() override;
    void on_destroyed() override;
    void on_activate() override;
    void on_cancel_mode() override;
    void on_drop_files(const std::vector<std::wstring>& paths) override;

  private:
    std::unique_ptr<dialog_imp> imp_;
};

} // namespace tessaro
