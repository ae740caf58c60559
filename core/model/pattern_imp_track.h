#pragma once
// What a clip and a playlist reach through their owning track: the player lock,
// the clip player's refresh, the clips-changed flag, the track's "Lock Clip Remote
// Settings" option and the project's recording state and song length. The track
// implements it; a clip or playlist without a track works alone.

#include "platform/lock.h"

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
};

// Holds the track's player lock for a scope; without a track there is no player to exclude.
class player_guard
{
  public:
    explicit player_guard(track_link* track) : held(track ? &track->player_lock() : nullptr)
    {
        if (held)
            held->enter();
    }
    ~player_guard()
    {
        if (held)
            held->leave();
    }
    player_guard(const player_guard&) = delete;
    player_guard& operator=(const player_guard&) = delete;

  private:
    lock* held;
};

} // namespace tessaro
