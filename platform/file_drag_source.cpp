/*
 * Drags a list of files out of the program to another application with the XDND protocol.
 * drag_files_out builds a text/uri-list and hands it to a drag_session. The session's run() owns
 * XdndSelection, grabs the pointer and keyboard and loops over events. Motion finds the target
 * under the pointer and sends it Enter, Position and Leave; a release, or both buttons found up,
 * ends the drag in finish(); Escape cancels. Meanwhile, protocol replies and data requests are
 * answered here, and most other events go to their window's registered client. The result is
 * dropped only when the target accepted the last position and then sent XdndFinished in time.
 */
#include "platform/file_drag_source.h"

#include "platform/uri_list.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace tessaro
{

namespace
{

// The highest XDND version spoken; Enter announces the smaller of this and the target's version.
constexpr long our_version = 5;
// How long a target may take to answer the last position when the buttons are released, and to
// fetch the data and finish after the drop.
constexpr auto status_wait = std::chrono::milliseconds(5000);
constexpr auto finish_wait = std::chrono::milliseconds(2000);
// The buttons are polled at this period too, so that a release missed by the grab ends the drag.
constexpr int poll_ms = 50;

// State for one drag. target_, accepted_, statuses_due_ and finished_ follow the exchange with the
// current target, and time_ is the server time of the last pointer event, which Position and Drop
// carry.
class drag_session
{
  public:
    drag_session(x11_display* x, Window source, std::string list)
        : x_(x), d_(x->display()), source_(source), list_(std::move(list)),
          selection_(x->atom("XdndSelection")), uri_list_(x->atom("text/uri-list")),
          copy_(x->atom("XdndActionCopy"))
    {
    }

    drag_out_result run()
    {
        // Owning the selection is what lets a target fetch the list later; when ownership is not
        // taken, the drag fails before any grab.
        XSetSelectionOwner(d_, selection_, source_, CurrentTime);
        if (XGetSelectionOwner(d_, selection_) != source_)
            return drag_out_result::failed;
        // Both grabs go to source_, so motion, release and Escape reach this loop wherever the
        // pointer is.
        XGrabPointer(d_, source_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, x_->current_cursor(), CurrentTime);
        XGrabKeyboard(d_, source_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XFlush(d_);
        // Escape leaves the result at cancelled.
        drag_out_result result = drag_out_result::cancelled;
        for (bool going = true; going;) {
            XEvent event;
            // A quiet poll_ms with neither button 1 nor button 3 down counts as the release;
            // finish() then runs without tracking a last position.
            if (!next_event(event, poll_ms)) {
                if (!buttons_held()) {
                    result = finish();
                    going = false;
                }
                continue;
            }
            switch (event.type) {
            case MotionNotify:
                // Pointer events of other windows fall through to forward().
                if (event.xmotion.window != source_)
                    break;
                time_ = event.xmotion.time;
                track(event.xmotion.x_root, event.xmotion.y_root);
                continue;
            case ButtonRelease:
                if (event.xbutton.window != source_)
                    break;
                time_ = event.xbutton.time;
                track(event.xbutton.x_root, event.xbutton.y_root);
                result = finish();
                going = false;
                continue;
            case KeyPress:
                // Index 0 gives the unshifted keysym; other keys are swallowed while the keyboard
                // is grabbed.
                if (XLookupKeysym(&event.xkey, 0) == XK_Escape) {
                    leave();
                    going = false;
                }
                continue;
            // Presses during the drag are neither tracked nor forwarded.
            case ButtonPress:
                continue;
            default:
                if (handle_protocol(event))
                    continue;
                break;
            }
            forward(event);
        }
        XUngrabKeyboard(d_, CurrentTime);
        XUngrabPointer(d_, CurrentTime);
        XFlush(d_);
        return result;
    }

  private:
    // Waits at most ms for the next event; false when none came.
    bool next_event(XEvent& event, int ms)
    {
        // XPending is checked first so that events Xlib has already read are not left waiting on
        // the socket. The poll ends early when data arrives, and the second XPending reads it in.
        if (!XPending(d_)) {
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            poll(&p, 1, ms);
            if (!XPending(d_))
                return false;
        }
        XNextEvent(d_, &event);
        return true;
    }

    // Events of windows without a registered client are dropped.
    void forward(XEvent& event)
    {
        if (x11_client* client = x_->client_of(event.xany.window))
            client->handle_event(event);
    }

    bool buttons_held()
    {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(d_, x_->root(), &root, &child, &rx, &ry, &wx, &wy, &mask);
        // Only buttons 1 and 3 keep the drag going.
        return (mask & (Button1Mask | Button3Mask)) != 0;
    }

    // Every XDND message carries the source window in l[0]. Each send is flushed, so the target
    // sees it at once.
    void send(Window to, const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.display = d_;
        message.xclient.window = to;
        message.xclient.message_type = x_->atom(type);
        message.xclient.format = 32;
        message.xclient.data.l[0] = long(source_);
        message.xclient.data.l[1] = l1;
        message.xclient.data.l[2] = l2;
        message.xclient.data.l[3] = l3;
        message.xclient.data.l[4] = l4;
        XSendEvent(d_, to, False, NoEventMask, &message);
        XFlush(d_);
    }

    // The XDND version a window announces, or 0 when it takes no drops.
    long aware_version(Window w)
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long version = 0;
        if (XGetWindowProperty(d_, w, x_->atom("XdndAware"), 0, 1, False, XA_ATOM, &actual, &format, &count,
                               &after, &data) == Success &&
            data) {
            // Any other format yields 0, which means the window takes no drops.
            if (count > 0 && format == 32)
                version = long(*reinterpret_cast<const Atom*>(data));
            XFree(data);
        }
        return version;
    }

    // The window that would take a drop at the screen point: the outermost one under it that
    // announces XdndAware (window managers put frames around top-level windows).
    Window target_at(int root_x, int root_y, long& version)
    {
        Window current = x_->root();
        // The walk gives up after 16 levels with None. At each level it asks which child holds the
        // point; the first child that announces XdndAware wins, even when it is a frame around a
        // client.
        for (int depth = 0; depth < 16; ++depth) {
            int x = 0, y = 0;
            Window child = None;
            if (!XTranslateCoordinates(d_, x_->root(), current, root_x, root_y, &x, &y, &child) ||
                child == None)
                return None;
            version = aware_version(child);
            if (version > 0)
                return child;
            current = child;
        }
        return None;
    }

    void track(int root_x, int root_y)
    {
        long version = 0;
        Window now = target_at(root_x, root_y, version);
        // The program's own window ignores files dragged out of it.
        if (now == source_)
            now = None;
        // On a change of target, the old target gets Leave and accepted_ resets. The new target
        // gets Enter with the version in the top byte of l[1] (version 4 gives 0x04000000) and the
        // one offered type.
        if (now != target_) {
            leave();
            target_ = now;
            if (target_ != None) {
                const long v = std::min(version, our_version);
                send(target_, "XdndEnter", v << 24, long(uri_list_), 0, 0);
            }
        }
        if (target_ != None) {
            // Position packs x into the high 16 bits and y into the low 16: (300, 200) gives
            // 19661000. The target answers each Position with a Status, so each one adds to
            // statuses_due_.
            send(target_, "XdndPosition", 0, (long(root_x) << 16) | (root_y & 0xFFFF), long(time_),
                 long(copy_));
            ++statuses_due_;
        }
    }

    void leave()
    {
        if (target_ != None)
            send(target_, "XdndLeave", 0, 0, 0, 0);
        target_ = None;
        accepted_ = false;
        // After the reset, statuses still coming from the old target fail the target check in
        // handle_protocol and change nothing.
        statuses_due_ = 0;
    }

    // Waits until the condition holds or the time runs out, handling the protocol meanwhile.
    template <class condition> void handle_until(condition holds, std::chrono::milliseconds wait)
    {
        // Each pass waits at most poll_ms, so the deadline can be passed by up to that much.
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!holds() && std::chrono::steady_clock::now() < until) {
            XEvent event;
            if (next_event(event, poll_ms) && !handle_protocol(event))
                forward(event);
        }
    }

    drag_out_result finish()
    {
        // A busy target may not have answered the last position yet: its answer decides.
        if (target_ != None && statuses_due_ > 0)
            handle_until([this] { return statuses_due_ == 0; }, status_wait);
        // With no target, or a refusal in the last Status, the target gets Leave and the drag
        // counts as cancelled.
        if (target_ == None || !accepted_) {
            leave();
            return drag_out_result::cancelled;
        }
        // The time of the last pointer event goes in l[2]. The target's request for the data is
        // answered by handle_protocol inside handle_until.
        send(target_, "XdndDrop", 0, long(time_), 0, 0);
        handle_until([this] { return finished_; }, finish_wait);
        // No Leave follows a Drop; the result is dropped only if XdndFinished came within
        // finish_wait.
        target_ = None;
        return finished_ ? drag_out_result::dropped : drag_out_result::cancelled;
    }

    // Status and finish messages of the target and its requests for the data.
    bool handle_protocol(XEvent& event)
    {
        if (event.type == ClientMessage && event.xclient.window == source_) {
            const Atom type = event.xclient.message_type;
            if (type == x_->atom("XdndStatus")) {
                // A Status from any window other than the current target is consumed but ignored.
                // Bit 0 of l[1] is the accept flag, and max(0, ...) keeps an extra Status from
                // taking the count below zero.
                if (Window(event.xclient.data.l[0]) == target_) {
                    accepted_ = (event.xclient.data.l[1] & 1) != 0;
                    statuses_due_ = std::max(0, statuses_due_ - 1);
                }
                return true;
            }
            // Any XdndFinished addressed to source_ counts, whoever sent it.
            if (type == x_->atom("XdndFinished")) {
                finished_ = true;
                return true;
            }
            return false;
        }
        if (event.type == SelectionRequest && event.xselectionrequest.owner == source_ &&
            event.xselectionrequest.selection == selection_) {
            answer(event.xselectionrequest);
            return true;
        }
        return false;
    }

    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d_;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        // A requestor that names no property gets the reply in the property named by the target
        // atom.
        const Atom property = request.property == None ? request.target : request.property;
        if (request.target == uri_list_) {
            XChangeProperty(d_, request.requestor, property, uri_list_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list_.data()), int(list_.size()));
            reply.xselection.property = property;
        } else if (request.target == x_->atom("TARGETS")) {
            const Atom targets[] = {x_->atom("TARGETS"), uri_list_};
            XChangeProperty(d_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 2);
            reply.xselection.property = property;
        }
        // For any other target the reply keeps property None, which refuses the conversion.
        XSendEvent(d_, request.requestor, False, NoEventMask, &reply);
        XFlush(d_);
    }

    x11_display* x_;
    Display* d_;
    Window source_;
    std::string list_;
    Atom selection_;
    Atom uri_list_;
    Atom copy_;
    Window target_ = None;
    bool accepted_ = false;
    // Positions sent that the target has not answered yet (it answers each in turn).
    int statuses_due_ = 0;
    bool finished_ = false;
    Time time_ = CurrentTime;
};

} // namespace

drag_out_result drag_files_out(uintptr_t source_window, const std::vector<std::wstring>& paths)
{
    x11_display* x = x11_display::current();
    // Without a display, a source window or any path, no drag starts.
    if (!x || source_window == 0 || paths.empty())
        return drag_out_result::failed;
    // The list is built once; answer() sends the same bytes for every request.
    drag_session session(x, Window(source_window), make_uri_list(paths));
    return session.run();
}

} // namespace tessaro
