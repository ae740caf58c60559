#include "platform/menu_window.h"

#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/utf.h"
#include "platform/x11_display.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace tessaro
{

namespace
{

constexpr int border = 2;
constexpr int check_area = 20;
constexpr int arrow_area = 20;
constexpr int separator_height = 7;
constexpr int bar_width = 5;

const font& menu_font()
{
    static const font the_font(L"Arial", 9, false, false, false, true);
    return the_font;
}

bool is_command(const popup_menu_entry& e)
{
    return !e.separator && !e.submenu && !e.greyed && e.id > 0;
}

} // namespace

menu_layout layout_menu(const popup_menu_handle& menu)
{
    canvas measure(size(0, 0));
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
        width += check_area + arrow_area;
        int y = border;
        for (std::size_t i : columns[c]) {
            const int h = entries[i].separator ? separator_height : row_height;
            layout.entries[i] = rect(width, h, x, y);
            y += h;
        }
        height = std::max(height, y - border);
        x += width;
    }
    layout.columns = entries.empty() ? 0 : int(columns.size());
    layout.extent = size(x + border, std::max(height, 4) + 2 * border);
    return layout;
}

namespace
{

struct menu_tracker;

// One open menu or submenu window.
struct menu_level : x11_client {
    menu_tracker* tracker = nullptr;
    const popup_menu_handle* menu = nullptr;
    menu_layout layout;
    Window handle = 0;
    point origin;
    int hot = -1;
    std::unique_ptr<canvas> surface;

    void handle_event(XEvent& event) override;
    bool accepts_input_while_modal() const override { return true; }

    bool contains(int x, int y) const
    {
        return x >= origin.x && y >= origin.y && x < origin.x + layout.extent.width &&
               y < origin.y + layout.extent.height;
    }

    int entry_at(int x, int y) const
    {
        for (std::size_t i = 0; i < layout.entries.size(); ++i) {
            const rect& r = layout.entries[i];
            if (!menu->entries()[i].separator && x - origin.x >= r.x && x - origin.x < r.x + r.width &&
                y - origin.y >= r.y && y - origin.y < r.y + r.height)
                return int(i);
        }
        return -1;
    }

    void paint()
    {
        if (!surface)
            return;
        canvas& c = *surface;
        const size e = layout.extent;
        c.fill_rect(rect(e.width, e.height, 0, 0), make_colour(0xF2F2F2), 255);
        c.frame_rect(make_colour(0x808080), rect(e.width, e.height, 0, 0));
        const auto& entries = menu->entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const popup_menu_entry& entry = entries[i];
            const rect& r = layout.entries[i];
            if (entry.new_column && r.x > border)
                c.fill_rect(rect(1, e.height - 2 * border, r.x - bar_width / 2 - 1, border),
                            make_colour(0xA0A0A0), 255);
            if (entry.separator) {
                c.fill_rect(rect(r.width - 8, 1, r.x + 4, r.y + r.height / 2), make_colour(0xC0C0C0), 255);
                continue;
            }
            const bool lit = int(i) == hot && !entry.greyed;
            if (int(i) == hot)
                c.fill_rect(r, make_colour(entry.greyed ? 0xDDDDDD : 0x3377CC), 255);
            const colour ink = make_colour(entry.greyed ? 0x8C8C8C : lit ? 0xFFFFFF : 0x000000);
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
        c.blit_to_window(rect(e.width, e.height, 0, 0));
    }

    void set_hot(int index)
    {
        if (index == hot)
            return;
        hot = index;
        paint();
    }
};

struct menu_tracker {
    x11_display* x = nullptr;
    std::vector<std::unique_ptr<menu_level>> levels;
    bool done = false;
    int result = 0;
    // A release only chooses after the pointer moved or a button went down in the menu, so the
    // release of the click that opened the menu chooses nothing.
    bool armed = false;

