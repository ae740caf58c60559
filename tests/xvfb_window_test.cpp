// Windows, the message loop and popup menus on a private X server driven by xdotool. Every test
// here is named Xvfb* so that the group runs alone with ctest -R Xvfb.
#include "xvfb_display.h"

#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/globals.h"
#include "platform/menu_window.h"
#include "platform/message_box.h"
#include "platform/popup_menu.h"
#include "platform/window.h"
#include "platform/window_imp.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tessaro;

namespace
{


struct mouse_record {
    int kind;
    point at;
    int steps;
};

// Records what the window reports; closes itself when a test runs too long, so the loop ends.
class recorder : public window
{
  public:
    std::vector<mouse_record> mouse;
    std::vector<key_event> keys;
    // Control, shift and alt as the queries answered them while each key was handled.
    std::vector<std::array<bool, 3>> key_modifiers;
    int close_queries = 0;
    int destroyed = 0;
    std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool timed_out = false;

    void on_mouse(int kind, point at, int steps) override { mouse.push_back({kind, at, steps}); }
    bool on_key(const key_event& key) override
    {
        keys.push_back(key);
        key_modifiers.push_back({is_control_down(), is_shift_down(), is_alt_down()});
        return true;
    }
    bool may_close() override
    {
        ++close_queries;
        return true;
    }
    void on_destroyed() override { ++destroyed; }
    void on_timer() override
    {
        if (!timed_out && std::chrono::steady_clock::now() > deadline) {
            timed_out = true;
            close();
        }
    }
};

std::vector<int> kinds_without_moves(const std::vector<mouse_record>& records)
{
    std::vector<int> kinds;
    for (const auto& r : records)
        if (r.kind != mouse_move)
            kinds.push_back(r.kind);
    return kinds;
}

// Shows a window at 100, 100 of 300 x 200 and waits until the server has mapped it.
void show_at_100(recorder& w)
{
    w.imp().set_position(100, 100);
    w.set_size(300, 200);
    w.imp().set_title(L"tessaro-test");
    w.imp().show();
}

} // namespace

TEST(XvfbWindow, PointerKeysAndCloseGoThroughTheLoop)
{
    recorder w;
    show_at_100(w);
    ASSERT_TRUE(w.imp().exists());
    ASSERT_NE(w.imp().get_canvas(), nullptr);

    std::thread driver([] {
        if (xvfb::wait_for_window("tessaro-test").empty())
            return;
        xvfb::xdotool("mousemove 20 20");
        xvfb::pause_ms(150);
        xvfb::xdotool("mousemove 150 150");
        xvfb::pause_ms(150);
        xvfb::xdotool("mousemove 160 150");
        xvfb::pause_ms(150);
        xvfb::xdotool("click --repeat 2 --delay 80 1");
        xvfb::pause_ms(700);
        xvfb::xdotool("click 3");
        xvfb::pause_ms(700);
        xvfb::xdotool("click 4");
        xvfb::pause_ms(100);
        xvfb::xdotool("click 5");
        xvfb::pause_ms(100);
        xvfb::xdotool("key ctrl+c");
        xvfb::xdotool("key c");
        xvfb::xdotool("key ctrl+shift+Left");
        xvfb::pause_ms(150);
        xvfb::xdotool("mousemove 20 20");
        xvfb::pause_ms(150);
        xvfb::xdotool("key alt+F4");
    });
    run_message_loop();
    driver.join();

    EXPECT_FALSE(w.timed_out);
    EXPECT_FALSE(w.imp().exists());
    EXPECT_EQ(w.destroyed, 1);
    EXPECT_EQ(w.close_queries, 1);

    ASSERT_GE(w.mouse.size(), 2u);
    EXPECT_EQ(w.mouse[0].kind, mouse_enter);
    EXPECT_EQ(w.mouse[1].kind, mouse_move);
    EXPECT_EQ(kinds_without_moves(w.mouse),
              (std::vector<int>{mouse_enter, mouse_left_down, mouse_left_up, mouse_left_double, mouse_left_up,
                                mouse_right_down, mouse_right_up, mouse_wheel, mouse_wheel, mouse_leave}));
    std::vector<int> steps;
    for (const auto& r : w.mouse) {
        if (r.kind == mouse_wheel)
            steps.push_back(r.steps);
        if (r.kind == mouse_left_down) {
            EXPECT_EQ(r.at, point(60, 50));
        }
        if (r.kind == mouse_leave) {
            EXPECT_EQ(r.at, point(20, 20)); // screen position
        }
    }
    EXPECT_EQ(steps, (std::vector<int>{-1, 1}));

    // Ctrl+C is kind 1 with the letter; its control character 3 is no key event. Alt+F4 gives none.
    ASSERT_EQ(w.keys.size(), 3u);
    EXPECT_EQ(w.keys[0].kind, key_control);
    EXPECT_EQ(w.keys[0].code, 'C');
    EXPECT_EQ(w.keys[1].kind, key_character);
    EXPECT_EQ(w.keys[1].code, 'c');
    EXPECT_EQ(w.keys[2].kind, key_special);
    EXPECT_EQ(w.keys[2].code, 7);
}

