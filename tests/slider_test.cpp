#include "gui/toolkit/font_set.h"
#include "gui/toolkit/slider.h"
#include "platform/font.h"
#include "platform/utf.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tessaro;
using tessaro::test::solid_set;
using tessaro::test::widget_harness;

TEST(slider, range_value_and_index)
{
    struct row {
        float from, to, step;
        int steps;
        int index;
        float value;
    };
    const row table[] = {
        {0.0f, 1.0f, 0.01f, 100, 50, 0.5f},
        {1.0f, 0.0f, 0.1f, 10, 0, 1.0f},
        {1.0f, 0.0f, 0.1f, 10, 10, 0.0f},
        {1.0f, 0.0f, 0.1f, 10, 3, 0.7f},
        // A falling range whose lower end is not 0 mirrors within the range.
        {10.0f, 2.0f, 1.0f, 8, 0, 10.0f},
        {10.0f, 2.0f, 1.0f, 8, 8, 2.0f},
        {10.0f, 2.0f, 1.0f, 8, 3, 7.0f},
        {6.0f, -6.0f, 0.5f, 24, 4, 4.0f},
        {-60.0f, 6.0f, 1.0f, 66, 60, 0.0f},
    };
    for (const row& r : table) {
        slider s;
        ASSERT_TRUE(s.set_range(r.from, r.to, r.step, 0));
        EXPECT_EQ(s.steps(), r.steps);
        EXPECT_EQ(s.is_inverted(), r.to < r.from);
        s.set_index(r.index);
        EXPECT_NEAR(s.value(), r.value, 1e-4) << r.from << ".." << r.to << " index " << r.index;
        s.set_index(0);
        s.set_value(r.value);
        EXPECT_EQ(s.index(), r.index) << r.from << ".." << r.to << " value " << r.value;
    }
}

// A zero step, or a range of no whole step, used to divide by zero; they are refused.
TEST(slider, zero_step_and_zero_steps_are_rejected)
{
    slider s;
    ASSERT_TRUE(s.set_range(0.0f, 1.0f, 0.1f, 0.5f));
    s.set_index(4);
    for (float step : {0.0f, -0.1f, NAN, INFINITY})
        EXPECT_FALSE(s.set_range(0.0f, 1.0f, step, 0.5f));
    EXPECT_FALSE(s.set_range(0.0f, 0.0f, 0.1f, 0.0f));
    EXPECT_FALSE(s.set_steps(0));
    EXPECT_EQ(s.steps(), 10);
    EXPECT_EQ(s.index(), 4);
    EXPECT_FALSE(s.is_inverted());

    // A slider that never got a range takes presses and drags without a division by zero.
    widget_harness h(200, 200);
    auto thumb = solid_set(18, 10, {0x00FF00});
    auto* bare = h.add(new slider, 0, 0, 100, 10);
    bare->set_horizontal(true);
    bare->set_thumb(thumb.get(), 0);
    h.left_drag(point(50, 5), {point(90, 5)});
    EXPECT_EQ(bare->index(), 0);
    bare->set_value(0.3f);
    EXPECT_EQ(bare->index(), 0);
}

