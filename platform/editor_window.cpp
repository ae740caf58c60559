/*
 * Implements editor_window on the shared X11 display. create() makes a fixed-size top-level window
 * and registers the native client with the display, so the window's events reach handle_event and
 * its timer reaches on_tick. destroy() stops the timer, unregisters the client and then destroys
 * the window. The native object keeps visible_ and handle_ in step with the server, turns the
 * window manager's close and the Escape key into close_request, and resends every other key to the
 * owner window. Every method except create() looks the display up with current() and returns early
 * when that gives null or no window exists.
 */
#include "platform/editor_window.h"

#include "platform/utf.h"
#include "platform/window_icon.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>

namespace tessaro
{

namespace
{

// Structure events keep visible_ and handle_ current, and key events feed Escape and forwarding;
// no exposure or pointer events are selected, so handle_event never sees any.
constexpr long editor_events = StructureNotifyMask | KeyPressMask | KeyReleaseMask;

// Equal minimum and maximum hints ask the window manager for a size the user cannot change. A size
// below 1 is raised to 1: a client of 0 x 300 gives hints of 1 x 300. Position hints are only sent
// when with_position is true; set_client_size passes false, so a resize does not move the frame.
void set_fixed_size(Display* d, Window w, size client, point position, bool with_position)
{
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    if (with_position) {
        hints->flags |= PPosition | USPosition | PWinGravity;
        hints->x = position.x;
        hints->y = position.y;
        // The position names the frame's top-left corner.
        hints->win_gravity = NorthWestGravity;
    }
    hints->min_width = hints->max_width = std::max(1, client.width);
    hints->min_height = hints->max_height = std::max(1, client.height);
    XSetWMNormalHints(d, w, hints);
    XFree(hints);
}

} // namespace

// The display's client for this window; it refers back to its editor_window, which owns it through
// native_.
struct editor_window::native : x11_client {
    explicit native(editor_window& owner) : w(owner) {}

