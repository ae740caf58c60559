/*
 * Drives dragger and image_dragger through widget_harness mouse, wheel and drag events, and checks
 * their values, the texts they show and the signals they send. make_dragger places a dragger at
 * 10,100 sized 60 by 20, so the point 30,110 used by most tests lies inside it. It wires every
 * signal to a recorder that logs changed values and counts presses, releases and double clicks.
 */
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image_dragger.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tessaro;
using tessaro::test::widget_harness;

namespace
{

struct recorder {
    // Values in the order the changed signal sent them.
    std::vector<int> changes;
    int pressed = 0;
    int released = 0;
    int double_clicked = 0;
};

dragger* make_dragger(widget_harness& h, recorder& r, int coarse)
{
    auto* d = h.add(new dragger, 10, 100, 60, 20);
    d->set_range(-100, 100);
    d->set_coarse_step(coarse);
    d->connect_changed([&r](int v) { r.changes.push_back(v); });
    d->connect_pressed([&r] { ++r.pressed; });
    d->connect_released([&r] { ++r.released; });
    d->connect_double_clicked([&r] { ++r.double_clicked; });
    return d;
}

} // namespace

// The value follows the pointer's distance from the press: start + distance / 3 truncated towards
// zero, times the coarse step for the left button; never summed from the single moves.
TEST(dragger, drag_value_is_start_plus_distance_over_three)
{
    struct step {
        int dy; // pointer distance upwards from the press
        int left_value;
        int right_value;
    };
    // With coarse step 5, dy 5 gives 5/3 = 1 step, so 5 with the left button and 1 with the right.
    // dy -4 gives -1, so -5 and -1, and dy 30 gives 10, so 50 and 10.
    const step table[] = {{0, 0, 0},    {2, 0, 0},    {3, 5, 1},    {5, 5, 1},    {6, 10, 2}, {-2, 0, 0},
                          {-3, -5, -1}, {-4, -5, -1}, {-5, -5, -1}, {30, 50, 10}, {0, 0, 0}};
    for (int button = 0; button < 2; ++button) {
        widget_harness h(200, 200);
        recorder r;
        dragger* d = make_dragger(h, r, 5);
        const point start(30, 110);
        h.move(start);
        h.mouse(button == 0 ? mouse_left_down : mouse_right_down, start);
        for (const step& s : table) {
            // Move in one-pixel steps, so accumulated truncation would show.
            for (int y = start.y - (s.dy > 0 ? s.dy - 1 : s.dy + 1); y != start.y - s.dy;)
                h.move(point(start.x, y += (s.dy > 0 ? -1 : 1)));
            // A second move to the same point must leave the value as it was, since the value
            // depends on distance only.
            h.move(point(start.x, start.y - s.dy));
            EXPECT_EQ(d->value(), button == 0 ? s.left_value : s.right_value) << "dy " << s.dy;
        }
        h.mouse(button == 0 ? mouse_left_up : mouse_right_up, start);
        // One whole drag counts one press and one release, however many moves it has.
        EXPECT_EQ(r.pressed, 1);
        EXPECT_EQ(r.released, 1);
    }
}

TEST(dragger, horizontal_drag_raises_to_the_right_and_values_clamp)
{
    widget_harness h(200, 200);
    recorder r;
    dragger* d = make_dragger(h, r, 1);
    d->set_horizontal(true);
    d->set_range(0, 4);
    // Nine pixels to the right give 9/3 = 3; the 100-pixel drag gives 33, which clamps to the
    // maximum of 4.
    h.left_drag(point(30, 110), {point(39, 110)});
    EXPECT_EQ(d->value(), 3);
    h.left_drag(point(30, 110), {point(130, 110)});
    EXPECT_EQ(d->value(), 4);
    d->set_value(-7);
    EXPECT_EQ(d->value(), 0);
    d->set_range(0, 0);
    d->set_value(5);
    EXPECT_EQ(d->value(), 0);
    // The range of 0 to 0 and set_value(5) leave the value at 0, so only the clamp of
    // set_value(-7) to 0 adds a change.
    EXPECT_EQ(r.changes, (std::vector<int>{3, 4, 0}));
}

TEST(dragger, wheel_double_click_and_silence)
{
    widget_harness h(200, 200);
    recorder r;
    dragger* d = make_dragger(h, r, 1);
    h.move(point(30, 110));
    h.wheel_button(point(30, 110), 4); // wheel up raises the value a step a notch
    h.wheel_button(point(30, 110), 4);
    h.wheel_button(point(30, 110), 5);
    EXPECT_EQ(d->value(), 1);
    // Each wheel notch counts as a press with no release.
    EXPECT_EQ(r.pressed, 3);
    EXPECT_EQ(r.released, 0);
    h.mouse(mouse_left_double, point(30, 110));
    h.mouse(mouse_left_up, point(30, 110));
    EXPECT_EQ(r.double_clicked, 1);
    d->set_silent(true);
    // A silent dragger takes the value but sends no change, so 9 is missing from the log.
    d->set_value(9);
    EXPECT_EQ(d->value(), 9);
    EXPECT_EQ(r.changes, (std::vector<int>{1, 2, 1}));
}

