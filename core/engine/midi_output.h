#pragma once
// Hands a block's outgoing MIDI (clock, transport messages and the tracks'
// output ports) to the MIDI driver.
#include "core/engine/engine_midi_input.h"
#include "core/model/midi_event.h"

namespace tessaro
{

// Audio thread, at the end of a block: every event in frame order.
void send_outgoing(engine_midi_input& midi, const event_map& events);

} // namespace tessaro