// A key is handled with the modifiers it was pressed with, though they may be up again by the time
// a busy program gets to it: here they never go down, the keys are sent to the window.
TEST(XvfbWindow, KeysAreHandledWithTheirOwnModifiers)
{
    recorder w;
    show_at_100(w);
    std::thread driver([] {
        const std::string id = xvfb::wait_for_window("tessaro-test");
        if (!id.empty())
            xvfb::xdotool("key --window " + id + " alt+Right shift+Left Left alt+F4");
    });
    run_message_loop();
    driver.join();
    EXPECT_FALSE(w.timed_out);
    EXPECT_EQ(w.key_modifiers, (std::vector<std::array<bool, 3>>{
                                   {false, false, true}, {false, true, false}, {false, false, false}}));
}

// Pointer input that came while a dialog held the input was dropped; when the dialog ends the window
// learns where the pointer went, so no hover is left where the pointer was before it.
TEST(XvfbWindow, PointerMovedWhileADialogRanIsReportedWhenItEnds)
{
    recorder w;
    show_at_100(w);
    ASSERT_FALSE(xvfb::wait_for_window("tessaro-test").empty());
    x11_display* x = x11_display::current();
    ASSERT_NE(x, nullptr);
    auto warp_to = [x](int screen_x, int screen_y) {
        XWarpPointer(x->display(), None, x->root(), 0, 0, 0, 0, screen_x, screen_y);
        XSync(x->display(), False); // the crossing and motion events are queued once this returns
    };
    auto last_kind_is = [&w](int kind) { return !w.mouse.empty() && w.mouse.back().kind == kind; };

    struct {
        const char* what;
        point to;
        int kind;
        point at;
    } const cases[] = {
        {"moved within the window", {180, 160}, mouse_move, {80, 60}},
        {"moved out of the window", {20, 20}, mouse_leave, {20, 20}},
    };
    for (const auto& c : cases) {
        warp_to(150, 150);
        ASSERT_TRUE(xvfb::wait_until([&] {
            x->pump(0);
            return last_kind_is(mouse_move) && w.mouse.back().at == point(50, 50);
        })) << c.what;
        x->push_modal(nullptr);
        const std::size_t before = w.mouse.size();
        warp_to(c.to.x, c.to.y);
        x->pump(0);
        EXPECT_EQ(w.mouse.size(), before) << c.what << ": the dialog holds the input";
        x->pop_modal(nullptr);
        x->pump(0);
        ASSERT_TRUE(last_kind_is(c.kind)) << c.what;
        EXPECT_EQ(w.mouse.back().at, c.at) << c.what;
    }
    w.imp().destroy();
}

TEST(XvfbWindow, RefusedCloseKeepsTheWindow)
{
    class refusing : public recorder
    {
      public:
        bool may_close() override
        {
            ++close_queries;
            return false;
        }
    };
    refusing w;
    show_at_100(w);
    w.close();
    EXPECT_TRUE(w.imp().exists());
    EXPECT_EQ(w.close_queries, 1);
    // A second loop call while none runs, with the window shown, would run; a hidden window's would not.
    w.imp().destroy();
    EXPECT_FALSE(w.imp().exists());
    run_message_loop(); // no window shown: returns at once
}

TEST(XvfbWindow, NewSizeWaitsForTheTickAndRebuildsTheCanvas)
{
    class resizing : public recorder
    {
      public:
        int ticks = 0;
        bool unchanged_until_tick = false;
        size canvas_size;
        void on_timer() override
        {
            recorder::on_timer();
            if (++ticks == 2) {
                set_size(320, 240);
                unchanged_until_tick = imp().client_size() == size(300, 200);
            } else if (ticks > 2 && imp().client_size() == size(320, 240)) {
                if (canvas* c = imp().get_canvas())
                    canvas_size = size(c->width(), c->height());
                close();
            }
        }
    };
    resizing w;
    show_at_100(w);
    run_message_loop();
    EXPECT_FALSE(w.timed_out);
    EXPECT_TRUE(w.unchanged_until_tick);
    EXPECT_EQ(w.canvas_size, size(320, 240));
}

