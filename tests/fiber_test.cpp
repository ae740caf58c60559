// A fiber runs body after body on the one stack it maps, each as if it were its first: a body that
// waits goes on at resume(), a body called off does not leave the next one called off, and a body
// that fails is reported to its caller without costing the fiber its next body.
#include "platform/fiber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

using namespace tessaro;

namespace
{
namespace fiber_cases
{

// Where a local of a body's callee lies: near the top of the stack the body runs on.
__attribute__((noinline)) std::uintptr_t frame_of_body()
{
    volatile int local = 0;
    return reinterpret_cast<std::uintptr_t>(&local);
}

// On the same stack: a few frames apart, where another stack lies megabytes away.
bool same_stack(std::uintptr_t a, std::uintptr_t b)
{
    return (a > b ? a - b : b - a) < (std::uintptr_t(64) << 10);
}

} // namespace fiber_cases
} // namespace

TEST(fiber, runs_body_after_body_on_the_stack_it_mapped_once)
{
    fiber f;
    std::uintptr_t frames[3] = {};
    int waits = 0;
    EXPECT_TRUE(f.start([&] { frames[0] = fiber_cases::frame_of_body(); }));
    EXPECT_FALSE(f.start([&] {
        frames[1] = fiber_cases::frame_of_body();
        EXPECT_EQ(fiber::running(), &f);
        waits += fiber::running()->wait() ? 1 : 0;
    })) << "the body that waits returns to its caller";
    EXPECT_EQ(fiber::running(), nullptr);
    EXPECT_FALSE(f.finished());
    EXPECT_TRUE(f.resume());
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(f.start([&] { frames[2] = fiber_cases::frame_of_body(); }));
    EXPECT_NE(frames[0], 0u);
    EXPECT_TRUE(fiber_cases::same_stack(frames[1], frames[0])) << frames[1] << " and " << frames[0];
    EXPECT_TRUE(fiber_cases::same_stack(frames[2], frames[0])) << frames[2] << " and " << frames[0];
}

TEST(fiber, a_body_called_off_or_failed_leaves_the_next_body_as_the_first)
{
    fiber f;
    bool answered = true;
    ASSERT_FALSE(f.start([&] { answered = fiber::running()->wait(); }));
    f.call_off();
    EXPECT_TRUE(f.resume());
    EXPECT_FALSE(answered) << "the wait was called off";

    EXPECT_THROW(f.start([] { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_TRUE(f.finished());

    ASSERT_FALSE(f.start([&] { answered = fiber::running()->wait(); })) << "the next body waits";
    EXPECT_FALSE(f.called_off());
    EXPECT_TRUE(f.resume());
    EXPECT_TRUE(answered);
}

TEST(fiber, going_while_its_body_waits_calls_the_body_off_and_runs_it_to_its_end)
{
    bool ended = false, answered = true;
    {
        fiber f;
        ASSERT_FALSE(f.start([&] {
            answered = fiber::running()->wait();
            ended = true;
        }));
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(answered);
}
