/*
 * Lays out and runs popup menus on X11 without the window manager. layout_menu places entries in
 * columns in menu coordinates. track_popup_menu opens the root menu_level window, grabs pointer
 * and keyboard, and pumps the display modally until menu_tracker sets done. The tracker keeps a
 * stack of levels, root first, with each submenu one deeper; events from any level's window reach
 * the tracker, which moves hot entries, opens and closes submenus, scrolls levels taller than the
 * screen on a timer and records the chosen id. Every window is destroyed before the id, or 0, is
 * returned.
 */
#include "platform/menu_window.h"

#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/path.h"
#include "platform/popup_colours.h"
#include "platform/utf.h"
#include "platform/x11_display.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tessaro
{

namespace
{

// Padding in pixels inside the window frame on every side.
constexpr int border = 2;
// check_area on the left holds the check mark and arrow_area on the right the submenu arrow; both
// widen every column.
constexpr int check_area = 20;
constexpr int arrow_area = 20;
constexpr int separator_height = 7;
// Gap between columns, with a one-pixel line drawn in it.
constexpr int bar_width = 5;

const font& menu_font()
{
    // Built once on first use and shared by layout and painting, so measured and drawn text agree.
    static const font the_font(L"Arial", 9, false, false, false, true);
    return the_font;
}

bool is_command(const popup_menu_entry& e)
{
    // Only entries that can end the menu with an id: not a separator, submenu or greyed entry, and
    // with an id above 0.
    return !e.separator && !e.submenu && !e.greyed && e.id > 0;
}

} // namespace

menu_layout layout_menu(const popup_menu_handle& menu)
{
    // A zero-sized canvas used only to measure text.
    canvas measure(size(0, 0));
    // Example: text 14 pixels tall gives rows 20 pixels tall.
    const int row_height = measure.text_extent(menu_font(), L"Ag").height + 6;
    menu_layout layout;
    const auto& entries = menu.entries();
    layout.entries.resize(entries.size());

    // Entries per column; a column break on the first entry starts no empty column.
    std::vector<std::vector<std::size_t>> columns(1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].new_column && !columns.back().empty())
            columns.emplace_back();
        columns.back().push_back(i);
    }
    int x = border, height = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            x += bar_width;
        int width = 0;
        for (std::size_t i : columns[c])
            if (!entries[i].separator)
                width = std::max(width, measure.text_extent(menu_font(), entries[i].text).width);
        // Separators don't count toward the width. Example: widest text 80 gives a column 120
        // wide.
        width += check_area + arrow_area;
        int y = border;
        for (std::size_t i : columns[c]) {
            const int h = entries[i].separator ? separator_height : row_height;
            // rect takes width, height, x, y in that order.
            layout.entries[i] = rect(width, h, x, y);
            y += h;
        }
        // All columns share the tallest column's height.
        height = std::max(height, y - border);
        x += width;
    }
    // Example: two columns 120 and 100 wide: the first starts at 2, the second at 2 + 120 + 5 =
    // 127, x ends at 227 and the extent is 229 wide.
    layout.columns = entries.empty() ? 0 : int(columns.size());
    // An empty menu still gets an inner height of 4 pixels, 8 with the borders.
    layout.extent = size(x + border, std::max(height, 4) + 2 * border);
    return layout;
}

namespace
{

struct menu_tracker;

// One open menu or submenu window. Entries are laid out in menu coordinates; a menu taller than
// the screen shows a band of them between two arrow bands and scrolls by an offset.
struct menu_level : x11_client {
    menu_tracker* tracker = nullptr;
    const popup_menu_handle* menu = nullptr;
    menu_layout layout;
    Window handle = 0;
    point origin;
    size shown;
    // Index of the highlighted entry, or -1 for none.
    int hot = -1;
    // Pixels by which the entries are scrolled up; 0 when the menu fits.
    int offset = 0;
    // While the pointer rests on an arrow band: -1 up, +1 down.
    int scrolling = 0;
    // Drawing surface bound to the level's window; it is reset before that window is destroyed.
    std::unique_ptr<canvas> surface;

