// Popup menus and message boxes on a private X server: drawn in the skin's colours, and menus
// taller than the screen scroll so that every item is reachable by mouse and keys. Clicks a window
// kept while it waited (a worker's load) open their menus where they were given, and die with the
// window when it is hidden. Named Xvfb* so that the group runs with the other window tests.
#include "xvfb_display.h"

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/editor_window.h"
#include "platform/menu_window.h"
#include "platform/popup_colours.h"
#include "platform/popup_menu.h"
#include "platform/window.h"
#include "platform/window_icon.h"
#include "platform/window_imp.h"
#include "screen_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace tessaro;

namespace
{


constexpr int screen_height = 1024; // the test server's screen

uint32_t rgb(colour c)
{
    return uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue();
}

colour colour_of(uint32_t value)
{
    return make_colour(value);
}

// A pixel of the picture, or a value no pixel has when the point lies outside it.
uint32_t pixel(const bitmap& b, int x, int y)
{
    return x >= 0 && y >= 0 && x < b.width() && y < b.height() ? test::rgb_at(b, x, y) : 0xFF000000u;
}

std::vector<std::wstring> numbered_items(int count)
{
    std::vector<std::wstring> items;
    for (int i = 0; i < count; ++i)
        items.push_back(L"Plug-in " + std::to_wstring(i + 1));
    return items;
}

// The most contrasting pixel in an area against the colour behind it, as a WCAG ratio.
double best_contrast(const bitmap& b, const rect& area, uint32_t behind)
{
    double best = 1;
    for (int y = area.y; y < area.y + area.height && y < b.height(); ++y)
        for (int x = area.x; x < area.x + area.width && x < b.width(); ++x)
            best = std::max(best, contrast_ratio(colour_of(pixel(b, x, y)), colour_of(behind)));
    return best;
}

struct shown_menu {
    std::string id;
    int width = 0;
    int height = 0;
};

shown_menu wait_for_menu()
{
    shown_menu m;
    m.id = xvfb::wait_for_window(menu_window_name, 10000);
    if (!m.id.empty())
        std::tie(m.width, m.height) = xvfb::window_size(m.id);
    return m;
}

// Where the middle of entry i of a scrolled menu is inside its window, at the given offset.
int entry_middle(const menu_layout& layout, std::size_t i, int offset)
{
    const rect r = layout.entries[i];
    return r.y + menu_scroll_band - offset + r.height / 2;
}

// The top-left corner of a window on the screen, from xdotool's geometry report.
std::optional<point> menu_test_window_place(const std::string& id)
{
    const std::string text = xvfb::xdotool("getwindowgeometry " + id);
    const auto at = text.find("Position: ");
    int x = 0, y = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "Position: %d,%d", &x, &y) != 2)
        return std::nullopt;
    return point(x, y);
}

// The whole screen (the root window), kept as a test artefact: menus are windows of their own
// beside their owner.
void save_screen_shot(const std::string& name)
{
    const std::string root = xvfb::xdotool("search --maxdepth 0 --name ''");
    if (!root.empty())
        test::save_window_shot(std::stoul(root), name);
}

// One widget filling a real window at 100, 100 of the screen: a right press opens a menu, left
// clicks are counted.
class menu_pad : public widget
{
  public:
    explicit menu_pad(dialog*& owner) : owner_(owner)
    {
        set_size(300, 200);
        imp().set_position(100, 100);
        imp().set_flag(flag_left | flag_right, true);
    }
    void paint(canvas& c) override { c.fill_rect(rect(width(), height(), 0, 0), colour(0x305070), 255); }
    void on_mouse(int kind, point) override
    {
        if (kind == mouse_left_click)
            ++clicks;
        if (kind == mouse_right_press) {
            ++menus;
            chosen = popup_menu({L"Load", L"Save", L"Rename"}, owner_, -1);
        }
    }
    int clicks = 0;
    int menus = 0;
    int chosen = -2;

  private:
    dialog*& owner_;
};

