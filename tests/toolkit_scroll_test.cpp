// Scrolling: scroller, scroll bar, sheet, view and sash.
#include "toolkit_test_support.h"

#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/scroll_button.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/view.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tessaro;
using namespace toolkit_test;

namespace
{

const colour_set thumb_colours(colour(0x808080), std::nullopt, std::nullopt, std::nullopt, std::nullopt);

TEST(ToolkitScroll, ScrollerThumbFollowsThePosition)
{
    auto* s = new scroller;
    s->set_colour(&thumb_colours);
    s->set_range(100, 10);
    s->set_position(45);
    headless h(s, 20, 200);
    h.frame();
    // The thumb length is track times visible over total, 200 * 10 / 100 = 20; the 180 free pixels
    // over a range of 90 units give 2.0 pixels per unit, so position 45 puts the thumb at 90.
    EXPECT_EQ(s->thumb_length(), 20);
    EXPECT_EQ(s->thumb_offset(), 90);
    EXPECT_DOUBLE_EQ(s->pixels_per_unit(), 2.0);
    // The rect arguments are width, height, x and y: a 20 by 20 thumb at (0, 90).
    EXPECT_EQ(s->thumb_rect(), rect(20, 20, 0, 90));
}

TEST(ToolkitScroll, ScrollerRangeClampsAndDisables)
{
    auto* s = new scroller;
    headless h(s, 20, 200);
    std::vector<int> told;
    s->connect_scrolled([&told](int p) { told.push_back(p); });
    s->set_range(100, 10);
    // The position is clamped to total minus visible, 100 - 10 = 90, and 90 is signalled.
    s->set_position(200);
    EXPECT_EQ(s->position(), 90);
    // Setting the same 90 again signals nothing.
    s->set_position(90);
    // With a total of 5 under a visible 10 the range is 0, so the position drops to 0 (signalled)
    // and the scroller turns its enabled flag off.
    s->set_range(5, 10);
    EXPECT_EQ(s->range(), 0);
    EXPECT_EQ(s->position(), 0);
    EXPECT_FALSE(s->imp().has(flag_enabled));
    EXPECT_EQ(told, (std::vector<int>{90, 0})) << "only changes are signalled";
    // Negative inputs become a total of 0 and a visible count of 1; the position is already 0, so
    // nothing more is signalled.
    s->set_range(-3, -3);
    EXPECT_EQ(s->total(), 0);
    EXPECT_EQ(s->visible(), 1);
    s->set_colour(&thumb_colours);
    h.frame();
    EXPECT_EQ(s->thumb_rect(), rect(20, 200, 0, 0)) << "a total of 0 fills the track";
    // With a range of 0 there are no pixels per unit: a drag moves nothing (and divides by nothing).
    s->on_mouse(mouse_left_press, point(5, 10));
    s->on_mouse(mouse_left_drag, point(5, 60));
    EXPECT_EQ(s->position(), 0);
}

TEST(ToolkitScroll, ScrollerTrackClicksPageAndTheThumbDrags)
{
    auto* s = new scroller;
    s->set_colour(&thumb_colours);
    s->set_range(100, 10);
    s->set_position(45);
    headless h(s, 20, 200);
    h.frame();
    // A click after the thumb pages forward by the visible count: 45 + 10 = 55.
    h.click(5, 150); // after the thumb
    EXPECT_EQ(s->position(), 55);
    h.frame();
    // The thumb now spans 110 to 130, so y 20 is before it and pages back by 10, to 45.
    h.click(5, 20); // before it
    EXPECT_EQ(s->position(), 45);
    h.frame();
    // The thumb spans 90 to 110 again; a click on it leaves the position alone.
    h.click(5, 95); // on it
    EXPECT_EQ(s->position(), 45);
    h.move(5, 95);
    h.down(5, 95);
    // A 3-pixel drag at 2 pixels per unit is 1.5 units, which lands on 46.
    h.move(5, 98);
    EXPECT_EQ(s->position(), 46);
    h.frame();
    // 46 * 2 would be 92; the offset keeps the pointer's 3-pixel move instead.
    EXPECT_EQ(s->thumb_offset(), 93) << "the thumb stays under the pointer";
    h.up(5, 98);
    s->scroll_by(1);
    h.frame();
    // After the release the offset follows the position again: 47 * 2 = 94.
    EXPECT_EQ(s->thumb_offset(), 94);
}

TEST(ToolkitScroll, ScrollBarArrowsAutoHideAndSteps)
{
    auto* root = new widget;
    auto* sb = root->imp().add(new scrollbar);
    sb->set_size(12, 100);
    sb->back_arrow().set_size(12, 12);
    sb->forward_arrow().set_size(12, 12);
    // A total of 10 under a visible 20 fits entirely, so the bar hides.
    sb->set_range(10, 20);
    headless h(root, 12, 100);
    h.frame();
    EXPECT_FALSE(sb->imp().is_visible()) << "everything fits";
    sb->set_range(20, 5);
    sb->set_step(3);
    h.frame();
    EXPECT_TRUE(sb->imp().is_visible());
    // Both arrows sit at the forward end of the 100-pixel track: forward at 100 - 12 = 88, back
    // just above it at 76.
    EXPECT_EQ(sb->forward_arrow().imp().position(), point(0, 88));
    EXPECT_EQ(sb->back_arrow().imp().position(), point(0, 76));
    // At position 0 only the forward arrow can move.
    EXPECT_FALSE(sb->back_arrow().is_enabled());
    EXPECT_TRUE(sb->forward_arrow().is_enabled());
    std::vector<int> told;
    sb->connect_scrolled([&told](int p) { told.push_back(p); });
    // y 95 is on the forward arrow; each click moves by the step of 3.
    h.click(5, 95);
    h.click(5, 95);
    EXPECT_EQ(told, (std::vector<int>{3, 6}));
    // y 80 is on the back arrow: 6 - 3 = 3.
    h.click(5, 80);
    EXPECT_EQ(sb->position(), 3);
    // 15 is the largest position, total 20 minus visible 5, so the forward arrow disables.
    sb->set_position(15);
    h.frame();
    EXPECT_FALSE(sb->forward_arrow().is_enabled());
    // Two wheel steps back move two units, 15 to 13, not two arrow steps of 3.
    sb->on_wheel(point(), -2);
    EXPECT_EQ(sb->position(), 13);
    std::vector<int> steps;
    sb->connect_stepped([&steps](int s) { steps.push_back(s); });
    sb->back_step().clicked();
    sb->forward_step().clicked();
    // The stepped signal carries only the direction, -1 back and +1 forward.
    EXPECT_EQ(steps, (std::vector<int>{-1, 1}));
}

// Builds a view of count probe rows, each row_height tall, in a frame 100 wide and room tall; made
// counts calls of the row creator.
struct list_fixture {
    journal log;
    view* v = new view;
    unsigned count = 10;
    int row_height = 20;
    int made = 0;
    std::unique_ptr<headless> h;
    list_fixture(int room)
    {
        // Both lambdas capture this and read count and row_height when rows are built, so a test
        // changes them and then calls relayout.
        v->set_creator([this] { return count; },
                       [this](int i) -> widget* {
                           ++made;
                           auto* row = new probe(&log, "row" + std::to_string(i), 10, row_height);
                           // pass_wheel lets a wheel over a row go on to the view.
                           row->pass_wheel = true;
                           row->imp().set_flag(flag_left, true);
                           return row;
                       });
        h = std::make_unique<headless>(v, 100, room);
        h->frame();
    }
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < v->rows().child_count(); ++i)
            out.push_back(static_cast<probe*>(v->rows().child_at(i))->name_);
        return out;
    }
};

