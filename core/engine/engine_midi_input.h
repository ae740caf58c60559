#pragma once
// Where the block engine takes its MIDI input: the MIDI driver, or a test.
#include "platform/midi_input_event.h"

#include <cstdint>
#include <map>

namespace tessaro
{

class engine_midi_input
{
  public:
    virtual ~engine_midi_input() = default;
    // Audio thread, at the start of a block: marks the block start for the time stamps.
    virtual int get_time() = 0;
    // Audio thread: moves every queued event into out, keyed by frame.
    virtual void take_events(std::multimap<int, midi_input_event>& out) = 0;
    // Audio thread: returns the events of out once read, for their storage to be reused.
    virtual void give_back(std::multimap<int, midi_input_event>& used) { used.clear(); }
    // Audio thread: one outgoing short message at a frame of the block, for output port `port`.
    virtual void send_event(int frame, std::uint32_t message, int port)
    {
        (void)frame, (void)message, (void)port;
    }
};

} // namespace tessaro
