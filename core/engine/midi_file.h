#pragma once
// Standard MIDI files as clips are written to and read from them: one track at 960
// ticks per quarter note out; formats 0, 1 and 2 in, every read bounded by its chunk.
#include "core/model/midi_event.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    // One channel message of a file: its tick, its place in the reading order and the
    // packed message.
    struct timed_message {
        std::int64_t tick;
        std::uint32_t order;
        std::uint32_t message;

        midi_event event() const;
    };

    // What a file holds for a clip.
    struct contents {
        // Channel messages by file tick, all tracks merged; equal ticks in the order read.
        std::vector<timed_message> events;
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
    enum class verdict { read, malformed, too_many_events };
    // The file is checked and its events counted before they are stored: a file with
    // more channel messages than max_events is refused without building anything.
    static verdict read(std::string_view bytes, contents& out, std::size_t max_events);
    // False when the bytes are not a well-formed file of the kinds this program reads.
    static bool decode(std::string_view bytes, contents& out);
};

} // namespace tessaro
