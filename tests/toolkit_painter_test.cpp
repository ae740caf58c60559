// State sets and painters: what each set picks for a widget's state, and what each painter draws.
#include "toolkit_test_support.h"

#include "gui/toolkit/bitmap_painter.h"
#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/dialog_painter.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/solid_painter.h"
#include "gui/toolkit/state_painter.h"
#include "platform/font.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessaro;
using namespace toolkit_test;

namespace
{

// A 4 x 4 opaque image of one grey level, the level naming the image.
bitmap grey(int level, int w = 4, int h = 4)
{
    bitmap b;
    b.allocate(w, h, false);
    for (int i = 0; i < w * h; ++i) {
        uint8_t* p = b.bits() + i * 4;
        p[0] = p[1] = p[2] = uint8_t(level);
        p[3] = 255;
    }
    return b;
}

int level_of(const bitmap* b)
{
    return b ? b->bits()[0] : -1;
}

int pixel(const canvas& c, int x, int y)
{
    return c.pixels()[y * c.stride() + x * 4 + 1];
}

// Seven levels stand for the seven entries: base 10, _o 20, _d 30, _s 40, _os 50, _x 60, _xs 70.
struct pick_case {
    std::vector<int> loaded; // entries present
    widget_state state;
    int want;
};

TEST(ToolkitPainters, ImageSetPickOrderAndFallbacks)
{
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6};
    const pick_case table[] = {
        {all, {}, 10},
        {all, {.hover = true}, 20},
        {all, {.pressed = true, .hover = true, .selected = true}, 30},
        {all, {.selected = true}, 40},
        {all, {.hover = true, .selected = true}, 50},
        {all, {.disabled = true, .pressed = true}, 60},
        {all, {.disabled = true, .selected = true}, 70},
        // Only "name" and "name_s".
        {{0, 3}, {.hover = true}, 10},
        {{0, 3}, {.pressed = true}, 10},
        {{0, 3}, {.hover = true, .selected = true}, 40},
        // Disabled and selected: "_xs", else "_x", else the base.
        {{0, 5}, {.disabled = true, .selected = true}, 60},
        {{0}, {.disabled = true, .selected = true}, 10},
        // Without a base image there is nothing to draw in the normal state.
        {{3}, {}, -1},
    };
    for (const pick_case& c : table) {
        image_set set;
        for (int entry : c.loaded)
            set.set_image(entry, grey(10 * (entry + 1)));
        EXPECT_EQ(level_of(set.pick(c.state)), c.want);
    }
}

TEST(ToolkitPainters, ImageSetsLoadTheSevenVariantsFromFiles)
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("tessaro_image_set_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // PNG files are written by the canvas test helpers elsewhere; here a missing set stays empty.
    auto set = load_image_set(true, insets{1, 2, 3, 4}, (folder / "missing").wstring());
    EXPECT_EQ(set->normal(), nullptr);
    EXPECT_TRUE(set->sliced);
    EXPECT_EQ(set->cuts.bottom, 4);
    EXPECT_EQ(std::wstring(image_set::suffix(image_selected_hover)), L"_os");
    std::filesystem::remove_all(folder);
}

TEST(ToolkitPainters, ColourAndFontSetPickOrders)
{
    const colour_set colours(colour(1), colour(2), colour(3), std::nullopt, colour(5));
    EXPECT_EQ(colours.pick(widget_state{})->ref(), 1u);
    EXPECT_EQ(colours.pick(widget_state{.disabled = true, .selected = true})->ref(), 2u);
    EXPECT_EQ(colours.pick(widget_state{.pressed = true, .selected = true})->ref(), 5u);
    EXPECT_EQ(colours.pick(widget_state{.pressed = true, .hover = true})->ref(), 1u) << "pressed falls back";
    EXPECT_EQ(colours.pick(widget_state{.hover = true})->ref(), 3u);
    const colour_set no_selected(colour(1), std::nullopt, std::nullopt, colour(4), std::nullopt);
    EXPECT_EQ(no_selected.pick(widget_state{.pressed = true, .selected = true})->ref(), 4u);

    font plain(L"DejaVu Sans", 9, false, false, false, true),
        bold(L"DejaVu Sans", 9, true, false, false, true);
    font_set fonts(&plain);
    fonts.selected = &bold;
    EXPECT_EQ(fonts.pick(widget_state{.pressed = true, .selected = true}), &bold);
    EXPECT_EQ(fonts.pick(widget_state{.disabled = true, .selected = true}), &plain);
}

TEST(ToolkitPainters, StateOfAWidgetInADialog)
{
    auto* root = new widget;
    auto* source = root->imp().add(new widget);
    source->set_size(20, 20);
    source->imp().set_flag(flag_left | flag_hover, true);
    auto* other = root->imp().add(new widget);
    other->set_size(20, 20);
    other->imp().set_position(50, 0);
    headless h(root);
    h.frame();
    EXPECT_FALSE(state_of(*source).hover);
    h.move(5, 5);
    EXPECT_TRUE(state_of(*source).hover);
    h.down(5, 5);
    EXPECT_TRUE(state_of(*source).pressed);
    h.move(60, 5);
    EXPECT_FALSE(state_of(*source).pressed) << "a plain widget is not pressed while the pointer is outside";
    source->imp().set_flag(flag_drag, true);
    EXPECT_TRUE(state_of(*source).pressed) << "a drag source keeps its pressed state outside";
    h.up(60, 5);
    widget loose;
    EXPECT_FALSE(state_of(loose).pressed || state_of(loose).hover || state_of(loose).focused);
}

