// The widget tree: sizes, flags, the layout, paint and change passes, hit tests and destruction.
#include "toolkit_test_support.h"

#include "gui/toolkit/widget_painter.h"
#include "gui/toolkit/widget_signal.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace toolkit_test;

namespace
{

TEST(ToolkitWidget, SizesAreClampedToMinimumAndNonZeroMaximum)
{
    struct sizes {
        int min_w, min_h, max_w, max_h, w, h, want_w, want_h;
    };
    const sizes table[] = {
        {10, 10, 0, 0, 5, 5, 10, 10},         // below the minimum
        {0, 0, 0, 0, 5000, 7000, 5000, 7000}, // a maximum of 0 places no limit
        {0, 0, 50, 40, 60, 60, 50, 40},       // above the maximum
        {0, 0, 0, 0, -4, -9, 0, 0},           // negative becomes 0
    };
    for (const sizes& s : table) {
        widget w;
        w.set_min_size(s.min_w, s.min_h);
        w.set_max_size(s.max_w, s.max_h);
        w.set_size(s.w, s.h);
        EXPECT_EQ(w.get_size(), size(s.want_w, s.want_h));
    }
    widget w;
    w.set_size(5, 5);
    w.set_min_size(20, 3);
    // Height 5 is above the new minimum of 3, so only the width rises, to 20.
    EXPECT_EQ(w.get_size(), size(20, 5)) << "a new minimum applies to the current size";
}

TEST(ToolkitWidget, HiddenAndNotShownWidgets)
{
    journal log;
    auto* root = new probe(&log, "root");
    auto* hidden = root->imp().add(new probe(&log, "hidden", 50, 50));
    auto* hidden_child = hidden->imp().add(new probe(&log, "hidden_child", 10, 10));
    auto* ghost = root->imp().add(new probe(&log, "ghost", 50, 50));
    ghost->imp().set_position(60, 0);
    hidden->imp().set_visible(false);
    ghost->imp().set_shown(false);
    headless h(root);
    h.frame();
    EXPECT_EQ(hidden->arranged, 0);
    // An invisible widget is not laid out, and neither are its children.
    EXPECT_EQ(hidden_child->arranged, 0);
    EXPECT_EQ(ghost->arranged, 1) << "a widget that is not shown is still laid out";
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.find("hidden:paint"), std::string::npos) << line;
        EXPECT_EQ(line.find("hidden_child"), std::string::npos) << line;
        EXPECT_EQ(line.find("ghost:paint"), std::string::npos) << line;
    }
    // (5, 5) is inside the hidden 50 by 50 child, yet the hit goes to root.
    EXPECT_EQ(root->imp().hit_test(point(5, 5)), &root->imp());
    // set_visible(false) calls on_visible at once, before the first frame, so its line comes
    // first.
    EXPECT_EQ(log.lines.front(), "hidden:hidden");
}

TEST(ToolkitWidget, DisablingAParentDisablesDescendantsButKeepsTheirOwnBits)
{
    auto* root = new widget;
    auto* parent = root->imp().add(new widget);
    auto* child = parent->imp().add(new widget);
    headless h(root);
    parent->set_enabled(false);
    h.frame();
    EXPECT_FALSE(child->is_enabled());
    // The child's own bit stays set; is_enabled also looks at its ancestors.
    EXPECT_TRUE(child->imp().has(flag_enabled));
    parent->set_enabled(true);
    h.frame();
    EXPECT_TRUE(child->is_enabled());
}

TEST(ToolkitWidget, ChildDisabledUnderADisabledParentStaysDisabled)
{
    auto* root = new widget;
    auto* parent = root->imp().add(new widget);
    auto* child = parent->imp().add(new widget);
    headless h(root);
    parent->set_enabled(false);
    h.frame();
    child->set_enabled(false);
    parent->set_enabled(true);
    h.frame();
    // Re-enabling the parent does not bring back a child disabled on its own.
    EXPECT_FALSE(child->is_enabled());
    EXPECT_FALSE(child->imp().has(flag_enabled));
}

