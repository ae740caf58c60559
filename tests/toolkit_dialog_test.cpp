// The dialog's routing: clicks, double-clicks, drags and drops, hover, wheel, keys, change
// delivery after events, and handlers that delete widgets while they are dispatched.
#include "toolkit_test_support.h"

#include "platform/dialog_script.h"
#include "platform/globals.h"
#include "platform/popup_menu.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessaro;
using namespace toolkit_test;

namespace
{

// A root with two buttons side by side: a at 0..50, b at 100..150, both 50 high.
struct two_buttons {
    journal log;
    probe* root = new probe(&log, "root");
    probe* a = root->imp().add(new probe(&log, "a", 50, 50));
    probe* b = root->imp().add(new probe(&log, "b", 50, 50));
    headless h{root};
    two_buttons()
    {
        b->imp().set_position(100, 0);
        a->imp().set_flag(flag_left | flag_right | flag_hover, true);
        b->imp().set_flag(flag_left | flag_hover, true);
        h.frame();
        log.clear();
    }
    // The mouse lines without enters, leaves and moves.
    std::vector<std::string> presses() const
    {
        std::vector<std::string> out;
        for (const auto& line : log.lines) {
            const auto colon = line.rfind(':');
            const std::string kind = line.substr(colon + 1);
            if (kind != "0" && kind != "1" && kind != "2" &&
                kind.find_first_not_of("0123456789") == std::string::npos)
                out.push_back(line);
        }
        return out;
    }
};

TEST(ToolkitDialog, ClickGivesPressThenClick)
{
    two_buttons t;
    t.h.click(10, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:5"}));
    EXPECT_EQ(t.a->last_point, point(10, 10));
    EXPECT_EQ(t.h.d.imp().pressed, nullptr);
}

TEST(ToolkitDialog, MovingOffBeforeReleaseGivesDragsThenReleaseOutside)
{
    two_buttons t;
    t.h.move(10, 10);
    t.h.down(10, 10);
    EXPECT_TRUE(t.a->is_pressed());
    t.h.move(30, 10);
    t.h.move(120, 10);
    EXPECT_FALSE(t.a->is_pressed()) << "not a drag source: outside, it is not drawn pressed";
    t.h.move(130, 10);
    t.h.up(130, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:3", "a:3", "a:3", "a:7"}));
    EXPECT_EQ(t.b->last_point, point(30, 10)) << "b saw the pointer move over it";
}

TEST(ToolkitDialog, DoubleClickGivesPressThenDoubleClick)
{
    two_buttons t;
    t.h.click(10, 10);
    t.h.d.on_mouse(mouse_left_double, point(10, 10), 0);
    t.h.up(10, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:5", "a:4", "a:6", "a:5"}));
}

TEST(ToolkitDialog, RightAndMiddleButtons)
{
    two_buttons t;
    t.h.move(10, 10);
    t.h.d.on_mouse(mouse_right_down, point(10, 10), 0);
    t.h.move(20, 10);
    t.h.d.on_mouse(mouse_right_up, point(20, 10), 0);
    t.h.move(110, 10);
    t.h.d.on_mouse(mouse_right_down, point(110, 10), 0); // b takes no right button
    t.h.d.on_mouse(mouse_right_up, point(110, 10), 0);
    t.h.move(10, 10);
    t.h.d.on_mouse(mouse_middle_down, point(10, 10), 0); // a takes no middle button
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:14", "a:13", "a:15"}));
    EXPECT_EQ(t.h.d.imp().pressed, nullptr);
}

TEST(ToolkitDialog, DisabledWidgetsTakeNoPressButFocusMoves)
{
    two_buttons t;
    t.a->imp().set_flag(flag_focus, true);
    t.a->set_enabled(false);
    t.h.frame();
    t.h.click(10, 10);
    EXPECT_TRUE(t.presses().empty());
    EXPECT_TRUE(t.a->is_focused());
}

TEST(ToolkitDialog, HoverHighlightsOnlyEnabledWidgetsThatAskForIt)
{
    two_buttons t;
    t.h.move(10, 10);
    EXPECT_TRUE(t.a->is_hovered());
    t.h.move(75, 10);
    EXPECT_EQ(t.h.d.imp().highlight, nullptr) << "the root does not highlight";
    EXPECT_EQ(t.log.with(":0"), (std::vector<std::string>{"a:0", "root:0"}));
    EXPECT_EQ(t.log.with(":1"), (std::vector<std::string>{"a:1"}));
}

TEST(ToolkitDialog, KeysPassUpTheFocusChainUntilConsumed)
{
    journal log;
    auto* root = new probe(&log, "root");
    auto* panel = root->imp().add(new probe(&log, "panel", 100, 100));
    auto* field = panel->imp().add(new probe(&log, "field", 50, 50));
    field->imp().set_flag(flag_left | flag_focus, true);
    headless h(root);
    h.frame();
    h.click(10, 10);
    log.clear();
    EXPECT_FALSE(h.d.on_key(key_event{0, 'a'}));
    EXPECT_EQ(log.with(":key"), (std::vector<std::string>{"field:key", "panel:key", "root:key"}));
    panel->consumes_keys = true;
    log.clear();
    EXPECT_TRUE(h.d.on_key(key_event{0, 'b'}));
    EXPECT_EQ(log.with(":key"), (std::vector<std::string>{"field:key", "panel:key"}));
}

TEST(ToolkitDialog, ChangesPostedByAHandlerArriveBeforeTheEventReturns)
{
    two_buttons t;
    t.a->mouse_handler = [&t](int kind) {
        if (kind == mouse_left_click)
            t.h.d.post_change(9);
    };
    t.h.click(10, 10);
    EXPECT_EQ(t.log.with(":update9"), (std::vector<std::string>{"root:update9", "a:update9", "b:update9"}));
}

TEST(ToolkitDialog, WheelGoesToTheWidgetUnderThePointerUnlessAButtonHoldsOne)
{
    two_buttons t;
    t.a->pass_wheel = true;
    t.h.move(10, 10);
    t.h.d.on_mouse(mouse_wheel, point(10, 10), -1);
    EXPECT_EQ(t.log.with("wheel"), (std::vector<std::string>{"a:wheel-1", "root:wheel-1"}));
    t.log.clear();
    t.h.down(10, 10);
    t.h.d.on_mouse(mouse_wheel, point(10, 10), 1);
    EXPECT_TRUE(t.log.with("wheel").empty());
}

struct drag_case {
    two_buttons t;
    drag_case()
    {
        t.a->imp().set_flag(flag_drag | flag_drag_copy, true);
        t.b->accepts_drops = true;
    }
};

TEST(ToolkitDialog, DragPastThresholdDropsOnAnAcceptingWidget)
{
    drag_case c;
    auto& t = c.t;
    t.h.move(10, 10);
    t.h.down(10, 10);
    t.h.move(12, 10);
    EXPECT_FALSE(t.h.d.imp().dragging) << "2 pixels start no drag";
    t.h.move(10, 13);
    EXPECT_TRUE(t.h.d.imp().dragging) << "3 pixels in y start one";
    EXPECT_FALSE(t.h.d.imp().drag_copies);
    t.h.move(110, 10);
    EXPECT_TRUE(t.a->is_pressed()) << "a drag source stays pressed outside";
    EXPECT_EQ(t.h.d.imp().drop_target, &t.b->imp());
    EXPECT_TRUE(t.b->is_hovered());
    t.h.up(110, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:3", "a:3", "a:3", "a:7"}));
    EXPECT_EQ(t.log.with("drop"), (std::vector<std::string>{"b:can_drop", "b:can_drop", "b:drop"}));
    const auto at_drop = std::find(t.log.lines.begin(), t.log.lines.end(), "b:drop");
    const auto released = std::find(t.log.lines.begin(), t.log.lines.end(), "a:7");
    EXPECT_LT(at_drop, released) << "the drop comes before the source hears of the release";
    EXPECT_FALSE(t.h.d.imp().dragging);
    EXPECT_EQ(t.h.d.imp().drop_target, nullptr);
}

TEST(ToolkitDialog, CtrlAtTheStartMakesACopyOnlyForCopySources)
{
    drag_case c;
    auto& t = c.t;
    t.h.ctrl = true;
    t.h.move(10, 10);
    t.h.down(10, 10);
    t.h.move(110, 10);
    t.h.up(110, 10);
    EXPECT_EQ(t.log.with("drop").back(), "b:drop(copy)");
    t.a->imp().set_flag(flag_drag_copy, false);
    t.log.clear();
    t.h.move(10, 10);
    t.h.down(10, 10);
    t.h.move(110, 10);
    t.h.up(110, 10);
    EXPECT_EQ(t.log.with("drop").back(), "b:drop");
}

TEST(ToolkitDialog, ADragBelowTheThresholdNeverDrops)
{
    drag_case c;
    auto& t = c.t;
    // b sits right beside a: a slip of 2 pixels crosses onto it.
    t.b->imp().set_position(50, 0);
    t.h.frame();
    t.h.move(49, 10);
    t.h.down(49, 10);
    t.h.move(51, 10);
    t.h.up(51, 10);
    EXPECT_TRUE(t.log.with("drop").empty());
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:3", "a:7"}));
}

TEST(ToolkitDialog, LeavingAnAcceptingWidgetTellsIt)
{
    drag_case c;
    auto& t = c.t;
    t.h.move(10, 10);
    t.h.down(10, 10);
    t.h.move(110, 10);
    t.h.move(75, 10);
    EXPECT_EQ(t.log.with("drag_leave"), (std::vector<std::string>{"b:drag_leave"}));
    t.h.up(75, 10);
    EXPECT_EQ(t.log.with("b:drop").size(), 0u);
}

// A modal dialog or menu that takes the input ends the press under way: its release never comes.
TEST(ToolkitDialog, AModalOpenedByADoubleClickEndsThePressSoMovesAfterItDragNothing)
{
    two_buttons t;
    // The double-click opens a dialog, which ends the press before it runs.
    t.a->mouse_handler = [&t](int kind) {
        if (kind == mouse_left_double_click)
            t.h.d.on_cancel_mode();
    };
    t.h.click(10, 10);
    t.h.move(10, 10);
    t.h.d.on_mouse(mouse_left_double, point(10, 10), 0);
    // The release went to the dialog; the pointer moves on with no button held.
    t.h.move(10, 40);
    t.h.move(120, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:5", "a:4", "a:6", "a:7"}));
    EXPECT_EQ(t.h.d.imp().pressed, nullptr);
    EXPECT_TRUE(t.b->is_hovered()) << "with no press, the widget under the pointer is highlighted";
    // The next click is a click of its own.
    t.log.clear();
    t.h.click(110, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"b:4", "b:5"}));
}

TEST(ToolkitDialog, ACancelledDragLeavesItsTargetAndDropsNothing)
{
    drag_case c;
    auto& t = c.t;
    t.h.move(10, 10);
    t.h.down(10, 10);
    t.h.move(110, 10);
    ASSERT_EQ(t.h.d.imp().drop_target, &t.b->imp());
    t.h.d.on_cancel_mode();
    EXPECT_EQ(t.log.with("drag_leave"), (std::vector<std::string>{"b:drag_leave"}));
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:3", "a:7"}));
    EXPECT_FALSE(t.h.d.imp().dragging);
    EXPECT_EQ(t.h.d.imp().drop_target, nullptr);
    t.log.clear();
    t.h.move(120, 10);
    t.h.up(120, 10);
    EXPECT_TRUE(t.log.with("drop").empty());
    EXPECT_TRUE(t.presses().empty());
}

TEST(ToolkitDialog, AFailedDragOutLeavesLaterFileDropsToTheWindow)
{
    two_buttons t;
    std::vector<std::wstring> dropped;
    t.h.d.set_drop_handler([&dropped](dialog&, const std::vector<std::wstring>& paths) { dropped = paths; });
    // The window was never created: no drag can start.
    EXPECT_FALSE(t.h.d.imp().drag_file_out(L"/tmp/song.mid"));
    t.h.d.on_drop_files({L"/tmp/other.mid"});
    EXPECT_EQ(dropped, std::vector<std::wstring>{L"/tmp/other.mid"});
}

TEST(ToolkitDialog, ARowRebuiltUnderThePointerTakesOverThePress)
{
    journal log;
    auto* root = new probe(&log, "root");
    auto* row = root->imp().add(new probe(&log, "old", 100, 20));
    row->imp().set_flag(flag_left, true);
    headless h(root);
    h.frame();
    h.move(10, 10);
    h.down(10, 10);
    root->imp().clear_children();
    auto* rebuilt = root->imp().add(new probe(&log, "new", 100, 20));
    rebuilt->imp().set_flag(flag_left, true);
    h.frame();
    h.move(12, 10);
    EXPECT_TRUE(rebuilt->is_pressed());
    h.up(12, 10);
    EXPECT_EQ(log.with("new:5").size(), 1u);
}

// Handlers that delete widgets while the dialog dispatches to them (run under the sanitizers).
TEST(ToolkitDialog, AClickHandlerMayDeleteItsOwnWidget)
{
    two_buttons t;
    t.a->mouse_handler = [&t](int kind) {
        if (kind == mouse_left_click)
            delete t.a;
    };
    t.h.click(10, 10);
    EXPECT_EQ(t.root->child_count(), 1);
    t.h.move(20, 20);
    t.h.click(110, 10);
    EXPECT_EQ(t.presses().back(), "b:5");
}

TEST(ToolkitDialog, APressHandlerMayDeleteItsParent)
{
    journal log;
    auto* root = new probe(&log, "root");
    auto* panel = root->imp().add(new probe(&log, "panel", 100, 100));
    auto* button = panel->imp().add(new probe(&log, "button", 50, 50));
    button->imp().set_flag(flag_left | flag_hover, true);
    button->mouse_handler = [panel](int kind) {
        if (kind == mouse_left_press)
            delete panel;
    };
    headless h(root);
    h.frame();
    h.move(10, 10);
    h.d.on_mouse(mouse_left_double, point(10, 10), 0);
    h.move(20, 10);
    h.up(20, 10);
    h.frame();
    EXPECT_EQ(root->child_count(), 0);
    EXPECT_EQ(log.with("button:6").size(), 0u) << "no double-click to a deleted widget";
}

TEST(ToolkitDialog, DeletingTheDraggedWidgetDuringADrag)
{
    drag_case c;
    auto& t = c.t;
    t.h.move(10, 10);
    t.h.down(10, 10);
    t.h.move(110, 10);
    delete t.a;
    EXPECT_EQ(t.h.d.imp().pressed, nullptr);
    t.h.move(115, 10);
    t.h.up(115, 10);
    EXPECT_TRUE(t.log.with("b:drop").empty());
    // The drop handler deletes the dragged widget too.
    auto* again = t.root->imp().add(new probe(&t.log, "again", 50, 50));
    again->imp().set_flag(flag_left | flag_drag, true);
    t.b->drop_handler = [again] { delete again; };
    t.h.frame();
    t.h.move(10, 10);
    t.h.down(10, 10);
    t.h.move(110, 10);
    t.h.up(110, 10);
    EXPECT_EQ(t.root->child_count(), 1);
    EXPECT_EQ(t.log.with("again:7").size(), 0u);
}

TEST(ToolkitDialog, AnEnterHandlerMayDeleteTheWidgetItEnters)
{
    two_buttons t;
    t.b->mouse_handler = [&t](int kind) {
        if (kind == mouse_entered)
            delete t.b;
    };
    t.h.move(110, 10);
    t.h.move(120, 10);
    EXPECT_EQ(t.root->child_count(), 1);
}

// A gate that lets the tree in only while it is open.
struct closable_gate {
    bool open = false;
    explicit closable_gate(dialog& d)
    {
        d.set_gate([this](const std::function<void()>& body) {
            if (!open)
                return false;
            body();
            return true;
        });
    }
};

// Clicks, drags and keys that come while the gate is closed wait, in order, and run once a frame
// gets through; what comes after the gate opened goes behind them.
TEST(ToolkitDialog, InputTheGateKeepsOutRunsInOrderOnceItOpens)
{
    two_buttons t;
    closable_gate gate(t.h.d);
    t.root->consumes_keys = true;
    t.h.click(10, 10);
    t.h.d.on_key(key_event{0, 'x'});
    // A drag from a onto b: its moves come while the gate is closed.
    t.h.move(10, 10);
    t.h.down(10, 10);
    t.h.move(30, 10);
    t.h.move(120, 10);
    t.h.up(120, 10);
    t.h.frame();
    EXPECT_TRUE(t.log.lines.empty()) << "nothing runs while the gate is closed";

    gate.open = true;
    t.h.frame();
    // The moves of one stretch count as the last of them.
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:5", "a:4", "a:3", "a:7"}));
    EXPECT_EQ(t.log.with(":key"), (std::vector<std::string>{"root:key"}));
    const auto key_at = std::find(t.log.lines.begin(), t.log.lines.end(), "root:key");
    EXPECT_EQ(std::count(t.log.lines.begin(), key_at, "a:5"), 1) << "the key between the click and the drag";
    EXPECT_EQ(std::count(key_at, t.log.lines.end(), "a:7"), 1);
    EXPECT_EQ(t.h.d.imp().pressed, nullptr);
    EXPECT_EQ(t.h.d.imp().mode, press_none);

    // Closed again: a click on a waits; the gate opens and a click on b comes before any frame.
    t.log.clear();
    gate.open = false;
    t.h.click(10, 10);
    gate.open = true;
    t.h.click(110, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:5", "b:4", "b:5"}));
}

// Kept input runs with the modifiers held when it came, not those of the replay.
TEST(ToolkitDialog, KeptInputRunsWithTheModifiersItCameWith)
{
    two_buttons t;
    closable_gate gate(t.h.d);
    std::vector<bool> ctrl_at_click;
    t.a->mouse_handler = [&ctrl_at_click](int kind) {
        if (kind == mouse_left_click)
            ctrl_at_click.push_back(is_control_down());
    };
    {
        const key_event_modifiers held(true, false, false);
        t.h.click(10, 10);
    }
    gate.open = true;
    t.h.frame();
    EXPECT_EQ(ctrl_at_click, std::vector<bool>{true});
}

// However long the gate stays closed, the kept input is bounded: moves fold into one, and past the
// bound only releases are kept, so that no widget is left pressed.
TEST(ToolkitDialog, KeptInputIsBoundedAndLeavesNoPressBehind)
{
    two_buttons t;
    closable_gate gate(t.h.d);
    for (int i = 0; i < 1000; ++i)
        t.h.move(10 + i % 40, 10);
    EXPECT_EQ(t.h.d.imp().held().size(), 1u);
    for (int i = 0; i < 1000; ++i)
        t.h.click(10 + i % 40, 10);
    EXPECT_LE(t.h.d.imp().held().size(), dialog_imp::held_limit + dialog_imp::held_release_room);
    gate.open = true;
    t.h.frame();
    EXPECT_EQ(t.h.d.imp().held().size(), 0u);
    EXPECT_EQ(t.h.d.imp().pressed, nullptr);
    EXPECT_EQ(t.h.d.imp().mode, press_none);
    const auto presses = t.log.with("a:4").size();
    EXPECT_GT(presses, 50u);
    EXPECT_EQ(t.log.with("a:5").size(), presses) << "every kept press has its release";
    // The next click is a click of its own.
    t.log.clear();
    t.h.click(110, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"b:4", "b:5"}));
}

// A modal dialog takes the input: what the gate kept for the window before it opened is dropped,
// as the window drops what comes while it is open.
TEST(ToolkitDialog, AModalDropsTheKeptInput)
{
    two_buttons t;
    closable_gate gate(t.h.d);
    t.h.click(10, 10);
    t.h.d.on_cancel_mode();
    gate.open = true;
    t.h.frame();
    EXPECT_TRUE(t.presses().empty());
    EXPECT_EQ(t.h.d.imp().held().size(), 0u);
}

// Kept input belongs to the window it was given to: when the window goes (a host closing the
// plug-in's editor while the worker loads), what it kept goes with it and the window shown next runs
// none of it; a press that ran before ends without a click once the gate lets the tree in.
TEST(ToolkitDialog, KeptInputGoesWithItsWindow)
{
    two_buttons t;
    closable_gate gate(t.h.d);
    t.root->consumes_keys = true;
    gate.open = true;
    t.h.move(10, 10);
    t.h.down(10, 10);
    gate.open = false;
    t.h.up(10, 10);
    t.h.click(110, 10);
    t.h.d.on_key(key_event{0, 'x'});
    t.h.d.on_destroyed();
    EXPECT_EQ(t.presses(), std::vector<std::string>{"a:4"}) << "nothing runs while the gate is closed";

    gate.open = true;
    t.h.frame();
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:4", "a:7"}));
    EXPECT_TRUE(t.log.with(":key").empty());
    EXPECT_TRUE(t.h.d.imp().held().empty());
    EXPECT_EQ(t.h.d.imp().pressed, nullptr);
    EXPECT_EQ(t.h.d.imp().mode, press_none);
    // The window shown again takes a click of its own.
    t.log.clear();
    t.h.click(110, 10);
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"b:4", "b:5"}));
}

