#include "platform/midi_alsa.h"
#include "platform/midi_backend.h"
#include "platform/midi_jack.h"

namespace tessaro
{

std::vector<std::unique_ptr<midi_backend>> make_system_midi_backends()
{
    std::vector<std::unique_ptr<midi_backend>> backends;
    backends.push_back(std::make_unique<midi_alsa>());
    // JACK MIDI only where a JACK server runs.
    auto jack = std::make_unique<midi_jack>();
    if (!jack->input_names().empty() || !jack->output_names().empty())
        backends.push_back(std::move(jack));
    return backends;
}

} // namespace tessaro
