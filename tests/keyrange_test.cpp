// The key-range keyboard: its setters, the mouse in range and root mode at both ends of the
// keyboard, octave snap, the wheel, and the keyboard picture chosen by the key width.
#include "gui/main/keyrange.h"
#include "gui/toolkit/skin.h"
#include "process_state_guards.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace tessaro;
using tessaro::test::widget_harness;

namespace
{

using keys = std::array<int, 3>;

// A keyboard 512 x 32 on a harness; every changed signal records the three keys read back.
struct keyboard_fixture : ::testing::Test {
    widget_harness h{600, 40};
    keyrange* k = nullptr;
    std::vector<keys> told;
    keyrange_modifiers held;

    void SetUp() override
    {
        k = h.add(new keyrange, 0, 0, 512, 32);
        k->set_modifier_source([this] { return held; });
        k->connect_changed([this](bool) { told.push_back(now()); });
    }
    keys now() const { return {k->low_key(), k->high_key(), k->root_key()}; }
    void show(int low, int high, int root)
    {
        k->set_low_key(low, false);
        k->set_high_key(high, false);
        k->set_root_key(root, false);
        told.clear();
    }
    // Upper part: range mode; y 30 is in the lower third (root mode).
    static constexpr int upper = 4;
    static constexpr int lower = 30;
    void left(int x, int y, std::initializer_list<int> drag_to = {})
    {
        h.move(point(x, y));
        h.mouse(mouse_left_down, point(x, y));
        int last = x;
        for (int to : drag_to) {
            h.move(point(to, y));
            last = to;
        }
        h.mouse(mouse_left_up, point(last, y));
    }
    void right(int x, int y, std::initializer_list<int> drag_to = {})
    {
        h.move(point(x, y));
        h.mouse(mouse_right_down, point(x, y));
        int last = x;
        for (int to : drag_to) {
            h.move(point(to, y));
            last = to;
        }
        h.mouse(mouse_right_up, point(last, y));
    }
};

} // namespace

TEST_F(keyboard_fixture, setters_keep_the_range_ordered_and_signal_each_change)
{
    show(10, 90, 60);
    k->set_low_key(100, true);
    EXPECT_EQ(now(), (keys{100, 100, 60}));
    EXPECT_EQ(told.size(), 2u) << "high follows, then low changes: two signals";

    show(50, 90, 60);
    k->set_high_key(20, true);
    EXPECT_EQ(now(), (keys{20, 20, 60}));
    EXPECT_EQ(told.size(), 2u);

    show(0, 127, 60);
    k->set_low_key(-5, true);
    k->set_high_key(400, true);
    k->set_root_key(60, true);
    EXPECT_TRUE(told.empty()) << "clamped values equal to the current ones change nothing";
    k->set_root_key(200, true);
    EXPECT_EQ(now(), (keys{0, 127, 127}));
    k->set_root_key(3, false);
    EXPECT_EQ(told.size(), 1u) << "no signal without notify";
}

TEST_F(keyboard_fixture, left_and_right_buttons_set_low_and_high_at_both_ends)
{
    show(40, 80, 60);
    left(1, upper);
    EXPECT_EQ(now(), (keys{0, 80, 60}));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), (keys{0, 80, 60}));

    // Dragging the low key past the high key takes the high key along; past the end it stays at 127.
    left(4, upper, {300, 509, 700});
    EXPECT_EQ(now(), (keys{127, 127, 60}));

    show(40, 80, 60);
    right(510, upper);
    EXPECT_EQ(now(), (keys{40, 127, 60}));
    right(200, upper, {100, -30});
    EXPECT_EQ(now(), (keys{0, 0, 60}));
    EXPECT_EQ(told.back(), (keys{0, 0, 60}));

    // Shift with the left button sets all three keys to the key under the pointer.
    held.shift = true;
    left(12 * 4 + 1, upper, {13 * 4 + 1});
    EXPECT_EQ(now(), (keys{13, 13, 13}));
}

TEST_F(keyboard_fixture, lower_third_or_ctrl_edits_the_root_key)
{
    show(10, 30, 60);
    left(0, lower);
    EXPECT_EQ(now(), (keys{10, 30, 0}));
    left(5, lower, {511, 900});
    EXPECT_EQ(now(), (keys{10, 30, 127}));
    EXPECT_EQ(told.back(), (keys{10, 30, 127}));

    // A drag in root mode moves the root key.
    left(100, lower, {160});
    EXPECT_EQ(now(), (keys{10, 30, 40}));

    held.ctrl = true;
    left(64 * 4, upper);
    EXPECT_EQ(now(), (keys{10, 30, 64}));
    held.ctrl = false;

    // A right press puts the root in the middle of the range, down to its C unless Alt is held.
    show(10, 30, 100);
    right(50, lower);
    EXPECT_EQ(now(), (keys{10, 30, 12}));
    held.alt = true;
    show(10, 30, 100);
    right(50, lower);
    EXPECT_EQ(now(), (keys{10, 30, 20}));
}