    void handle_event(XEvent& event) override;
    // Lets the level take events while it sits on the modal stack.
    bool accepts_input_while_modal() const override { return true; }

    bool scrolls() const { return shown.height < layout.extent.height; }
    int max_offset() const
    {
        // The largest offset, which brings the last entry to the lower band. Example: extent 1000,
        // shown 768 and bands B give 1000 - 768 + 2B.
        return scrolls() ? layout.extent.height - (shown.height - 2 * menu_scroll_band) : 0;
    }

    // Where entry i is inside the window.
    rect entry_rect(std::size_t i) const
    {
        rect r = layout.entries[i];
        if (scrolls())
            r.y += menu_scroll_band - offset;
        return r;
    }

    bool contains(int x, int y) const
    {
        // Screen coordinates, since origin is where the window sits on the root.
        return x >= origin.x && y >= origin.y && x < origin.x + shown.width && y < origin.y + shown.height;
    }

    // -1 on the upper arrow band, +1 on the lower one, 0 elsewhere (window coordinates).
    int band_at(int y) const
    {
        if (!scrolls())
            return 0;
        return y < menu_scroll_band ? -1 : y >= shown.height - menu_scroll_band ? 1 : 0;
    }

    int entry_at(int x, int y) const
    {
        x -= origin.x;
        y -= origin.y;
        // The arrow bands cover the entries beneath them, so nothing there is hit.
        if (band_at(y) != 0)
            return -1;
        for (std::size_t i = 0; i < layout.entries.size(); ++i) {
            const rect r = entry_rect(i);
            // Separators are never hit, so a pointer over one leaves no entry hot.
            if (!menu->entries()[i].separator && x >= r.x && x < r.x + r.width && y >= r.y &&
                y < r.y + r.height)
                return int(i);
        }
        return -1;
    }

    void paint_arrow(canvas& c, int band_top, bool up, bool more)
    {
        const popup_colours& look = get_popup_colours();
        const int w = shown.width;
        // Fills a strip two pixels narrower than the window, from x 1, as the band's background.
        c.fill_rect(rect(w - 2, menu_scroll_band, 1, band_top), look.raised, 255);
        const double cx = w / 2.0, cy = band_top + menu_scroll_band / 2.0, half = 5, rise = 3;
        path arrow;
        if (up)
            arrow.move_to(cx - half, cy + rise).line_to(cx + half, cy + rise).line_to(cx, cy - rise).close();
        else
            arrow.move_to(cx - half, cy - rise).line_to(cx + half, cy - rise).line_to(cx, cy + rise).close();
        // more picks the text colour when there is more to scroll that way, else the disabled
        // colour.
        c.fill_path(arrow, more ? look.text : look.disabled, 255);
    }

    void paint()
    {
        if (!surface)
            return;
        const popup_colours& look = get_popup_colours();
        canvas& c = *surface;
        const size e = shown;
        c.fill_rect(rect(e.width, e.height, 0, 0), look.panel, 255);
        const bool scrolled = scrolls();
        if (scrolled)
            c.set_clip(rect(e.width, e.height - 2 * menu_scroll_band, 0, menu_scroll_band));
        const auto& entries = menu->entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const popup_menu_entry& entry = entries[i];
            const rect r = entry_rect(i);
            // The bar goes left of each entry that starts a column other than the first.
            if (entry.new_column && r.x > border)
                c.fill_rect(rect(1, e.height - 2 * border, r.x - bar_width / 2 - 1, border), look.line, 255);
            // Skips entries wholly outside the window.
            if (r.y + r.height < 0 || r.y > e.height)
                continue;
            if (entry.separator) {
                c.fill_rect(rect(r.width - 8, 1, r.x + 4, r.y + r.height / 2), look.line, 255);
                continue;
            }
            // A greyed entry keeps the panel behind its text, so that it stays legible; the keys
            // that reach it show it framed.
            if (int(i) == hot) {
                if (entry.greyed)
                    c.frame_rect(look.line, r);
                else
                    c.fill_rect(r, look.hover, 255);
            }
            const colour ink = entry.greyed ? look.disabled : look.text;
            if (entry.checked)
                c.draw_text(ink, L"\u2713", rect(check_area, r.height, r.x, r.y), menu_font(),
                            text_middle_centre);
            c.draw_text(ink, entry.text,
                        rect(r.width - check_area - arrow_area, r.height, r.x + check_area, r.y), menu_font(),
                        text_middle_left);
            if (entry.submenu)
                c.draw_text(ink, L"\u25B8", rect(arrow_area, r.height, r.x + r.width - arrow_area, r.y),
                            menu_font(), text_middle_centre);
        }
        if (scrolled) {
            // The bands are drawn after the clip is cleared, over whatever the entries left there.
            c.clear_clip();
            paint_arrow(c, 0, true, offset > 0);
            paint_arrow(c, e.height - menu_scroll_band, false, offset < max_offset());
        }
        c.frame_rect(look.line, rect(e.width, e.height, 0, 0));
        // Copies the finished frame to the window in one step.
        c.blit_to_window(rect(e.width, e.height, 0, 0));
    }

