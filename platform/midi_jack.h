#pragma once
// JACK MIDI: the input devices are the other clients' MIDI output ports and
// the output devices their MIDI input ports. Opening one registers a port of
// our own joined to it. Input is read in the shared process cycle right after
// the audio block and stamped in frames.
#include "platform/audio_jack_client.h"
#include "platform/midi_backend.h"

#include <jack/ringbuffer.h>

#include <atomic>

namespace tessaro
{

class midi_jack : public midi_backend, private audio_jack_client::hook
{
  public:
    // Lists nothing when no JACK server answers.
    midi_jack();
    ~midi_jack() override;

    std::vector<std::string> input_names() override { return sources; }
    std::vector<std::string> output_names() override { return targets; }
    bool open_input(int device, input_callback callback) override;
    void close_input(int device) override;
    bool open_output(int device) override;
    void close_output(int device) override;
    bool send(int device, std::uint32_t message) override;
    std::int64_t now() override;
    std::int64_t ticks_per_second() override;

  private:
    struct input {
        jack_port_t* port = nullptr;
        input_callback callback;
    };
    struct output {
        jack_port_t* port = nullptr;
        jack_ringbuffer_t* queue = nullptr;
    };

    void process(jack_nframes_t frames) override;

    std::shared_ptr<audio_jack_client> client;
    std::vector<std::string> sources, targets;
    std::unique_ptr<std::atomic<input*>[]> inputs;
    std::unique_ptr<std::atomic<output*>[]> outputs;
};

} // namespace tessaro
