#pragma once
// One MIDI message of a clip or of the MIDI input queue.
#include "platform/archive.h"

#include <cstdint>
#include <map>

namespace tessaro
{

class midi_event
{
  public:
    enum : int { flag_muted = 1, flag_accented = 2 };

    // Status byte, data byte 1 shifted left 8 and data byte 2 shifted left 16.
    std::int32_t message = 0;
    // Duration in ticks of a note-on; 0 for every other event.
    int length = 0;
    // Input port of a queued event; 0 in clips.
    int port = 0;
    bool selected = false;
    int flags = 0;

    midi_event() = default;
    midi_event(int status, int data1, int data2, int length_ = 0) { assign(status, data1, data2, length_); }

    // Packs the message and clears port, selection and flags.
    void assign(int status, int data1, int data2, int length_);

    int status() const { return message & 0xFF; }
    int data1() const { return (message >> 8) & 0xFF; }
    int data2() const { return (message >> 16) & 0xFF; }
    int channel() const { return message & 0x0F; }
    // The status with its channel bits cleared.
    int kind() const { return message & 0xF0; }
    void set_data(int data1, int data2);

    bool is_note_on() const { return kind() == 0x90; }
    bool is_note_off() const { return kind() == 0x80 || (kind() == 0x90 && data2() == 0); }
    bool muted() const { return flags & flag_muted; }
    bool accented() const { return flags & flag_accented; }

    bool operator==(const midi_event&) const = default;

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// A clip's events keyed by their start tick; several events may share a tick.
using event_map = std::multimap<int, midi_event>;

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::midi_event, 0)
