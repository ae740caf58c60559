/*
 * Turns the X events of one program window into calls on its window owner, and keeps the window's
 * state before and after the system window exists. window_imp holds position, size and title,
 * creates the X window on first show and applies size changes at the next 40 ms tick; its native
 * record is the x11_client the display hands events and ticks to. Every window_imp is listed in
 * all_windows, which serves handle lookup, dialog owners and the count of shown top-level windows.
 * Owner calls may delete the window, so handlers copy the shared alive flag first and stop once it
 * reads false.
 */
#include "platform/window_imp.h"

#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/globals.h"
#include "platform/message_box.h"
#include "platform/uri_list.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "platform/window_icon.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

namespace tessaro
{

namespace
{

// Every window selects these; an embedded one adds VisibilityChangeMask at creation.
constexpr long window_events = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                               ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                               LeaveWindowMask | FocusChangeMask;
// Period of each window's display timer, which drives on_timer and so applies pending sizes.
constexpr int timer_period_ms = 40;
// A second press of the same button counts as a double-click within this time and distance.
constexpr Time double_click_ms = 500;
// Checked on each axis separately, in client pixels.
constexpr int double_click_pixels = 4;
constexpr long xdnd_version = 5;

// Every live window_imp from its constructor to its destructor, created or not; read and written
// without a lock.
std::vector<window_imp*>& all_windows()
{
    static std::vector<window_imp*> windows;
    return windows;
}

// The top-level windows shown: counted on the GUI thread as windows come, show, hide and go, and
// read by the worker and the audio thread, which never walk the windows themselves.
std::atomic<int> shown_top_levels{0};

// The mouse kinds of a button going down, up and double-clicking: left, middle, right.
struct button_kinds {
    int down, up, double_click;
};

// Only buttons 1 to 3 have kinds; wheel and other buttons give null, which callers treat as no
// click.
const button_kinds* kinds_of(unsigned button)
{
    static const button_kinds left{mouse_left_down, mouse_left_up, mouse_left_double};
    static const button_kinds middle{mouse_middle_down, mouse_middle_up, mouse_middle_double};
    static const button_kinds right{mouse_right_down, mouse_right_up, mouse_right_double};
    switch (button) {
    case Button1:
        return &left;
    case Button2:
        return &middle;
    case Button3:
        return &right;
    default:
        return nullptr;
    }
}

void send_client_message(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.display = d;
    message.xclient.window = to;
    message.xclient.message_type = type;
    message.xclient.format = 32;
    message.xclient.data.l[0] = l0;
    message.xclient.data.l[1] = l1;
    message.xclient.data.l[2] = l2;
    message.xclient.data.l[3] = l3;
    message.xclient.data.l[4] = l4;
    // With an empty event mask X delivers the event to the client that created the destination
    // window, here the drag source.
    XSendEvent(d, to, False, NoEventMask, &message);
}

} // namespace

int wheel_steps_of_button(unsigned button)
{
    return button == Button4 ? -1 : button == Button5 ? 1 : 0;
}

bool modal_holds_input()
{
    const x11_display* x = x11_display::current();
    return x && x->modal_active();
}

// The X side of a window: its events become the window's operations here and nowhere else.
struct window_imp::native : x11_client {
    explicit native(window_imp& owner) : w(owner) {}