    void set_hot(int index)
    {
        // Repaints only on a change, so motion within one entry costs nothing.
        if (index == hot)
            return;
        hot = index;
        paint();
    }

    // Whether the offset changed.
    bool scroll_to(int new_offset)
    {
        // Clamped to 0..max_offset.
        new_offset = std::clamp(new_offset, 0, max_offset());
        if (new_offset == offset)
            return false;
        offset = new_offset;
        paint();
        return true;
    }

    // Scrolls so that the hot entry lies wholly between the arrow bands.
    void show_hot()
    {
        if (hot < 0 || !scrolls())
            return;
        // Menu coordinates, from which offset is subtracted to get the place in the band.
        const rect r = layout.entries[std::size_t(hot)];
        const int band = shown.height - 2 * menu_scroll_band;
        // Example: band 400, offset 100, hot entry at y 490 with height 20. Its bottom sits at
        // 410, past the band, so the offset becomes 490 + 20 + 2 - 400 = 112.
        if (r.y - offset < 0)
            scroll_to(r.y - border);
        else if (r.y + r.height - offset > band)
            scroll_to(r.y + r.height + border - band);
    }

    int row_step() const
    {
        // The first row taller than a separator sets one scroll or page step; the separator height
        // is used when every entry is a separator.
        for (const rect& r : layout.entries)
            if (r.height > separator_height)
                return r.height;
        return separator_height;
    }
};

// Shared state of one track_popup_menu call; levels[0] is the root and each later level is a
// submenu of the one before it.
struct menu_tracker {
    x11_display* x = nullptr;
    std::vector<std::unique_ptr<menu_level>> levels;
    bool done = false;
    // Stays 0 unless a command is chosen.
    int result = 0;
    // A release only chooses after the pointer moved or a button went down in the menu, so the
    // release of the click that opened the menu chooses nothing.
    bool armed = false;
    point last_pointer{-1, -1};
    std::chrono::steady_clock::time_point next_scroll;
    // How often a menu scrolls by one row while the pointer rests on an arrow band.
    static constexpr int scroll_period_ms = 30;

