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
    // kept on the screen; centred on the screen without an owner (or one that is gone).
    point centred_over(Window owner, size box);

    void add_client(Window window, x11_client* client);
    void remove_client(Window window);
    x11_client* client_of(Window window) const;

    void start_timer(x11_client* client, int period_ms);
    void stop_timer(x11_client* client);

    // While a modal client is on top, input events for every other window are dropped; painting
    // and timers go on. Every other client is told to cancel its input first.
    void push_modal(x11_client* client);
    bool modal_active() const { return !modal_.empty(); }
    void pop_modal(x11_client* client);

    // One pass of event handling: waits at most max_wait_ms (less when a timer falls due first, -1
    // for no limit but the timers) for events, dispatches all that are queued and runs due timers.
    // Returns true when extra_fd became readable.
    bool pump(int max_wait_ms, int extra_fd = -1);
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
    void dispatch(XEvent& event);
    void run_due_timers();
    // Sends the requests made since the last call; none made, it does nothing (XFlush also reads
    // the connection).
    void flush_requests();
    Cursor make_cursor(int kind);
    // Calls `what` on every registered client but `except`, once each.
    void tell_clients(x11_client* except, void (x11_client::*what)());

    struct timer_entry {
        x11_client* client;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };

    Display* display_ = nullptr;
    int screen_ = 0;
    std::map<Window, x11_client*> clients_;
    std::vector<timer_entry> timers_;
    std::vector<x11_client*> modal_;
    bool resync_pending_ = false;
    // The serial of the next request when flush_requests() last sent.
    unsigned long flushed_request_ = 0;
    std::map<std::string, Atom> atoms_;
    std::map<int, Cursor> cursors_;
    Cursor cursor_ = 0;
    bool quit_ = false;
};

} // namespace tessaro
