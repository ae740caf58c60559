#pragma once
// Standard MIDI files as clips are written to and read from them: one track at 960
// ticks per quarter note out; formats 0, 1 and 2 in, every read bounded by its chunk.
#include "core/model/midi_event.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tessaro
{

class midi_file
{
  public:
    static constexpr int division_written = 960;
    // The largest delta time a variable-length quantity of four bytes can hold.
    static constexpr std::int64_t max_delta = 0x0FFFFFFF;
    // Files larger than this are not taken for MIDI files.
    static constexpr std::uint64_t max_file_size = 64ull << 20;

    // What a file holds for a clip.
    struct contents {
        // Channel messages by file tick, all tracks merged in the order read; lengths are 0.
        std::multimap<std::int64_t, midi_event> events;
        // The first usable time signature of the file; 4/4 when it has none.
        int numerator = 4;
        int denominator = 4;
        // Ticks per quarter note; 0 in the file is taken as 960.
        unsigned division = 960;

        // Maps file ticks to clip ticks so that every bar of the file becomes 3840 ticks.
        float time_factor() const;
    };

    // The bytes of a one-track file holding the clip's events and its name; false when
    // the distance between two events exceeds what a file can express.
    static bool encode(const event_map& events, const std::wstring& name, std::string& bytes);
    // False when the bytes are not a well-formed file of the kinds this program reads.
    static bool decode(std::string_view bytes, contents& out);
};

} // namespace tessaro