TEST_F(keyboard_fixture, octave_snap_takes_whole_octaves_unless_shift_or_alt)
{
    k->set_octave(true);
    show(0, 127, 60);
    right(61 * 4 + 1, upper);
    EXPECT_EQ(now(), (keys{0, 71, 60})) << "key 61 snaps to C 60; the high key is its B";
    left(127 * 4 + 2, upper);
    EXPECT_EQ(now(), (keys{120, 120, 60})) << "key 127 snaps to 120, and the high key follows";
    held.alt = true;
    show(0, 127, 60);
    right(61 * 4 + 1, upper);
    EXPECT_EQ(now(), (keys{0, 61, 60}));
}

// Wheel up (X button 4) moves the range up the keyboard, wheel down (5) down, by a key or in octave
// mode by an octave (Alt: a key), and never past either end.
TEST_F(keyboard_fixture, the_wheel_moves_the_range_inside_the_keyboard)
{
    struct step {
        bool octave;
        bool alt;
        int low, high;
        unsigned button;
        keys expected;
    };
    const step cases[] = {
        {false, false, 60, 72, 4, {61, 73, 60}},     {false, false, 60, 72, 5, {59, 71, 60}},
        {true, false, 60, 72, 4, {72, 84, 60}},      {true, false, 60, 72, 5, {48, 60, 60}},
        {true, true, 60, 72, 4, {61, 73, 60}},       {false, false, 120, 127, 4, {120, 127, 60}},
        {false, false, 120, 127, 5, {119, 126, 60}}, {true, false, 120, 127, 5, {108, 115, 60}},
        {false, false, 0, 7, 5, {0, 7, 60}},         {false, false, 0, 7, 4, {1, 8, 60}},
        {true, false, 0, 7, 4, {12, 19, 60}},        {true, false, 110, 120, 4, {110, 120, 60}},
    };
    for (const step& s : cases) {
        k->set_octave(s.octave);
        held.alt = s.alt;
        show(s.low, s.high, 60);
        h.wheel_button(point(200, upper), s.button);
        EXPECT_EQ(now(), s.expected) << s.low << ".." << s.high << " button " << s.button;
        if (s.expected[0] != s.low) {
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), s.expected);
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
}

TEST(keyrange_paint, draws_the_picture_of_its_key_width_the_range_and_the_root)
{
    test::skin_set_aside skin_aside; // this test fills the process skin itself
    skin& s = get_skin();
    for (int i = 0; i < 143; ++i)
        s.image_sets.push_back(std::make_unique<image_set>());
    s.image_sets[141] = test::solid_set(384, 32, {0xff0000, 0, 0, 0x00ff00});
    s.image_sets[142] = test::solid_set(512, 32, {0x0000ff, 0, 0, 0xffff00});
    for (int i = 0; i < 52; ++i)
        s.colours.push_back(std::make_unique<colour>(0x000000));
    s.colours[51] = std::make_unique<colour>(0xffffff);

    widget_harness h(600, 40);
    keyrange* k = h.add(new keyrange, 0, 0, 512, 32);
    k->set_low_key(10, false);
    k->set_high_key(20, false);
    k->set_root_key(40, false);
    h.paint_all();
    EXPECT_EQ(h.pixel(5, 2), 0x0000ffu) << "base of keyboard4";
    EXPECT_EQ(h.pixel(10 * 4 + 1, 2), 0xffff00u) << "range from its selected image";
    EXPECT_EQ(h.pixel(20 * 4 + 3, 2), 0xffff00u);
    EXPECT_EQ(h.pixel(21 * 4, 2), 0x0000ffu);
    EXPECT_EQ(h.pixel(40 * 4 + 1, 28), 0xffffffu) << "root bar in the lower part";
    EXPECT_EQ(h.pixel(40 * 4 + 1, 10), 0x0000ffu);

    k->set_key_width(3);
    k->set_width(384);
    h.paint_all();
    EXPECT_EQ(h.pixel(5, 2), 0xff0000u) << "base of keyboard3";
    EXPECT_EQ(h.pixel(10 * 3 + 1, 2), 0x00ff00u);
    EXPECT_EQ(h.pixel(40 * 3 + 1, 28), 0xffffffu);
}
