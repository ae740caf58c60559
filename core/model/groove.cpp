/*
 * Holds a track's output, swing, humanise, accent and arpeggio settings, and loads, resets, copies
 * and saves them. save writes the fields in one fixed order that load reads back. The arpeggio
 * groups are read only from archives new enough to contain them. load then clamps every value to
 * its range and replaces the groove only as a whole.
 */
#include "core/model/groove.h"

#include "platform/lock.h"

#include <boost/serialization/string.hpp>

#include <algorithm>

namespace tessaro
{

void groove::reset()
{
    // Every other field returns to its default; only the name and info are kept.
    const std::wstring keep_name = name, keep_info = info;
    *this = groove();
    name = keep_name;
    info = keep_info;
}

void groove::assign(const groove& source)
{
    if (&source == this)
        return;
    // Takes every setting of the source but keeps this groove's own file path.
    const std::wstring keep_path = file_path;
    *this = source;
    file_path = keep_path;
}

void groove::clamp_values()
{
    // Each value is pulled to the nearest end of its range; for example, a swing interval of 1
    // becomes 2 and an arp mode of 9 becomes 5.
    out_transpose = std::clamp(out_transpose, -64, 64);
    out_velocity = std::clamp(out_velocity, 0, 200);
    out_delay = std::clamp(out_delay, 0, 100);
    out_length = std::clamp(out_length, 0, 200);
    swing_quantize = std::clamp(swing_quantize, 0, 12);
    swing_first = std::clamp(swing_first, 1, 64);
    swing_interval = std::clamp(swing_interval, 2, 64);
    swing_delay = std::clamp(swing_delay, 0, 100);
    swing_velocity = std::clamp(swing_velocity, 0, 200);
    swing_length = std::clamp(swing_length, 0, 200);
    human_velocity = std::clamp(human_velocity, 0, 100);
    human_delay = std::clamp(human_delay, 0, 100);
    human_length = std::clamp(human_length, 0, 100);
    accent_velocity = std::clamp(accent_velocity, 0, 200);
    accent_delay = std::clamp(accent_delay, 0, 100);
    accent_length = std::clamp(accent_length, 0, 200);
    accent_transpose = std::clamp(accent_transpose, -64, 64);
    arp_snap = std::clamp(arp_snap, 0, 15);
    arp_mode = std::clamp(arp_mode, 0, 5);
    arp_octaves = std::clamp(arp_octaves, 1, 8);
    arp_semitones = std::clamp(arp_semitones, 1, 24);
    arp_velocity_sens = std::clamp(arp_velocity_sens, 0, 100);
    arp_steps = std::clamp(arp_steps, 0, 15);
    arp_padding = std::clamp(arp_padding, 0, 5);
}

void groove::save(oarchive& ar, unsigned) const
{
    ar << name << info;
    // This order is the archive layout; load must read the same fields in the same order.
    ar << out_transpose << out_velocity << out_delay << out_length << swing_quantize << swing_first
       << swing_interval << swing_delay << swing_velocity << swing_length << human_velocity << human_delay
       << human_length << accent_velocity << accent_delay << accent_length << accent_transpose;
    ar << arp_snap << arp_mode << arp_octaves << arp_semitones << arp_reverse << arp_octaves_first
       << arp_like_clip << arp_velocity_sens;
    ar << arp_steps << arp_padding;
    const_cast<groove&>(*this).file_path.clear();
}

void groove::load(iarchive& ar, unsigned version)
{
    // Fields an older archive lacks keep their current values.
    groove scratch = *this;
    ar >> scratch.name >> scratch.info;
    ar >> scratch.out_transpose >> scratch.out_velocity >> scratch.out_delay >> scratch.out_length >>
        scratch.swing_quantize >> scratch.swing_first >> scratch.swing_interval >> scratch.swing_delay >>
        scratch.swing_velocity >> scratch.swing_length >> scratch.human_velocity >> scratch.human_delay >>
        scratch.human_length >> scratch.accent_velocity >> scratch.accent_delay >> scratch.accent_length >>
        scratch.accent_transpose;
    // A version 14 archive carries the first arpeggio group but not steps and padding, which keep
    // the values they had.
    if (version > 13)
        ar >> scratch.arp_snap >> scratch.arp_mode >> scratch.arp_octaves >> scratch.arp_semitones >>
            scratch.arp_reverse >> scratch.arp_octaves_first >> scratch.arp_like_clip >>
            scratch.arp_velocity_sens;
    if (version > 14)
        ar >> scratch.arp_steps >> scratch.arp_padding;
    // Clamping runs on the whole copy, on fields read and fields kept alike.
    scratch.clamp_values();
    scratch.file_path.clear();
    *this = std::move(scratch);
}

write_result groove::save_file(const std::wstring& path)
{
    const groove& self = *this;
    // Writing the body empties the path; a failed save keeps the one it had.
    const std::wstring kept = file_path;
    write_result result = write_archive_file(path, [&](oarchive& ar) { ar << self; });
    file_path = result ? path : kept;
    return result;
}

bool groove::load_file(const std::wstring& path, lock* player_lock, bool* newer)
{
    groove scratch = *this;
    if (!read_archive_file(
            path, [&](iarchive& ar) { ar >> scratch; }, newer))
        return false;
    scratch.file_path = path;
    // With a lock given, only the move is done under it; the file was already read into the copy.
    if (player_lock) {
        lock_scope hold(*player_lock);
        *this = std::move(scratch);
    } else {
        *this = std::move(scratch);
    }
    return true;
}

} // namespace tessaro
