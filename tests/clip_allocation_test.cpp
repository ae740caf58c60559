// Allocations of the recorder and of the playlist index: recording into a prepared clip
// allocates nothing, and a part of a huge clip costs the index one entry.
#include "clip_player_test_support.h"
#include "seq_test_track.h"

#include "tests/allocation_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

thread_local bool counting = false;
std::atomic<long> allocations{0};

} // namespace

namespace
{
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (counting)
                ++allocations;
        },
    true);
} // namespace

using namespace tessaro;
using namespace tessaro::test;

namespace
{

template <class F> long allocations_of(F&& f)
{
    const long before = allocations;
    counting = true;
    f();
    counting = false;
    return allocations - before;
}

} // namespace

TEST(clip_allocation, recording_into_a_prepared_clip_allocates_nothing)
{
    test_track track;
    track.check_lock = false;
    pattern_imp clip(nullptr, &track);
    clip.reset();
    clip.set_length(3840 * 4);
    clip.set_recording(true);
    clip.prepare_recording();
    const long n = allocations_of([&] {
        for (int i = 0; i < 200; ++i) {
            const int tick = i * 70;
            clip.record_event(tick, midi_event(0x90 + i % 3, 40 + i % 60, 100));
            clip.record_event(tick + 20, midi_event(0x90 + (i + 1) % 3, 40 + (i + 1) % 60, 90));
            clip.record_event(tick + 35, midi_event(0xB0, 1, i % 128));
            clip.record_event(tick + 41, midi_event(0xA0, 40 + i % 60, 5));
            clip.record_event(tick + 50, midi_event(0x80 + i % 3, 40 + i % 60, 0));
            clip.record_event(tick + 60, midi_event(0x80 + (i + 1) % 3, 40 + (i + 1) % 60, 0));
        }
    });
    EXPECT_EQ(n, 0);
    EXPECT_GT(clip.events.size(), 600u);
    // Every note was recorded and quantised (selected notes on channel 1 move to the grid).
    int notes = 0;
    for (const auto& [tick, e] : clip.events)
        notes += e.is_note_on() ? 1 : 0;
    EXPECT_EQ(notes, 400);

    // Preparing again hands over new nodes, also for the next recording.
    const std::size_t left = clip.record_nodes_left();
    clip.prepare_recording();
    EXPECT_GT(clip.record_nodes_left(), left);
}

TEST(clip_allocation, the_playlist_index_grows_with_parts_not_their_length)
{
    player_track t;
    t.mode = 1;
    t.clip(0).set_length(2000000000);
    t.add_note(0, 0, 60, 100, 10);
    const long n = allocations_of([&] { t.list.add_part(0, 0); });
    EXPECT_LT(n, 10);
}
