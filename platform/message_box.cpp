/*
 * Builds and runs the program's own message box as an X11 window. The constructor picks the
 * buttons from the kind, and create_window lays them out, makes a fixed-size window centred over
 * the owner and registers it as a display client. From then on handle_event turns clicks, Return,
 * Escape and the window manager's close request into an answer. run waits modally on the display
 * until an answer is set and then destroys the window; open leaves the window up, the first answer
 * unmaps it, and the destructor later removes it. The answer stays -1 until given, which is what
 * answered tests.
 */
#include "platform/message_box.h"

#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/path.h"
#include "platform/popup_colours.h"
#include "platform/utf.h"
#include "platform/x11_display.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace tessaro
{

namespace
{

// Sizes in pixels; buttons sit 8 pixels apart, which is the +8 and -8 in layout.
constexpr int button_width = 80;
constexpr int button_height = 24;
constexpr int margin = 16;
constexpr int icon_size = 32;

} // namespace

struct message_box::native : x11_client {
    struct box_button {
        const wchar_t* label;
        int answer;
        rect area;
    };

    std::wstring caption;
    std::wstring text;
    message_box_kind kind;
    font text_font{L"Arial", 9, false, false, false, true};
    font icon_font{L"Arial", 14, true, false, false, true};
    std::vector<box_button> buttons;
    Window handle = 0;
    // The window the box stands over; 0 for none.
    Window over = 0;
    std::unique_ptr<canvas> surface;
    size extent;
    rect text_area;
    int answer = -1;
    int pressed = -1;
    int hover = -1;
    // A box left open (not run): the answer hides it at once; its owner deletes it later.
    bool hide_when_answered = false;

    bool create_window(uintptr_t owner_window);

    // The constructor always gives one to three buttons, so back() exists: the answer is Cancel
    // with three buttons, No with two and OK with one.
    int escape_answer() const { return buttons.back().answer; }

    void layout()
    {
        canvas measure(size(0, 0));
        // Measured on a zero-sized canvas; the width is capped at 480 so long text wraps, and the
        // height is measured at that width (at least 1).
        const int text_width = std::min(measure.text_extent(text_font, text).width, 480);
        const int text_height = measure.measure_text_height(text_font, text, std::max(text_width, 1));
        // Three buttons take 3 * 88 - 8 = 256 pixels; one takes 80.
        const int buttons_width = int(buttons.size()) * (button_width + 8) - 8;
        // The wider of the icon-and-text row and the button row: text 200 wide gives 16*3 + 32 +
        // 200 = 280 against 32 + 256 = 288 for three buttons, so 288.
        const int width = std::max(margin * 3 + icon_size + text_width, margin * 2 + buttons_width);
        const int body = std::max(icon_size, text_height);
        extent = size(width, margin * 3 + body + button_height);
        // One pixel wider than measured, right of the icon at x 64 and top margin 16; rect takes
        // width and height before x and y.
        text_area = rect(text_width + 1, body, margin * 2 + icon_size, margin);
        // Buttons are right-aligned: with width 288 and three buttons the first starts at 288 - 16
        // - 256 = 16.
        int x = width - margin - buttons_width;
        for (auto& b : buttons) {
            b.area = rect(button_width, button_height, x, margin * 2 + body);
            x += button_width + 8;
        }
    }

    void paint()
    {
        // No canvas before create_window or after run has torn the window down, so nothing is
        // drawn then.
        if (!surface)
            return;
        const popup_colours& look = get_popup_colours();
        canvas& c = *surface;
        c.fill_rect(rect(extent.width, extent.height, 0, 0), look.panel, 255);
        // The icon is a disc in its kind's colour with the mark cut out in the panel colour.
        const colour icon_colour = kind == box_error         ? make_colour(0xF0565B)
                                   : kind == box_information ? look.accent
                                                             : make_colour(0x4CCB7A);
        c.fill_path(path().circle(margin + icon_size / 2.0, margin + icon_size / 2.0, icon_size / 2.0),
                    icon_colour, 255);
        c.draw_text(look.panel,
                    kind == box_error         ? L"!"
                    : kind == box_information ? L"i"
                                              : L"?",
                    rect(icon_size, icon_size, margin, margin), icon_font, text_middle_centre);
        c.draw_text(look.text, text, text_area, text_font, text_wrapped);
        // Pressed wins over hover for the fill; the first button, the one Return chooses, gets an
        // accent outline and the others a plain line.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const box_button& b = buttons[i];
            const colour fill = int(i) == pressed ? look.selected
                                : int(i) == hover ? look.hover
                                                  : look.raised;
            c.fill_path(path().rounded_rectangle(b.area.x, b.area.y, b.area.width, b.area.height, 3),
                        i == 0 ? look.accent : look.line, 255);
            c.fill_path(
                path().rounded_rectangle(b.area.x + 1, b.area.y + 1, b.area.width - 2, b.area.height - 2, 2),
                fill, 255);
            c.draw_text(look.text, b.label, b.area, text_font, text_middle_centre);
        }
        c.frame_rect(look.line, rect(extent.width, extent.height, 0, 0));
        // Everything is drawn on the canvas first and copied to the window in one step.
        c.blit_to_window(rect(extent.width, extent.height, 0, 0));
    }

    int button_at(int x, int y) const
    {
        // First button whose half-open area holds the point, or -1.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const rect& r = buttons[i].area;
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                return int(i);
        }
        return -1;
    }

    void handle_event(XEvent& event) override
    {
        // Notes whether the box was unanswered before the event, so the unmap happens once, on the
        // event that answers it, and only for boxes shown by open.
        const bool open = answer < 0;
        take_event(event);
        if (open && answer >= 0 && hide_when_answered)
            XUnmapWindow(x11_display::current()->display(), handle);
    }

    void take_event(XEvent& event)
    {
        x11_display* x = x11_display::current();
        switch (event.type) {
        case Expose:
            // Only the last Expose of a series repaints, and it repaints the whole box.
            if (event.xexpose.count == 0)
                paint();
            break;
        case MapNotify:
            // Takes focus once mapped so Return and Escape reach the box.
            XSetInputFocus(x->display(), handle, RevertToParent, CurrentTime);
            break;
        case MotionNotify:
        case LeaveNotify: {
            // Leaving the window clears the hover; repaint only when the hovered button changes.
            const int over = event.type == LeaveNotify ? -1 : button_at(event.xmotion.x, event.xmotion.y);
            if (over != hover) {
                hover = over;
                paint();
            }
            break;
        }
        case ButtonPress:
            if (event.xbutton.button == Button1) {
                pressed = button_at(event.xbutton.x, event.xbutton.y);
                paint();
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1) {
                const int over = button_at(event.xbutton.x, event.xbutton.y);
                // Answers only when the release lands on the same button the press did, so
                // dragging off a button cancels the click; pressed is cleared either way.
                if (over >= 0 && over == pressed)
                    answer = buttons[std::size_t(over)].answer;
                pressed = -1;
                paint();
            }
            break;
        case KeyPress: {
            // Index 0 looks up the unshifted keysym.
            KeySym keysym = XLookupKeysym(&event.xkey, 0);
            if (keysym == XK_Return || keysym == XK_KP_Enter || keysym == XK_space)
                answer = buttons.front().answer;
            else if (keysym == XK_Escape)
                answer = escape_answer();
            break;
        }
        case ClientMessage:
            // The window manager's close request, enabled by WM_DELETE_WINDOW in create_window,
            // answers like Escape.
            if (Atom(event.xclient.data.l[0]) == x->atom("WM_DELETE_WINDOW"))
                answer = escape_answer();
            break;
        default:
            break;
        }
    }
};