    editor_window& w;
    // Set while the window object lives; a close request may delete it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Runs once start_timer has registered this client with the display's timer; an empty tick
    // callback makes each tick do nothing.
    void on_tick() override
    {
        if (w.calls_.tick)
            w.calls_.tick();
    }
    void handle_event(XEvent& event) override;
    void request_close();
    void forward_key(XEvent& event, long mask);
};

void editor_window::native::request_close()
{
    if (w.calls_.close_request)
        w.calls_.close_request();
}

// The copy's window fields are rewritten so the owner receives the key as its own, with no child
// window named. Nothing is sent without an owner or an open display; propagate is False, so only
// the owner's listeners for the mask get it.
void editor_window::native::forward_key(XEvent& event, long mask)
{
    x11_display* x = x11_display::current();
    if (!w.owner_ || !x)
        return;
    XEvent copy = event;
    copy.xkey.window = Window(w.owner_);
    copy.xkey.subwindow = None;
    XSendEvent(x->display(), Window(w.owner_), False, mask, &copy);
}

void editor_window::native::handle_event(XEvent& event)
{
    x11_display* x = x11_display::current();
    switch (event.type) {
    case MapNotify:
        w.visible_ = true;
        break;
    case UnmapNotify:
        w.visible_ = false;
        break;
    case DestroyNotify:
        // Only a notice for the current handle acts. After destroy() has set handle_ to 0, a late
        // notice matches nothing. Otherwise the window went away from elsewhere, and the client is
        // unregistered before the handle is dropped.
        if (event.xdestroywindow.window == Window(w.handle_)) {
            x->remove_client(Window(w.handle_));
            w.handle_ = 0;
            w.visible_ = false;
        }
        break;
    case ClientMessage:
        // WM_DELETE_WINDOW was registered in create(); the window is not destroyed here, only the
        // callback is told.
        if (event.xclient.message_type == x->atom("WM_PROTOCOLS") &&
            Atom(event.xclient.data.l[0]) == x->atom("WM_DELETE_WINDOW"))
            request_close();
        break;
    case KeyPress: {
        char text[16];
        KeySym keysym = NoSymbol;
        // Only the keysym is used; the looked-up text is discarded.
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        // Escape closes only when a close callback is set; without one it is forwarded like any
        // other key.
        if (keysym == XK_Escape && w.calls_.close_request)
            request_close();
        else
            forward_key(event, KeyPressMask);
        break;
    }
    case KeyRelease:
        forward_key(event, KeyReleaseMask);
        break;
    default:
        break;
    }
}

editor_window::editor_window(callbacks calls)
    : calls_(std::move(calls)), native_(std::make_unique<native>(*this))
{
}

editor_window::~editor_window()
{
    *native_->alive = false;
    // The timer and client are unregistered before native_ is freed, so the display keeps no
    // pointer to it.
    destroy();
}

bool editor_window::create(const std::wstring& title, const std::string& class_name, point position,
                           size client, uintptr_t owner)
{
    // A second create() keeps the existing window; the new title, position and size are ignored.
    if (handle_)
        return true;
    x11_display* x = x11_display::get();
    if (!x)
        return false;
    Display* d = x->display();
    // These are stored before any failure return, so a failed create() still leaves client_size()
    // reporting the requested size.
    client_ = client;
    owner_ = owner;
    XSetWindowAttributes attributes{};
    attributes.event_mask = editor_events;
    attributes.background_pixel = BlackPixel(d, x->screen());
    attributes.cursor = x->current_cursor();
    const Window handle =
        XCreateWindow(d, x->root(), position.x, position.y, unsigned(std::max(1, client.width)),
                      unsigned(std::max(1, client.height)), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWEventMask | CWBackPixel | CWCursor, &attributes);
    if (!handle)
        return false;
    set_fixed_size(d, handle, client, position, true);
    Atom protocols[] = {x->atom("WM_DELETE_WINDOW")};
    XSetWMProtocols(d, handle, protocols, 1);
    XClassHint class_hint{const_cast<char*>(class_name.c_str()), const_cast<char*>("Tessaro")};
    XSetClassHint(d, handle, &class_hint);
    if (owner)
        XSetTransientForHint(d, handle, Window(owner));
    // Format-32 property data is passed to Xlib as longs, hence the long holding the pid.
    const long pid = long(getpid());
    XChangeProperty(d, handle, x->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    apply_window_icon(handle);
    // The title is stored twice: as WM_NAME through XStoreName and as UTF-8 in _NET_WM_NAME.
    const std::string utf8 = to_utf8(title);
    XStoreName(d, handle, utf8.c_str());
    XChangeProperty(d, handle, x->atom("_NET_WM_NAME"), x->atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    // Another connection (the plug-in's own) is about to use the id: the server must know it first.
    if (x->sync_failed()) {
        // The window is destroyed before it is ever registered, so handle_ stays 0.
        XDestroyWindow(d, handle);
        XFlush(d);
        return false;
    }
    // Registration comes after the sync, so events reach native only for a window that creation
    // kept.
    handle_ = handle;
    x->add_client(handle, native_.get());
    return true;
}

void editor_window::set_client_size(size client)
{
    client_ = client;
    x11_display* x = x11_display::current();
    if (!handle_ || !x)
        return;
    Display* d = x->display();
    // The point is unused because with_position is false.
    set_fixed_size(d, Window(handle_), client, point(), false);
    XResizeWindow(d, Window(handle_), unsigned(std::max(1, client.width)),
                  unsigned(std::max(1, client.height)));
    XFlush(d);
}

void editor_window::show()
{
    x11_display* x = x11_display::current();
    if (!handle_ || !x)
        return;
    XMapRaised(x->display(), Window(handle_));
    XFlush(x->display());
    // visible_ is set at once, so is_visible() is true straight after show(); later MapNotify and
    // UnmapNotify events keep it current.
    visible_ = true;
}

// The client origin is translated to root coordinates and grown by the frame. For example, a
// client of 400 x 300 at root (110, 140) with frame left 10, right 10, top 40 and bottom 10 gives
// 420 x 350 at (100, 100). The size comes from client_, not from the server.
rect editor_window::screen_rect() const
{
    x11_display* x = x11_display::current();
    if (!handle_ || !x)
        return rect();
    Display* d = x->display();
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(d, Window(handle_), x->root(), 0, 0, &left, &top, &child);
    frame_extents frame;
    x->frame_extents_of(Window(handle_), frame);
    return rect(client_.width + frame.left + frame.right, client_.height + frame.top + frame.bottom,
                left - frame.left, top - frame.top);
}

void editor_window::start_timer(int period_ms)
{
    // No timer starts before create() has made a window.
    if (x11_display* x = x11_display::current(); x && handle_)
        x->start_timer(native_.get(), period_ms);
}

void editor_window::destroy()
{
    x11_display* x = x11_display::current();
    if (!x)
        return;
    // The timer is stopped even when no window exists, because it is keyed by the native client.
    x->stop_timer(native_.get());
    if (!handle_)
        return;
    const Window handle = Window(handle_);
    // handle_ is cleared and the client removed before the server destroys the window, so a
    // DestroyNotify that follows finds nothing to act on.
    handle_ = 0;
    visible_ = false;
    x->remove_client(handle);
    XDestroyWindow(x->display(), handle);
    XFlush(x->display());
}

void editor_window::pump_events(int max_wait_ms)
{
    if (x11_display* x = x11_display::current())
        x->pump(max_wait_ms);
}

bool editor_window::work_waiting()
{
    x11_display* x = x11_display::current();
    return x && x->has_work();
}

} // namespace tessaro
