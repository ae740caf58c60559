// The containers: bar, flexbar and tabs.
#include "toolkit_test_support.h"

#include "gui/toolkit/bar.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/tabs.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace toolkit_test;

namespace
{

// Lays out the container as the root of a dialog of its size.
void lay_out(widget* root, std::unique_ptr<headless>& h, int w, int hgt)
{
    // The headless host goes back to the caller through the reference so that it outlives this
    // call and later frames can be run on the same tree.
    h = std::make_unique<headless>(root, w, hgt);
    h->frame();
}

// The margin is applied to all four sides of the child.
struct child_spec {
    int w, h;
    bool visible = true;
    int margin = 0;
};

// Positions are relative to the bar and sizes are as after layout in a 100 x 40 area. In "row
// left" the first child ends at the right edge (100 - 30 = 70) and the second at 70 - 5 - 20 = 45.
// In "column up", 40 - 10 = 30, then 30 - 2 - 15 = 13.
struct bar_case {
    const char* name;
    int arrangement;
    int spacing;
    std::vector<child_spec> children;
    std::vector<point> positions;
    std::vector<size> sizes;
};

TEST(ToolkitLayout, BarArrangements)
{
    // In "margins" the first child starts at (4, 4) with height 40 - 8 = 32. The second starts at
    // 4 + 30 + 4 + 1 = 39 with height 40 - 2 = 38. Children are stretched across the bar, minus
    // their margins.
    const bar_case table[] = {
        {"row right", bar_right, 5, {{30, 7}, {20, 7}}, {{0, 0}, {35, 0}}, {{30, 40}, {20, 40}}},
        {"row left", bar_left, 5, {{30, 7}, {20, 7}}, {{70, 0}, {45, 0}}, {{30, 40}, {20, 40}}},
        {"column down", bar_down, 2, {{7, 10}, {7, 15}}, {{0, 0}, {0, 12}}, {{100, 10}, {100, 15}}},
        {"column up", bar_up, 2, {{7, 10}, {7, 15}}, {{0, 30}, {0, 13}}, {{100, 10}, {100, 15}}},
        {"hidden child takes no room",
         bar_right,
         5,
         {{30, 7}, {99, 7, false}, {20, 7}},
         {{0, 0}, {0, 0}, {35, 0}},
         {{30, 40}, {99, 7}, {20, 40}}},
        {"margins",
         bar_right,
         0,
         {{30, 7, true, 4}, {20, 7, true, 1}},
         {{4, 4}, {39, 1}},
         {{30, 32}, {20, 38}}},
        {"margins reversed",
         bar_left,
         0,
         {{30, 7, true, 4}, {20, 7, true, 1}},
         {{66, 4}, {41, 1}},
         {{30, 32}, {20, 38}}},
    };
    for (const bar_case& c : table) {
        auto* b = new bar(c.arrangement);
        b->set_spacing(c.spacing);
        std::vector<widget*> kids;
        for (const child_spec& s : c.children) {
            auto* w = b->imp().add(new widget);
            w->set_size(s.w, s.h);
            // Margins must be set before the first frame, since layout reads them then.
            w->imp().set_margin(s.margin, s.margin, s.margin, s.margin);
            w->imp().set_visible(s.visible);
            kids.push_back(w);
        }
        std::unique_ptr<headless> h;
        lay_out(b, h, 100, 40);
        for (std::size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(kids[i]->imp().position(), c.positions[i]) << c.name << " child " << i;
            EXPECT_EQ(kids[i]->get_size(), c.sizes[i]) << c.name << " child " << i;
        }
    }
}

// The expected numbers read the padding and margin arguments as left, right, top, bottom. c is 100
// - 1 - 2 = 97 wide, and its y is 3 + 10 + 5 + 2. The measure is padding 3 + 4, plus a's 10, one
// spacing, and c's 20 with margins 2 + 2. The hidden child adds neither length nor spacing.
TEST(ToolkitLayout, BarKeepsChildLimitsAndMeasuresItsContent)
{
    auto* b = new bar(bar_down);
    b->imp().set_padding(1, 2, 3, 4);
    b->set_spacing(5);
    auto* a = b->imp().add(new widget);
    a->set_size(10, 10);
    // The stretched width of 97 is cut to 50, while a keeps its height of 10.
    a->set_max_size(50, 0);
    auto* hidden = b->imp().add(new widget);
    hidden->set_size(10, 100);
    hidden->imp().set_visible(false);
    auto* c = b->imp().add(new widget);
    c->set_size(10, 20);
    c->imp().set_margin(0, 0, 2, 2);
    std::unique_ptr<headless> h;
    lay_out(b, h, 100, 100);
    EXPECT_EQ(a->get_size(), size(50, 10)) << "the maximum holds";
    EXPECT_EQ(c->get_size(), size(97, 20));
    EXPECT_EQ(c->imp().absolute_position(), point(1, 3 + 10 + 5 + 2));
    EXPECT_EQ(b->measure(), 3 + 4 + 10 + 5 + 24);
}

// want is the main-axis length expected for child 1. For a row that is 300 - (50 + 10) - (40 + 10)
// - 10 = 180. With the third child hidden, only its 5 + 5 of margins stay, giving 230. A plain bar
// leaves the child at its own 70.
struct flex_case {
    const char* name;
    int arrangement;
    int flexible_index;
    bool by_pointer;
    bool hide_third;
    int want;
};

TEST(ToolkitLayout, FlexbarGivesTheFlexibleChildTheRest)
{
    // Three children of 50, 70 and 40 (the last with margins 5 and 5), spacing 10, 300 long.
    const flex_case table[] = {
        {"row, middle flexible", bar_right, 1, false, false, 300 - (50 + 10) - (40 + 10) - 10},
        {"row, by pointer", bar_right, -1, true, false, 300 - (50 + 10) - (40 + 10) - 10},
        {"hidden child still counts its margins", bar_right, 1, false, true, 300 - (50 + 10) - 10},
        {"column", bar_down, 1, false, false, 300 - (50 + 10) - (40 + 10) - 10},
        {"reversed row", bar_left, 1, false, false, 300 - (50 + 10) - (40 + 10) - 10},
        {"index -1 is a plain bar", bar_right, -1, false, false, 70},
        {"index past the end is a plain bar", bar_right, 3, false, false, 70},
    };
    for (const flex_case& c : table) {
        auto* f = new flexbar(c.arrangement);
        f->set_spacing(10);
        // Only bar_down is treated as a column; reversed rows still run along the width.
        const bool column = c.arrangement == bar_down;
        std::vector<widget*> kids;
        for (int len : {50, 70, 40}) {
            auto* w = f->imp().add(new widget);
            // The cross size of 9 is smaller than the 20 of the bar, so only the main axis is
            // checked.
            w->set_size(column ? 9 : len, column ? len : 9);
            kids.push_back(w);
        }
        kids[2]->imp().set_margin(5, 5, 5, 5);
        kids[2]->imp().set_visible(!c.hide_third);
        // The by-pointer case still passes index -1 below and expects 180, so the pointer set here
        // is not cleared by that index.
        if (c.by_pointer)
            f->set_flexible(kids[1]);
        f->set_flexible_index(c.flexible_index);
        std::unique_ptr<headless> h;
        lay_out(f, h, column ? 20 : 300, column ? 300 : 20);
        const size s = kids[1]->get_size();
        EXPECT_EQ(column ? s.height : s.width, c.want) << c.name;
    }
}

// The 500-wide sibling already fills more than the 100 available, so the remainder would be
// negative and is held at 0.
TEST(ToolkitLayout, FlexibleChildNeverGoesNegative)
{
    auto* f = new flexbar;
    f->imp().add(new widget)->set_size(500, 5);
    auto* flex = f->imp().add(new widget);
    f->set_flexible(flex);
    std::unique_ptr<headless> h;
    lay_out(f, h, 100, 20);
    EXPECT_EQ(flex->width(), 0);
}

TEST(ToolkitLayout, TabsShowOneChildFillingTheArea)
{
    journal log;
    auto* t = new tabs;
    t->imp().set_padding(2, 2, 2, 2);
    std::vector<probe*> pages;
    for (const char* name : {"p0", "p1", "p2"})
        pages.push_back(t->imp().add(new probe(&log, name, 5, 5)));
    pages[1]->imp().set_margin(1, 1, 1, 1);
    t->select_index(1);
    std::unique_ptr<headless> h;
    lay_out(t, h, 100, 60);
    EXPECT_TRUE(pages[1]->imp().is_visible());
    EXPECT_FALSE(pages[0]->imp().is_visible());
    EXPECT_FALSE(pages[2]->imp().is_visible());
    EXPECT_EQ(pages[1]->imp().position(), point(1, 1));
    // 100 - 2 * 2 padding - 2 * 1 margin = 94, and 60 - 6 = 54.
    EXPECT_EQ(pages[1]->get_size(), size(94, 54));
    EXPECT_EQ(log.with(":hidden"), (std::vector<std::string>{"p0:hidden", "p2:hidden"}));
    EXPECT_TRUE(log.with(":shown").empty()) << "p1 was visible already";
    log.clear();
    // Both selections are made before one frame, and exactly two events follow: p2 shown and p1
    // hidden.
    t->select(pages[2]);
    t->select_index(0); // the pointer wins
    h->frame();
    EXPECT_EQ(log.with("hidden").size() + log.with("shown").size(), 2u);
    EXPECT_EQ(log.with(":shown"), (std::vector<std::string>{"p2:shown"}));
    EXPECT_EQ(log.with(":hidden"), (std::vector<std::string>{"p1:hidden"}));
    log.clear();
    // With no pointer and index -1, the page that was showing is hidden.
    t->select(nullptr);
    t->select_index(-1);
    h->frame();
    EXPECT_EQ(log.with(":hidden"), (std::vector<std::string>{"p2:hidden"}));
}

// Measures itself when laid out, as a label sized to its text does, and tells its parent.
class self_sizing : public widget
{
  public:
    void arrange() override
    {
        // The check stops the widget from resizing and flagging its parent again on every later
        // frame.
        if (height() != 50) {
            set_size(width(), 50);
            imp().relayout_parent();
        }
    }
};

TEST(ToolkitLayout, AParentFlaggedByItsChildDuringLayoutIsArrangedAgainInTheNextFrame)
{
    auto* column = new bar(bar_down);
    auto* measured = column->imp().add(new self_sizing);
    // A starting height other than 50 makes arrange change it in the first frame.
    measured->set_height(10);
    auto* below = column->imp().add(new probe(nullptr, "below", 10, 10));
    std::unique_ptr<headless> h;
    lay_out(column, h, 200, 100);
    EXPECT_EQ(measured->height(), 50);
    // The column placed below during the first frame, before measured grew. Only this second frame
    // moves it to y = 50.
    h->frame();
    EXPECT_EQ(below->imp().position(), point(0, 50));
}

} // namespace