    void open(const popup_menu_handle& menu, int at_x, int at_y, int flip_x)
    {
        auto level = std::make_unique<menu_level>();
        level->tracker = this;
        level->menu = &menu;
        level->layout = layout_menu(menu);
        Display* d = x->display();
        const int screen_w = DisplayWidth(d, x->screen()), screen_h = DisplayHeight(d, x->screen());
        const size e = level->layout.extent;
        // A menu taller than the screen gets the screen's height and scrolls.
        level->shown = size(e.width, std::min(e.height, std::max(screen_h, 2 * menu_scroll_band + 24)));
        const size shown = level->shown;
        int left = at_x, top = at_y;
        // A menu that would overflow the right edge ends at flip_x (the parent entry's left edge
        // for a submenu), or at the screen's right edge for the root, which passes -1.
        if (left + shown.width > screen_w)
            left = std::max(0, flip_x >= 0 ? flip_x - shown.width : screen_w - shown.width);
        if (top + shown.height > screen_h)
            top = std::max(0, screen_h - shown.height);
        level->origin = point(left, top);
        XSetWindowAttributes attributes{};
        // override_redirect keeps the window manager from decorating or moving the menu;
        // save_under asks the server to keep what the menu covers.
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        level->handle = XCreateWindow(d, x->root(), left, top, unsigned(shown.width), unsigned(shown.height),
                                      0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
        XStoreName(d, level->handle, menu_window_name);
        level->surface = std::make_unique<canvas>(shown, uintptr_t(level->handle));
        // Registered so the display routes this window's events to the level's handle_event.
        x->add_client(level->handle, level.get());
        XMapRaised(d, level->handle);
        level->paint();
        levels.push_back(std::move(level));
    }

    void close_above(std::size_t count)
    {
        while (levels.size() > count) {
            menu_level& level = *levels.back();
            // Unregistered before the window is destroyed, and the surface goes before the window
            // it draws on.
            x->remove_client(level.handle);
            level.surface.reset();
            XDestroyWindow(x->display(), level.handle);
            levels.pop_back();
        }
    }

    // Opens the submenu of the level's hot entry, or closes deeper levels when it has none.
    void follow_hot(std::size_t depth, bool select_first)
    {
        menu_level& level = *levels[depth];
        if (level.hot < 0) {
            close_above(depth + 1);
            return;
        }
        const popup_menu_entry& entry = level.menu->entries()[std::size_t(level.hot)];
        // A greyed submenu entry opens nothing.
        if (!entry.submenu || entry.greyed) {
            close_above(depth + 1);
            return;
        }
        // The same submenu already open stays, keeping its hot entry and its scroll.
        if (levels.size() > depth + 1 && levels[depth + 1]->menu == entry.submenu.get())
            return;
        close_above(depth + 1);
        const rect r = level.entry_rect(std::size_t(level.hot));
        // The submenu's top sits border above the entry, so its first row lines up with it; flip_x
        // lets it open left of the parent when the right side lacks room.
        open(*entry.submenu, level.origin.x + r.x + r.width, level.origin.y + r.y - border,
             level.origin.x + r.x);
        if (select_first)
            step(levels.back().get(), 1);
    }

    void step(menu_level* level, int direction)
    {
        const auto& entries = level->menu->entries();
        const int count = int(entries.size());
        int index = level->hot;
        // In a menu of nothing but separators, hot is left unchanged after count tries.
        for (int tries = 0; tries < count; ++tries) {
            // Wraps round: with 5 entries, hot 4 and direction +1 give 0. With none hot, +1 starts
            // at the first entry and -1 at the last.
            index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
            if (!entries[std::size_t(index)].separator) {
                level->set_hot(index);
                level->show_hot();
                return;
            }
        }
    }

    // The first (direction +1) or last (-1) entry that is no separator becomes hot.
    void step_to_end(menu_level* level, int direction)
    {
        level->hot = -1;
        step(level, direction);
    }

    // Moves the hot entry by about one band of rows.
    void page(menu_level* level, int direction)
    {
        // The rows that fit in the band, minus one, and at least 1. Example: band 400 and rows 20
        // give 19 steps.
        const int rows = std::max(1, (level->shown.height - 2 * menu_scroll_band) / level->row_step() - 1);
        for (int n = 0; n < rows; ++n) {
            const int before = level->hot;
            step(level, direction);
            // The step wrapped past the end of the menu.
            if (before >= 0 && (direction > 0 ? level->hot < before : level->hot > before)) {
                level->set_hot(before); // stop at the end instead of wrapping
                level->show_hot();
                break;
            }
        }
    }

    void choose(std::size_t depth)
    {
        menu_level& level = *levels[depth];
        if (level.hot < 0)
            return;
        const popup_menu_entry& entry = level.menu->entries()[std::size_t(level.hot)];
        // A submenu entry opens its submenu with the first entry hot instead of ending the menu.
        if (entry.submenu) {
            follow_hot(depth, true);
        } else if (is_command(entry)) {
            result = entry.id;
            done = true;
        }
    }

    int level_at(int x_root, int y_root) const
    {
        // Deepest level first, since a submenu may overlap its parent.
        for (int i = int(levels.size()) - 1; i >= 0; --i)
            if (levels[std::size_t(i)]->contains(x_root, y_root))
                return i;
        return -1;
    }

    void pointer(int x_root, int y_root)
    {
        last_pointer = point(x_root, y_root);
        const int depth = level_at(x_root, y_root);
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i]->scrolling = int(i) == depth ? levels[i]->band_at(y_root - levels[i]->origin.y) : 0;
        if (depth >= 0 && levels[std::size_t(depth)]->scrolling != 0)
            next_scroll = std::chrono::steady_clock::now();
        if (depth < 0) {
            // Off every window, the root's hot entry is cleared only while no submenu is open, so
            // an open submenu keeps its parent entry lit.
            if (!levels.empty() && levels.back()->menu->entries().size() > 0 && levels.size() == 1)
                levels.back()->set_hot(-1);
            return;
        }
        menu_level& level = *levels[std::size_t(depth)];
        level.set_hot(level.entry_at(x_root, y_root));
        // Hovering a submenu entry opens it without selecting inside it; hovering any other entry
        // closes deeper levels.
        follow_hot(std::size_t(depth), false);
    }