// Track 100 pixels, thumb 20: the free 80 pixels give 10 pixels per step for 8 steps.
TEST(slider, position_to_index_and_back_at_both_ends)
{
    for (bool inverted : {false, true}) {
        widget_harness h(200, 200);
        auto thumb = solid_set(18, 20, {0x00FF00});
        auto* s = h.add(new slider, 10, 10, 30, 100);
        s->set_thumb(thumb.get(), 0);
        EXPECT_EQ(s->thumb_length(), 20);
        ASSERT_TRUE(inverted ? s->set_range(8.0f, 0.0f, 1.0f, 0) : s->set_range(0.0f, 8.0f, 1.0f, 0));
        std::vector<int> changes;
        s->connect_changed([&](int i) { changes.push_back(i); });
        struct press {
            int y;
            int index;
        };
        for (press p : {press{0, 0}, press{14, 0}, press{15, 1}, press{50, 4}, press{99, 8}, press{200, 8}}) {
            h.move(point(20, 10 + std::min(p.y, 99)));
            h.mouse(mouse_left_down, point(20, 10 + std::min(p.y, 99)));
            if (p.y > 99)
                h.move(point(20, 10 + p.y)); // dragged past the end
            h.mouse(mouse_left_up, point(20, 10 + std::min(p.y, 99)));
            EXPECT_EQ(s->index(), p.index) << "y " << p.y;
            h.paint_all();
            // The thumb is drawn where the index says, and a press on its centre keeps the index.
            EXPECT_EQ(s->thumb_rect(), rect(30, 20, 0, p.index * 10));
            EXPECT_EQ(h.pixel(20, 10 + p.index * 10 + 10), 0x00FF00u);
        }
        // The top end is the maximum of an inverted slider, the minimum otherwise.
        s->set_index(0);
        EXPECT_FLOAT_EQ(s->value(), inverted ? 8.0f : 0.0f);
        s->set_index(8);
        EXPECT_FLOAT_EQ(s->value(), inverted ? 0.0f : 8.0f);
    }
}

// One wheel notch, as the window gives X buttons 4 (up) and 5 (down), over sliders of the ranges
// the pages use: wheel up raises the value whichever way the range runs along the track, by the
// slider's own step or, on a finer range, by a hundredth of the range; a slider of an integer
// parameter (its steps set directly) moves its index by one.
TEST(slider, a_wheel_notch_up_raises_the_value_by_a_step_that_shows)
{
    struct row {
        const char* what;
        bool horizontal;
        float from, to, step; // no step: the steps are set directly, as integer parameters do
        int steps;
        int start;      // index
        float up, down; // the value (the index for integer steps) one notch away from the start
    };
    const row rows[] = {
        {"mixer level", true, 0.0f, 4.0f, 0.01f, 0, 200, 2.04f, 1.96f},
        {"pan", true, 0.0f, 1.0f, 0.005f, 0, 100, 0.51f, 0.49f},
        {"plug-in parameter", true, 0.0f, 1.0f, 0.0001f, 0, 5000, 0.51f, 0.49f},
        {"falling control range", true, 10.0f, 0.0f, 0.0001f, 0, 50000, 5.1f, 4.9f},
        {"fader", false, 4.0f, 0.0f, 0.01f, 0, 200, 2.04f, 1.96f},
        {"send", false, 2.0f, 0.0f, 0.001f, 0, 1000, 1.02f, 0.98f},
        {"coarse range", true, 0.0f, 8.0f, 1.0f, 0, 4, 5.0f, 3.0f},
        {"near the top", true, 0.0f, 1.0f, 0.005f, 0, 199, 1.0f, 0.985f},
        {"fader at the top", false, 4.0f, 0.0f, 0.01f, 0, 0, 4.0f, 3.96f},
        {"integer parameter", true, 0.0f, 0.0f, 0.0f, 7, 3, 4.0f, 2.0f},
        {"integer parameter after a falling range", true, 10.0f, 0.0f, 0.0001f, 7, 3, 4.0f, 2.0f},
    };
    for (const row& r : rows) {
        widget_harness h(300, 300);
        auto thumb = solid_set(18, 18, {0x00FF00});
        auto* s = h.add(new slider, 0, 0, r.horizontal ? 250 : 18, r.horizontal ? 18 : 250);
        s->set_horizontal(r.horizontal);
        s->set_thumb(thumb.get(), 0);
        if (r.step > 0) {
            ASSERT_TRUE(s->set_range(r.from, r.to, r.step, 0.0f)) << r.what;
        }
        if (r.steps > 0) {
            ASSERT_TRUE(s->set_steps(r.steps)) << r.what;
        }
        const auto read = [&] { return r.steps > 0 ? float(s->index()) : s->value(); };
        std::vector<int> changes;
        s->connect_changed([&](int i) { changes.push_back(i); });
        for (auto [button, expected] : {std::pair{4u, r.up}, {5u, r.down}}) {
            s->set_index(r.start);
            changes.clear();
            h.move(point(9, 9));
            h.wheel_button(point(9, 9), button);
            EXPECT_FLOAT_EQ(read(), expected) << r.what << ", button " << button;
            const bool moved = s->index() != r.start;
            EXPECT_EQ(changes, moved ? std::vector<int>{s->index()} : std::vector<int>{}) << r.what;
        }
    }
}

