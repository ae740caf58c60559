#pragma once
// What a clip and a playlist reach through their owning track: the player lock,
// the clip player's refresh, the clips-changed flag, the track's "Lock Clip Remote
// Settings" option and the project's recording state and song length. The track
// implements it; a clip or playlist without a track works alone.

#include "platform/lock.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace tessaro
{

class track_link
{
  public:
    virtual ~track_link() = default;

    virtual lock& player_lock() = 0;
    // Rebuilds the clip player's index and stops its voices; the caller holds the player lock.
    virtual void refresh_player() = 0;
    // Updates the track's note table after a clip's content or remote settings changed.
    virtual void set_clips_changed() = 0;
    // The same from the audio thread (a recording filled an empty clip): marks it for later.
    virtual void set_clips_changed_in_block() { set_clips_changed(); }
    virtual bool lock_clip_remote() const = 0;
    virtual bool project_recording() const = 0;
    virtual void update_song_length() = 0;
    // Called by player_guard before it leaves the lock: whatever the holder did may have
    // changed what the player plays.
    virtual void player_lock_leaving() {}
    // Called by player_guard once it holds the lock, and just before player_lock_leaving with
    // what the holder changed: a clip, the playlist, nullptr when it only read, or
    // player_guard::anything.
    virtual void player_entered() {}
    virtual void player_changed(const void* what) { (void)what; }
    // See publish_scope. Off the audio thread.
    virtual void hold_publishing() {}
    virtual void release_publishing() {}
    // Audio thread, under the player lock: the recorder wrote a clip.
    virtual void clip_recorded() {}
};

// Holds the track's player lock for a scope; without a track there is no player to exclude.
// The holder names what it may change (a clip, the playlist; nullptr when it only reads): the
// track then copies just that for the player to read while the next edit holds the lock.
class player_guard
{
  public:
    static inline const char anything_tag = 0;
    static constexpr const void* anything = &anything_tag;

    explicit player_guard(track_link* track_, const void* changes = anything)
        : track(track_), held(track_ ? &track_->player_lock() : nullptr), changed(changes)
    {
        if (held) {
            held->enter();
            track->player_entered();
        }
    }
    ~player_guard()
    {
        if (held) {
            track->player_changed(changed);
            track->player_lock_leaving();
            held->leave();
        }
    }
    player_guard(const player_guard&) = delete;
    player_guard& operator=(const player_guard&) = delete;

  private:
    track_link* track;
    lock* held;
    const void* changed;
};

// An edit made of many calls that each take the player lock (a drag step that moves hundreds of
// notes, a reset of every clip) publishes the copy the player reads once, when the scope ends,
// not once per call: meanwhile blocks that find the lock held play from the copy made before.
class publish_scope
{
  public:
    explicit publish_scope(track_link* track_) : track(track_)
    {
        if (track)
            track->hold_publishing();
    }
    ~publish_scope()
    {
        if (track)
            track->release_publishing();
    }
    publish_scope(const publish_scope&) = delete;
    publish_scope& operator=(const publish_scope&) = delete;

  private:
    track_link* track;
};

// A copy of a multimap that the player reads and the recorder writes (a clip's events, a
// playlist's parts). Under the player lock the entries are only written one after the other
// into room made before it was taken; the map is built from them after it is left, so the lock
// is never held while the heap is asked for memory (unless the recorder added more entries in
// between than the room was made for).
template <class Map> Map copy_under_player_lock(track_link* track, const Map& source)
{
    if (!track)
        return source;
    std::size_t count = 0;
    {
        player_guard guard(track, nullptr);
        count = source.size();
    }
    // The room is written once before the lock is taken, so that its pages are in memory: under
    // the lock the entries are only copied.
    std::vector<std::pair<typename Map::key_type, typename Map::mapped_type>> entries(count + 16);
    std::size_t used = 0;
    {
        player_guard guard(track, nullptr);
        if (source.size() > entries.size())
            entries.resize(source.size());
        for (const auto& [key, value] : source) {
            entries[used].first = key;
            entries[used].second = value;
            ++used;
        }
    }
    Map copy;
    for (std::size_t i = 0; i < used; ++i)
        copy.emplace_hint(copy.end(), entries[i].first, std::move(entries[i].second));
    return copy;
}

} // namespace tessaro