message_box::message_box(const std::wstring& caption, const std::wstring& text, message_box_kind kind)
    : native_(std::make_unique<native>())
{
    native_->caption = caption;
    native_->text = text;
    native_->kind = kind;
    switch (kind) {
    case box_yes_no:
        // Yes answers 1, No 0, Cancel 2; any other kind gets a single OK answering 1.
        native_->buttons = {{L"Yes", 1, {}}, {L"No", 0, {}}};
        break;
    case box_yes_no_cancel:
        native_->buttons = {{L"Yes", 1, {}}, {L"No", 0, {}}, {L"Cancel", 2, {}}};
        break;
    default:
        native_->buttons = {{L"OK", 1, {}}};
        break;
    }
}

// Does the work only for a window still standing, one shown by open; run sets handle to 0 after
// its own teardown, so nothing is destroyed twice.
message_box::~message_box()
{
    native& n = *native_;
    x11_display* x = x11_display::current();
    if (!n.handle || !x)
        return;
    x->remove_client(n.handle);
    n.surface.reset();
    XDestroyWindow(x->display(), n.handle);
    XFlush(x->display());
}

bool message_box::native::create_window(uintptr_t owner_window)
{
    x11_display* x = x11_display::get();
    // Without a display there is no window; run then returns the Escape answer at once.
    if (!x)
        return false;
    // Must come before the window is made: extent sets both its size and the point it is centred
    // at.
    layout();
    Display* d = x->display();
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | LeaveWindowMask | StructureNotifyMask;
    const colour panel = get_popup_colours().panel;
    // Packs the panel colour as a 0xRRGGBB pixel so areas not yet painted show the panel colour.
    attributes.background_pixel =
        (unsigned long)(panel.red()) << 16 | (unsigned long)(panel.green()) << 8 | panel.blue();
    over = Window(owner_window);
    const point at = x->centred_over(over, extent);
    handle =
        XCreateWindow(d, x->root(), at.x, at.y, unsigned(extent.width), unsigned(extent.height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    if (!handle)
        return false;
    XSizeHints* hints = XAllocSizeHints();
    // Equal minimum and maximum sizes ask the window manager to keep the box at its laid-out size.
    hints->flags = PMinSize | PMaxSize | PPosition;
    hints->x = at.x;
    hints->y = at.y;
    hints->min_width = hints->max_width = extent.width;
    hints->min_height = hints->max_height = extent.height;
    XSetWMNormalHints(d, handle, hints);
    XFree(hints);
    Atom delete_window = x->atom("WM_DELETE_WINDOW");
    XSetWMProtocols(d, handle, &delete_window, 1);
    // The caption is set both as the legacy name and as UTF-8 _NET_WM_NAME for non-ASCII titles.
    const std::string title = to_utf8(caption);
    XStoreName(d, handle, title.c_str());
    XChangeProperty(d, handle, x->atom("_NET_WM_NAME"), x->atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    // The window manager keeps the box above the window that holds its owner; an embedded owner
    // is no window it manages.
    if (over)
        XSetTransientForHint(d, handle, x->top_level_of(over));
    // The canvas and client registration come before mapping so the Expose and MapNotify that
    // follow are served.
    surface = std::make_unique<canvas>(extent, uintptr_t(handle));
    x->add_client(handle, this);
    XMapRaised(d, handle);
    return true;
}

int message_box::run(uintptr_t owner_window)
{
    native& n = *native_;
    if (!n.create_window(owner_window))
        return n.escape_answer();
    x11_display* x = x11_display::current();
    // The modal state brackets the wait and is popped before teardown.
    x->push_modal(&n, n.handle, n.over);
    // Called off when the window it stands over goes: the answer of Escape.
    if (!x->wait_until([&n] { return n.answer >= 0; }))
        n.answer = n.escape_answer();
    x->pop_modal(&n);
    // Unregisters and drops the canvas before the window goes; handle 0 tells the destructor
    // nothing is left.
    x->remove_client(n.handle);
    n.surface.reset();
    XDestroyWindow(x->display(), n.handle);
    XFlush(x->display());
    n.handle = 0;
    return n.answer;
}

bool message_box::open(uintptr_t owner_window)
{
    // Set before the window exists so that its first answer already hides it.
    native_->hide_when_answered = true;
    return native_->create_window(owner_window);
}

void message_box::raise()
{
    x11_display* x = x11_display::current();
    // Only a box that has a window, a display and no answer yet is raised.
    if (native_->handle && x && !answered())
        x->raise_over(native_->handle, native_->over, false, CurrentTime);
}

bool message_box::answered() const
{
    return native_->answer >= 0;
}

bool message_box::says_the_same(const message_box& other) const
{
    const native& a = *native_;
    const native& b = *other.native_;
    // Compares only kind, caption and text; buttons follow from the kind, and the answer is not
    // compared.
    return a.kind == b.kind && a.caption == b.caption && a.text == b.text;
}

} // namespace tessaro
