// The MIDI input threads never allocate while holding the input lock that the
// audio thread takes at the start of every block.
#include "platform/audio_driver.h"
#include "platform/midi_driver.h"
#include "platform/midi_driver_imp.h"
#include "platform/midi_fake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

// The allocation hook below frees with free() what its operator new took with malloc().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
// An allocation on a watched thread stops there until the test lets it go.
thread_local bool watched = false;
std::atomic<bool> in_allocation{false};
std::atomic<bool> let_go{false};
} // namespace

void* operator new(std::size_t n)
{
    if (watched) {
        watched = false;
        in_allocation = true;
        while (!let_go)
            std::this_thread::yield();
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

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
