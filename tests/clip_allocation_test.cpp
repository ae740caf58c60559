// Allocations of the recorder, of the playlist index and of the copies the player reads:
// recording into a prepared clip allocates and frees nothing, also where its quantise merges
// stacked notes, a part of a huge clip costs the index one entry, and the copies of a large clip
// reuse the room of the copies given up before.
#include "clip_player_test_support.h"
#include "player_project.h"
#include "seq_test_track.h"

#include "tests/allocation_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace
{

thread_local bool counting = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
// Allocations of at least this many bytes are counted in large_allocations; 0 counts none.
thread_local std::size_t large_from = 0;
std::atomic<long> large_allocations{0};

} // namespace

namespace
{
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (counting)
                ++allocations;
        },
    tessaro::test::sized_allocation_hook =
        [](std::size_t size) {
            if (large_from > 0 && size >= large_from)
                ++large_allocations;
        },
    tessaro::test::free_hook =
        [] {
            if (counting)
                ++frees;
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

template <class F> long frees_of(F&& f)
{
    const long before = frees;
    counting = true;
    f();
    counting = false;
    return frees - before;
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
    // Every note was recorded and quantised (selected notes on channel 1 move to the grid). Of the
    // 133 notes on channel 1, those of one key quantised onto one tick became one: 83 are left
    // beside the 267 of the other channels, merged without an allocation.
    int notes = 0;
    for (const auto& [tick, e] : clip.events)
        notes += e.is_note_on() ? 1 : 0;
    EXPECT_EQ(notes, 267 + 83);

    // Preparing again hands over new nodes, also for the next recording.
    const std::size_t left = clip.record_nodes_left();
    clip.prepare_recording();
    EXPECT_GT(clip.record_nodes_left(), left);
}

// A note recorded onto a tick that holds notes of its key and channel already (stacked by a Paste
// or a MIDI file) becomes one note with them when the take is quantised, on the audio thread: the
// nodes merged away are kept for the recorder and none is freed there.
TEST(clip_allocation, a_recorded_note_merged_with_stacked_notes_frees_nothing)
{
    for (const int stacked : {2, 3}) {
        SCOPED_TRACE(std::to_string(stacked) + " notes stacked");
        test_track track;
        track.check_lock = false;
        pattern_imp clip(nullptr, &track);
        clip.reset();
        clip.set_length(3840);
        clip.grid = 2; // quarter notes
        for (int i = 0; i < stacked; ++i)
            clip.insert_event(960, midi_event(0x90, 60, 80 + i, 480 + 10 * i));
        clip.set_recording(true);
        clip.prepare_recording();
        long allocated = 0;
        const long freed = frees_of([&] {
            allocated = allocations_of([&] {
                clip.record_event(950, midi_event(0x90, 60, 100));
                clip.record_event(1300, midi_event(0x80, 60, 0));
            });
        });
        EXPECT_EQ(freed, 0) << "frees inside record_event";
        EXPECT_EQ(allocated, 0);
        ASSERT_EQ(clip.events.size(), 1u);
        const auto& [tick, note] = *clip.events.begin();
        EXPECT_EQ(tick, 960);
        EXPECT_EQ(note.message, midi_event(0x90, 60, 100).message);
        EXPECT_EQ(note.length, 960); // the longest, rounded to the grid
    }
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

// Every insertion into a clip outside a larger edit hands the player a copy of the whole clip.
// The copies given up leave their arrays for the next ones: a run of insertions into a clip of
// 5,000 events asks the heap for no room of the clip's size, however many copies it makes, while
// the copy the player holds meanwhile keeps its events.
TEST(clip_allocation, copies_for_the_player_reuse_the_room_of_the_copies_given_up)
{
    player_project q(1, 64);
    track_imp& t = q.track(0);
    pattern_imp& clip = t.clip(0);
    constexpr int count = 5000;
    {
        publish_scope once(&t);
        for (int i = 0; i < count; ++i)
            clip.insert_event(i * 96, midi_event(0x90, 40 + i % 40, 100, 90));
    }
    const auto copy_of = [](const published_clips* p) {
        const flat_events& e = p->clips[0]->events;
        return event_map(e.begin(), e.end());
    };
    // The player takes the copy of now and holds it through the insertions.
    const published_clips* held = t.clips_published.acquire(t.clip_switch_writes.load());
    ASSERT_NE(held, nullptr);
    const event_map held_events = copy_of(held);
    ASSERT_EQ(held_events.size(), std::size_t(count));

    constexpr int insertions = 100;
    const std::uint64_t serial = held->serial;
    large_from = count * sizeof(flat_events::entry);
    const long before = large_allocations;
    for (int i = 0; i < insertions; ++i)
        clip.insert_event(i * 96 + 48, midi_event(0x90, 90, 80, 20));
    const long large = large_allocations - before;
    large_from = 0;
    EXPECT_LE(large, 2) << "copies of the clip's size asked of the heap in " << insertions << " insertions";
    EXPECT_EQ(copy_of(held), held_events) << "the held copy changed under the player";
    t.clips_published.release();

    const published_clips* now = t.clips_published.acquire(t.clip_switch_writes.load());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->serial, serial + insertions);
    EXPECT_EQ(copy_of(now), clip.copy_events());
    t.clips_published.release();
}

// A new project publishes a copy of each of its 8,192 empty clips, and its reset marks them all
// again. A copy of an empty clip asks the heap for one block at most (the copy and its count
// together), and a clip marked but still empty, with the settings of its copy, keeps that copy.
// Beside the clips a publish makes the copy's record, the playlist's copy and a kept entry.
TEST(clip_allocation, copies_of_empty_clips_take_one_allocation_at_most)
{
    player_project q(1, 64);
    track_imp& t = q.track(0);
    constexpr long clips = published_clips::clip_count;
    constexpr long beside = 3;
    clip_publisher publisher;
    const auto publish_all = [&] {
        publisher.mark(&t, t.clips, *t.playlist);
        return allocations_of([&] { publisher.publish(t.clips, *t.playlist, 0, false); });
    };

    EXPECT_LE(publish_all(), clips + beside) << "the first copy of 128 empty clips";
    const published_clips* first = publisher.acquire(0);
    ASSERT_NE(first, nullptr);
    const std::uint64_t first_serial = first->serial;
    // Held, so that a copy made again cannot come at the address of the one before.
    const auto before = first->clips;
    publisher.release();

    t.clip(5).set_length(3840 * 3);
    EXPECT_LE(publish_all(), 1 + beside) << "all marked, one empty clip's length changed";
    const published_clips* second = publisher.acquire(0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->serial, first_serial + 1);
    int copied_again = 0;
    for (std::size_t k = 0; k < before.size(); ++k) {
        const clip_copy& c = *second->clips[k];
        EXPECT_TRUE(c.events.empty()) << "clip " << k;
        EXPECT_TRUE(c.same_settings(t.clip(int(k)))) << "clip " << k;
        copied_again += k != 5 && &c != before[k].get() ? 1 : 0;
    }
    EXPECT_EQ(copied_again, 0) << "unchanged empty clips copied again";
    EXPECT_EQ(second->clips[5]->length, 3840 * 3);
    publisher.release();
}
