/*
 * Checks that each styling call gives a toolkit widget the sizes, padding, painters, fonts,
 * colours, images and flags its kind asks for in the default skin. Each test builds fresh widgets,
 * styles them with a kind number and compares the result against the skin's own tables, fetched
 * through the same accessors the styling uses, so the expectations follow the loaded skin. The
 * suite loads that skin once before any test runs, and every lookup here depends on it. One test
 * restyles widgets inside a harness to show that an unchanged style marks nothing, and the last
 * shows that an index outside a table ends the program.
 */
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/scroll_button.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "platform/utf.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

using namespace tessaro;
using tessaro::test::widget_harness;

namespace
{

// The default skin the build draws.
struct styling : ::testing::Test {
    // Runs once before the suite's first test: every get_skin_* lookup in these tests reads the
    // tables this load fills.
    static void SetUpTestSuite() { load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default"); }
};

// Shorthand so that table rows can name a skin painter by its index.
widget_painter* painter(int n)
{
    return get_skin_painter(n);
}

} // namespace

TEST_F(styling, label_kinds)
{
    // The expected state of a label after style_label with this kind; colours of -1 means the
    // label is left with no colour table (null), not an index.
    struct row {
        int kind;
        size extent;
        spacing4 padding;
        bool reacts;
        widget_painter* background;
        int fonts;
        int colours; // -1: none
        int alignment;
    };
    const spacing4 common{3, 3, 0, 0};
    const spacing4 zero{};
    const row table[] = {
        {0, {60, 18}, zero, true, get_skin_solid_painter(), 1, 3, 4},
        {1, {60, 18}, zero, true, nullptr, 1, 0, 4},
        {2, {120, 18}, zero, true, painter(0), 5, 1, 4},
        {3, {102, 18}, zero, true, painter(3), 5, 1, 4},
        {4, {60, 18}, {3, 0, 0, 0}, false, nullptr, 0, -1, 3},
        {5, {72, 18}, {3, 6, 0, 0}, false, painter(42), 0, 4, 5},
        {6, {60, 18}, common, false, nullptr, 0, -1, 5},
        {7, {60, 18}, zero, false, nullptr, 0, -1, 4},
        {8, {96, 18}, zero, true, painter(41), 1, 5, 4},
        {9, {72, 18}, zero, true, painter(42), 0, 4, 4},
        {10, {60, 18}, common, true, nullptr, 1, -1, 3},
        {11, {60, 18}, common, true, nullptr, 2, -1, 3},
        {12, {72, 32}, {3, 3, 3, 3}, true, nullptr, 4, 8, 0},
        {13, {18, 18}, {3, 3, 3, 3}, true, nullptr, 4, 9, 0},
        {14, {18, 18}, common, false, nullptr, 7, 4, 3},
        {18, {18, 18}, common, false, nullptr, 11, 4, 3},
    };
    // A fresh label for each row, so nothing a previous kind set can leak into the next; the text
    // is set first to show that styling with empty text leaves it alone.
    for (const row& r : table) {
        label l;
        l.set_text(L"kept");
        EXPECT_EQ(style_label(&l, r.kind, L""), &l);
        EXPECT_EQ(l.text(), L"kept");
        EXPECT_EQ(l.min_size(), size(18, 18)) << r.kind;
        EXPECT_EQ(l.get_size(), r.extent) << r.kind;
        EXPECT_EQ(l.imp().padding(), r.padding) << r.kind;
        EXPECT_EQ(l.imp().has(flag_hover | flag_left), r.reacts) << r.kind;
        EXPECT_EQ(l.imp().background(), r.background) << r.kind;
        EXPECT_EQ(l.fonts(), get_skin_fonts(r.fonts)) << r.kind;
        EXPECT_EQ(l.colours(), r.colours < 0 ? nullptr : get_skin_colours(r.colours)) << r.kind;
        EXPECT_EQ(l.alignment(), r.alignment) << r.kind;
        // Kind 5 is the only row that leaves the label disabled.
        EXPECT_EQ(l.is_enabled(), r.kind != 5) << r.kind;
    }
    // With non-empty text the styling replaces the text, and kind 5 also adds a left margin of 6.
    label five;
    style_label(&five, 5, L"Name");
    EXPECT_EQ(five.text(), L"Name");
    EXPECT_EQ(five.imp().margin(), (spacing4{6, 0, 0, 0}));
}

TEST_F(styling, dragger_and_image_kinds)
{
    struct drow {
        int kind, width;
        widget_painter* background;
        int fonts, colours, alignment;
    };
    for (const drow& r :
         {drow{0, 60, nullptr, 1, -1, 4}, drow{1, 72, painter(42), 0, 4, 4}, drow{2, 60, nullptr, 1, -1, 3},
          drow{3, 60, nullptr, 2, -1, 3}, drow{4, 54, painter(4), 5, 1, 4}}) {
        dragger d;
        style_dragger(&d, r.kind);
        EXPECT_EQ(d.width(), r.width) << r.kind;
        // The padding is the same for every dragger kind in the list.
        EXPECT_EQ(d.imp().padding(), (spacing4{4, 4, 2, 2}));
        EXPECT_EQ(d.imp().background(), r.background) << r.kind;
        EXPECT_EQ(d.colours(), r.colours < 0 ? nullptr : get_skin_colours(r.colours)) << r.kind;
    }
    struct irow {
        int kind, width;
        widget_painter* background;
    };
    // Each image is styled twice: first with image index 21, then with 159, which lies outside the
    // image table (the last test shows get_skin_images(159) ends the program); the second call
    // keeps image 21 instead.
    for (const irow& r : {irow{0, 18, nullptr}, irow{1, 60, nullptr}, irow{2, 54, nullptr},
                          irow{3, 54, painter(1)}, irow{4, 54, painter(2)}, irow{5, 18, painter(52)}}) {
        image i;
        style_image(&i, r.kind, 21);
        EXPECT_EQ(i.width(), r.width) << r.kind;
        EXPECT_EQ(i.imp().background(), r.background) << r.kind;
        EXPECT_EQ(i.alignment(), image_centred);
        EXPECT_TRUE(i.imp().has(flag_hover | flag_left));
        EXPECT_EQ(i.get_image(), get_skin_images(21));
        style_image(&i, r.kind, 159);
        EXPECT_EQ(i.get_image(), get_skin_images(21));
    }
    // Kind 6 gives a 672 by 1 line with no minimum size that takes no left button.
    image line;
    style_image(&line, 6, 139);
    EXPECT_EQ(line.get_size(), size(672, 1));
    EXPECT_EQ(line.min_size(), size(0, 0));
    EXPECT_FALSE(line.imp().has(flag_left));
}

TEST_F(styling, scrolling_sliders_sashes_bars_and_tree_rows)
{
    slider s;
    style_slider(&s, 1);
    EXPECT_TRUE(s.is_horizontal());
    EXPECT_EQ(s.thumb_length(), 18);
    sash plain;
    // Kind 7 leaves the sash with no minimum size, while kind 0 gives it 6 by 6 and painter 53.
    style_sash(&plain, 7);
    EXPECT_EQ(plain.min_size(), size(0, 0));
    sash line;
    style_sash(&line, 0);
    EXPECT_EQ(line.min_size(), size(6, 6));
    EXPECT_EQ(line.imp().background(), painter(53));

    scrollbar bar;
    // Passing true here turns on the step buttons: the forward step is visible, whereas the view
    // below, styled with false, hides its scrollbar's back step.
    style_scrollbar(&bar, 1, true);
    EXPECT_TRUE(bar.horizontal());
    EXPECT_EQ(bar.min_size(), size(36, 18));
    EXPECT_EQ(bar.back_arrow().get_image(), get_skin_images(12));
    EXPECT_EQ(bar.forward_step().get_image(), get_skin_images(15));
    EXPECT_TRUE(bar.forward_step().imp().is_visible());
    EXPECT_EQ(bar.get_scroller().imp().background(), painter(55));

    view v;
    style_view(&v, 1, false);
    EXPECT_EQ(v.rows().spacing(), 1);
    EXPECT_EQ(v.header().arrangement(), 2);
    EXPECT_EQ(v.get_scrollbar().back_arrow().get_image(), get_skin_images(10));
    EXPECT_FALSE(v.get_scrollbar().back_step().imp().is_visible());

    sheet sh;
    style_sheet(&sh);
    EXPECT_TRUE(sh.get_scrollbar().imp().is_visible());
    EXPECT_EQ(sh.content().spacing(), 3);

    // Depths 0 to 2: the fifth argument (depth below 2) enables the expander and the sixth (depth
    // 0) chooses image 18 over 17; a disabled expander gets no image.
    for (int depth : {0, 1, 2}) {
        flexbar row;
        auto* expander = row.imp().add(new image);
        auto* name = row.imp().add(new label);
        style_treeitem(&row, expander, name, depth, depth < 2, depth == 0);
        // The expander widens by 18 per level: depth 0 gives 18, 1 gives 36, 2 gives 54.
        EXPECT_EQ(expander->width(), 18 * (depth + 1));
        EXPECT_EQ(expander->alignment(), image_top_right);
        EXPECT_EQ(name->imp().background(), painter(40));
        EXPECT_EQ(expander->is_enabled(), depth < 2);
        EXPECT_EQ(expander->get_image(), depth == 0   ? get_skin_images(18)
                                         : depth == 1 ? get_skin_images(17)
                                                      : nullptr);
    }
}

// Styling again with the same kind stores nothing new, so no layout or repaint is requested.
TEST_F(styling, styling_again_requests_nothing)
{
    widget_harness h(300, 100);
    auto* l = h.add(new label, 0, 0, 10, 10);
    auto* d = h.add(new dragger, 0, 30, 10, 10);
    auto* i = h.add(new image, 0, 60, 10, 10);
    style_label(l, 9, L"Mute");
    style_dragger(d, 1);
    style_image(i, 3, 23);
    // The frame lays out and paints, clearing the flags; the assert makes sure of that, or the
    // check after restyling would prove nothing.
    h.frame();
    ASSERT_FALSE(l->imp().has(flag_needs_repaint));
    style_label(l, 9, L"Mute");
    style_dragger(d, 1);
    style_image(i, 3, 23);
    for (widget* w : {static_cast<widget*>(l), static_cast<widget*>(d), static_cast<widget*>(i)})
        EXPECT_FALSE(w->imp().flags() & (flag_needs_repaint | flag_needs_layout));
}

TEST_F(styling, an_index_outside_a_table_ends_the_program)
{
    // The threadsafe style re-executes the test binary for each death check instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(get_skin_images(159), "Invalid skin index");
    // A negative index is outside a table too.
    EXPECT_DEATH(get_skin_colours(-1), "Invalid skin index");
}