TEST(slider, right_drag_wheel_and_ctrl_press)
{
    widget_harness h(300, 100);
    auto thumb = solid_set(18, 18, {0x00FF00});
    auto* s = h.add(new slider, 0, 0, 250, 18);
    s->set_horizontal(true);
    s->set_thumb(thumb.get(), 0);
    ASSERT_TRUE(s->set_range(0.0f, 100.0f, 1.0f, 25.0f));
    std::vector<int> changes;
    int released = 0;
    s->connect_changed([&](int i) { changes.push_back(i); });
    s->connect_released([&] { ++released; });
    s->set_index(10);
    changes.clear();

    // One step per pixel whatever the track length.
    h.move(point(100, 9));
    h.mouse(mouse_right_down, point(100, 9));
    h.move(point(105, 9));
    EXPECT_EQ(s->index(), 15);
    h.move(point(97, 9));
    EXPECT_EQ(s->index(), 7);
    h.mouse(mouse_right_up, point(97, 9));

    // Wheel up raises a rising range one step a notch.
    h.wheel_button(point(97, 9), 4);
    h.wheel_button(point(97, 9), 4);
    h.wheel_button(point(97, 9), 5);
    EXPECT_EQ(s->index(), 8);

    // Ctrl with a left press restores the default and always signals.
    h.ctrl = true;
    changes.clear();
    h.mouse(mouse_left_down, point(200, 9));
    h.mouse(mouse_left_up, point(200, 9));
    EXPECT_EQ(s->index(), 25);
    h.mouse(mouse_left_down, point(200, 9));
    h.mouse(mouse_left_up, point(200, 9));
    EXPECT_EQ(changes, (std::vector<int>{25, 25}));
    EXPECT_EQ(released, 2);
}

TEST(slider, value_text_only_while_hovered_or_held_and_short_tracks_draw_nothing)
{
    widget_harness h(300, 100);
    auto thumb = solid_set(18, 40, {0x404040});
    auto* s = h.add(new slider, 0, 0, 200, 40);
    s->set_horizontal(true);
    s->set_thumb(thumb.get(), 18);
    ASSERT_TRUE(s->set_range(0.0f, 10.0f, 1.0f, 0.0f));
    int formatted = 0;
    s->set_formatter([&](float v, std::wstring& out) {
        ++formatted;
        out = std::to_wstring(int(v));
    });
    font f(L"DejaVu Sans", 20, true, false, false, true);
    font_set fonts(&f);
    s->set_text_font(&fonts);
    h.paint_all();
    EXPECT_EQ(formatted, 0); // no colour yet
    s->set_text_colour(make_colour(0xFFFFFF));
    h.paint_all();
    EXPECT_EQ(formatted, 0); // not hovered
    h.move(point(150, 20));
    h.paint_all();
    EXPECT_GT(formatted, 0);

    auto* tiny = h.add(new slider, 0, 50, 10, 40);
    tiny->set_horizontal(true);
    tiny->set_thumb(thumb.get(), 18);
    h.paint_all();
    EXPECT_EQ(tiny->thumb_rect(), rect());
    EXPECT_EQ(h.pixel(5, 60), 0u);
}

