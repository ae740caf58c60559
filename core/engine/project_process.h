#pragma once
// The block engine's state of the project, kept between blocks: the MIDI input it
// takes, the block's input and outgoing events and a rewind noted for the next block.
#include "core/engine/project_process_handle.h"
#include "core/model/midi_event.h"

#include <atomic>
#include <map>

namespace tessaro
{

class project_process
{
  public:
    project_process();

    std::atomic<engine_midi_input*> midi_input{nullptr};
    std::multimap<int, midi_input_event> taken;
    // The block's MIDI input, after the engine took what it consumes.
    event_map block_input;
    // A listed track's input: the block input with a lower track's output merged in.
    event_map track_input;
    // MIDI clock, transport messages and every track's output of the block; dropped after it.
    event_map outgoing;
    bool rewind_pending = false;
};

} // namespace tessaro