TEST(ToolkitScroll, ViewBuildsOnlyTheVisibleRows)
{
    list_fixture f(100);
    // 100 pixels over rows of 20 hold 5 rows, so only row0 to row4 of the 10 are built.
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"row0", "row1", "row2", "row3", "row4"}));
    EXPECT_EQ(f.v->visible_rows(), 5);
    EXPECT_TRUE(f.v->get_scrollbar().imp().is_visible());
    EXPECT_EQ(f.v->get_scrollbar().get_scroller().total(), 10);
    f.made = 0;
    // 6 is past the last full page; the first row is clamped to 10 - 5 = 5.
    f.v->get_scrollbar().set_position(6);
    f.h->frame();
    EXPECT_EQ(f.v->first_row(), 5) << "clamped to total - visible";
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"row5", "row6", "row7", "row8", "row9"}));
    EXPECT_EQ(f.made, 5) << "one layout builds only what fits";
    // The rows stand left of the scroll bar and fill the frame's width.
    EXPECT_EQ(f.v->rows().child_at(0)->width(), 100 - f.v->get_scrollbar().width());
}

TEST(ToolkitScroll, ViewCountsFreeRoomAndCutRows)
{
    {
        list_fixture f(110);
        // 110 pixels hold 5 whole rows of 20 and half of a sixth; that sixth is built but not
        // counted as visible.
        EXPECT_EQ(f.rows().size(), 6u) << "the sixth row is cut off";
        EXPECT_EQ(f.v->visible_rows(), 5);
    }
    {
        list_fixture f(100);
        f.count = 3;
        f.v->relayout();
        f.h->frame();
        EXPECT_EQ(f.rows().size(), 3u);
        // visible_rows counts what the room holds, 100 / 20 = 5, even with only 3 rows; the bar
        // hides because all 3 fit.
        EXPECT_EQ(f.v->visible_rows(), 5);
        EXPECT_FALSE(f.v->get_scrollbar().imp().is_visible());
    }
    {
        list_fixture f(100);
        f.count = 0;
        f.v->relayout();
        f.h->frame();
        // An empty list builds no rows.
        EXPECT_TRUE(f.rows().empty());
    }
    {
        // Rows of height 0 and no spacing: no division by zero.
        list_fixture f(100);
        f.row_height = 0;
        f.count = 3;
        f.v->relayout();
        f.h->frame();
        EXPECT_EQ(f.rows().size(), 3u);
    }
}