namespace
{

// The box around the light pixels (the white text's ink) of a slider in the harness.
rect slider_text_ink(const widget_harness& h, const slider& s)
{
    int left = 1000, top = 1000, right = -1, bottom = -1;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const uint32_t p = h.pixel(x, y);
            if ((p & 0xFF) > 0x80 && (p >> 16 & 0xFF) > 0x80) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? rect() : rect(right - left + 1, bottom - top + 1, left, top);
}

// The pixels of the green thumb that show inside a box of the harness.
int slider_thumb_pixels(const widget_harness& h, const rect& box)
{
    int n = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            n += h.pixel(x, y) == 0x00FF00u;
    return n;
}

} // namespace

// At every value, in both orientations, a value text that fits beside the thumb (shortened by its
// unit and decimals if need be) stands there on a plate of its own: no pixel of the thumb shows
// inside the box of the text's ink, and the thumb is whole. One that does not fit beside it stands
// over the track instead, inside the slider, and leaves a part of the thumb in sight.
TEST(slider, value_text_stands_beside_a_whole_thumb_where_it_fits)
{
    struct row {
        bool horizontal;
        const wchar_t* unit;
    };
    for (const row r : {row{true, L"%"}, row{false, L"%"}, row{true, L"000.00 Hz"}}) {
        SCOPED_TRACE(to_utf8(r.unit) + (r.horizontal ? " horizontal" : " vertical"));
        const bool horizontal = r.horizontal;
        widget_harness h(200, 200);
        auto thumb = solid_set(18, 18, {0x00FF00});
        auto* s = horizontal ? h.add(new slider, 0, 0, 60, 18) : h.add(new slider, 0, 0, 48, 83);
        s->set_horizontal(horizontal);
        s->set_thumb(thumb.get(), 18);
        ASSERT_TRUE(s->set_range(0.0f, 100.0f, 1.0f, 0.0f));
        s->set_formatter([&r](float v, std::wstring& out) { out = L"L" + std::to_wstring(int(v)) + r.unit; });
        font f(L"Liberation Sans", 8, true, false, false, true);
        font_set fonts(&f);
        s->set_text_font(&fonts);
        s->set_text_colour(make_colour(0xFFFFFF));
        h.move(point(5, 5));
        canvas measure(size(0, 0));
        int beside_count = 0;
        for (int i = 0; i <= 100; ++i) {
            s->set_index(i);
            h.paint_all();
            const rect ink = slider_text_ink(h, *s);
            ASSERT_GT(ink.width, 0) << "no text at " << i;
            const rect t = s->thumb_rect();
            const int room = horizontal ? std::max(t.x - 2, s->width() - 2 - (t.x + t.width))
                                        : std::max(t.y - 2, s->height() - 2 - (t.y + t.height));
            const std::wstring shown =
                compact_value_text(L"L" + std::to_wstring(i) + r.unit, [&](const std::wstring& text) {
                    const size e = measure.text_extent(f, text);
                    return (horizontal ? e.width : e.height) + 4 <= room;
                });
            const size e = measure.text_extent(f, shown);
            if ((horizontal ? e.width : e.height) + 4 <= room) {
                ++beside_count;
                EXPECT_EQ(slider_thumb_pixels(h, ink), 0) << "at " << i;
                EXPECT_EQ(slider_thumb_pixels(h, t), t.width * t.height)
                    << "at " << i << ": the thumb is whole";
            } else {
                EXPECT_GT(slider_thumb_pixels(h, t), 0) << "at " << i << ": the thumb is hidden";
                EXPECT_TRUE(ink.x >= 0 && ink.y >= 0 && ink.right() <= s->width() &&
                            ink.bottom() <= s->height())
                    << "at " << i;
            }
        }
        EXPECT_GT(beside_count, 0);
    }
}

