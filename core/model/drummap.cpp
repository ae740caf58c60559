/*
 * Holds a table of 128 drum keys and loads, saves and resets it. reset gives each key an identity
 * mapping and default values. reset_general_midi adds the standard percussion names and shows only
 * keys 35 to 81. update_key_list rebuilds the list of shown keys from the show flags, and every
 * reset and load ends with it. Loads read into a copy, clamp channels and velocities, and replace
 * the map only after a complete read.
 */
#include "core/model/drummap.h"

#include "platform/lock.h"
#include "platform/text.h"

#include <boost/serialization/string.hpp>

#include <algorithm>
#include <memory>
#include <utility>

namespace tessaro
{

namespace
{

// Keys 0..34 and 82..127 have no name; 35..81 carry the General MIDI percussion names.
const wchar_t* const general_midi_names =
    L"|||||||||||||||||||||||||||||||||||"
    L"Acoustic Bass Drum|Bass Drum 1|Side Stick|Acoustic Snare|Hand Clap|Electric Snare|Low Floor Tom|"
    L"Closed Hi Hat|High Floor Tom|Pedal Hi-Hat|Low Tom|Open Hi-Hat|Low-Mid Tom|Hi Mid Tom|Crash Cymbal 1|"
    L"High Tom|Ride Cymbal 1|Chinese Cymbal|Ride Bell|Tambourine|Splash Cymbal|Cowbell|Crash Cymbal 2|"
    L"Vibraslap|Ride Cymbal 2|Hi Bongo|Low Bongo|Mute Hi Conga|Open Hi Conga|Low Conga|High Timbale|"
    L"Low Timbale|High Agogo|Low Agogo|Cabasa|Maracas|Short Whistle|Long Whistle|Short Guiro|Long Guiro|"
    L"Claves|Hi Wood Block|Low Wood Block|Mute Cuica|Open Cuica|Mute Triangle|Open Triangle"
    L"||||||||||||||||||||||||||||||||||||||||||||||";

} // namespace

drummap::drummap()
{
    reset();
}

void drummap::reset()
{
    // name and info are not touched by a reset.
    file_path.clear();
    for (int k = 0; k < key_count; ++k) {
        names[k].clear();
        key_out[k] = k;
        velocity[k] = 100;
        channel[k] = -1;
        spare[k] = 3;
        mute[k] = false;
        show[k] = true;
    }
    update_key_list();
}

void drummap::reset_general_midi()
{
    reset();
    // Every track's drum map starts from these names: split once.
    static const std::vector<std::wstring> list = split_text(general_midi_names, L"|");
    for (int k = 0; k < key_count; ++k) {
        // The guard leaves a key nameless when the split yields fewer pieces than keys.
        names[k] = std::size_t(k) < list.size() ? list[std::size_t(k)] : std::wstring();
        show[k] = k >= 35 && k <= 81;
    }
    update_key_list();
}

// Swaps every per-key field but leaves key_list and row_of_key as they were; update_key_list
// rebuilds them from the swapped show flags. Out-of-range or equal keys do nothing.
void drummap::swap_keys(int a, int b)
{
    if (a < 0 || a >= key_count || b < 0 || b >= key_count || a == b)
        return;
    std::swap(key_out[a], key_out[b]);
    std::swap(velocity[a], velocity[b]);
    std::swap(channel[a], channel[b]);
    std::swap(spare[a], spare[b]);
    std::swap(names[a], names[b]);
    std::swap(mute[a], mute[b]);
    std::swap(show[a], show[b]);
}

void drummap::update_key_list()
{
    key_list.clear();
    for (int k = 0; k < key_count; ++k) {
        // Example: with only keys 35, 36 and 38 shown, key_list is 35, 36, 38, row_of_key[38] is 2
        // and row_of_key[37] is -1.
        row_of_key[k] = show[k] ? int(key_list.size()) : -1;
        if (show[k])
            key_list.push_back(k);
    }
}

int drummap::output_key(int key) const
{
    if (key < 0 || key >= key_count)
        return std::clamp(key, 0, 127);
    return std::clamp<int>(key_out[key], 0, 127);
}

void drummap::save(oarchive& ar, unsigned) const
{
    ar << name << info << key_out << names << velocity << channel << spare << mute << show;
    const_cast<drummap&>(*this).file_path.clear();
}

void drummap::load(iarchive& ar, unsigned)
{
    // A stored count above 128 fails inside the archive library; a smaller one fills
    // the first keys and leaves the others as they were.
    auto scratch = std::make_unique<drummap>(*this);
    ar >> scratch->name >> scratch->info >> scratch->key_out >> scratch->names >> scratch->velocity >>
        scratch->channel >> scratch->spare >> scratch->mute >> scratch->show;
    // A channel outside -1..15 moves to its nearest end, so 20 gives 15.
    for (auto& c : scratch->channel)
        c = std::clamp<std::int32_t>(c, -1, 15);
    // The velocity page offers 0..200 %.
    for (auto& v : scratch->velocity)
        v = std::clamp<std::int32_t>(v, 0, 200);
    scratch->file_path.clear();
    // The shown keys and rows follow the loaded show flags before the copy replaces this map.
    scratch->update_key_list();
    *this = std::move(*scratch);
}

write_result drummap::save_file(const std::wstring& path)
{
    const drummap& self = *this;
    // Writing the body empties the path; a failed save keeps the one it had.
    const std::wstring kept = file_path;
    write_result result = write_archive_file(path, [&](oarchive& ar) { ar << self; });
    file_path = result ? path : kept;
    return result;
}

bool drummap::load_file(const std::wstring& path, lock* player_lock, bool* newer)
{
    auto scratch = std::make_unique<drummap>(*this);
    if (!read_archive_file(
            path, [&](iarchive& ar) { ar >> *scratch; }, newer))
        return false;
    scratch->file_path = path;
    // Only the move is done under the lock, so the lock is not held while the file is read.
    if (player_lock) {
        lock_scope hold(*player_lock);
        *this = std::move(*scratch);
    } else {
        *this = std::move(*scratch);
    }
    return true;
}

} // namespace tessaro