    // The record whose X window this is; window_imp owns this object through native_.
    window_imp& w;
    // Double-click synthesis: the last press that may start one.
    bool armed = false;
    unsigned last_button = 0;
    Time last_time = 0;
    int last_x = 0;
    int last_y = 0;
    // Kept from FocusIn and FocusOut; a press on an unfocused window first calls on_activate.
    bool focused = false;
    // Files being dragged over the window.
    Window drag_source = None;
    // Whether the source offers text/uri-list; it decides the XdndStatus answer and whether a drop
    // is fetched.
    bool drag_accepted = false;
    // Set while the window record lives; handlers may delete it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Each display tick runs window_imp::on_timer, which applies a pending size before the owner's
    // tick.
    void on_tick() override { w.on_timer(); }
    void handle_event(XEvent& event) override;
    void cancel_input() override;
    void pointer_resync() override;
    void pointer_moved(int x, int y);
    void button_pressed(const XButtonEvent& event);
    void button_released(const XButtonEvent& event);
    void client_message(const XClientMessageEvent& event);
    void selection_arrived(const XSelectionEvent& event);
};

void window_imp::native::handle_event(XEvent& event)
{
    x11_display* x = x11_display::current();
    switch (event.type) {
    case Expose:
        // Repaints only the exposed rectangle from the canvas; without a canvas (a zero width or
        // height) nothing is drawn.
        if (w.canvas_)
            w.canvas_->blit_to_window(
                rect(event.xexpose.width, event.xexpose.height, event.xexpose.x, event.xexpose.y));
        break;
    case ConfigureNotify: {
        // resize calls on_size and on_timer, either of which may delete the window.
        auto still = alive;
        const size now(event.xconfigure.width, event.xconfigure.height);
        if (!(now == w.size_))
            w.resize(now);
        // Stops if those calls deleted the window or destroyed its system window.
        if (!*still || !w.handle_)
            break;
        point at(event.xconfigure.x, event.xconfigure.y);
        // ConfigureNotify gives coordinates relative to the parent, which for a top-level window
        // may be a window manager's frame, so its origin is translated to the root; an embedded
        // window keeps host-relative coordinates.
        if (!w.embedded_) {
            Window child;
            XTranslateCoordinates(x->display(), Window(w.handle_), x->root(), 0, 0, &at.x, &at.y, &child);
        }
        if (!(at == w.position_))
            w.on_move(at);
        break;
    }
    case MapNotify:
        // show() already set visible_ and counted; count_shown recounts from scratch, so counting
        // again here does no harm.
        w.visible_ = true;
        window_imp::count_shown();
        break;
    case UnmapNotify:
        w.visible_ = false;
        window_imp::count_shown();
        // Hidden (iconified, or unmapped by a host): input given to it before ends with it.
        w.owner_.on_cancel_mode();
        break;
    case VisibilityNotify:
        // A host that hid its frame and shows it again stacks the frame over the boxes and dialogs
        // that stood over the editor: the editor, all to be seen again, brings them back up.
        if (w.embedded_ && event.xvisibility.state == VisibilityUnobscured) {
            for (const auto& box : w.kept_boxes_)
                box->raise();
            x->raise_modal(CurrentTime);
        }
        break;
    // Only the destruction of this window's own handle counts; its record is then reset and its
    // owner told.
    case DestroyNotify:
        // Destroyed from outside, for example together with a host's frame.
        if (event.xdestroywindow.window == Window(w.handle_))
            w.on_destroyed();
        break;
    case FocusIn:
        focused = true;
        break;
    case FocusOut:
        focused = false;
        break;
    case ClientMessage:
        client_message(event.xclient);
        break;
    case SelectionNotify:
        selection_arrived(event.xselection);
        break;
    case KeyPress: {
        char text[16];
        KeySym keysym = NoSymbol;
        // The keysym comes from the key and its modifier state; text receives at most 16 bytes.
        const int count = XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        // Latin-1 text comes as one byte; anything longer is not a character of the key events.
        const int character = count == 1 ? static_cast<unsigned char>(text[0]) : 0;
        const key_event_modifiers modifiers((event.xkey.state & ControlMask) != 0,
                                            (event.xkey.state & ShiftMask) != 0,
                                            (event.xkey.state & Mod1Mask) != 0);
        w.translate_key_press(keysym, character, modifiers.control, modifiers.alt);
        break;
    }
    case KeyRelease:
        w.owner_.on_key_state();
        break;
    case EnterNotify:
        // NotifyInferior means the pointer came from a child window and was already inside, so no
        // entry is reported.
        if (event.xcrossing.detail != NotifyInferior)
            pointer_moved(event.xcrossing.x, event.xcrossing.y);
        break;
    case MotionNotify:
        pointer_moved(event.xmotion.x, event.xmotion.y);
        break;
    // NotifyInferior here means the pointer went into a child window and is still inside.
    case LeaveNotify:
        // While a button holds the pointer the window keeps it, as with a captured mouse; the leave
        // is reported at the release.
        if (event.xcrossing.detail != NotifyInferior && w.tracking_ &&
            !(event.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask))) {
            w.tracking_ = false;
            w.owner_.on_mouse(mouse_leave, point(event.xcrossing.x_root, event.xcrossing.y_root), 0);
        }
        break;
    case ButtonPress:
        button_pressed(event.xbutton);
        break;
    case ButtonRelease:
        button_released(event.xbutton);
        break;
    default:
        break;
    }
}