TEST(XvfbWindow, EmbeddedWindowLivesInItsHostAndEndsNoLoop)
{
    class host_window : public recorder
    {
      public:
        window* child = nullptr;
        int ticks = 0;
        bool child_gone_before_close = false;
        void on_timer() override
        {
            recorder::on_timer();
            if (++ticks == 3 && child)
                child->imp().destroy();
            if (ticks == 6) {
                child_gone_before_close = !child->imp().exists();
                close();
            }
        }
    };
    host_window host;
    show_at_100(host);
    recorder child;
    std::vector<size> told;
    child.imp().set_position(10, 20);
    child.set_size(50, 40);
    child.embed(host.imp().native_handle(), [&told](size s) { told.push_back(s); });
    child.imp().show();
    ASSERT_TRUE(child.imp().exists());
    EXPECT_TRUE(child.imp().embedded());
    EXPECT_EQ(child.get_position(), point(110, 120)); // screen position of the child
    host.child = &child;
    run_message_loop();
    EXPECT_TRUE(host.child_gone_before_close); // the child's destruction did not end the loop
    EXPECT_EQ(host.ticks, 6);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), size(50, 40));
}

// The worker and, in the plug-in build, the audio thread ask whether a window shows while the GUI
// thread makes, shows and destroys windows (menus, boxes, pages): they get an answer without ever
// reading the GUI thread's list of windows as it grows.
TEST(XvfbWindow, WhetherAWindowShowsIsAskedFromOtherThreadsWhileWindowsComeAndGo)
{
    EXPECT_FALSE(window_imp::any_visible_top_level());
    std::atomic<bool> done{false};
    std::atomic<long> answers{0};
    std::thread asker([&] {
        while (!done) {
            window_imp::any_visible_top_level();
            ++answers;
        }
    });
    {
        recorder shown;
        show_at_100(shown);
        EXPECT_TRUE(window_imp::any_visible_top_level());
        for (int round = 0; round < 20; ++round) {
            // Enough windows at once that the list of them moves to a larger store.
            std::vector<std::unique_ptr<recorder>> more;
            for (int i = 0; i < 40; ++i) {
                more.push_back(std::make_unique<recorder>());
                more.back()->set_size(20, 20);
                more.back()->imp().show();
            }
            more.clear();
            EXPECT_TRUE(window_imp::any_visible_top_level());
        }
        shown.imp().destroy();
        EXPECT_FALSE(window_imp::any_visible_top_level());
    }
    done = true;
    asker.join();
    EXPECT_GT(answers, 0);
}

TEST(XvfbMenu, PopupMenuReturnsTheClickedItemOrMinusOneOnEscape)
{
    const std::vector<std::wstring> items{L"Off", L"_Bar", L"~4"};
    const menu_layout layout = layout_menu(*build_item_menu(items, -1));
    ASSERT_EQ(layout.entries.size(), 4u); // Off, separator, Bar, 4
    EXPECT_EQ(layout.columns, 2);
    const rect bar = layout.entries[2];
    xvfb::xdotool("mousemove 300 300");

    std::thread clicker([bar] {
        if (xvfb::wait_for_window(menu_window_name).empty())
            return xvfb::dismiss_everything();
        xvfb::xdotool("mousemove " + std::to_string(300 + bar.x + bar.width / 2) + " " +
                      std::to_string(300 + bar.y + bar.height / 2));
        xvfb::pause_ms(100);
        xvfb::xdotool("click 1");
    });
    const int chosen = popup_menu(items, nullptr, -1);
    clicker.join();
    EXPECT_EQ(chosen, 1);

    xvfb::xdotool("mousemove 300 300");
    std::thread escaper([] {
        xvfb::wait_for_window(menu_window_name);
        xvfb::pause_ms(100);
        xvfb::xdotool("key Escape");
    });
    EXPECT_EQ(popup_menu(items, nullptr, 0), -1);
    escaper.join();
}

