/*
 * Passes every outgoing event to the driver, in frame order, with its three message bytes and
 * port.
 */
#include "core/engine/midi_output.h"

namespace tessaro
{

void send_outgoing(engine_midi_input& midi, const event_map& events)
{
    for (const auto& [frame, e] : events)
        midi.send_event(frame, static_cast<std::uint32_t>(e.message) & 0xFFFFFF, e.port);
}

} // namespace tessaro