TEST(ToolkitPainters, PaintersDrawIntoTheWidgetsRect)
{
    bitmap background = grey(200, 200, 100);
    bitmap tile = grey(90, 3, 3);
    image_set states;
    states.set_image(image_base, grey(120, 6, 6));
    dialog_painter window_background;
    window_background.add_background(&background);
    solid_painter inset_fill(colour(0x505050), insets{2, 2, 2, 2});
    solid_painter too_small(colour(0x10), insets{30, 30, 0, 0});
    bitmap_painter copy(&tile);
    state_painter picture(&states);

    auto* root = new widget;
    auto make = [root](int x, widget_painter* p) {
        auto* w = root->imp().add(new widget);
        w->set_size(10, 10);
        w->imp().set_position(x, 0);
        w->set_background(p);
        return w;
    };
    make(0, &inset_fill);
    make(20, &too_small);
    make(40, &copy);
    make(60, &picture);
    headless h(root, 200, 100);
    h.d.set_dialog_painter(&window_background);
    h.d.set_background_index(0);
    h.frame();
    EXPECT_EQ(pixel(h.target, 1, 1), 200) << "the window background shows at the insets";
    EXPECT_EQ(pixel(h.target, 5, 5), 0x50);
    EXPECT_EQ(pixel(h.target, 25, 5), 200) << "insets larger than the widget fill nothing";
    EXPECT_EQ(pixel(h.target, 41, 1), 90);
    EXPECT_EQ(pixel(h.target, 65, 5), 120);
    EXPECT_EQ(pixel(h.target, 67, 7), 200) << "an unsliced image keeps its natural size";
    EXPECT_EQ(pixel(h.target, 150, 50), 200);
}

// The window background counting its paintings; "by place" off paints it under every widget as
// a painter that cannot be left out.
struct counted_background : dialog_painter {
    int paintings = 0;
    bool by_place = true;
    void paint(widget& w, canvas& c) override
    {
        ++paintings;
        dialog_painter::paint(w, c);
    }
    bool paints_by_place(const widget& w) const override
    {
        return by_place && dialog_painter::paints_by_place(w);
    }
};

// A widget inside a parent that showed only the window background leaves that painting out, and
// the window looks exactly as when every widget paints it: also where the parent fills itself,
// where siblings overlap, where a child reaches past the picture, and over a picture with
// transparent pixels (which blends again under each widget).
TEST(ToolkitPainters, WindowBackgroundIsLeftOutWhereItAlreadyShows)
{
    solid_painter fill(colour(0x405060));
    solid_painter small_fill(colour(0xA09080), insets{3, 3, 3, 3});
    auto build = [&] {
        auto* root = new widget;
        auto add = [](widget* parent, int x, int y, int w, int h, widget_painter* p) {
            auto* child = parent->imp().add(new widget);
            child->imp().set_position(x, y);
            child->set_size(w, h);
            child->set_background(p);
            return child;
        };
        // A plain panel of plain rows of cells, some filled.
        widget* panel = add(root, 5, 5, 90, 40, nullptr);
        for (int r = 0; r < 3; ++r) {
            widget* row = add(panel, 0, r * 12, 90, 10, nullptr);
            for (int c = 0; c < 6; ++c)
                add(row, c * 15, 0, 12, 10, c % 3 == 0 ? &small_fill : nullptr);
        }
        // A filled panel: its children show the window background over its fill.
        widget* filled = add(root, 100, 5, 60, 40, &fill);
        add(filled, 4, 4, 20, 20, nullptr);
        add(filled, 30, 4, 20, 20, &small_fill);
        // Overlapping siblings: the second, painting nothing, shows the background over the first.
        add(root, 5, 60, 40, 30, &fill);
        add(root, 25, 70, 40, 30, nullptr);
        add(root, 50, 60, 20, 20, nullptr);
        // Past the picture's right edge.
        add(root, 170, 50, 60, 30, nullptr);
        return root;
    };
    for (const bool transparent : {false, true}) {
        bitmap picture;
        picture.allocate(190, 100, transparent);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 190; ++x) {
                uint8_t* p = picture.bits() + y * picture.stride() + x * 4;
                const int alpha = transparent && x > 150 ? 128 : 255;
                p[0] = uint8_t((x * 7 + y * 3) % 256 * alpha / 255);
                p[1] = uint8_t(x * alpha / 255);
                p[2] = uint8_t(y * 2 * alpha / 255);
                p[3] = uint8_t(alpha);
            }
        int paintings[2] = {};
        std::vector<uint8_t> pixels[2];
        for (const bool by_place : {true, false}) {
            counted_background background;
            background.add_background(&picture);
            background.fallback = colour(0x123456);
            background.by_place = by_place;
            headless h(build(), 240, 110);
            h.d.set_dialog_painter(&background);
            h.d.set_background_index(0);
            h.frame();
            paintings[by_place] = background.paintings;
            pixels[by_place].assign(h.target.pixels(), h.target.pixels() + h.target.byte_count());
        }
        EXPECT_TRUE(pixels[true] == pixels[false]) << (transparent ? "transparent" : "opaque") << " picture";
        if (transparent)
            EXPECT_EQ(paintings[true], paintings[false]);
        else
            EXPECT_LT(paintings[true], paintings[false] / 3);
    }
}

} // namespace