// The pad's window, with a gate that the test closes as the worker closes the main window's while
// it loads: input that comes meanwhile is kept.
struct gated_pad {
    dialog* owner = nullptr;
    std::unique_ptr<menu_pad> pad = std::make_unique<menu_pad>(owner);
    dialog d{pad.get(), [](dialog&) {}};
    bool open = true;
    int frames = 0;

    gated_pad()
    {
        owner = &d;
        static_cast<window&>(d).imp().set_title(L"tessaro-gated-pad");
        d.set_gate([this](const std::function<void()>& body) {
            if (!open)
                return false;
            body();
            return true;
        });
        d.set_tick_handler([this](dialog&) { ++frames; });
        d.show();
    }
    window_imp& win() { return static_cast<window&>(d).imp(); }
    // Serves the window's events until the condition holds; whether it did.
    template <class condition> bool pump_until(condition holds, int timeout_ms = 10000)
    {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(xvfb::deadline_ms(timeout_ms));
        while (!holds() && std::chrono::steady_clock::now() < until)
            editor_window::pump_events(10);
        return holds();
    }
    // The window's id once it is mapped and ran a frame; empty when it did not.
    std::string shown_id()
    {
        const std::string id = xvfb::wait_for_window("tessaro-gated-pad");
        return !id.empty() && pump_until([&] { return win().is_visible() && frames > 0; }) ? id
                                                                                           : std::string();
    }
    bool keeps(int mouse_kind) const
    {
        const auto& held = d.imp().held();
        return std::any_of(held.begin(), held.end(), [mouse_kind](const held_input& e) {
            return e.kind == held_input::pointer && e.mouse_kind == mouse_kind;
        });
    }
    // Opens the gate and waits for a frame through it, which runs what was kept first.
    bool open_and_run_a_frame()
    {
        open = true;
        const int before = frames;
        return pump_until([&] { return frames > before; });
    }
};

} // namespace

// A right click kept while the window waited opens its menu where it was given, not where the
// pointer is when it runs; the left click kept after it is dropped (the menu took the input), and
// the window takes the next click as its own.
TEST(XvfbMenu, AClickKeptWhileTheWindowWaitedOpensItsMenuWhereItWasGiven)
{
    gated_pad w;
    const std::string id = w.shown_id();
    ASSERT_FALSE(id.empty());
    w.open = false;
    xvfb::xdotool("mousemove 150 160 click 3");
    xvfb::xdotool("mousemove 260 230 click 1");
    xvfb::xdotool("mousemove 600 500");
    ASSERT_TRUE(w.pump_until([&] { return w.keeps(mouse_left_up) && w.keeps(mouse_leave); }))
        << "both clicks and the leave were kept";

    std::optional<point> place;
    std::thread driver([&place] {
        const shown_menu seen = wait_for_menu();
        if (seen.id.empty())
            return xvfb::dismiss_everything();
        place = menu_test_window_place(seen.id);
        xvfb::wait_for_keyboard_grab();
        test::capture_window_settled(std::stoul(seen.id), 5000);
        save_screen_shot("kept_click_menu_at_its_click");
        xvfb::xdotool("key Escape");
    });
    EXPECT_TRUE(w.open_and_run_a_frame());
    driver.join();
    EXPECT_EQ(w.pad->menus, 1);
    EXPECT_EQ(w.pad->chosen, -1);
    EXPECT_EQ(place, std::optional<point>(point(150, 160))) << "the menu opens at the right click";
    EXPECT_EQ(w.pad->clicks, 0) << "the left click kept after the menu's click is dropped";
    EXPECT_TRUE(w.d.imp().held().empty());

    xvfb::xdotool("mousemove 200 200 click 1");
    EXPECT_TRUE(w.pump_until([&] { return w.pad->clicks == 1; })) << "a new click is the window's own";
}

