// The clip's MIDI file operations, on top of the codec.
#include "app/change_kinds.h"
#include "core/engine/midi_file.h"
#include "core/model/pattern_imp.h"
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

bool pattern_imp::export_midi_file(const std::wstring& file) const
{
    std::string bytes;
    if (!midi_file::encode(events, name, bytes))
        return false;
    return write_file_atomically(file, bytes);
}

bool pattern_imp::import_midi_file(const std::wstring& file, bool merge)
{
    std::string bytes;
    if (!read_whole_file(file, bytes, midi_file::max_file_size))
        return false;
    midi_file::contents contents;
    if (!midi_file::decode(bytes, contents))
        return false;

    // The clip's new events are built completely before the clip is touched.
    const double factor = contents.time_factor();
    event_map added;
    std::multimap<int, std::pair<int, int>> held; // channel x 128 + key: (start, velocity)
    int first_channel = -1;
    for (const auto& [file_tick, e] : contents.events) {
        const double x = std::floor(double(file_tick) * factor + 0.5);
        if (!(x >= 0 && x <= max_clip_tick))
            return false;
        const int tick = int(x);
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
                added.emplace(start, midi_event(0x90 + ch, d1, velocity, note_length));
                if (first_channel < 0)
                    first_channel = ch;
            }
            held.erase(first, last);
            break;
        }
        case 0xB0:
        case 0xE0:
            added.emplace(tick, midi_event(e.status(), d1, d2));
            break;
        case 0xC0:
        case 0xD0:
            added.emplace(tick, midi_event(e.status(), d1, 0));
            break;
        default:
            // Polyphonic pressure has no place in a clip and does not end notes.
            break;
        }
    }

    event_map result = merge ? events : event_map();
    for (auto& entry : added)
        result.insert(std::move(entry));

    push_undo();
    set_events(std::move(result));
    fit_length_to_bars();
    if (first_channel >= 0) {
        name = path_stem(file);
        const std::wstring folder = clip_folder();
        path = folder.empty() ? name : folder + path_separator() + name;
        channel = first_channel;
    }
    post(change_clip);
    return true;
}

} // namespace tessaro
