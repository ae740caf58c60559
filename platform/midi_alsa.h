#pragma once
// The ALSA sequencer's MIDI ports as devices. Each open input has its own
// sequencer connection and reader thread, which stamps every message with the
// monotonic clock when it arrives. One sender thread sends what the open
// outputs' rings hold when it is due. Machines without /dev/snd/seq list nothing.
#include "platform/midi_backend.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <mutex>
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
    bool open_output(int device, midi_output_ring* ring) override;
    void close_output(int device) override;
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
        midi_output_ring* ring = nullptr;
    };

    static void read_loop(reader* r);
    void send_loop();
    void close_output_locked(int device);
    void send(const writer& w, std::uint32_t message);

    snd_seq_t* seq = nullptr; // for listing and output
    std::vector<address> sources, targets;
    std::vector<std::unique_ptr<reader>> readers;
    std::vector<writer> writers; // guarded by writers_mutex
    std::mutex writers_mutex;
    std::atomic<bool> sending{false};
    std::thread sender;
};

} // namespace tessaro
