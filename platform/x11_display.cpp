#include "platform/x11_display.h"

#include "platform/fiber.h"
#include "platform/window_group.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <boost/container/small_vector.hpp>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tessaro
{

namespace
{

x11_display* the_display = nullptr;
bool open_failed = false;
// The window group served now (window_group_scope); the GUI thread's only.
const void* serving_group = nullptr;
unsigned long error_count = 0;
// The handler that was installed before ours: errors of other connections of the process (a
// plug-in host's own) still go to it.
XErrorHandler previous_handler = nullptr;

// A window of another client (a plug-in host's frame) may vanish under us; such errors must not
// end the process, which is what Xlib's default handler does.
int ignore_x_error(Display* display, XErrorEvent* error)
{
    if (the_display && display != the_display->display() && previous_handler)
        return previous_handler(display, error);
    ++error_count;
    return 0;
}

bool is_input_event(int type)
{
    switch (type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
        return true;
    default:
        return false;
    }
}

// The three drag cursors: no drop here, move and copy; drawn as 32 x 32 ARGB images.
void draw_drag_cursor(cairo_t* cr, int kind)
{
    cairo_set_line_width(cr, 1.0);
    auto arrow = [cr] {
        cairo_move_to(cr, 1.5, 1.5);
        cairo_line_to(cr, 1.5, 17.5);
        cairo_line_to(cr, 5.5, 13.5);
        cairo_line_to(cr, 8.5, 20.5);
        cairo_line_to(cr, 11.0, 19.5);
        cairo_line_to(cr, 8.0, 12.5);
        cairo_line_to(cr, 13.5, 12.5);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_stroke(cr);
    };
    if (kind == 8) {
        cairo_set_line_width(cr, 3.0);
        cairo_arc(cr, 16, 16, 10, 0, 2 * M_PI);
        cairo_move_to(cr, 9, 9);
        cairo_line_to(cr, 23, 23);
        cairo_set_source_rgb(cr, 0.8, 0, 0);
        cairo_stroke(cr);
        return;
    }
    arrow();
    cairo_rectangle(cr, 14.5, 19.5, 12, 9);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    if (kind == 10) {
        cairo_move_to(cr, 20.5, 21);
        cairo_line_to(cr, 20.5, 27);
        cairo_move_to(cr, 17.5, 24);
        cairo_line_to(cr, 23.5, 24);
        cairo_stroke(cr);
    }
}

} // namespace

window_group_scope::window_group_scope(const void* group) : previous_(serving_group)
{
    serving_group = group;
}

window_group_scope::~window_group_scope()
{
    serving_group = previous_;
}

x11_display* x11_display::get()
{
    if (the_display || open_failed)
        return the_display;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        open_failed = true;
        return nullptr;
    }
    previous_handler = XSetErrorHandler(ignore_x_error);
    the_display = new x11_display();
    the_display->display_ = display;
    the_display->screen_ = DefaultScreen(display);
    the_display->cursor_ = the_display->make_cursor(0);
    return the_display;
}

x11_display* x11_display::current()
{
    return the_display;
}

void x11_display::close()
{
    if (!the_display)
        return;
    // Ours is taken out only while it is the one installed; a handler set after it stays.
    const XErrorHandler current = XSetErrorHandler(previous_handler);
    if (current != ignore_x_error)
        XSetErrorHandler(current);
    XCloseDisplay(the_display->display_);
    delete the_display;
    the_display = nullptr;
    previous_handler = nullptr;
    open_failed = false;
}

Atom x11_display::atom(const char* name)
{
    auto found = atoms_.find(name);
    if (found != atoms_.end())
        return found->second;
    Atom result = XInternAtom(display_, name, False);
    atoms_[name] = result;
    return result;
}

Window x11_display::top_level_of(Window window)
{
    const Atom wm_state = atom("WM_STATE");
    for (int depth = 0; window && depth < 64; ++depth) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool managed = XGetWindowProperty(display_, window, wm_state, 0, 0, False, AnyPropertyType,
                                                &type, &format, &count, &after, &data) == Success &&
                             type != None;
        if (data)
            XFree(data);
        if (managed)
            return window;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        const Status listed = XQueryTree(display_, window, &root, &parent, &children, &n);
        if (children)
            XFree(children);
        if (!listed || !parent || parent == root)
            return window;
        window = parent;
    }
    return window;
}

