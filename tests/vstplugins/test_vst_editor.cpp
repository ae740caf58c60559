/*
 * Shows the test instrument's editor as an Xlib child window inside the host's parent window,
 * through the editor's own display connection. open checks that the server knows the parent, then
 * creates, maps and draws the child; resize and draw repaint the fixed pattern; close destroys the
 * child and drops the connection. Each method does nothing while no connection is open.
 */
#include "tests/vstplugins/test_vst_editor.h"

#include <X11/Xlib.h>

namespace test_vst
{

namespace
{

// Swallows X errors, so an unknown parent makes XGetWindowAttributes fail instead of reaching the
// default handler, which ends the process.
int quiet_errors(Display*, XErrorEvent*)
{
    return 0;
}

Display* d(void* display)
{
    return static_cast<Display*>(display);
}

} // namespace

bool x11_editor::open(std::uintptr_t parent, int w, int h)
{
    // Reopening first releases the previous child window and connection.
    close();
    display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The host's own handler stays in place for everything but this question.
    XErrorHandler previous = XSetErrorHandler(quiet_errors);
    XWindowAttributes attributes;
    const bool known = parent && XGetWindowAttributes(d(display), Window(parent), &attributes) != 0;
    // Syncs so that any error from the attribute query arrives while quiet_errors is still
    // installed.
    XSync(d(display), False);
    XSetErrorHandler(previous);
    if (!known) {
        XCloseDisplay(d(display));
        display = nullptr;
        return false;
    }
    parent_window = parent;
    width = w;
    height = h;
    // X windows cannot be zero-sized, so a width or height of 0 or less becomes 1.
    child = XCreateSimpleWindow(d(display), Window(parent), 0, 0, unsigned(w > 0 ? w : 1),
                                unsigned(h > 0 ? h : 1), 0, 0, 0);
    XMapWindow(d(display), Window(child));
    draw();
    return true;
}

void x11_editor::resize(int w, int h)
{
    if (!display)
        return;
    width = w;
    height = h;
    XResizeWindow(d(display), Window(child), unsigned(w > 0 ? w : 1), unsigned(h > 0 ? h : 1));
    draw();
}

void x11_editor::draw()
{
    if (!display)
        return;
    Display* x = d(display);
    GC gc = XCreateGC(x, Window(child), 0, nullptr);
    XSetForeground(x, gc, pattern_left);
    XFillRectangle(x, Window(child), gc, 0, 0, unsigned(width / 2), unsigned(height));
    XSetForeground(x, gc, pattern_right);
    // The right half takes the remainder, so odd widths leave no gap: width 201 gives 100 and 101.
    XFillRectangle(x, Window(child), gc, width / 2, 0, unsigned(width - width / 2), unsigned(height));
    XSetForeground(x, gc, pattern_square);
    XFillRectangle(x, Window(child), gc, 10, 10, 20, 20);
    XFreeGC(x, gc);
    XSync(x, False);
}

void x11_editor::send_wm_close()
{
    if (!display)
        return;
    Display* x = d(display);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = Window(parent_window);
    message.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the parent window.
    XSendEvent(x, Window(parent_window), False, NoEventMask, &message);
    XFlush(x);
}

void x11_editor::close()
{
    if (!display)
        return;
    XDestroyWindow(d(display), Window(child));
    XCloseDisplay(d(display));
    display = nullptr;
    child = 0;
}

} // namespace test_vst
