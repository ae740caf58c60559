#pragma once
// The MIDI device interface the MIDI driver runs over: one per device family
// (ALSA sequencer, JACK MIDI, a fake for tests).
#include "platform/midi_output_ring.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class midi_backend
{
  public:
    // One short message (1 to 3 bytes) and its arrival time on the backend's
    // clock. Called on the backend's input thread; never after close_input returns.
    using input_callback = std::function<void(const unsigned char* bytes, int count, std::int64_t time)>;

    virtual ~midi_backend() = default;
    // Device lists, read once when the driver is built.
    virtual std::vector<std::string> input_names() = 0;
    virtual std::vector<std::string> output_names() = 0;
    virtual bool open_input(int device, input_callback callback) = 0;
    virtual void close_input(int device) = 0;
    // While open, the backend sends what the ring holds, in order, each
    // message at its time on now()'s clock (late ones at once). The ring is the
    // caller's and outlives the backend.
    virtual bool open_output(int device, midi_output_ring* ring) = 0;
    virtual void close_output(int device) = 0;
    // Whether an open device stays as it is when the driver opens its choices again (a JACK
    // port of a live client); otherwise it is closed and opened again, which also joins a
    // device that came back.
    virtual bool keeps_input(int) const { return false; }
    virtual bool keeps_output(int) const { return false; }
    // GUI thread: devices of this backend were open when the server behind them went away;
    // until they are opened or closed again.
    virtual bool lost() const { return false; }
    // Monotonic clock of the input time stamps and the output times.
    virtual std::int64_t now() = 0;
    virtual std::int64_t ticks_per_second() = 0;
};

// The MIDI devices of this machine: the ALSA sequencer's ports, then the JACK
// MIDI ports when a JACK server runs.
std::vector<std::unique_ptr<midi_backend>> make_system_midi_backends();

} // namespace tessaro