point x11_display::centred_over(Window owner, size box, Window shown)
{
    const size screen(DisplayWidth(display_, screen_), DisplayHeight(display_, screen_));
    rect over(screen.width, screen.height, 0, 0);
    XWindowAttributes a{};
    Window child = 0;
    int x = 0, y = 0;
    if (owner && XGetWindowAttributes(display_, owner, &a) && a.map_state == IsViewable &&
        XTranslateCoordinates(display_, owner, root(), 0, 0, &x, &y, &child))
        over = rect(a.width, a.height, x, y);
    // A tall dialog's buttons stay on the screen only when its frame's title and border do too.
    frame_extents frame;
    if (!(shown && frame_extents_of(shown, frame)) && owner)
        frame_extents_of(top_level_of(owner), frame);
    const size outer(box.width + frame.left + frame.right, box.height + frame.top + frame.bottom);
    const int left = over.x + (over.width - outer.width) / 2, top = over.y + (over.height - outer.height) / 2;
    return point(std::clamp(left, 0, std::max(screen.width - outer.width, 0)),
                 std::clamp(top, 0, std::max(screen.height - outer.height, 0)));
}

bool x11_display::read_longs(Window window, const char* name, Atom type, long* values, unsigned long count)
{
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display_, window, atom(name), 0, long(count), False, type, &actual,
                                         &format, &items, &after, &data) == Success &&
                      data && format == 32 && items == count;
    // Format 32 comes as longs.
    if (read)
        std::copy_n(reinterpret_cast<const long*>(data), count, values);
    if (data)
        XFree(data);
    return read;
}

bool x11_display::frame_extents_of(Window window, frame_extents& frame)
{
    long sides[4] = {};
    if (!read_longs(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, sides, 4))
        return false;
    frame = {int(std::max(sides[0], 0L)), int(std::max(sides[1], 0L)), int(std::max(sides[2], 0L)),
             int(std::max(sides[3], 0L))};
    return true;
}

bool x11_display::window_manager_running()
{
    // The window manager names a window of its own on the root window, and that window names
    // itself: a name left behind by one that has gone names no such window.
    long check = 0, again = 0;
    return read_longs(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1) && check &&
           read_longs(Window(check), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &again, 1) && again == check;
}

void x11_display::raise_over(Window shown, Window over, bool activate, Time when)
{
    XWindowAttributes a{};
    if (!shown || !XGetWindowAttributes(display_, shown, &a) || a.map_state == IsUnmapped)
        return;
    if (over) {
        const Window top = top_level_of(over);
        if (top != shown)
            XSetTransientForHint(display_, shown, top);
    }
    XRaiseWindow(display_, shown);
    if (!activate)
        return;
    if (window_manager_running()) {
        // Raising and focusing another top-level window is the window manager's to do.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = shown;
        message.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        message.xclient.format = 32;
        message.xclient.data.l[0] = 1; // asked by an application
        message.xclient.data.l[1] = long(when);
        XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    } else if (a.map_state == IsViewable) {
        XSetInputFocus(display_, shown, RevertToParent, when);
    }
}

void x11_display::raise_modal(Time when)
{
    // Those of the group served, and those of none.
    const auto held = [](const modal_entry& m) {
        return !serving_group || !m.group || m.group == serving_group;
    };
    const auto newest = std::find_if(modal_.rbegin(), modal_.rend(), held);
    // A menu on top takes its own presses.
    if (newest == modal_.rend() || !newest->shown)
        return;
    for (const modal_entry& m : modal_)
        if (m.shown && held(m))
            raise_over(m.shown, m.over, &m == &*newest, when);
}

void x11_display::add_client(Window window, x11_client* client)
{
    client->group_ = serving_group;
    clients_[window] = client;
}

bool x11_display::serves(const x11_client* client) const
{
    return !serving_group || !client->group_ || client->group_ == serving_group;
}

void x11_display::remove_client(Window window)
{
    x11_client* client = client_of(window);
    clients_.erase(window);
    std::erase_if(deferred_, [window](const XEvent& event) { return event.xany.window == window; });
    if (!client)
        return;
    for (const auto& entry : clients_)
        if (entry.second == client)
            return;
    stop_timer(client);
    std::erase_if(modal_, [client](const modal_entry& entry) { return entry.client == client; });
}

x11_client* x11_display::client_of(Window window) const
{
    auto found = clients_.find(window);
    return found == clients_.end() ? nullptr : found->second;
}

void x11_display::start_timer(x11_client* client, int period_ms)
{
    stop_timer(client);
    const auto period = std::chrono::milliseconds(period_ms);
    timers_.push_back({client, period, std::chrono::steady_clock::now() + period});
}

void x11_display::stop_timer(x11_client* client)
{
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [client](const timer_entry& t) { return t.client == client; }),
                  timers_.end());
}

