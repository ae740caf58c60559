// The clip's MIDI file operations, on top of the codec.
#include "app/change_kinds.h"
#include "core/engine/midi_file.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "platform/archive.h"
#include "platform/text.h"

#include <climits>
#include <cmath>

namespace tessaro
{

namespace
{

// Converted ticks stay well inside the int range, so lengths rounded up to bars fit.
constexpr double max_clip_tick = double(INT_MAX / 2);

} // namespace

write_result pattern_imp::export_midi_file(const std::wstring& file) const
{
    std::string bytes;
    if (!midi_file::encode(copy_events(), name, bytes))
        return write_result::failed(file, L"The clip's events do not fit in a MIDI file.");
    return write_file_atomically(file, bytes);
}

bool pattern_imp::import_midi_file(const std::wstring& file, bool merge, std::wstring* error)
{
    const auto refuse = [error](const wchar_t* why) {
        if (error)
            *error = why;
        return false;
    };
    std::string bytes;
    if (!read_whole_file(file, bytes, midi_file::max_file_size))
        return refuse(L"The MIDI file cannot be read.");
    midi_file::contents contents;
    switch (midi_file::read(bytes, contents, max_import_events)) {
    case midi_file::verdict::read:
        break;
    case midi_file::verdict::too_many_events:
        return refuse(L"The MIDI file holds more than 1000000 events, more than a clip takes. "
                      L"It was not imported.");
    default:
        return refuse(L"The file is not a MIDI file this program can read.");
    }
    bytes = std::string();

    // The clip's new events are built completely before the clip is touched, straight
    // into the map that becomes the clip's.
    const double factor = contents.time_factor();
    event_map result = merge ? copy_events() : event_map();
    std::multimap<int, std::pair<int, int>> held; // channel x 128 + key: (start, velocity)
    int first_channel = -1;
    for (const auto& m : contents.events) {
        const double x = std::floor(double(m.tick) * factor + 0.5);
        if (!(x >= 0 && x <= max_clip_tick))
            return refuse(L"The MIDI file is too long for a clip.");
        const int tick = int(x);
        const midi_event e = m.event();
        const int ch = e.channel();
        const int d1 = e.data1() & 0x7F;
        const int d2 = e.data2() & 0x7F;
        switch (e.kind()) {
        case 0x90:
            if (d2 > 0) {
                held.emplace(ch * 128 + d1, std::make_pair(tick, d2));
                break;
            }
            [[fallthrough]];
        case 0x80: {
            auto [first, last] = held.equal_range(ch * 128 + d1);
            for (auto it = first; it != last; ++it) {
                const auto [start, velocity] = it->second;
                const int note_length = tick - start > 0 ? tick - start : 1;
                result.emplace(start, midi_event(0x90 + ch, d1, velocity, note_length));
                if (first_channel < 0)
                    first_channel = ch;
            }
            held.erase(first, last);
            break;
        }
        case 0xB0:
        case 0xE0:
            result.emplace(tick, midi_event(e.status(), d1, d2));
            break;
        case 0xC0:
        case 0xD0:
            result.emplace(tick, midi_event(e.status(), d1, 0));
            break;
        default:
            // Polyphonic pressure has no place in a clip and does not end notes.
            break;
        }
    }
    contents = midi_file::contents();

    push_undo();
    {
        // The new length and the events arrive together, so the player sees the whole clip.
        player_guard guard(track, this);
        set_events(std::move(result));
        fit_length_to_bars();
    }
    if (first_channel >= 0) {
        name = path_stem(file);
        const std::wstring folder = clip_folder();
        path = folder.empty() ? name : folder + path_separator() + name;
        channel = first_channel;
    }
    if (track)
        track->update_song_length();
    post(change_clip);
    return true;
}

} // namespace tessaro