TEST(ToolkitScroll, ViewRefillsWhenTheListShrinksBelowThePosition)
{
    list_fixture f(100);
    f.v->get_scrollbar().set_position(5);
    f.h->frame();
    // With 7 rows the last full page starts at 7 - 5 = 2, so the view refills from there instead
    // of leaving the bottom empty.
    f.count = 7;
    f.v->relayout();
    f.h->frame();
    EXPECT_EQ(f.v->first_row(), 2);
    EXPECT_EQ(f.rows().front(), "row2");
}

TEST(ToolkitScroll, ViewScrollsByWheelAndArrowsInRows)
{
    list_fixture f(100);
    f.h->move(5, 5);
    // Two wheel steps over row0 scroll two rows; the row passes the wheel on because pass_wheel is
    // set.
    f.h->d.on_mouse(mouse_wheel, point(5, 5), 2);
    f.h->frame();
    EXPECT_EQ(f.v->first_row(), 2);
    EXPECT_EQ(f.rows().front(), "row2");
    // The back arrow moves one row, from 2 to 1.
    f.v->get_scrollbar().back_arrow().clicked();
    f.h->frame();
    EXPECT_EQ(f.rows().front(), "row1");
}

TEST(ToolkitScroll, ViewPressRightAfterTheWheelReachesTheScrolledRow)
{
    // Wheel and press in one batch of events, no frame between them: the press lands on the row
    // the wheel brought under the pointer, not on the one the last frame showed there.
    list_fixture f(100);
    f.h->move(5, 5);
    // Three steps bring row3 to the top, under (5, 5).
    f.h->d.on_mouse(mouse_wheel, point(5, 5), 3);
    // Only the press and release stay in the journal.
    f.log.clear();
    f.h->down(5, 5);
    f.h->up(5, 5);
    EXPECT_FALSE(f.log.with("row3:" + std::to_string(mouse_left_press)).empty());
    EXPECT_FALSE(f.log.with("row3:" + std::to_string(mouse_left_click)).empty());
    EXPECT_TRUE(f.log.with("row0:").empty());
}

TEST(ToolkitScroll, ViewCreatorReturningNullThrows)
{
    auto* v = new view;
    headless h(v, 100, 100);
    // The creator returns null for index 1 only.
    v->set_creator([] { return 3u; }, [](int i) -> widget* { return i == 1 ? nullptr : new widget; });
    EXPECT_THROW(h.frame(), std::logic_error);
    // Row 0, built before the null, stays among the rows.
    EXPECT_EQ(v->rows().child_count(), 1);
}