// A window hidden while it waited drops what it kept: shown again, it runs none of it.
TEST(XvfbMenu, AClickKeptByAWindowThatWasHiddenNeverRuns)
{
    gated_pad w;
    const std::string id = w.shown_id();
    ASSERT_FALSE(id.empty());
    w.open = false;
    xvfb::xdotool("mousemove 150 160 click 1");
    ASSERT_TRUE(w.pump_until([&] { return w.keeps(mouse_left_up); }));
    xvfb::xdotool("windowunmap --sync " + id);
    ASSERT_TRUE(w.pump_until([&] { return !w.win().is_visible(); }));
    xvfb::xdotool("windowmap --sync " + id);
    ASSERT_TRUE(w.pump_until([&] { return w.win().is_visible(); }));
    ASSERT_TRUE(w.open_and_run_a_frame());
    EXPECT_EQ(w.pad->clicks, 0);
    EXPECT_TRUE(w.d.imp().held().empty());
    test::save_window_shot(std::stoul(id), "kept_click_hidden_window_shown_again");

    xvfb::xdotool("mousemove 200 200 click 1");
    EXPECT_TRUE(w.pump_until([&] { return w.pad->clicks == 1; })) << "a new click is the window's own";
}

// A tall menu takes the screen's height, scrolls by the wheel to its end, and its last item is
// chosen by a click there; the picture of the menu scrolled to its end is kept.
TEST(XvfbTallMenu, WheelScrollsToTheLastItemAndAClickChoosesIt)
{
    const std::vector<std::wstring> items = numbered_items(200);
    const menu_layout layout = layout_menu(*build_item_menu(items, -1));
    ASSERT_GT(layout.extent.height, screen_height);
    xvfb::xdotool("mousemove 300 300");
    shown_menu seen;
    bitmap shot;
    std::thread driver([&] {
        seen = wait_for_menu();
        if (seen.id.empty())
            return xvfb::dismiss_everything();
        const int max_offset = layout.extent.height - (seen.height - 2 * menu_scroll_band);
        xvfb::xdotool("mousemove --window " + seen.id + " 60 400");
        xvfb::pause_ms(100);
        // Far more wheel steps than the menu needs: it stops at its end.
        xvfb::xdotool("click --repeat 120 --delay 5 5");
        const int last = entry_middle(layout, 199, max_offset);
        xvfb::xdotool("mousemove --window " + seen.id + " 60 " + std::to_string(last));
        // The last item lights up under the pointer once the menu reached its end.
        const colour hover = get_popup_colours().hover;
        shot = test::capture_window_when(std::stoul(seen.id),
                                         [&](const bitmap& b) { return pixel(b, 6, last) == rgb(hover); });
        test::save_window_shot(std::stoul(seen.id), "tall_menu_scrolled_to_end");
        xvfb::xdotool("click 1");
    });
    const int chosen = popup_menu(items, nullptr, -1);
    driver.join();
    EXPECT_EQ(chosen, 199);
    EXPECT_EQ(seen.height, screen_height);
    EXPECT_EQ(seen.width, layout.extent.width);
    ASSERT_GT(shot.width(), 0);
    // The lower arrow shows there is nothing more below, the upper one that there is above.
    const popup_colours& look = get_popup_colours();
    bool up_lit = false, down_dim = false;
    for (int x = 0; x < shot.width(); ++x) {
        up_lit = up_lit || pixel(shot, x, menu_scroll_band / 2) == rgb(look.text);
        down_dim = down_dim || pixel(shot, x, shot.height() - menu_scroll_band / 2) == rgb(look.disabled);
    }
    EXPECT_TRUE(up_lit);
    EXPECT_TRUE(down_dim);
}

