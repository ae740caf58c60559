#pragma once
// What a track's clip player reads under the player lock (the clips and the playlist), copied
// when an edit leaves the lock: a block that finds the next edit holding the lock plays on from
// the copy instead of waiting for it or putting its events off.
#include "core/model/clip_settings.h"
#include "core/model/midi_event.h"
#include "core/model/playlist_imp.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tessaro
{

class pattern_imp;

// A clip's events in one flat array, in the order of the clip's map, read as the map is read.
class flat_events
{
  public:
    using entry = std::pair<int, midi_event>;
    using storage = std::vector<entry>;
    using const_iterator = const entry*;

    flat_events() = default;
    explicit flat_events(const event_map& events) : entries(events.begin(), events.end()) {}
    // Written into room an earlier copy gave up: a copy that fits in it asks the heap for nothing.
    flat_events(const event_map& events, storage room) : entries(std::move(room))
    {
        entries.assign(events.begin(), events.end());
    }
    // Gives up the room of the entries, for another copy.
    storage take_room()
    {
        storage room = std::move(entries);
        entries = storage();
        return room;
    }

    const_iterator begin() const { return entries.data(); }
    const_iterator end() const { return entries.data() + entries.size(); }
    bool empty() const { return entries.empty(); }
    // The first entry at or after tick.
    const_iterator lower_bound(int tick) const
    {
        return std::lower_bound(begin(), end(), tick, [](const entry& e, int t) { return e.first < t; });
    }

  private:
    std::vector<entry> entries;
};

// A clip as the player reads it from the copy.
struct clip_copy : clip_settings {
    flat_events events;

    clip_copy() = default;
    clip_copy(const pattern_imp& clip, flat_events::storage room);
};

struct published_clips {
    static constexpr int clip_count = 128;

    // Unchanged clips and playlists are shared with the copy before.
    std::array<std::shared_ptr<const clip_copy>, clip_count> clips;
    std::array<bool, clip_count> switched{};
    std::shared_ptr<const playlist_imp::part_map> parts;
    // The track's count of clip switch writes the flags were read at.
    unsigned switch_writes = 0;
    // Counts the track's copies: a new copy has a new serial even at an old address.
    std::uint64_t serial = 0;
};

// One per track. Publishing runs under the player lock, off the audio thread; the audio thread
// holds the copy it reads until it releases it, and a copy is given up by the publisher once the
// audio thread no longer holds it. The event arrays of the copies given up are kept for the next
// copies: a large clip copied at every edit is not mapped and faulted in afresh each time.
class clip_publisher
{
  public:
    clip_publisher();
    ~clip_publisher();
    clip_publisher(const clip_publisher&) = delete;
    clip_publisher& operator=(const clip_publisher&) = delete;

    // Under the player lock: what an edit changed (see player_guard), among the track's clips
    // and its playlist.
    void mark(const void* what, const std::vector<std::unique_ptr<pattern_imp>>& clips,
              const playlist_imp& list);
    // Something is marked that the current copy lacks.
    bool marked() const { return stale.any() || parts_stale; }
    // Under the player lock, off the audio thread: copies what changed since the last copy (the
    // recorder's writes and settings written without the lock included) and publishes the
    // result. While the project records (recording), a clip the recorder wrote since its copy
    // keeps that copy and the result is behind: a take is copied once, after recording.
    void publish(const std::vector<std::unique_ptr<pattern_imp>>& clips, const playlist_imp& list,
                 unsigned switch_writes, bool recording);

    // Under the player lock: a clip changed (the recorder wrote it, or an edit that did not
    // publish), so the copy is behind until the next one.
    void fall_behind() { behind.store(true, std::memory_order_release); }
    // Audio thread: the current copy, held until release; null when there is none or it is
    // behind (the recorder wrote a clip, or a clip switch was written, since it was made).
    const published_clips* acquire(unsigned switch_writes_now);
    void release() { reading.store(nullptr, std::memory_order_seq_cst); }

  private:
    // Arrays kept for the next copies; at most this many, the largest.
    static constexpr std::size_t max_spare_rooms = 4;
    // Allocates a copy and its count in one block, as make_shared does, and hands the copy's
    // array back to the spare rooms when the last published copy holding it goes.
    template <class T> struct recycler {
        using value_type = T;
        clip_publisher* owner;

        explicit recycler(clip_publisher* o) : owner(o) {}
        template <class U> recycler(const recycler<U>& o) : owner(o.owner) {}
        T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
        void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
        void destroy(clip_copy* copy)
        {
            owner->give_back(copy->events.take_room());
            std::destroy_at(copy);
        }
        template <class U> bool operator==(const recycler<U>& o) const { return owner == o.owner; }
    };
    std::shared_ptr<const clip_copy> make_copy(const pattern_imp& clip);
    // The smallest spare room that holds n entries, else new room with some to spare for a clip
    // that grows; none for no entries.
    flat_events::storage room_for(std::size_t n);
    void give_back(flat_events::storage room);

    // Declared before the copies, so that it outlives them: the last ones give their rooms back
    // as the publisher goes.
    std::vector<flat_events::storage> spare_rooms;
    std::atomic<const published_clips*> current{nullptr};
    std::atomic<const published_clips*> reading{nullptr};
    std::atomic<bool> behind{false};
    // The current copy last, and the ones the audio thread may still hold.
    std::vector<std::unique_ptr<const published_clips>> kept;
    std::bitset<published_clips::clip_count> stale;
    bool parts_stale = true;
    // Each clip's count of recorder writes at its copy.
    std::array<unsigned, published_clips::clip_count> copied_writes{};
    std::uint64_t serial = 0;
};

} // namespace tessaro
