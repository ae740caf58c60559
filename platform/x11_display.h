// The process's one connection to the X server, shared by windows, menus and message boxes. Only
// sources inside platform/ include this header.
#pragma once

#include "platform/geometry.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessaro
{

// Anything that owns X windows and takes their events.
class x11_client
{
  public:
    virtual ~x11_client() = default;
    virtual void handle_event(XEvent& event) = 0;
    // The periodic tick asked for with x11_display::start_timer.
    virtual void on_tick() {}
    // True for the input events a client wants while another client is modal (none by default).
    virtual bool accepts_input_while_modal() const { return false; }
    // A modal client has just taken the input: a press, capture or drag under way in this client's
    // windows ends here, since its button release will be dropped or go to the modal one.
    virtual void cancel_input() {}
    // The last modal client has gone: input dropped meanwhile may have moved the pointer, so the
    // client brings its hover state to where the pointer is now.
    virtual void pointer_resync() {}

  private:
    friend class x11_display;
    // The window group served when the client was added (window_group.h); null for none.
    const void* group_ = nullptr;
};

// The window manager's frame around a top-level window, in pixels on each side.
struct frame_extents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

class x11_display
{
  public:
    // The connection, opened on first use; null when no display can be opened.
    static x11_display* get();
    // The connection when one is open already, without trying to open it.
    static x11_display* current();
    // Closes the connection and gives the process its previous error handler back; the next get()
    // opens a new one. For a plug-in library that its host unloads; no window may exist any more.
    static void close();

    Display* display() const { return display_; }
    int screen() const { return screen_; }
    Window root() const { return RootWindow(display_, screen_); }
    Atom atom(const char* name);
    // The top-level window that holds a window: the first one up the tree that the window manager
    // manages (it carries WM_STATE), else the child of the root. A plug-in's editor is a child of
    // its host's frame, which is what a box or dialog over it belongs to.
    Window top_level_of(Window window);

    // Where a window of that size goes: centred over the owner window as it shows on the screen,
    // kept on the screen with the window manager's frame around it; centred on the screen without
    // an owner (or one that is gone). The point is the frame's corner, which is where a window of
    // north-west gravity (the default) asks to be. The frame is the shown window's once the window
    // manager has framed it, else the owner's top-level window's; none without a window manager.
    point centred_over(Window owner, size box, Window shown = 0);
    // The frame the window manager says it put around a top-level window (_NET_FRAME_EXTENTS);
    // false when it says none.
    bool frame_extents_of(Window window, frame_extents& frame);
    // Whether a window manager of the desktop's conventions runs (_NET_SUPPORTING_WM_CHECK).
    bool window_manager_running();

    void add_client(Window window, x11_client* client);
    // Whether the window group served now (window_group.h) includes the client's windows.
    bool serves(const x11_client* client) const;
    void remove_client(Window window);
    x11_client* client_of(Window window) const;

    void start_timer(x11_client* client, int period_ms);
    void stop_timer(x11_client* client);

    // While a modal client is on top, input events for every other window of its group are
    // dropped; painting and timers go on. Every other client of the group is told to cancel its
    // input first. A box or dialog names the window it shows (shown) and the window it stands over
    // (over, 0 for none): a press in another window of the group, whose input it drops, brings it
    // up again (raise_modal).
    void push_modal(x11_client* client, Window shown = 0, Window over = 0);
    // The windows of the newest modal entry of that client, once known (another program's dialog
    // maps after it was pushed).
    void set_modal_window(x11_client* client, Window shown, Window over);
    // A modal client holds the input of the group served now.
    bool modal_active() const;
    void pop_modal(x11_client* client);
    // The boxes and dialogs that hold the input of the group served now come up over the windows
    // they stand over again, the newest one with the focus, as a desktop's modal dialogs do: after a press
    // they dropped, or when a host shows the frame that holds the editor again, stacked over them.
    void raise_modal(Time when);
    // One box or dialog's window over the window it stands over: it belongs to that window's
    // top-level window again (a host that hid and showed its frame made it a new window for the
    // window manager) and is raised; with activate it also takes the focus. Nothing for a window
    // that is gone or hidden.
    void raise_over(Window shown, Window over, bool activate, Time when);

    // One pass of event handling: waits at most max_wait_ms (less when a timer falls due first, -1
    // for no limit but the timers) for events, dispatches all that are queued and runs due timers.
    // Returns true when extra_fd became readable.
    bool pump(int max_wait_ms, int extra_fd = -1);
    // Whether a pass of pump(0) would handle anything now: events (of any window: a pass sets aside
    // those of other groups), a due timer or pointer resync of the group served. It reads what
    // has arrived and waits for nothing.
    bool has_work();
    // A modal box's wait for its answer: serves the events until done() holds, waking also when
    // extra_fd becomes readable. Inside a fiber (the plug-in's editor in its host's thread) the
    // fiber waits instead, and its owner serves the events between its calls. False when the
    // wait was called off (the window it stands over went): the caller answers Cancel.
    bool wait_until(const std::function<bool()>& done, int extra_fd = -1);

    // A top-level window was destroyed: the message loop ends at its next pass.
    void post_quit() { quit_ = true; }
    bool take_quit();

    // Waits for the server to handle every request sent so far; true when any of them failed.
    bool sync_failed();

    // The cursor of the process's windows; kinds as in set_cursor_shape.
    void set_cursor_kind(int kind);
    Cursor current_cursor() const { return cursor_; }

  private:
    x11_display() = default;
    // Whether the group served now includes the event's window.
    bool serves(const XEvent& event) const;
    void dispatch(XEvent& event);
    // Events of the group served that an earlier pass set aside, in the order they arrived.
    bool deferred_waiting() const;
    void dispatch_deferred();
    void run_due_timers();
    // The clients of a group whose last modal client went resync at a pass that serves them.
    bool resync_due(const void* group) const;
    bool resync_waiting() const;
    void resync_served_groups();
    // Sends the requests made since the last call; none made, it does nothing (XFlush also reads
    // the connection).
    void flush_requests();
    Cursor make_cursor(int kind);
    // A window's property of count 32-bit items of that type, into values; false when it holds
    // anything else.
    bool read_longs(Window window, const char* name, Atom type, long* values, unsigned long count);
    // Calls `what` on every registered client of the group (of every group for none) but
    // `except`, once each.
    void tell_clients(const void* group, x11_client* except, void (x11_client::*what)());
    // A modal client of the group, or of no group, holds the group's input.
    bool group_modal(const void* group) const;

    struct timer_entry {
        x11_client* client;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };

    Display* display_ = nullptr;
    int screen_ = 0;
    std::map<Window, x11_client*> clients_;
    std::vector<timer_entry> timers_;
    struct modal_entry {
        x11_client* client;
        Window shown;
        Window over;
        const void* group;
    };
    std::vector<modal_entry> modal_;
    // The newest modal entry of that client; modal_.rend() for none.
    std::vector<modal_entry>::reverse_iterator newest_modal_of(x11_client* client);
    // Groups whose last modal client went: their clients resync at their next pass.
    std::vector<const void*> resync_groups_;
    // Events of windows of another group than the one served when they arrived.
    std::vector<XEvent> deferred_;
    // The serial of the next request when flush_requests() last sent.
    unsigned long flushed_request_ = 0;
    std::map<std::string, Atom> atoms_;
    std::map<int, Cursor> cursors_;
    Cursor cursor_ = 0;
    bool quit_ = false;
};

} // namespace tessaro