// The pointer resting on the lower arrow band scrolls the menu to its end.
TEST(XvfbTallMenu, ArrowBandScrollsUntilTheEnd)
{
    const std::vector<std::wstring> items = numbered_items(200);
    const menu_layout layout = layout_menu(*build_item_menu(items, -1));
    xvfb::xdotool("mousemove 300 300");
    std::thread driver([&] {
        const shown_menu seen = wait_for_menu();
        if (seen.id.empty())
            return xvfb::dismiss_everything();
        const int max_offset = layout.extent.height - (seen.height - 2 * menu_scroll_band);
        const colour disabled = get_popup_colours().disabled;
        xvfb::xdotool("mousemove --window " + seen.id + " " + std::to_string(seen.width / 2) + " " +
                      std::to_string(seen.height - menu_scroll_band / 2));
        // Until the lower arrow turns dim: the end is reached.
        test::capture_window_when(
            std::stoul(seen.id),
            [&](const bitmap& b) {
                return pixel(b, seen.width / 2, seen.height - menu_scroll_band / 2) == rgb(disabled);
            },
            30000);
        xvfb::xdotool("mousemove --window " + seen.id + " 60 " +
                      std::to_string(entry_middle(layout, 198, max_offset)));
        xvfb::pause_ms(100);
        xvfb::xdotool("click 1");
    });
    const int chosen = popup_menu(items, nullptr, -1);
    driver.join();
    EXPECT_EQ(chosen, 198);
}

// From the keyboard: Down through all 200 items, End, Up from the first item wrapping round, and
// pages. The item the keys reach is shown lit at its place above the lower arrow band.
TEST(XvfbTallMenu, KeysReachTheLastItem)
{
    const std::vector<std::wstring> items = numbered_items(200);
    const menu_layout layout = layout_menu(*build_item_menu(items, -1));
    struct the_case {
        const char* keys;
        int chosen; // -1: any item past the hundredth, not checked on the screen
    };
    const the_case cases[] = {
        {"--repeat 200 --delay 2 Down", 199},
        {"End", 199},
        {"Home Up Up", 198},
        {"--repeat 3 --delay 2 Page_Down", -1},
    };
    for (const the_case& k : cases) {
        SCOPED_TRACE(k.keys);
        xvfb::xdotool("mousemove 5 300");
        bool lit = false;
        std::thread driver([&] {
            const shown_menu seen = wait_for_menu();
            if (seen.id.empty() || !xvfb::wait_for_keyboard_grab())
                return xvfb::dismiss_everything();
            xvfb::xdotool(std::string("key ") + k.keys);
            if (k.chosen >= 0) {
                const int max_offset = layout.extent.height - (seen.height - 2 * menu_scroll_band);
                const int y = entry_middle(layout, std::size_t(k.chosen), max_offset);
                const colour hover = get_popup_colours().hover;
                const auto shows = [&](const bitmap& b) { return pixel(b, 6, y) == rgb(hover); };
                lit = shows(test::capture_window_when(std::stoul(seen.id), shows, 5000));
            }
            xvfb::xdotool("key Return");
        });
        const int chosen = popup_menu(items, nullptr, -1);
        driver.join();
        if (k.chosen >= 0) {
            EXPECT_EQ(chosen, k.chosen);
            EXPECT_TRUE(lit);
        } else {
            EXPECT_GT(chosen, 100);
        }
    }
}

// A menu in the skin's panel colours: its surface, the item under the pointer, legible text and a
// greyed item.
TEST(XvfbMenuLook, MenuIsDrawnInThePanelColours)
{
    const std::vector<std::wstring> items{L"Open", L"Save", L"*Greyed", L"_Close"};
    const menu_layout layout = layout_menu(*build_item_menu(items, 0));
    xvfb::xdotool("mousemove 300 300");
    bitmap shot;
    std::thread driver([&] {
        const shown_menu seen = wait_for_menu();
        if (seen.id.empty())
            return xvfb::dismiss_everything();
        const rect save = layout.entries[1];
        xvfb::xdotool("mousemove --window " + seen.id + " " + std::to_string(save.x + save.width - 4) + " " +
                      std::to_string(save.y + save.height / 2));
        const colour hover = get_popup_colours().hover;
        shot = test::capture_window_when(std::stoul(seen.id), [&](const bitmap& b) {
            return pixel(b, save.x + 2, save.y + save.height / 2) == rgb(hover);
        });
        test::save_window_shot(std::stoul(seen.id), "menu_in_panel_colours");
        xvfb::xdotool("key Escape");
    });
    EXPECT_EQ(popup_menu(items, nullptr, 0), -1);
    driver.join();
    ASSERT_GT(shot.width(), 0);
    const popup_colours& look = get_popup_colours();
    const rect open = layout.entries[0], save = layout.entries[1], greyed = layout.entries[2];
    EXPECT_EQ(pixel(shot, 0, 0), rgb(look.line));
    EXPECT_EQ(pixel(shot, open.x + open.width - 3, open.y + 2), rgb(look.panel));
    EXPECT_EQ(pixel(shot, save.x + 2, save.y + save.height / 2), rgb(look.hover));
    const double open_contrast = best_contrast(shot, open, rgb(look.panel));
    EXPECT_GE(open_contrast, 4.5);
    EXPECT_GE(best_contrast(shot, save, rgb(look.hover)), 4.5);
    const double greyed_contrast = best_contrast(shot, greyed, rgb(look.panel));
    EXPECT_GE(greyed_contrast, 3.0);
    EXPECT_LT(greyed_contrast, open_contrast / 2); // drawn clearly dimmer than the enabled items
}

