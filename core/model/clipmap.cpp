/*
 * Keeps the nine remote settings of up to 128 clips, copies them to and from a track's clips by
 * index, and stores them in archives and files. Loading clamps each stored value into the range
 * the note handling expects. It reads into a copy first, so this map changes only after a whole
 * read.
 */
#include "core/model/clipmap.h"

#include "core/model/pattern_imp.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tessaro
{

void clipmap::remote::take_from(const pattern_imp& clip)
{
    remote_mode = clip.remote_mode;
    remote_key_low = clip.remote_key_low;
    remote_key_high = clip.remote_key_high;
    remote_root_key = clip.remote_root_key;
    remote_sync = clip.remote_sync;
    remote_sens = clip.remote_sens;
    remote_rest = clip.remote_rest;
    remote_transpose = clip.remote_transpose;
    remote_hold = clip.remote_hold;
}

void clipmap::remote::apply_to(pattern_imp& clip) const
{
    clip.remote_mode = remote_mode;
    clip.remote_key_low = remote_key_low;
    clip.remote_key_high = remote_key_high;
    clip.remote_root_key = remote_root_key;
    clip.remote_sync = remote_sync;
    clip.remote_sens = remote_sens;
    clip.remote_rest = remote_rest;
    clip.remote_transpose = remote_transpose;
    clip.remote_hold = remote_hold;
}

void clipmap::remote::save(oarchive& ar, unsigned) const
{
    ar << remote_mode << remote_key_low << remote_key_high << remote_root_key << remote_sync << remote_sens
       << remote_rest << remote_transpose << remote_hold;
}

void clipmap::remote::load(iarchive& ar, unsigned)
{
    ar >> remote_mode >> remote_key_low >> remote_key_high >> remote_root_key >> remote_sync >> remote_sens >>
        remote_rest >> remote_transpose >> remote_hold;
    // Key numbers and the mode index tables of the note handling.
    remote_mode = std::clamp(remote_mode, 0, 3);
    remote_key_low = std::clamp(remote_key_low, 0, 127);
    remote_key_high = std::clamp(remote_key_high, 0, 127);
    remote_root_key = std::clamp(remote_root_key, 0, 127);
    remote_sync = std::clamp(remote_sync, 0, 1);
    // A stored range given upside down, such as low 80 and high 40, becomes 40..80.
    if (remote_key_low > remote_key_high)
        std::swap(remote_key_low, remote_key_high);
    // Percentages of the velocity scaling.
    remote_sens = std::clamp(remote_sens, 0, 100);
    remote_rest = std::clamp(remote_rest, 0, 100);
}

void clipmap::reset()
{
    for (auto& e : entries)
        e = remote();
}

void clipmap::capture(std::span<const pattern_imp* const> clips)
{
    reset();
    // Clips past entry 128 are ignored; entries for null or empty clips keep their defaults after
    // the reset.
    const std::size_t n = std::min<std::size_t>(clips.size(), entry_count);
    for (std::size_t i = 0; i < n; ++i)
        if (clips[i] && clips[i]->has_events())
            entries[i].take_from(*clips[i]);
}

void clipmap::apply(std::span<pattern_imp* const> clips) const
{
    const std::size_t n = std::min<std::size_t>(clips.size(), entry_count);
    // With fewer clips than entries the later entries go unused; null clip pointers are skipped.
    for (std::size_t i = 0; i < n; ++i)
        if (clips[i])
            entries[i].apply_to(*clips[i]);
}

void clipmap::save(oarchive& ar, unsigned) const
{
    ar << entries;
}

void clipmap::load(iarchive& ar, unsigned)
{
    // A count above 128 fails inside the archive library; a smaller one fills the first entries.
    auto scratch = std::make_unique<clipmap>(*this);
    // Each entry is read through remote::load, which clamps it as it arrives.
    ar >> scratch->entries;
    *this = *scratch;
}

write_result clipmap::save_file(const std::wstring& path) const
{
    return write_archive_file(path, [&](oarchive& ar) { ar << *this; });
}

bool clipmap::load_file(const std::wstring& path, bool* newer)
{
    auto scratch = std::make_unique<clipmap>(*this);
    // Reads into a copy; the map is assigned only when read_archive_file reports success.
    if (!read_archive_file(
            path, [&](iarchive& ar) { ar >> *scratch; }, newer))
        return false;
    *this = *scratch;
    return true;
}

} // namespace tessaro
