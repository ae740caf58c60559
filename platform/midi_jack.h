#pragma once
// JACK MIDI: the input devices are the other clients' MIDI output ports and
// the output devices their MIDI input ports. Opening one registers a port of
// our own joined to it, and to what was joined to that port by hand when it
// last closed (a render closes every port). Input is read in the shared
// process cycle right after the audio block and stamped in frames; output is
// written in the same cycle, each message at its own frame. After a server
// shutdown the dead client is left alone (never closed), and the next open
// takes a fresh one.
#include "platform/audio_jack_client.h"
#include "platform/midi_backend.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace tessaro
{

class midi_jack : public midi_backend, private audio_jack_client::hook
{
  public:
    // Lists nothing when no JACK server answers; the devices are listed when first asked for.
    midi_jack();
    ~midi_jack() override;

    std::vector<std::string> input_names() override;
    std::vector<std::string> output_names() override;
    bool open_input(int device, input_callback callback) override;
    void close_input(int device) override;
    bool open_output(int device, midi_output_ring* ring) override;
    void close_output(int device) override;
    bool keeps_input(int device) const override;
    bool keeps_output(int device) const override;
    bool lost() const override;
    std::int64_t now() override;
    std::int64_t ticks_per_second() override;

  private:
    struct input {
        jack_port_t* port = nullptr;
        input_callback callback;
    };
    struct output {
        jack_port_t* port = nullptr;
        midi_output_ring* ring = nullptr;
    };

    void process(jack_nframes_t frames) override;
    void server_lost() override { server_gone = true; }
    // A live client with this backend's hook set; false when no server answers.
    bool live_client();
    // Lists the devices and sets the cycle's hook, once.
    void settle();
    void drop_ports();
    // Under hold(): the joins of one of our ports besides the device's, kept as it closes, and
    // made again as it opens (one that fails, for a port gone since, is left out).
    void keep_hand_joins(jack_port_t* port, const std::string& device);
    void make_hand_joins(jack_port_t* port, bool is_input);

    // GUI thread. Clients that died stay here with the backend, since the
    // audio thread may still read their clock.
    std::shared_ptr<audio_jack_client> client;
    std::vector<std::shared_ptr<audio_jack_client>> retired;
    // The client whose clock now() reads; any thread.
    std::atomic<audio_jack_client*> clock{nullptr};
    // The client's server shut it down (set on JACK's notice, after the audio device's).
    std::atomic<bool> server_gone{false};
    std::vector<std::string> sources, targets;
    // The devices are listed and the cycle's hook set.
    bool settled = false;
    std::unique_ptr<std::atomic<input*>[]> inputs;
    std::unique_ptr<std::atomic<output*>[]> outputs;
    // By the short name of our port.
    std::map<std::string, std::vector<std::string>> hand_joins;
};

} // namespace tessaro