    // Scrolls the level by an amount of pixels; deeper menus close, since their entry moved.
    void scroll_by(std::size_t depth, int pixels)
    {
        menu_level& level = *levels[depth];
        if (!level.scroll_to(level.offset + pixels))
            return;
        // Deeper levels close because their parent entry moved.
        close_above(depth + 1);
        // Whatever entry slid under the pointer becomes hot.
        if (level.contains(last_pointer.x, last_pointer.y))
            level.set_hot(level.entry_at(last_pointer.x, last_pointer.y));
    }

    // Milliseconds the loop may wait for an event: until the next scroll step while the pointer
    // rests on an arrow band, else without end.
    int wait_ms() const
    {
        for (const auto& level : levels)
            if (level->scrolling != 0)
                return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      next_scroll - std::chrono::steady_clock::now())
                                                      .count()));
        return -1;
    }

    void tick()
    {
        const auto now = std::chrono::steady_clock::now();
        // Called after every pump; does nothing until the period has passed.
        if (now < next_scroll)
            return;
        // Only the first scrolling level moves per tick; pointer sets at most one level scrolling.
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (levels[i]->scrolling != 0) {
                scroll_by(i, levels[i]->scrolling * levels[i]->row_step());
                next_scroll = now + std::chrono::milliseconds(scroll_period_ms);
                return;
            }
    }

    void handle(XEvent& event)
    {
        switch (event.type) {
        case MotionNotify:
            armed = true;
            pointer(event.xmotion.x_root, event.xmotion.y_root);
            break;
        case ButtonPress: {
            const int depth = level_at(event.xbutton.x_root, event.xbutton.y_root);
            // Wheel buttons 4 and 5 scroll the level under the pointer by three rows and never
            // choose or close.
            if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
                last_pointer = point(event.xbutton.x_root, event.xbutton.y_root);
                if (depth >= 0)
                    scroll_by(std::size_t(depth), (event.xbutton.button == Button4 ? -3 : 3) *
                                                      levels[std::size_t(depth)]->row_step());
                break;
            }
            if (event.xbutton.button > Button3)
                break;
            // A press outside every level ends the menu with result 0.
            if (depth < 0) {
                done = true;
                result = 0;
            } else {
                armed = true;
                pointer(event.xbutton.x_root, event.xbutton.y_root);
            }
            break;
        }
        case ButtonRelease: {
            // The release of the click that opened the menu comes before any motion or press in
            // it, while armed is still false, so it is ignored.
            if (event.xbutton.button > Button3 || !armed)
                break;
            const int depth = level_at(event.xbutton.x_root, event.xbutton.y_root);
            // A release outside every level chooses nothing and keeps the menu open.
            if (depth < 0)
                break;
            pointer(event.xbutton.x_root, event.xbutton.y_root);
            menu_level& level = *levels[std::size_t(depth)];
            // A release over a submenu, greyed entry or separator keeps the menu open.
            if (level.hot >= 0 && is_command(level.menu->entries()[std::size_t(level.hot)])) {
                result = level.menu->entries()[std::size_t(level.hot)].id;
                done = true;
            }
            break;
        }
        case KeyPress: {
            // Index 0 gives the unshifted symbol, so Shift does not change which key matches.
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            menu_level* deepest = levels.back().get();
            // Escape and Left close the deepest submenu; only Escape at the root ends the menu,
            // with result 0.
            if (key == XK_Escape || key == XK_Left) {
                if (levels.size() > 1)
                    close_above(levels.size() - 1);
                else if (key == XK_Escape)
                    done = true;
            } else if (key == XK_Down || key == XK_Up) {
                step(deepest, key == XK_Down ? 1 : -1);
                close_above(levels.size());
            } else if (key == XK_Home || key == XK_End) {
                step_to_end(deepest, key == XK_Home ? 1 : -1);
            } else if (key == XK_Page_Down || key == XK_Page_Up) {
                page(deepest, key == XK_Page_Down ? 1 : -1);
            } else if (key == XK_Right) {
                // Right opens the hot entry's submenu with its first entry hot.
                follow_hot(levels.size() - 1, true);
            } else if (key == XK_Return || key == XK_KP_Enter || key == XK_space) {
                choose(levels.size() - 1);
            }
            break;
        }
        default:
            break;
        }
    }
};