    void open(const popup_menu_handle& menu, int at_x, int at_y, int flip_x)
    {
        auto level = std::make_unique<menu_level>();
        level->tracker = this;
        level->menu = &menu;
        level->layout = layout_menu(menu);
        Display* d = x->display();
        const int screen_w = DisplayWidth(d, x->screen()), screen_h = DisplayHeight(d, x->screen());
        const size e = level->layout.extent;
        int left = at_x, top = at_y;
        if (left + e.width > screen_w)
            left = std::max(0, flip_x >= 0 ? flip_x - e.width : screen_w - e.width);
        if (top + e.height > screen_h)
            top = std::max(0, screen_h - e.height);
        level->origin = point(left, top);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        level->handle = XCreateWindow(d, x->root(), left, top, unsigned(e.width), unsigned(e.height), 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
        XStoreName(d, level->handle, menu_window_name);
        level->surface = std::make_unique<canvas>(e, uintptr_t(level->handle));
        x->add_client(level->handle, level.get());
        XMapRaised(d, level->handle);
        level->paint();
        levels.push_back(std::move(level));
    }

    void close_above(std::size_t count)
    {
        while (levels.size() > count) {
            menu_level& level = *levels.back();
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
        if (!entry.submenu || entry.greyed) {
            close_above(depth + 1);
            return;
        }
        if (levels.size() > depth + 1 && levels[depth + 1]->menu == entry.submenu.get())
            return;
        close_above(depth + 1);
        const rect& r = level.layout.entries[std::size_t(level.hot)];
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
        for (int tries = 0; tries < count; ++tries) {
            index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
            if (!entries[std::size_t(index)].separator) {
                level->set_hot(index);
                return;
            }
        }
    }

    void choose(std::size_t depth)
    {
        menu_level& level = *levels[depth];
        if (level.hot < 0)
            return;
        const popup_menu_entry& entry = level.menu->entries()[std::size_t(level.hot)];
        if (entry.submenu) {
            follow_hot(depth, true);
        } else if (is_command(entry)) {
            result = entry.id;
            done = true;
        }
    }

    int level_at(int x_root, int y_root) const
    {
        for (int i = int(levels.size()) - 1; i >= 0; --i)
            if (levels[std::size_t(i)]->contains(x_root, y_root))
                return i;
        return -1;
    }

    void pointer(int x_root, int y_root)
    {
        const int depth = level_at(x_root, y_root);
        if (depth < 0) {
            if (!levels.empty() && levels.back()->menu->entries().size() > 0 && levels.size() == 1)
                levels.back()->set_hot(-1);
            return;
        }
        menu_level& level = *levels[std::size_t(depth)];
        level.set_hot(level.entry_at(x_root, y_root));
        follow_hot(std::size_t(depth), false);
    }

    void handle(XEvent& event)
    {
        switch (event.type) {
        case MotionNotify:
            armed = true;
            pointer(event.xmotion.x_root, event.xmotion.y_root);
            break;
        case ButtonPress:
            if (event.xbutton.button > Button3)
                break;
            if (level_at(event.xbutton.x_root, event.xbutton.y_root) < 0) {
                done = true;
                result = 0;
            } else {
                armed = true;
                pointer(event.xbutton.x_root, event.xbutton.y_root);
            }
            break;
        case ButtonRelease: {
            if (event.xbutton.button > Button3 || !armed)
                break;
            const int depth = level_at(event.xbutton.x_root, event.xbutton.y_root);
            if (depth < 0)
                break;
            pointer(event.xbutton.x_root, event.xbutton.y_root);
            menu_level& level = *levels[std::size_t(depth)];
            if (level.hot >= 0 && is_command(level.menu->entries()[std::size_t(level.hot)])) {
                result = level.menu->entries()[std::size_t(level.hot)].id;
                done = true;
            }
            break;
        }
        case KeyPress: {
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            menu_level* deepest = levels.back().get();
            if (key == XK_Escape || key == XK_Left) {
                if (levels.size() > 1)
                    close_above(levels.size() - 1);
                else if (key == XK_Escape)
                    done = true;
            } else if (key == XK_Down || key == XK_Up) {
                step(deepest, key == XK_Down ? 1 : -1);
                close_above(levels.size());
            } else if (key == XK_Right) {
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
        if (event.xexpose.count == 0)
            paint();
        return;
    }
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
            XUngrabPointer(d, CurrentTime);
        }
        usleep(10000);
    }
    return false;
}

} // namespace

int track_popup_menu(const popup_menu_handle& menu, uintptr_t /*owner_window*/)
{
    x11_display* x = x11_display::get();
    if (!x || menu.entries().empty())
        return 0;
    Display* d = x->display();
    Window root_return, child_return;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    XQueryPointer(d, x->root(), &root_return, &child_return, &root_x, &root_y, &win_x, &win_y, &mask);

    menu_tracker tracker;
    tracker.x = x;
    tracker.open(menu, root_x, root_y, -1);
    XSync(d, False);
    const bool grabbed = grab_input(d, tracker.levels.front()->handle);
    x->push_modal(tracker.levels.front().get());
    while (!tracker.done)
        x->pump(-1);
    x->pop_modal(tracker.levels.front().get());
    if (grabbed) {
        XUngrabKeyboard(d, CurrentTime);
        XUngrabPointer(d, CurrentTime);
    }
    tracker.close_above(0);
    XFlush(d);
    return tracker.result;
}

} // namespace tessaro