void x11_display::push_modal(x11_client* client, Window shown, Window over)
{
    modal_.push_back({client, shown, over, serving_group});
    tell_clients(serving_group, client, &x11_client::cancel_input);
}

std::vector<x11_display::modal_entry>::reverse_iterator x11_display::newest_modal_of(x11_client* client)
{
    return std::find_if(modal_.rbegin(), modal_.rend(),
                        [client](const modal_entry& entry) { return entry.client == client; });
}

void x11_display::set_modal_window(x11_client* client, Window shown, Window over)
{
    const auto found = newest_modal_of(client);
    if (found == modal_.rend())
        return;
    found->shown = shown;
    found->over = over;
}

bool x11_display::group_modal(const void* group) const
{
    // A modal client of no group holds every window's input.
    return std::any_of(modal_.begin(), modal_.end(),
                       [group](const modal_entry& entry) { return entry.group == group || !entry.group; });
}

bool x11_display::modal_active() const
{
    return serving_group ? group_modal(serving_group) : !modal_.empty();
}

void x11_display::tell_clients(const void* group, x11_client* except, void (x11_client::*what)())
{
    std::vector<x11_client*> told;
    for (const auto& entry : clients_)
        if (entry.second != except && (!group || entry.second->group_ == group) &&
            std::find(told.begin(), told.end(), entry.second) == told.end())
            told.push_back(entry.second);
    for (x11_client* client : told) {
        // A call may close windows: only clients that are still registered are told.
        const bool registered = std::any_of(clients_.begin(), clients_.end(),
                                            [client](const auto& entry) { return entry.second == client; });
        if (registered)
            (client->*what)();
    }
}

void x11_display::pop_modal(x11_client* client)
{
    const auto found = newest_modal_of(client);
    if (found == modal_.rend())
        return;
    const void* group = found->group;
    modal_.erase(std::next(found).base());
    if (!group_modal(group) &&
        std::find(resync_groups_.begin(), resync_groups_.end(), group) == resync_groups_.end())
        resync_groups_.push_back(group);
}

bool x11_display::sync_failed()
{
    const unsigned long before = error_count;
    XSync(display_, False);
    return error_count != before;
}

bool x11_display::take_quit()
{
    const bool result = quit_;
    quit_ = false;
    return result;
}

void x11_display::dispatch(XEvent& event)
{
    x11_client* client = client_of(event.xany.window);
    if (!client)
        return;
    if (is_input_event(event.type) && !client->accepts_input_while_modal()) {
        // The newest modal client of the window's own group (or of none) takes its input.
        const auto top = std::find_if(modal_.rbegin(), modal_.rend(), [client](const modal_entry& entry) {
            return entry.group == client->group_ || !entry.group;
        });
        if (top != modal_.rend() && top->client != client) {
            // A click in a window whose input a box holds brings the box up: it may stand hidden
            // behind another window. The wheel does not.
            if (event.type == ButtonPress && event.xbutton.button >= Button1 &&
                event.xbutton.button <= Button3)
                raise_modal(event.xbutton.time);
            return;
        }
    }
    client->handle_event(event);
}

bool x11_display::serves(const XEvent& event) const
{
    // An event of a window no client has any more goes to dispatch, which drops it.
    const x11_client* client = client_of(event.xany.window);
    return !client || serves(client);
}

bool x11_display::deferred_waiting() const
{
    return std::any_of(deferred_.begin(), deferred_.end(),
                       [this](const XEvent& event) { return serves(event); });
}

void x11_display::dispatch_deferred()
{
    // A handler may run a pass of its own, which takes from the list too: each is looked for anew.
    for (;;) {
        const auto next = std::find_if(deferred_.begin(), deferred_.end(),
                                       [this](const XEvent& event) { return serves(event); });
        if (next == deferred_.end())
            return;
        XEvent event = *next;
        deferred_.erase(next);
        dispatch(event);
    }
}

bool x11_display::resync_due(const void* group) const
{
    return (!serving_group || !group || group == serving_group) && !group_modal(group);
}

bool x11_display::resync_waiting() const
{
    return std::any_of(resync_groups_.begin(), resync_groups_.end(),
                       [this](const void* group) { return resync_due(group); });
}

void x11_display::resync_served_groups()
{
    for (std::size_t i = 0; i < resync_groups_.size();) {
        const void* group = resync_groups_[i];
        if (!resync_due(group)) {
            ++i;
            continue;
        }
        resync_groups_.erase(resync_groups_.begin() + std::ptrdiff_t(i));
        tell_clients(group, nullptr, &x11_client::pointer_resync);
    }
}