TEST(ToolkitWidget, OverlappingChildrenTheLaterIsHitAndPaintedOnTop)
{
    journal log;
    auto* root = new probe(&log, "root");
    auto* a = root->imp().add(new probe(&log, "a", 50, 50));
    auto* b = root->imp().add(new probe(&log, "b", 50, 50));
    b->imp().set_position(20, 20);
    headless h(root);
    h.frame();
    // hit_test returns the hit widget's imp; (30, 30) is inside both a and b, and the later b
    // wins.
    EXPECT_EQ(root->imp().hit_test(point(30, 30)), &b->imp());
    EXPECT_EQ(root->imp().hit_test(point(10, 10)), &a->imp());
    EXPECT_EQ(root->imp().hit_test(point(150, 90)), &root->imp());
    // Outside the 200 by 100 root nothing is hit.
    EXPECT_EQ(root->imp().hit_test(point(250, 90)), nullptr);
    // Each child paints and paints over before the next starts; the parent's paint_over comes
    // after all its children.
    EXPECT_EQ(log.with(":paint"), (std::vector<std::string>{"root:paint", "a:paint", "a:paint_over",
                                                            "b:paint", "b:paint_over", "root:paint_over"}));
}

TEST(ToolkitWidget, PaddingOffsetAndClipsPlaceChildren)
{
    auto* root = new widget;
    auto* box = root->imp().add(new widget);
    box->set_size(100, 60);
    box->imp().set_position(10, 20);
    box->imp().set_padding(5, 5, 4, 4);
    auto* inner = box->imp().add(new widget);
    inner->set_size(200, 10);
    inner->imp().set_position(3, 0);
    auto* scrolled_out = box->imp().add(new widget);
    scrolled_out->set_size(20, 20);
    scrolled_out->imp().set_position(0, 100);
    headless h(root);
    h.frame();
    EXPECT_EQ(inner->imp().absolute_position(), point(18, 24));
    EXPECT_EQ(inner->imp().clip(), rect(87, 10, 18, 24)) << "clipped to the padded area";
    EXPECT_TRUE(scrolled_out->imp().clip().is_empty());
    box->set_vertical_offset(-95);
    h.frame();
    EXPECT_EQ(scrolled_out->imp().absolute_position(), point(15, 29));
    EXPECT_FALSE(scrolled_out->imp().clip().is_empty());
    EXPECT_EQ(root->imp().hit_test(point(16, 30)), &scrolled_out->imp());
}

// Records the painter calls into the journal.
struct named_painter : widget_painter {
    journal* log;
    std::string name;
    named_painter(journal* l, std::string n) : log(l), name(std::move(n)) {}
    // A widget that is not a probe is logged as "?".
    void paint(widget& w, canvas&) override
    {
        auto* p = dynamic_cast<probe*>(&w);
        log->add((p ? p->name_ : std::string("?")) + ":" + name);
    }
};

TEST(ToolkitWidget, PaintOrderOfOneWidget)
{
    journal log;
    named_painter dialog_p(&log, "dialog_painter"), back(&log, "background"), fore(&log, "foreground");
    auto* root = new probe(&log, "root");
    auto* w = root->imp().add(new probe(&log, "w", 50, 50));
    auto* child = w->imp().add(new probe(&log, "child", 10, 10));
    w->set_background(&back);
    w->set_foreground(&fore);
    headless h(root);
    h.d.set_dialog_painter(&dialog_p);
    h.frame();
    // The first frame paints everything; clearing keeps only what the repaint draws.
    log.clear();
    w->repaint();
    h.frame();
    // For one widget: dialog painter, background, paint, then its children, then paint_over and
    // the foreground last.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"w:dialog_painter", "w:background", "w:paint", "child:dialog_painter",
                                        "child:paint", "child:paint_over", "w:paint_over", "w:foreground"}));
    log.clear();
    child->repaint();
    h.frame();
    // child lies inside w, yet w does not redraw.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"child:dialog_painter", "child:paint", "child:paint_over"}))
        << "only the flagged widget draws";
    (void)child;
}