void window_imp::native::cancel_input()
{
    // A press after the modal one is not the second half of a double-click begun before it.
    armed = false;
    if (w.handle_)
        w.owner_.on_cancel_mode();
}

void window_imp::native::pointer_resync()
{
    // Reports, from a fresh pointer query, the enter, move or leave that the event stream did not
    // deliver.
    x11_display* x = x11_display::current();
    if (!x || !w.handle_)
        return;
    Window root = None, child = None;
    int root_x = 0, root_y = 0, at_x = 0, at_y = 0;
    unsigned mask = 0;
    // XQueryPointer returns false when the pointer is on another screen; the window then counts as
    // left.
    const bool same_screen = XQueryPointer(x->display(), Window(w.handle_), &root, &child, &root_x, &root_y,
                                           &at_x, &at_y, &mask);
    // Inside means 0 <= x < width and 0 <= y < height: in a 300 x 200 window, (300, 10) is
    // outside.
    if (same_screen && at_x >= 0 && at_y >= 0 && at_x < w.size_.width && at_y < w.size_.height) {
        pointer_moved(at_x, at_y);
    } else if (w.tracking_) {
        w.tracking_ = false;
        w.owner_.on_mouse(mouse_leave, point(root_x, root_y), 0);
    }
}

void window_imp::native::pointer_moved(int x, int y)
{
    // on_mouse may delete the window; the copy keeps the flag readable for the check after it.
    auto still = alive;
    const point at(x, y);
    // The first pointer report after a leave is an enter at that point.
    if (!w.tracking_) {
        w.tracking_ = true;
        w.owner_.on_mouse(mouse_enter, at, 0);
        if (!*still)
            return;
    }
    // Moves are reported only on change; last_pointer_ survives a leave, so re-entering at the
    // same point gives an enter and no move.
    if (at == w.last_pointer_)
        return;
    w.last_pointer_ = at;
    w.owner_.on_mouse(mouse_move, at, 0);
}

void window_imp::native::button_pressed(const XButtonEvent& event)
{
    auto still = alive;
    x11_display* x = x11_display::current();
    const point at(event.x, event.y);
    // Buttons 4 and 5 report wheel steps at once, without focus, activation or double-click
    // bookkeeping.
    if (const int steps = wheel_steps_of_button(event.button)) {
        w.owner_.on_mouse(mouse_wheel, at, steps);
        return;
    }
    const button_kinds* kinds = kinds_of(event.button);
    if (!kinds)
        return;
    // Activation may delete the window or destroy its system window, hence the checks.
    if (!focused) {
        w.owner_.on_activate();
        if (!*still || !w.handle_)
            return;
    }
    // Takes the keyboard focus so keys reach this window; focus goes to the parent if this window
    // becomes unviewable.
    XSetInputFocus(x->display(), Window(w.handle_), RevertToParent, CurrentTime);
    // Example: presses of one button at 0, 300 and 600 ms within 4 pixels give down, double and
    // down, since a double disarms; Time is unsigned, so a press stamped earlier than the last
    // wraps and is no double.
    const bool is_double = armed && event.button == last_button &&
                           event.time - last_time <= double_click_ms &&
                           std::abs(event.x - last_x) <= double_click_pixels &&
                           std::abs(event.y - last_y) <= double_click_pixels;
    armed = !is_double;
    last_button = event.button;
    last_time = event.time;
    last_x = event.x;
    last_y = event.y;
    w.owner_.on_mouse(is_double ? kinds->double_click : kinds->down, at, 0);
}