// A value box whose steps are fine (the tempo's hundredths) moves a larger step a notch, within its
// range like every other change.
TEST(dragger, a_wheel_step_moves_that_many_steps_a_notch)
{
    widget_harness h(200, 200);
    recorder r;
    dragger* d = make_dragger(h, r, 1);
    d->set_wheel_step(40);
    h.move(point(30, 110));
    for (int notch = 0; notch < 3; ++notch)
        h.wheel_button(point(30, 110), 4);
    h.wheel_button(point(30, 110), 5);
    // The third notch would reach 120 and clamps to the maximum of 100.
    EXPECT_EQ(r.changes, (std::vector<int>{40, 80, 100, 60}));
}

TEST(dragger, float_range_and_texts)
{
    widget_harness h(200, 200);
    recorder r;
    dragger* d = make_dragger(h, r, 1);
    d->set_range(0, 0);
    // A range of 20 to 300 in steps of 0.5 gives (300 - 20) / 0.5 = 560 integer steps, and value 0
    // reads as 20.
    EXPECT_TRUE(d->set_float_range(300.0f, 20.0f, 0.5f, 10));
    EXPECT_EQ(d->maximum(), 560);
    EXPECT_EQ(d->text(), L"20.000000");
    d->set_value(560);
    EXPECT_EQ(d->text(), L"300.000000");
    d->set_float_display([](float v, std::wstring& out) { out = std::to_wstring(int(v)) + L" BPM"; });
    EXPECT_EQ(d->text(), L"300 BPM");
    // Fixed text hides whatever the value would show.
    d->set_fixed_text(L"Sync");
    d->set_value(3);
    EXPECT_EQ(d->text(), L"Sync");
    // Only the value change of set_value was signalled; set_float_range is silent.
    EXPECT_EQ(r.changes, (std::vector<int>{560, 3}));
    d->set_value(560);
    r.changes.clear();
    // The new maximum of 10 clamps the value from 560 to 10 without a change signal.
    EXPECT_TRUE(d->set_float_range(0.0f, 10.0f, 1.0f, 1));
    EXPECT_EQ(d->value(), 10);
    EXPECT_TRUE(r.changes.empty());

    dragger plain;
    plain.set_range(0, 20);
    plain.set_value(7);
    // Without a float range the text is the integer value.
    EXPECT_EQ(plain.text(), L"7");
    plain.set_int_display([](int v, std::wstring& out) { out = L"Ch " + std::to_wstring(v + 1); });
    EXPECT_EQ(plain.text(), L"Ch 8");
}

// A float step of 0 used to divide by zero; such ranges are refused and leave the dragger as it was.
TEST(dragger, float_range_without_a_step_is_rejected)
{
    dragger d;
    ASSERT_TRUE(d.set_float_range(0.0f, 10.0f, 0.5f, 1));
    d.set_value(7);
    for (float step : {0.0f, -1.0f, NAN, INFINITY}) {
        EXPECT_FALSE(d.set_float_range(0.0f, 10.0f, step, 1));
        // Each refused step leaves maximum 20 and value 7, which reads as 0 + 7 × 0.5 = 3.5.
        EXPECT_EQ(d.maximum(), 20);
        EXPECT_EQ(d.value(), 7);
        EXPECT_FLOAT_EQ(d.float_value(), 3.5f);
    }
}

TEST(image_dragger, drags_like_a_dragger_and_double_click_gives_presses_and_releases)
{
    widget_harness h(200, 200);
    auto* g = h.add(new image_dragger, 10, 10, 40, 40);
    g->set_range(0, 50);
    g->set_coarse_step(2);
    std::vector<int> changes;
    int pressed = 0, released = 0;
    g->connect_changed([&](int v) { changes.push_back(v); });
    g->connect_drag_pressed([&] { ++pressed; });
    g->connect_drag_released([&] { ++released; });
    EXPECT_EQ(g->alignment(), image_centred);

    // Upward moves of 3, 7 and 10 pixels give 1, 2 and 3 steps of 2, and each move sends its
    // value.
    h.left_drag(point(20, 20), {point(20, 17), point(20, 13), point(20, 10)});
    EXPECT_EQ(g->value(), 6);
    EXPECT_EQ(changes, (std::vector<int>{2, 4, 6}));
    h.move(point(20, 20));
    h.mouse(mouse_right_down, point(20, 20));
    h.move(point(20, 50)); // outside the widget: the drag still counts
    // 30 pixels down is 10 steps below 6, which clamps to 0.
    EXPECT_EQ(g->value(), 0);
    EXPECT_FALSE(g->is_pressed());
    h.mouse(mouse_right_up, point(20, 50));
    pressed = released = 0;
    changes.clear();
    h.mouse(mouse_left_down, point(20, 20));
    h.mouse(mouse_left_up, point(20, 20));
    h.mouse(mouse_left_double, point(20, 20));
    h.mouse(mouse_left_up, point(20, 20));
    // The double click counts as a second press and the up after it as a second release; neither
    // changes the value.
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(released, 2);
    EXPECT_TRUE(changes.empty());
    h.wheel(point(20, 20), -3);
    // The wheel call raises the value from 0 to 3 and counts one more press.
    EXPECT_EQ(g->value(), 3);
    EXPECT_EQ(pressed, 3);
}