TEST(ToolkitScroll, SheetScrollsItsContentByPixels)
{
    auto* s = new sheet(6);
    std::vector<widget*> items;
    for (int i = 0; i < 10; ++i) {
        auto* w = s->content().imp().add(new widget);
        w->set_size(10, 30);
        items.push_back(w);
    }
    // The scroll bar itself is 10 by 10.
    s->get_scrollbar().set_size(10, 10);
    headless h(s, 100, 100);
    h.frame();
    EXPECT_TRUE(s->get_scrollbar().imp().is_visible());
    // The total is the content height in pixels: ten items of 30 = 300.
    EXPECT_EQ(s->get_scrollbar().get_scroller().total(), 300);
    h.move(5, 5);
    h.d.on_mouse(mouse_wheel, point(5, 5), 2);
    h.frame();
    // Two wheel steps move 36 pixels.
    EXPECT_EQ(s->get_scrollbar().position(), 36);
    // Item 2 sits at 2 * 30 = 60 and moves up by the position, to 24.
    EXPECT_EQ(items[2]->imp().absolute_position().y, 60 - 36);
    // Content shorter than the sheet: no scroll bar, no scrolling.
    for (int i = 9; i >= 2; --i)
        s->content().imp().remove_child_at(i);
    s->relayout();
    h.frame();
    // Items 0 and 1 remain, 60 pixels in a 100-pixel sheet, so everything fits.
    EXPECT_FALSE(s->get_scrollbar().imp().is_visible());
    // With the bar hidden the content is back at the top.
    EXPECT_EQ(items[0]->imp().absolute_position().y, 0);
}

TEST(ToolkitScroll, SashResizesItsTargetByScreenDistance)
{
    struct sash_case {
        int edge;
        point to;
        size want;
    };
    // From a start of (100, 100) and a 50 by 40 pane: right grows the width by 10, bottom shrinks
    // the height by 7, left grows the width as the pointer moves 10 left, top grows the height as
    // it moves 5 up.
    const sash_case table[] = {
        {sash_right, {110, 100}, {60, 40}},
        {sash_bottom, {100, 93}, {50, 33}},
        {sash_left, {90, 100}, {60, 40}},
        {sash_top, {100, 95}, {50, 45}},
    };
    for (const sash_case& c : table) {
        const bool across = c.edge == sash_left || c.edge == sash_right;
        // A horizontal row for the left and right edges, a vertical one for top and bottom.
        auto* row = new flexbar(across ? bar_right : bar_down);
        auto* pane = row->imp().add(new widget);
        pane->set_size(50, 40);
        auto* handle = row->imp().add(new sash);
        handle->set_size(6, 6);
        handle->imp().set_flag(flag_left, true);
        auto* rest = row->imp().add(new widget);
        // rest takes the leftover room, which the right case checks.
        row->set_flexible(rest);
        handle->set_target(pane);
        handle->set_relayout(row);
        handle->set_edge(c.edge);
        point screen(100, 100);
        // The sash reads the screen point through this hook; the test moves screen instead of a
        // real pointer.
        handle->pointer_on_screen = [&screen] { return screen; };
        headless h(row, across ? 200 : 50, across ? 40 : 200);
        h.frame();
        // Just past the 50-wide pane, or just below the 40-tall pane, inside the 6-pixel handle.
        const point on_handle = across ? point(52, 10) : point(10, 42);
        h.move(on_handle.x, on_handle.y);
        h.down(on_handle.x, on_handle.y);
        screen = c.to;
        // The local move is only 1 pixel; the expected sizes follow the screen move instead.
        h.move(on_handle.x + 1, on_handle.y);
        h.up(on_handle.x + 1, on_handle.y);
        h.frame();
        EXPECT_EQ(pane->get_size(), c.want) << "edge " << c.edge;
        if (c.edge == sash_right) {
            // The 200-wide frame minus the 60 pane and the 6 handle.
            EXPECT_EQ(rest->width(), 200 - 60 - 6);
        }
    }
}

TEST(ToolkitScroll, SashIgnoresThepointerWhileItsTargetIsHidden)
{
    auto* row = new flexbar;
    auto* pane = row->imp().add(new widget);
    pane->set_size(50, 40);
    pane->imp().set_visible(false);
    // The pane is both invisible and not shown.
    pane->imp().set_shown(false);
    auto* handle = row->imp().add(new sash);
    handle->set_size(6, 40);
    handle->imp().set_flag(flag_left, true);
    handle->set_target(pane);
    point screen(100, 100);
    handle->pointer_on_screen = [&screen] { return screen; };
    headless h(row, 200, 40);
    h.frame();
    h.down(2, 10);
    // A 50-pixel screen move that would otherwise widen the target.
    screen = point(150, 100);
    h.move(3, 10);
    EXPECT_EQ(pane->get_size(), size(50, 40));
}

} // namespace