TEST(ToolkitWidget, ChangeKindsReachEveryWidgetOnceParentsFirst)
{
    journal log;
    auto* root = new probe(&log, "root");
    auto* a = root->imp().add(new probe(&log, "a"));
    a->imp().add(new probe(&log, "a1"));
    root->imp().add(new probe(&log, "b"));
    headless h(root);
    h.frame();
    log.clear();
    h.d.post_change(7);
    // A kind posted twice arrives once.
    h.d.post_change(7);
    // 300 is beyond the indices of the kinds.
    h.d.post_change(300); // ignored
    h.frame();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"root:update7", "a:update7", "a1:update7", "b:update7"}));
    log.clear();
    // A frame uses up the kinds it delivers.
    h.frame();
    EXPECT_TRUE(log.lines.empty());
    // Kinds left by other threads with the application object arrive the same way.
    change_set pending;
    pending.post(change_clip);
    // take empties pending and hands over its kinds; change_clip arrives as index 6.
    h.d.post_changes(pending.take());
    h.frame();
    EXPECT_EQ(log.with(":update"),
              (std::vector<std::string>{"root:update6", "a:update6", "a1:update6", "b:update6"}));
}

TEST(ToolkitWidget, UpdateHandlersMayDeleteWidgetsDuringTheChangePass)
{
    journal log;
    auto* root = new probe(&log, "root");
    auto* a = root->imp().add(new probe(&log, "a"));
    auto* a1 = a->imp().add(new probe(&log, "a1"));
    a->imp().add(new probe(&log, "a2"));
    auto* b = root->imp().add(new probe(&log, "b"));
    headless h(root);
    h.frame();
    // a1 deletes its parent a (and with it itself and a2); b clears nothing and still hears.
    a1->update_handler = [a] { delete a; };
    log.clear();
    h.d.post_change(1);
    h.frame();
    // a2 is deleted before its turn and never logs, yet the pass goes on to b.
    EXPECT_EQ(log.with(":update"),
              (std::vector<std::string>{"root:update1", "a:update1", "a1:update1", "b:update1"}));
    EXPECT_EQ(root->child_count(), 1);
    EXPECT_EQ(root->child_at(0), b);
}

TEST(ToolkitWidget, DestroyedWidgetsLeaveTheirParentAndEndTheirConnections)
{
    widget_signal<void()> s;
    EXPECT_TRUE(s.empty());
    // Calling a signal with no slot does nothing.
    s(); // no slot yet: nothing to call
    int calls = 0;
    auto* parent = new widget;
    auto* child = parent->imp().add(new widget);
    parent->imp().add(new widget);
    // The slot lives only as long as child.
    connect_kept(*child, s, [&calls] { ++calls; });
    EXPECT_EQ(s.slot_count(), 1u);
    s();
    EXPECT_EQ(calls, 1);
    delete child;
    // Deleting a child takes it out of its parent.
    EXPECT_EQ(parent->child_count(), 1);
    s();
    EXPECT_EQ(calls, 1) << "the connection ended with the widget";
    EXPECT_EQ(parent->imp().index_of_child(child), -1);
    parent->imp().clear_children();
    EXPECT_EQ(parent->child_count(), 0);
    delete parent;
}

TEST(ToolkitWidget, ASignalMayDeleteTheWidgetThatEmitsIt)
{
    struct button : widget {
        widget_signal<void()> clicked;
    };
    auto* parent = new widget;
    auto* b = parent->imp().add(new button);
    int after = 0;
    // Removing child 0 takes b away while clicked is still running.
    connect_kept(*b, b->clicked, [parent] { parent->imp().remove_child_at(0); });
    connect_kept(*b, b->clicked, [&after] { ++after; });
    b->clicked();
    EXPECT_EQ(parent->child_count(), 0);
    // The second slot never runs, although it was connected before the call.
    EXPECT_EQ(after, 0) << "slots of a deleted widget are disconnected at once";
    delete parent;
}

} // namespace
