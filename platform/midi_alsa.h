#pragma once
// The ALSA sequencer's MIDI ports as devices. Each open input has its own
// sequencer connection and reader thread, which stamps every message with the
// monotonic clock when it arrives. Machines without /dev/snd/seq list nothing.
#include "platform/midi_backend.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <thread>

namespace tessaro
{

class midi_alsa : public midi_backend
{
  public:
    midi_alsa();
    ~midi_alsa() override;

    std::vector<std::string> input_names() override;
    std::vector<std::string> output_names() override;
    bool open_input(int device, input_callback callback) override;
    void close_input(int device) override;
    bool open_output(int device) override;
    void close_output(int device) override;
    bool send(int device, std::uint32_t message) override;
    std::int64_t now() override;
    std::int64_t ticks_per_second() override { return 1000000000; }

  private:
    struct address {
        std::string name;
        int client = 0, port = 0;
    };
    struct reader {
        snd_seq_t* seq = nullptr;
        snd_midi_event_t* decoder = nullptr;
        std::atomic<bool> running{true};
        std::thread thread;
        input_callback callback;
    };
    struct writer {
        int port = -1;
        snd_midi_event_t* encoder = nullptr;
    };

    static void read_loop(reader* r);

    snd_seq_t* seq = nullptr; // for listing and output
    std::vector<address> sources, targets;
    std::vector<std::unique_ptr<reader>> readers;
    std::vector<writer> writers;
};

} // namespace tessaro
