/*
 * A built-in that copies every incoming slot event back out to its slot and leaves the audio
 * buffers untouched. Events move only during process, through the host's queue calls.
 */
#include "core/plugins/plugin_midi_thru.h"
#include "core/plugins/builtin_editors.h"
#include "core/plugins/host_interface.h"

namespace tessaro
{

plugin_midi_thru::plugin_midi_thru(host_interface* host, instance* application)
    : host(host), application(application)
{
}

plugin_midi_thru::~plugin_midi_thru() = default;

const wchar_t* plugin_midi_thru::id()
{
    return L"{4503DD07-9251-4e13-BAE3-36F064B174CC}";
}
const wchar_t* plugin_midi_thru::name()
{
    return L"MIDI Thru";
}

widget* plugin_midi_thru::create_editor()
{
    return builtin_editors::make_default(host, this);
}

void plugin_midi_thru::process(transport_state*, float**, float**, int)
{
    // Drains the input queue until next_event returns null, sending each event at the offset the
    // host reports for it.
    while (const slot_event* event = host->next_event())
        host->send_event(host->event_offset(), event);
}

} // namespace tessaro
