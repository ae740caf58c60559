#pragma once
// One MIDI event between a slot and its plug-in. Its time, a sample offset inside
// the current block, travels beside the record.

namespace tessaro
{

struct slot_event {
    enum : int {
        note_off = 0,
        note_on = 1,
        pitch_wheel = 2,
        program_change = 3,
        channel_pressure = 4,
        controller = 5,
    };

    int kind = 0;
    int channel = 0; // 0..15
    // Key, program, pressure or controller number; the low byte of the pitch wheel.
    int data1 = 0;
    // Velocity or controller value; the high byte of the pitch wheel; 0 otherwise.
    int data2 = 0;

    friend bool operator==(const slot_event&, const slot_event&) = default;
};

static_assert(sizeof(slot_event) == 16, "slot events are four 32-bit integers");

} // namespace tessaro