TEST(XvfbMenuLook, MessageBoxIsDrawnInThePanelColours)
{
    bitmap shot;
    std::thread driver([&] {
        const std::string id = xvfb::wait_for_window("Audio", 10000);
        if (id.empty())
            return xvfb::dismiss_everything();
        const colour raised = get_popup_colours().raised;
        shot = test::capture_window_when(std::stoul(id), [&](const bitmap& b) {
            for (int y = 0; y < b.height(); ++y)
                for (int x = 0; x < b.width(); ++x)
                    if (pixel(b, x, y) == rgb(raised))
                        return true;
            return false;
        });
        test::save_window_shot(std::stoul(id), "message_box");
        xvfb::xdotool("key --window " + id + " Return");
    });
    EXPECT_EQ(show_message_box(0, L"Audio",
                               L"The audio driver could not be started.\nJACK: no server is running.",
                               box_error),
              1);
    driver.join();
    ASSERT_GT(shot.width(), 0);
    const popup_colours& look = get_popup_colours();
    EXPECT_EQ(pixel(shot, 4, 4), rgb(look.panel));
    EXPECT_EQ(pixel(shot, shot.width() - 5, 4), rgb(look.panel));
    // The text, right of the icon, stands out from the panel.
    EXPECT_GE(best_contrast(shot, rect(shot.width() - 70, 40, 60, 12), rgb(look.panel)), 4.5);
    // Nothing of the old light grey box is left.
    int light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            light += pixel(shot, x, y) == 0xF0F0F0u || pixel(shot, x, y) == 0xE0E0E0u;
    EXPECT_EQ(light, 0);
}

// Read from the server: the icon property of a window, as xprop prints it.
static std::string icon_property(uintptr_t window)
{
    std::string text;
    FILE* pipe = popen(
        ("xprop -id " + std::to_string(window) + " -f _NET_WM_ICON 32x _NET_WM_ICON 2>/dev/null").c_str(),
        "r");
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe) && text.size() < 200)
        text += buffer;
    if (pipe)
        pclose(pipe);
    return text;
}

// The icon the GUI hands over goes on the plug-in editor windows: width, height, then ARGB
// values with the alpha unmultiplied.
TEST(XvfbWindowIcon, EditorWindowsCarryTheIcon)
{
    bitmap picture;
    ASSERT_TRUE(picture.allocate(2, 2, true));
    const uint8_t pixels[16] = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x00, 0x80,
                                0,    0,    0,    0,    0x10, 0x20, 0x30, 0xFF};
    std::copy(pixels, pixels + 16, picture.bits());
    set_window_icon(picture);
    editor_window editor(editor_window::callbacks{});
    ASSERT_TRUE(editor.create(L"Editor", "tessaro-editor", point(10, 10), size(100, 80), 0));
    EXPECT_NE(icon_property(editor.handle()).find("= 0x2, 0x2, 0xffff0000, 0x8000ff00, 0x0, 0xff302010"),
              std::string::npos)
        << icon_property(editor.handle());
    editor.destroy();
    set_window_icon(bitmap());
}