// A pan slider of a track strip is narrow: beside its thumb there is room for "C" but not for
// "L100%", and while the thumb stands near the middle, none for "L10%". Its value shows whole at
// every place, as wide as the same text drawn alone, over the end of the track away from the thumb.
TEST(slider, a_value_text_too_long_for_the_room_beside_the_thumb_shows_whole)
{
    widget_harness h(200, 100);
    auto thumb = solid_set(18, 18, {0x00FF00});
    auto* s = h.add(new slider, 0, 0, 48, 18);
    s->set_horizontal(true);
    s->set_thumb(thumb.get(), 18);
    ASSERT_TRUE(s->set_range(0.0f, 1.0f, 0.005f, 0.5f));
    const auto pan_text = [](float x) {
        const int n = int(x * 200.0f + 0.5f);
        return n < 100   ? L"L" + std::to_wstring(100 - n) + L"%"
               : n > 100 ? std::to_wstring(n - 100) + L"%R"
                         : L"C";
    };
    s->set_formatter([&](float v, std::wstring& out) { out = pan_text(v); });
    font f(L"Liberation Sans", 8, true, false, false, true);
    font_set fonts(&f);
    s->set_text_font(&fonts);
    s->set_text_colour(make_colour(0xFFFFFF));
    h.move(point(5, 5));
    widget_harness alone(200, 100);
    for (int i = 0; i <= s->steps(); ++i) {
        s->set_index(i);
        h.paint_all();
        const std::wstring text = pan_text(s->value());
        const rect ink = slider_text_ink(h, *s);
        canvas& c = alone.target();
        c.fill_rect(rect(200, 100, 0, 0), make_colour(0), 255);
        c.draw_text(make_colour(0xFFFFFF), text, rect(200, 18, 0, 0), f, text_middle_left);
        const rect whole = slider_text_ink(alone, *s);
        ASSERT_GT(whole.width, 0);
        EXPECT_NEAR(ink.width, whole.width, 1) << to_utf8(text) << " at " << i;
        const rect t = s->thumb_rect();
        const int ink_middle = ink.x + ink.width / 2, thumb_middle = t.x + t.width / 2;
        const int before = t.x - 2, after = s->width() - 2 - (t.x + t.width);
        if (ink.x < t.x + t.width && ink.x + ink.width > t.x) {
            EXPECT_TRUE(after >= before ? ink_middle > thumb_middle : ink_middle < thumb_middle)
                << to_utf8(text) << " at " << i << ": the text stands over the shorter side";
        }
    }
}

// A value text too long for the room beside the thumb loses its unit, then its decimals down to
// two significant digits, rounded: 0.460696 must not read 0, nor 6.68441 read 6. A text that is no
// number keeps its words for the ellipsis.
TEST(slider, a_long_value_text_loses_its_unit_then_its_decimals)
{
    struct row {
        const wchar_t* text;
        std::size_t room;
        const wchar_t* shown;
    };
    const row rows[] = {
        {L"7000.00 Hz", 10, L"7000.00 Hz"},
        {L"7000.00 Hz", 9, L"7000.00"},
        {L"7000.00 Hz", 6, L"7000"},
        {L"7000.00 Hz", 2, L"7000"},
        {L"-12.5 dB", 4, L"-13"},
        {L"L50%", 3, L"L50%"},
        {L"Low pass", 4, L"Low pass"},
        {L"1.5", 2, L"1.5"},
        {L"Saw 2", 3, L"Saw 2"},
        {L"0.460696", 6, L"0.46"},
        {L"0.460696", 2, L"0.46"},
        {L"6.68441", 5, L"6.7"},
        {L"6.68441 dB", 6, L"6.7"},
        {L"-0.460696", 6, L"-0.46"},
        {L"-6.68441 dB", 3, L"-6.7"},
        {L"12345.678", 6, L"12346"},
        {L"12345.678 Hz", 3, L"12346"},
        {L"0.0049123", 5, L"0.0049"},
        {L"0.5", 2, L"0.5"},
        {L"0.000", 2, L"0"},
        // A rounding that carries keeps two digits: 9.96 is 10, 0.996 is 1.0.
        {L"9.96", 3, L"10"},
        {L"0.996", 4, L"1.0"},
        {L"-0.0996", 4, L"-0.10"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compact_value_text(r.text, [&](const std::wstring& t) { return t.size() <= r.room; }), r.shown)
            << to_utf8(r.text) << " in " << r.room;
}