void menu_level::handle_event(XEvent& event)
{
    if (event.type == Expose) {
        // Paints once per series of exposures, at its last event, whose count is 0.
        if (event.xexpose.count == 0)
            paint();
        return;
    }
    // Every other event goes to the shared tracker, whichever level's window it arrived on.
    tracker->handle(event);
}

bool grab_input(Display* d, Window window)
{
    // Another client may hold a grab for a moment (the click that opened the menu); try a while.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int pointer =
            XGrabPointer(d, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (pointer == GrabSuccess) {
            if (XGrabKeyboard(d, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess)
                return true;
            // A held pointer without the keyboard is released before the next try, so no half grab
            // remains.
            XUngrabPointer(d, CurrentTime);
        }
        // 50 tries 10 ms apart: about half a second in all.
        usleep(10000);
    }
    // On failure the menu still runs, with input ungrabbed.
    return false;
}

} // namespace

int track_popup_menu(const popup_menu_handle& menu, uintptr_t /*owner_window*/, std::optional<point> at)
{
    x11_display* x = x11_display::get();
    // Nothing to show: 0 at once.
    if (!x || menu.entries().empty())
        return 0;
    Display* d = x->display();
    if (!at) {
        Window root_return, child_return;
        int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
        unsigned mask = 0;
        // No position given: the menu opens at the pointer.
        XQueryPointer(d, x->root(), &root_return, &child_return, &root_x, &root_y, &win_x, &win_y, &mask);
        at = point(root_x, root_y);
    }

    menu_tracker tracker;
    tracker.x = x;
    tracker.open(menu, at->x, at->y, -1);
    // Waits until the server has handled the map, since a grab on a window that is not yet
    // viewable fails.
    XSync(d, False);
    const bool grabbed = grab_input(d, tracker.levels.front()->handle);
    // The root level is the modal client while the loop runs.
    x->push_modal(tracker.levels.front().get());
    while (!tracker.done) {
        // Waits no longer than the next scroll step, so tick runs on time.
        x->pump(tracker.wait_ms());
        tracker.tick();
    }
    x->pop_modal(tracker.levels.front().get());
    // Ungrabs only what was grabbed.
    if (grabbed) {
        XUngrabKeyboard(d, CurrentTime);
        XUngrabPointer(d, CurrentTime);
    }
    // Destroys every level, the root included.
    tracker.close_above(0);
    // Sends the destruction and ungrab requests before returning.
    XFlush(d);
    return tracker.result;
}

} // namespace tessaro