// Scripted menus for one test: what they record, and no answer (dismissed).
struct menu_script {
    menu_script() { dialog_script::begin(); }
    ~menu_script() { dialog_script::end(); }
    menu_script(const menu_script&) = delete;
    menu_script& operator=(const menu_script&) = delete;
    std::vector<std::optional<point>> places() const
    {
        std::vector<std::optional<point>> out;
        for (const dialog_record& r : dialog_script::records())
            out.push_back(r.at);
        return out;
    }
};

// A right press kept while the gate was closed opens its menu where the press was, not where the
// pointer is when it runs. The menu takes the input as it opens (as any modal does): what was kept
// after the press is dropped, not run on the widgets under it.
TEST(ToolkitDialog, AKeptClickOpensItsMenuWhereItWasAndWhatCameAfterIsDropped)
{
    two_buttons t;
    closable_gate gate(t.h.d);
    menu_script script;
    t.root->consumes_keys = true;
    int menus_per_press = 1;
    t.a->mouse_handler = [&t, &menus_per_press](int kind) {
        if (kind != mouse_right_press)
            return;
        for (int i = 0; i < menus_per_press; ++i)
            popup_menu({L"Load", L"Save"}, &t.h.d, -1);
        // The menu took the input while it was open.
        t.h.d.on_cancel_mode();
    };
    t.h.d.on_mouse(mouse_right_down, point(12, 20), 0);
    t.h.d.on_mouse(mouse_right_up, point(12, 20), 0);
    t.h.click(110, 10);
    t.h.d.on_key(key_event{0, 'x'});
    t.h.move(140, 40);
    gate.open = true;
    t.h.frame();
    EXPECT_EQ(script.places(), std::vector<std::optional<point>>{point(12, 20)});
    EXPECT_EQ(t.presses(), (std::vector<std::string>{"a:14", "a:17"}));
    EXPECT_TRUE(t.log.with(":key").empty());
    EXPECT_TRUE(t.h.d.imp().held().empty());
    EXPECT_EQ(t.h.d.imp().pressed, nullptr);

    // A live press opens at its own place too; a second menu, opened from the first one's choice,
    // and a menu opened by no pointer event (a key, a frame) open at the pointer.
    menus_per_press = 2;
    t.h.move(30, 40);
    t.h.d.on_mouse(mouse_right_down, point(30, 40), 0);
    t.h.d.on_mouse(mouse_right_up, point(30, 40), 0);
    popup_menu({L"Load"}, &t.h.d, -1);
    EXPECT_EQ(script.places(),
              (std::vector<std::optional<point>>{point(12, 20), point(30, 40), std::nullopt, std::nullopt}));
}

} // namespace