void x11_display::run_due_timers()
{
    const auto now = std::chrono::steady_clock::now();
    // On the stack: a tick that opens a modal loop runs this again inside itself, and an idle
    // tick allocates nothing.
    boost::container::small_vector<x11_client*, 8> due;
    for (auto& t : timers_) {
        if (t.due > now || !serves(t.client))
            continue;
        t.due += t.period;
        if (t.due <= now)
            t.due = now + t.period;
        due.push_back(t.client);
    }
    for (x11_client* client : due) {
        // A tick may close other windows: only clients that still hold a timer are called.
        const bool alive = std::any_of(timers_.begin(), timers_.end(),
                                       [client](const timer_entry& t) { return t.client == client; });
        if (alive)
            client->on_tick();
    }
}

bool x11_display::pump(int max_wait_ms, int extra_fd)
{
    // Wait only when nothing is queued, then handle what arrived, so that callers see the effect
    // of every event before they check their own state again.
    flush_requests();
    bool extra_ready = false;
    // After a quiet wait the connection is not read again: an idle tick reads it once.
    bool readable = true;
    if (!XPending(display_) && !deferred_waiting()) {
        int wait_ms = max_wait_ms;
        const auto now = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> next;
        for (const auto& t : timers_)
            if (serves(t.client) && (!next || t.due < *next))
                next = t.due;
        if (next) {
            const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count() + 1;
            const int timer_wait = int(std::max<long long>(0, until));
            wait_ms = wait_ms < 0 ? timer_wait : std::min(wait_ms, timer_wait);
        }
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {extra_fd, POLLIN, 0}};
        const int count = poll(fds, extra_fd >= 0 ? 2 : 1, wait_ms);
        extra_ready = count > 0 && extra_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
        readable = count > 0 && fds[0].revents != 0;
    }
    dispatch_deferred();
    while (XQLength(display_) || (readable && XPending(display_))) {
        XEvent event;
        XNextEvent(display_, &event);
        // Another group's events wait for its own pass.
        if (serves(event))
            dispatch(event);
        else
            deferred_.push_back(event);
    }
    if (!resync_groups_.empty())
        resync_served_groups();
    run_due_timers();
    flush_requests();
    return extra_ready;
}

bool x11_display::has_work()
{
    flush_requests();
    if (XPending(display_) || deferred_waiting() || resync_waiting())
        return true;
    const auto now = std::chrono::steady_clock::now();
    return std::any_of(timers_.begin(), timers_.end(),
                       [this, now](const timer_entry& t) { return t.due <= now && serves(t.client); });
}

bool x11_display::wait_until(const std::function<bool()>& done, int extra_fd)
{
    fiber* waiting = fiber::running();
    while (!done()) {
        if (!waiting) {
            pump(-1, extra_fd);
            continue;
        }
        // What the box asked of the server goes out before the host's thread goes back.
        flush_requests();
        if (!waiting->wait())
            return false;
    }
    return true;
}

void x11_display::flush_requests()
{
    const unsigned long next = XNextRequest(display_);
    if (next == flushed_request_)
        return;
    XFlush(display_);
    flushed_request_ = next;
}

Cursor x11_display::make_cursor(int kind)
{
    auto found = cursors_.find(kind);
    if (found != cursors_.end())
        return found->second;
    static const unsigned shapes[] = {
        XC_left_ptr,          XC_watch,     XC_hand2,      XC_fleur, XC_sb_h_double_arrow,
        XC_sb_v_double_arrow, XC_crosshair, XC_sb_up_arrow};
    Cursor cursor = 0;
    if (kind >= 0 && kind <= 7) {
        cursor = XCreateFontCursor(display_, shapes[kind]);
    } else if (kind >= 8 && kind <= 10) {
        XcursorImage* image = XcursorImageCreate(32, 32);
        if (image) {
            image->xhot = kind == 8 ? 16 : 1;
            image->yhot = kind == 8 ? 16 : 1;
            std::fill(image->pixels, image->pixels + 32 * 32, 0u);
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(image->pixels), CAIRO_FORMAT_ARGB32, 32, 32, 32 * 4);
            cairo_t* cr = cairo_create(surface);
            draw_drag_cursor(cr, kind);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            cursor = XcursorImageLoadCursor(display_, image);
            XcursorImageDestroy(image);
        }
    }
    cursors_[kind] = cursor;
    return cursor;
}

void x11_display::set_cursor_kind(int kind)
{
    if (kind < 0 || kind > 10)
        return;
    Cursor cursor = make_cursor(kind);
    if (!cursor)
        return;
    cursor_ = cursor;
    for (const auto& entry : clients_)
        XDefineCursor(display_, entry.first, cursor);
    XFlush(display_);
}

} // namespace tessaro
