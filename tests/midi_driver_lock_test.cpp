// The MIDI input threads never allocate while holding the input lock that the
// audio thread takes at the start of every block.
#include "platform/audio_driver.h"
#include "platform/midi_driver.h"
#include "platform/midi_driver_imp.h"
#include "platform/midi_fake.h"

#include "tests/allocation_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// An allocation on a watched thread stops there until the test lets it go.
thread_local bool watched = false;
std::atomic<bool> in_allocation{false};
std::atomic<bool> let_go{false};
} // namespace

namespace
{
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (watched) {
                watched = false;
                in_allocation = true;
                while (!let_go)
                    std::this_thread::yield();
            }
        },
    true);
} // namespace

using namespace tessaro;

TEST(MidiDriverLock, AnInputThreadAllocatesOutsideTheInputLock)
{
    std::vector<int> inputs(16, -1), outputs(16, -1);
    audio_block_format format;
    format.sample_rate = 48000;
    format.block_size = 256;
    std::vector<std::unique_ptr<midi_backend>> backends;
    backends.push_back(
        std::make_unique<midi_fake>(std::vector<std::string>{"Keys"}, std::vector<std::string>{}));
    midi_driver driver(std::move(backends), {inputs, outputs}, &format);

    // No spare node yet: the post has to make one.
    std::thread poster([&] {
        midi_input_event e;
        e.message = 0x403C90;
        watched = true;
        driver.post_event(0, e);
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!in_allocation && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_TRUE(in_allocation.load());
    // The audio thread's side: the lock is free while the poster allocates.
    const bool free_now = driver.imp().input_lock.try_enter();
    if (free_now)
        driver.imp().input_lock.leave();
    let_go = true;
    poster.join();
    EXPECT_TRUE(free_now);

    std::multimap<int, midi_input_event> out;
    driver.take_events(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.begin()->second.message, 0x403C90u);
}