void window_imp::native::button_released(const XButtonEvent& event)
{
    // Only buttons 1 to 3 report a release; wheel buttons report on their press.
    const button_kinds* kinds = kinds_of(event.button);
    if (!kinds)
        return;
    auto still = alive;
    w.owner_.on_mouse(kinds->up, point(event.x, event.y), 0);
    if (!*still)
        return;
    // event.state is the state before the release and still holds the released button, so its bit
    // is taken out: releasing Button3 leaves Button1Mask and Button2Mask.
    const unsigned held = (Button1Mask | Button2Mask | Button3Mask) & ~(Button1Mask << (event.button - 1));
    const bool outside = event.x < 0 || event.y < 0 || event.x >= w.size_.width || event.y >= w.size_.height;
    // The leave that LeaveNotify held back during the press is reported now, unless another button
    // still holds the pointer.
    if (w.tracking_ && outside && !(event.state & held)) {
        w.tracking_ = false;
        w.owner_.on_mouse(mouse_leave, point(event.x_root, event.y_root), 0);
    }
}

void window_imp::native::client_message(const XClientMessageEvent& event)
{
    x11_display* x = x11_display::current();
    Display* d = x->display();
    const Atom type = event.message_type;
    // The close button of the window manager: only WM_DELETE_WINDOW, which create_window registers
    // for top-level windows, is acted on.
    if (type == x->atom("WM_PROTOCOLS")) {
        if (Atom(event.data.l[0]) == x->atom("WM_DELETE_WINDOW"))
            w.on_close_request();
        return;
    }
    const Atom uri_list = x->atom("text/uri-list");
    // XdndEnter: l[0] is the source; bit 0 of l[1] means more than three types, listed in the
    // source's XdndTypeList property, otherwise the types are in l[2] to l[4].
    if (type == x->atom("XdndEnter")) {
        drag_source = Window(event.data.l[0]);
        drag_accepted = false;
        if (event.data.l[1] & 1) {
            Atom actual = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, drag_source, x->atom("XdndTypeList"), 0, 1024, False, XA_ATOM, &actual,
                                   &format, &count, &after, &data) == Success &&
                data) {
                const Atom* types = reinterpret_cast<const Atom*>(data);
                drag_accepted = std::find(types, types + count, uri_list) != types + count;
                XFree(data);
            }
        } else {
            for (int i = 2; i <= 4; ++i)
                drag_accepted = drag_accepted || Atom(event.data.l[i]) == uri_list;
        }
    } else if (type == x->atom("XdndPosition")) {
        const Window source = Window(event.data.l[0]);
        // l[2] packs the root position, x in the high 16 bits and y in the low 16: 0x00640032 is
        // (100, 50).
        const int root_x = int((event.data.l[2] >> 16) & 0xFFFF);
        const int root_y = int(event.data.l[2] & 0xFFFF);
        int x_in = 0, y_in = 0;
        Window child = None;
        if (XTranslateCoordinates(d, DefaultRootWindow(d), Window(w.handle_), root_x, root_y, &x_in, &y_in,
                                  &child))
            w.drop_point_ = point(x_in, y_in);
        // XdndStatus: bit 0 of l[1] accepts, l[2] and l[3] zero ask for a position message on
        // every move, l[4] names the action.
        send_client_message(d, source, x->atom("XdndStatus"), long(w.handle_), drag_accepted ? 1 : 0, 0, 0,
                            drag_accepted ? long(x->atom("XdndActionCopy")) : long(None));
    } else if (type == x->atom("XdndLeave")) {
        drag_source = None;
        drag_accepted = false;
    } else if (type == x->atom("XdndDrop")) {
        drag_source = Window(event.data.l[0]);
        if (drag_accepted) {
            // The files are asked for as text/uri-list into this window's TESSARO_DROP property,
            // with the drop's time stamp; they arrive as SelectionNotify in selection_arrived.
            XConvertSelection(d, x->atom("XdndSelection"), uri_list, x->atom("TESSARO_DROP"),
                              Window(w.handle_), Time(event.data.l[2]));
        } else {
            send_client_message(d, drag_source, x->atom("XdndFinished"), long(w.handle_), 0, long(None), 0,
                                0);
            drag_source = None;
        }
    }
}

