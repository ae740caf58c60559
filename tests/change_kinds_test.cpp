/*
 * Tests change_set and change_flags: posting a kind sets the whole group of kinds that kind
 * implies, take returns everything pending and clears it, and for_each reports the kinds that are
 * set in ascending order. The last test runs post on one thread and take on another, round by
 * round, to show that no post is dropped.
 */
#include "app/change_kinds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

using namespace tessaro;

namespace
{

// Builds the expected change_flags from plain kind numbers, so the group table below can list
// groups as numbers.
change_flags flags_of(std::initializer_list<int> kinds)
{
    change_flags f;
    for (int k : kinds)
        f.set(k);
    return f;
}

} // namespace

TEST(ChangeKinds, PostSetsTheGroup)
{
    // Kinds 200 and 255 set only themselves, while 256 and -1 lie outside the flags and must set
    // nothing at all.
    const struct {
        int kind;
        change_flags expected;
    } cases[] = {
        {change_project, flags_of({2, 3, 4, 5, 6, 7, 22, 23})},
        {change_track, flags_of({3, 4, 5, 6, 7, 22, 23})},
        {change_slot, flags_of({4, 5})},
        {change_files, flags_of({9})},
        {change_parameters, flags_of({20})},
        {change_clip_mode, flags_of({26})},
        {200, flags_of({200})},
        {255, flags_of({255})},
        {256, flags_of({})},
        {-1, flags_of({})},
    };
    // One change_set serves every case, so each take must empty it for the next case to be
    // compared alone.
    change_set pending;
    for (const auto& c : cases) {
        pending.post(c.kind);
        EXPECT_EQ(pending.take(), c.expected) << "kind " << c.kind;
    }
}

TEST(ChangeKinds, ForEachVisitsTheKindsSetInOrder)
{
    // The lists are ascending, so equality also checks the visiting order. The last list puts
    // kinds on both sides of 64 and 128.
    for (const auto& kinds : std::vector<std::vector<int>>{{}, {0}, {255}, {0, 1, 63, 64, 127, 128, 200, 255}}) {
        change_flags f;
        for (int k : kinds)
            f.set(k);
        std::vector<int> seen;
        f.for_each([&](int k) { seen.push_back(k); });
        EXPECT_EQ(seen, kinds);
    }
}

TEST(ChangeKinds, TakeClears)
{
    change_set pending;
    pending.post(change_slot);
    pending.post(change_view);
    change_flags taken = pending.take();
    EXPECT_TRUE(taken.test(change_slot));
    // change_program was never posted: it comes from change_slot's group.
    EXPECT_TRUE(taken.test(change_program));
    EXPECT_TRUE(taken.test(change_view));
    EXPECT_FALSE(taken.test(change_track));
    EXPECT_FALSE(pending.take().any());
}

// Each round posts every kind exactly once while the other thread keeps taking, so a post lost
// between reading and clearing the flags leaves a kind missing from that round's union.
TEST(ChangeKinds, NothingPostedConcurrentlyIsLost)
{
    constexpr int rounds = 500;
    change_set pending;
    // Starting at -1 keeps the poster waiting until the main thread opens round 0, so rounds never
    // overlap.
    std::atomic<int> ready{-1};
    std::atomic<int> posted_rounds{0};
    std::thread poster([&] {
        for (int round = 0; round < rounds; ++round) {
            while (ready.load() != round)
                std::this_thread::yield();
            // With round 1, kind 0 posts 1, so the posting order shifts from round to round.
            for (int kind = 0; kind < change_kind_count; ++kind)
                pending.post((kind * 37 + round) % change_kind_count);
            // Set only after the round's last post, so it marks the point after which no post of
            // this round can still arrive.
            posted_rounds = round + 1;
        }
    });
    change_flags all;
    for (int kind = 0; kind < change_kind_count; ++kind)
        all.set(kind);
    int incomplete = 0;
    for (int round = 0; round < rounds; ++round) {
        change_flags taken;
        // A round's posts may be split over several takes, so each take is ORed into taken word by
        // word.
        auto gather = [&] {
            change_flags f = pending.take();
            for (int i = 0; i < 4; ++i)
                taken.bits[i] |= f.bits[i];
        };
        ready = round;
        // Taking while the poster is still posting makes take race against post.
        while (posted_rounds.load() != round + 1)
            gather();
        // One more take after the poster's signal collects posts that arrived after the last take
        // in the loop.
        gather();
        incomplete += !(taken == all);
    }
    poster.join();
    EXPECT_EQ(incomplete, 0);
    // Nothing is left behind after the last round: every post was gathered in its own round.
    EXPECT_FALSE(pending.take().any());
}
