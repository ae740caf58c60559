#include "core/model/playlist_imp.h"

#include "core/model/pattern_imp_track.h"

#include <boost/serialization/map.hpp>

#include <algorithm>

namespace tessaro
{

playlist_imp::part_map::iterator playlist_imp::add_part(int start, int clip)
{
    part_map::iterator it;
    {
        player_guard guard(track, this);
        it = parts.emplace(start, playpart(std::clamp(clip, 0, playpart::clip_count - 1)));
        if (track)
            track->refresh_player();
    }
    if (track)
        track->update_song_length();
    return it;
}

void playlist_imp::remove_part(part_map::iterator position)
{
    {
        player_guard guard(track, this);
        parts.erase(position);
        if (track)
            track->refresh_player();
    }
    if (track)
        track->update_song_length();
}

void playlist_imp::replace(part_map value)
{
    player_guard guard(track, this);
    parts.swap(value);
    if (track)
        track->refresh_player();
    // The old parts are freed here, after the lock is left.
}

void playlist_imp::assign(const playlist_imp& other)
{
    if (&other == this)
        return;
    replace(other.parts);
    if (track)
        track->update_song_length();
}

void playlist_imp::save(oarchive& ar, unsigned) const
{
    // The player reads the parts: the save writes a copy taken under the lock.
    const part_map stored = copy_under_player_lock(track, parts);
    ar << stored;
}

void playlist_imp::load(iarchive& ar, unsigned version)
{
    if (version > 0)
        throw archive_error("playlist version not supported");
    // Read first; the player lock is taken only to swap the parts in.
    part_map scratch;
    ar >> scratch;
    replace(std::move(scratch));
}

} // namespace tessaro