void window_imp::native::selection_arrived(const XSelectionEvent& event)
{
    x11_display* x = x11_display::current();
    Display* d = x->display();
    // Only a SelectionNotify naming TESSARO_DROP is read here.
    if (event.property != x->atom("TESSARO_DROP"))
        return;
    std::string list;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads the whole property in one call (the length counts 32-bit units) and deletes it; only
    // 8-bit data is taken as the list.
    if (XGetWindowProperty(d, Window(w.handle_), event.property, 0, LONG_MAX / 4, True, AnyPropertyType,
                           &actual, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 8)
            list.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    // The source learns the drop was taken, as a copy, before the owner's handler runs.
    if (drag_source != None)
        send_client_message(d, drag_source, x->atom("XdndFinished"), long(w.handle_), 1,
                            long(x->atom("XdndActionCopy")), 0, 0);
    // The drag state is cleared before on_drop_files, which may delete the window; nothing touches
    // the record after it.
    drag_source = None;
    drag_accepted = false;
    const std::vector<std::wstring> paths = parse_uri_list(list);
    if (!paths.empty())
        w.owner_.on_drop_files(paths);
}

window_imp::window_imp(window& owner) : owner_(owner), native_(std::make_unique<native>(*this))
{
    all_windows().push_back(this);
}

window_imp::~window_imp()
{
    // Marked first: destroy below then skips owner_.on_destroyed, whose derived object is already
    // gone, and handlers still on the stack see alive as false.
    tearing_down_ = true;
    *native_->alive = false;
    if (handle_)
        destroy();
    auto& windows = all_windows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    count_shown();
}

void window_imp::set_title(const std::wstring& title)
{
    title_ = title;
    x11_display* x = x11_display::current();
    if (!handle_ || !x)
        return;
    const std::string utf8 = to_utf8(title);
    // Written both as the classic name and as the UTF-8 _NET_WM_NAME.
    XStoreName(x->display(), Window(handle_), utf8.c_str());
    XChangeProperty(x->display(), Window(handle_), x->atom("_NET_WM_NAME"), x->atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
}

void window_imp::set_size(int width, int height)
{
    // Before creation the size is taken at once, as create_window builds with it; afterwards only
    // pending_size_ changes and on_timer asks the server. Example: at 400 x 300, set_size(500,
    // 300) resizes at the next tick, and its ConfigureNotify makes 500 x 300 the wanted size.
    if (!handle_) {
        size_ = size(width, height);
        wanted_size_ = size_;
    }
    pending_size_ = size(width, height);
}

void window_imp::set_position(int x_pos, int y_pos)
{
    x11_display* x = x11_display::current();
    // Without a system window the position waits for create_window; with one, position_ changes
    // only when ConfigureNotify reports the move.
    if (!handle_ || !x) {
        position_ = point(x_pos, y_pos);
        return;
    }
    int x_new = x_pos, y_new = y_pos;
    // An embedded window is placed within its host's window, so the screen position is translated
    // into it.
    if (embedded_ && parent_) {
        Window child;
        XTranslateCoordinates(x->display(), x->root(), Window(parent_), x_pos, y_pos, &x_new, &y_new, &child);
    }
    XMoveWindow(x->display(), Window(handle_), x_new, y_new);
    XFlush(x->display());
}

point window_imp::get_position()
{
    x11_display* x = x11_display::current();
    // A host can move its frame without this child being told, so an embedded window asks the
    // server each time; a top-level window returns the last reported position.
    if (embedded_ && handle_ && x) {
        Window child;
        XTranslateCoordinates(x->display(), Window(handle_), x->root(), 0, 0, &screen_position_.x,
                              &screen_position_.y, &child);
        return screen_position_;
    }
    return position_;
}

std::optional<point> window_imp::to_screen(point client) const
{
    x11_display* x = x11_display::current();
    // Empty without a system window or a display, or when the translation fails.
    if (!handle_ || !x)
        return std::nullopt;
    point at;
    Window child;
    if (!XTranslateCoordinates(x->display(), Window(handle_), x->root(), client.x, client.y, &at.x, &at.y,
                               &child))
        return std::nullopt;
    return at;
}

void window_imp::embed(uintptr_t host_window, std::function<void(size)> size_callback)
{
    // Only before creation: the parent is fixed when the X window is made.
    if (handle_)
        return;
    parent_ = host_window;
    embedded_ = true;
    size_callback_ = std::move(size_callback);
}

bool window_imp::create_window()
{
    // True when the window already exists; false without a display, when creation fails, or when
    // the owner deletes the window or destroys it during the first resize.
    if (handle_)
        return true;
    x11_display* x = x11_display::get();
    if (!x)
        return false;
    Display* d = x->display();
    const Window parent = embedded_ ? Window(parent_) : x->root();
    XSetWindowAttributes attributes{};
    // An embedded window learns from its visibility that its host showed the frame again.
    attributes.event_mask = window_events | (embedded_ ? VisibilityChangeMask : 0);
    // No background: the server leaves exposed areas as they are for the canvas blit.
    attributes.background_pixmap = None;
    attributes.cursor = x->current_cursor();
    // X rejects zero sizes, so each side is at least 1.
    const Window handle =
        XCreateWindow(d, parent, position_.x, position_.y, unsigned(std::max(1, size_.width)),
                      unsigned(std::max(1, size_.height)), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWEventMask | CWBackPixmap | CWCursor, &attributes);
    if (!handle || x->sync_failed())
        return false;
    if (!embedded_) {
        // A fixed-size frame: no maximising, no sizing border.
        XSizeHints* hints = XAllocSizeHints();
        // Equal minimum and maximum tell the window manager the size is fixed; USPosition asks it
        // to keep the given position.
        hints->flags = PPosition | USPosition | PMinSize | PMaxSize;
        hints->x = position_.x;
        hints->y = position_.y;
        hints->min_width = hints->max_width = std::max(1, size_.width);
        hints->min_height = hints->max_height = std::max(1, size_.height);
        XSetWMNormalHints(d, handle, hints);
        XFree(hints);
        Atom protocols[] = {x->atom("WM_DELETE_WINDOW")};
        // With WM_DELETE_WINDOW the close button sends a ClientMessage instead of closing the
        // connection.
        XSetWMProtocols(d, handle, protocols, 1);
        XClassHint class_hint{const_cast<char*>("tessaro"), const_cast<char*>("Tessaro")};
        XSetClassHint(d, handle, &class_hint);
        const long pid = long(getpid());
        XChangeProperty(d, handle, x->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        apply_window_icon(handle);
    }
    if (embedded_) {
        // XEmbed information for the host: protocol version 0, mapped.
        const long xembed_info[2] = {0, 1};
        XChangeProperty(d, handle, x->atom("_XEMBED_INFO"), x->atom("_XEMBED_INFO"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(xembed_info), 2);
    }
    const long version = xdnd_version;
    // Announces Xdnd support, so drag sources send the messages client_message handles.
    XChangeProperty(d, handle, x->atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // handle_ is set before resize and set_title, which both return early without it.
    handle_ = handle;
    x->add_client(handle, native_.get());
    set_title(title_);
    auto still = native_->alive;
    // The first resize makes the canvas and calls on_size and on_timer, which may delete the
    // window.
    resize(size_);
    if (!*still || !handle_)
        return false;
    x->start_timer(native_.get(), timer_period_ms);
    XFlush(d);
    return true;
}

void window_imp::show()
{
    // Creates the window on first show; nothing is mapped if creation fails.
    if (!handle_ && !create_window())
        return;
    x11_display* x = x11_display::current();
    XMapRaised(x->display(), Window(handle_));
    XFlush(x->display());
    visible_ = true;
    count_shown();
}

bool window_imp::is_visible() const
{
    return handle_ != 0 && visible_;
}

void window_imp::destroy()
{
    if (!handle_)
        return;
    x11_display* x = x11_display::current();
    const Window handle = Window(handle_);
    // The display's client and the canvas go before the X window; on_destroyed then resets the
    // record and tells the owner.
    x->remove_client(handle);
    canvas_.reset();
    XDestroyWindow(x->display(), handle);
    XFlush(x->display());
    on_destroyed();
}

void window_imp::resize(size client)
{
    if (!handle_)
        return;
    // A size the program asked for is its size; one forced on it (by a window manager ignoring
    // the fixed-size hints) only changes the client area around it.
    if (client == pending_size_ || embedded_)
        wanted_size_ = client;
    size_ = client;
    pending_size_ = client;
    canvas_.reset();
    // A zero width or height leaves no canvas, and Expose then draws nothing.
    if (client.width > 0 && client.height > 0)
        canvas_ = std::make_unique<canvas>(client, handle_);
    // The host is told every new client size.
    if (size_callback_)
        size_callback_(client);
    auto still = native_->alive;
    // on_timer follows at once unless on_size deleted the window.
    owner_.on_size();
    if (*still)
        owner_.on_timer();
}

void window_imp::on_move(point at)
{
    if (!handle_)
        return;
    position_ = at;
    owner_.on_move();
}

void window_imp::on_close_request()
{
    // One close question at a time: a request while one is asked, or while another modal dialog
    // runs its loop over this window, is not a second question.
    x11_display* x = x11_display::current();
    if (closing_ || (x && x->modal_active()))
        return;
    closing_ = true;
    auto still = native_->alive;
    const bool allowed = owner_.may_close();
    // If may_close deleted the window, nothing else runs and closing_ is not touched.
    if (!*still)
        return;
    closing_ = false;
    if (allowed)
        destroy();
}

void window_imp::on_timer()
{
    // Boxes that have been answered are dropped on each tick.
    if (!kept_boxes_.empty())
        std::erase_if(kept_boxes_, [](const std::unique_ptr<message_box>& box) { return box->answered(); });
    x11_display* x = x11_display::current();
    // A size still pending after set_size is sent to the server here.
    if (handle_ && x && !(pending_size_ == size_)) {
        Display* d = x->display();
        // The fixed-size hints change first, since a window manager keeping the old equal minimum
        // and maximum could hold the window at its old size.
        if (!embedded_) {
            XSizeHints* hints = XAllocSizeHints();
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = std::max(1, pending_size_.width);
            hints->min_height = hints->max_height = std::max(1, pending_size_.height);
            XSetWMNormalHints(d, Window(handle_), hints);
            XFree(hints);
        }
        XResizeWindow(d, Window(handle_), unsigned(std::max(1, pending_size_.width)),
                      unsigned(std::max(1, pending_size_.height)));
        XFlush(d);
    }
    // The owner's tick runs every 40 ms whether or not a size changed.
    owner_.on_timer();
}

void window_imp::on_destroyed()
{
    x11_display* x = x11_display::current();
    const bool top_level = !embedded_;
    kept_boxes_.clear();
    if (x && handle_)
        x->remove_client(Window(handle_));
    canvas_.reset();
    handle_ = 0;
    visible_ = false;
    tracking_ = false;
    count_shown();
    // Losing any top-level window calls post_quit; an embedded window never does.
    if (top_level && x)
        x->post_quit();
    // The owner may delete this window here, so nothing follows the call.
    if (!tearing_down_)
        owner_.on_destroyed();
}

bool window_imp::translate_key_press(unsigned long keysym, int character, bool control, bool alt)
{
    auto still = native_->alive;
    // Alt+F4 asks to close, as the close button does, and is reported as no key.
    if (alt && keysym == XK_F4) {
        on_close_request();
        return false;
    }
    // The key-down step.
    bool consumed = false;
    key_event key;
    // Special keys come first, then control codes for Control without Alt; any other key has no
    // key-down event.
    if (const int special = special_key_code(keysym)) {
        key = {key_special, special};
        consumed = owner_.on_key(key);
    } else if (const int code = control && !alt ? control_key_code(keysym) : 0) {
        key = {key_control, code};
        consumed = owner_.on_key(key);
    }
    if (!*still)
        return consumed;
    // A key no handler consumed calls on_key_state, unless Alt is held.
    if (!consumed && !alt)
        owner_.on_key_state();
    if (!*still || character == 0)
        return consumed;
    // The character step: only characters 32 to 255 without 127 are key events.
    bool typed = false;
    // Example: Latin-1 character 233 is a key event; 127 and control characters below 32 are not.
    if (character >= 32 && character <= 255 && character != 127)
        typed = owner_.on_key({key_character, character});
    if (!*still)
        return consumed || typed;
    if (!typed && !alt)
        owner_.on_key_state();
    return consumed || typed;
}

void window_imp::show_message(const std::wstring& caption, const std::wstring& text)
{
    show_message_box(handle_, caption, text, box_information);
}

bool window_imp::ask_yes_no(const std::wstring& caption, const std::wstring& text)
{
    return show_message_box(handle_, caption, text, box_yes_no) == 1;
}

int window_imp::ask_yes_no_cancel(const std::wstring& caption, const std::wstring& text)
{
    return show_message_box(handle_, caption, text, box_yes_no_cancel);
}

std::wstring window_imp::ask_save_file(const std::wstring& folder, const std::wstring& title,
                                       const std::wstring& filter, const std::wstring& extension,
                                       const std::wstring& file_name)
{
    return ask_save_file_dialog(folder, title, filter, extension, file_name);
}

std::wstring window_imp::ask_open_file(const std::wstring& folder, const std::wstring& title,
                                       const std::wstring& filter, const std::wstring& extension)
{
    return ask_open_file_dialog(folder, title, filter, extension);
}

bool window_imp::ask_folder(const std::wstring& start, const std::wstring& title, std::wstring& path)
{
    return ask_folder_dialog(handle_, start, title, path);
}

std::wstring window_imp::ask_text(const std::wstring& title, const std::wstring& text, int dialog)
{
    return ask_text_dialog(handle_, title, text, dialog);
}

void window_imp::keep_box(std::unique_ptr<message_box> box)
{
    if (!box)
        return;
    // Answered boxes and any box saying the same as the new one are dropped, so the same message
    // is not kept twice.
    std::erase_if(kept_boxes_, [&box](const std::unique_ptr<message_box>& kept) {
        return kept->answered() || kept->says_the_same(*box);
    });
    kept_boxes_.push_back(std::move(box));
}

window_imp* window_imp::with_handle(uintptr_t handle)
{
    if (!handle)
        return nullptr;
    for (window_imp* w : all_windows())
        if (w->handle_ == handle)
            return w;
    return nullptr;
}

uintptr_t window_imp::dialog_owner(uintptr_t given)
{
    window_imp* owner = with_handle(given);
    // Without one given, the editor of the instance served now: another instance's stands elsewhere.
    const x11_display* x = x11_display::current();
    // With no handle given, the first shown embedded window of the group the display serves now is
    // taken.
    if (!given && x)
        for (window_imp* w : all_windows())
            if (w->embedded_ && w->handle_ && w->visible_ && x->serves(w->native_.get())) {
                owner = w;
                break;
            }
    // Only an embedded window owns dialogs: a top-level owner, or none, gives 0.
    return owner && owner->embedded_ ? owner->handle_ : 0;
}

void window_imp::count_shown()
{
    // Counted from scratch each time, so repeated calls for one change, as show() followed by
    // MapNotify, never count twice.
    int shown = 0;
    for (const window_imp* w : all_windows())
        if (w->handle_ && w->visible_ && !w->embedded_)
            ++shown;
    shown_top_levels.store(shown, std::memory_order_release);
}

bool window_imp::any_visible_top_level()
{
    return shown_top_levels.load(std::memory_order_acquire) > 0;
}

} // namespace tessaro
