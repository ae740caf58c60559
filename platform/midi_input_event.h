#pragma once
// One queued MIDI input message, laid out as the clip event record: status in
// the low byte, data 1 and data 2 in the next two.
#include <cstdint>

namespace tessaro
{

struct midi_input_event {
    std::uint32_t message = 0;
    int length = 0;
    int port = 0;
    bool selected = false;
    int flags = 0;

    int status() const { return message & 0xFF; }
    int data1() const { return (message >> 8) & 0xFF; }
    int data2() const { return (message >> 16) & 0xFF; }
    bool operator==(const midi_input_event&) const = default;
};

} // namespace tessaro