TEST(XvfbMenu, FileMenuOfFortyProjectsShowsTwoColumns)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tessaro-menu-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (int i = 0; i < 40; ++i)
        std::ofstream(folder / ("song" + std::to_string(100 + i) + ".tessaro_project")) << "x";
    const std::vector<std::wstring> items{L"Reset", L"*Greyed"};
    std::vector<std::wstring> paths;
    const menu_layout layout =
        layout_menu(*build_file_menu(items, folder.wstring(), L"tessaro_project", false, paths));
    EXPECT_EQ(layout.columns, 2);
    // The given items follow the separator at the foot of the second column.
    const rect reset = layout.entries[41];
    EXPECT_EQ(layout.entries[0].x, layout.entries[31].x);
    EXPECT_GT(layout.entries[32].x, layout.entries[31].x);
    EXPECT_EQ(reset.x, layout.entries[32].x);

    xvfb::xdotool("mousemove 20 20");
    std::pair<int, int> shown{0, 0};
    std::thread clicker([&shown, reset] {
        const std::string id = xvfb::wait_for_window(menu_window_name);
        if (id.empty())
            return xvfb::dismiss_everything();
        shown = xvfb::window_size(id);
        xvfb::xdotool("mousemove " + std::to_string(20 + reset.x + reset.width / 2) + " " +
                      std::to_string(20 + reset.y + reset.height / 2));
        xvfb::pause_ms(100);
        xvfb::xdotool("click 1");
    });
    std::wstring chosen = L"previous";
    const int result = popup_file_menu(items, chosen, nullptr, folder.wstring(), L"tessaro_project", false);
    clicker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chosen, L"");
    EXPECT_EQ(shown.first, layout.extent.width);
    EXPECT_EQ(shown.second, layout.extent.height);
    fs::remove_all(folder);
}

TEST(XvfbDialogs, MessageBoxAnswersFromTheKeyboard)
{
    std::thread answer([] {
        if (xvfb::wait_for_window("Question").empty())
            return xvfb::dismiss_everything();
        xvfb::pause_ms(150);
        xvfb::xdotool("key Escape");
    });
    EXPECT_EQ(show_message_box(0, L"Question", L"Save the project?", box_yes_no_cancel), 2);
    answer.join();
    std::thread confirm([] {
        if (xvfb::wait_for_window("Note").empty())
            return xvfb::dismiss_everything();
        xvfb::pause_ms(150);
        xvfb::xdotool("key Return");
    });
    EXPECT_EQ(show_message_box(0, L"Note", L"Done.", box_yes_no), 1);
    confirm.join();
}

// A box or dialog stands centred over its owner and keeps the frame a window manager puts around it
// on the screen: its own frame once the window manager has framed it, else its owner's; without a
// window manager (no frame said) as before. The point is the frame's corner.
TEST(XvfbDialogs, ADialogIsCentredWithItsFrameKeptOnTheScreen)
{
    x11_display* x = x11_display::get();
    ASSERT_TRUE(x);
    Display* d = x->display();
    recorder owner, dialog;
    owner.imp().set_position(900, 800);
    owner.set_size(300, 200);
    owner.imp().show();
    ASSERT_TRUE(dialog.imp().create_window());
    XSync(d, False);
    const Window owner_id = Window(owner.imp().native_handle()),
                 dialog_id = Window(dialog.imp().native_handle());
    const auto set_frame = [&](Window w, std::array<long, 4> sides) {
        if (sides == std::array<long, 4>{})
            XDeleteProperty(d, w, x->atom("_NET_FRAME_EXTENTS"));
        else
            XChangeProperty(d, w, x->atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(sides.data()), 4);
        XSync(d, False);
    };
    struct frame_case {
        const char* what;
        std::array<long, 4> owner_frame, dialog_frame; // left, right, top, bottom; none when all 0
        size box;
        point at;
    };
    const frame_case cases[] = {
        {"no window manager", {}, {}, size(200, 100), point(950, 850)},
        {"a tall dialog, no window manager", {}, {}, size(200, 300), point(950, 724)},
        {"the owner's frame", {4, 4, 30, 6}, {}, size(200, 100), point(946, 832)},
        {"a tall dialog in the owner's frame", {4, 4, 30, 6}, {}, size(200, 300), point(946, 688)},
        {"the dialog's own frame first", {4, 4, 30, 6}, {10, 10, 60, 10}, size(200, 300), point(940, 654)},
        {"wider than the screen's right part", {4, 4, 30, 6}, {}, size(500, 100), point(772, 832)},
        {"taller than the screen", {4, 4, 30, 6}, {}, size(200, 1100), point(946, 0)},
    };
    const auto xy = [](point p) { return std::make_pair(p.x, p.y); };
    for (const frame_case& c : cases) {
        set_frame(owner_id, c.owner_frame);
        set_frame(dialog_id, c.dialog_frame);
        EXPECT_EQ(xy(x->centred_over(owner_id, c.box, dialog_id)), xy(c.at)) << c.what;
    }
    // Without an owner: centred on the screen, in the dialog's own frame.
    set_frame(dialog_id, {10, 10, 60, 10});
    EXPECT_EQ(xy(x->centred_over(0, size(200, 300), dialog_id)),
              std::make_pair((1280 - 220) / 2, (1024 - 370) / 2));
    dialog.imp().destroy();
    owner.imp().destroy();
}
