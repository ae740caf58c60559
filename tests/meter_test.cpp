#include "gui/toolkit/cpu_meter.h"
#include "gui/toolkit/meter.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tessaro;
using tessaro::test::widget_harness;

TEST(meter, instant_attack_and_a_tenth_per_tick_release)
{
    meter m;
    m.set_levels(0.2f, 0.0f);
    m.set_levels(0.8f, 1.7f);
    EXPECT_FLOAT_EQ(m.left_level(), 0.8f);
    EXPECT_FLOAT_EQ(m.right_level(), 1.0f);
    // Each tick keeps nine tenths of the distance to the new value.
    float expected = 0.8f;
    for (int tick = 1; tick <= 20; ++tick) {
        m.set_levels(0.0f, 0.5f);
        expected *= 0.9f;
        EXPECT_NEAR(m.left_level(), expected, 1e-6) << "tick " << tick;
        if (tick == 19) {
            EXPECT_GT(m.left_level(), 0.1f);
        }
    }
    EXPECT_LT(m.left_level(), 0.1f);
    EXPECT_NEAR(m.right_level(), 0.5f + 0.5f * std::pow(0.9f, 20.0f), 1e-5);
}

// A NaN or infinite level used to stick (NaN) or pin the meter; such values count as 0.
TEST(meter, levels_that_are_not_finite_count_as_zero)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        meter m;
        m.set_levels(0.5f, 0.5f);
        m.set_levels(bad, bad);
        EXPECT_NEAR(m.left_level(), 0.45f, 1e-6) << bad;
        m.set_levels(0.0f, 0.0f);
        EXPECT_NEAR(m.right_level(), 0.405f, 1e-6) << bad;
    }
}

// The picture's halves: left channel red, right channel blue, 10 x 40 each. The meter shows the
// lower part of each half, 3 pixels in from its corner.
TEST(meter, draws_the_lower_part_of_each_half)
{
    widget_harness h(100, 100);
    bitmap picture;
    picture.allocate(20, 40, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) {
            uint8_t* p = picture.bits() + (y * 20 + x) * 4;
            p[0] = x < 10 ? 0 : 255;
            p[1] = uint8_t(y); // rows are told apart by green
            p[2] = x < 10 ? 255 : 0;
            p[3] = 255;
        }
    image_set set;
    set.set_image(image_base, std::move(picture));
    auto* m = h.add(new meter, 0, 0, 26, 46);
    m->set_image(&set);
    m->set_levels(1.0f, 0.25f);
    h.paint_all();
    EXPECT_EQ(h.pixel(3, 3), 0xFF0000u);                 // left: the whole half, from row 0
    EXPECT_EQ(h.pixel(12, 42), 0xFF2700u);               // left, bottom row 39
    EXPECT_EQ(h.pixel(13, 32), 0x000000u);               // right: only 10 rows, from row 30,
    EXPECT_EQ(h.pixel(13, 33), uint32_t(30 << 8 | 255)); // drawn at y 3 + 40 - 10
    EXPECT_EQ(h.pixel(22, 42), uint32_t(39 << 8 | 255));

    m->set_levels(0.0f, 0.0f);
    for (int i = 0; i < 200; ++i)
        m->set_levels(0.0f, 0.0f);
    m->set_dimmed(true);
    h.paint_all();
    EXPECT_EQ(h.pixel(12, 42), 0u);
}

TEST(cpu_meter, shows_the_load_or_a_status_text)
{
    cpu_meter c;
    c.load = 0.257f;
    c.ticks = 20;
    c.show_text(L"");
    EXPECT_EQ(c.text(), L"CPU 26%");
    EXPECT_EQ(c.ticks, 0);
    c.show_text(L"No audio device");
    EXPECT_EQ(c.text(), L"No audio device");
}
