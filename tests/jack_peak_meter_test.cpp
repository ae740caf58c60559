// The peak the tests' JACK clients keep: a reset made by the test thread while the process
// callback is in the middle of a block is never undone by that block.
#include "tests/jack/peak_meter.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <ranges>
#include <thread>

namespace
{

using tessaro::test::peak_meter;

TEST(PeakMeter, KeepsTheLoudestMagnitudeUntilAReset)
{
    peak_meter meter;
    meter.hear(std::array{0.1f, -0.6f, 0.3f});
    meter.hear(std::array{0.2f});
    EXPECT_EQ(meter.load(), 0.6f);
    meter.reset();
    EXPECT_EQ(meter.load(), 0.0f);
    meter.hear(std::array{-0.25f});
    EXPECT_EQ(meter.load(), 0.25f);
}

// The callback stops on the first sample of a block, after it began the block and before it ends
// it; the test thread resets meanwhile. What the meter shows then is that block alone, never the
// loud playing from before the reset.
TEST(PeakMeter, AResetDuringABlockIsNotLost)
{
    struct held_case {
        const char* name;
        float earlier;
        float block;
    };
    for (const held_case& c : {held_case{"a quiet block after loud playing", 0.9f, 0.001f},
                               held_case{"a silent block after loud playing", 0.9f, 0.0f},
                               held_case{"a loud block after quiet playing", 0.01f, 0.5f}}) {
        SCOPED_TRACE(c.name);
        peak_meter meter;
        meter.hear(std::array{c.earlier});
        std::latch parked(1), go(1);
        auto block = std::views::iota(0, 64) | std::views::transform([&](int i) {
                         if (i == 0) {
                             parked.count_down();
                             go.wait();
                         }
                         return i % 2 ? -c.block : c.block;
                     });
        std::thread callback([&] { meter.hear(block); });
        parked.wait();
        meter.reset();
        go.count_down();
        callback.join();
        EXPECT_EQ(meter.load(), c.block);
    }
}

} // namespace
