#pragma once
#include "platform/lock.h"
#include "platform/midi_driver.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tessaro
{

class midi_driver_imp
{
  public:
    struct input_device {
        int backend = 0;
        int device = 0; // the backend's device number
        std::atomic<int> port{-1};
        std::wstring name;
        bool open = false;
        midi_driver_imp* driver = nullptr;
    };
    struct output_device {
        int backend = 0;
        int device = 0;
        std::wstring name;
        bool open = false;
        // Outgoing messages for the backend, made with the list: the audio thread
        // may still write to it while the device closes.
        std::unique_ptr<midi_output_ring> ring = std::make_unique<midi_output_ring>();
    };

    midi_driver_imp(midi_driver* owner, std::function<midi_driver::backend_list()> make_backends,
                    midi_settings_ref settings, const audio_block_format* format);
    ~midi_driver_imp();

    void list_inputs();
    void list_outputs();
    // Makes the backends if they are still to be made, or takes those given; GUI thread, before the
    // audio starts.
    void take_backends(midi_driver::backend_list made);
    // The device lists, taken from the backends when first needed (a backend may still be listing
    // its ports while the program starts); the backends are made first.
    void settle_lists();
    void open();
    void close();
    bool open_input(int d);
    void close_input(int d);
    bool open_output(int d);
    void close_output(int d);
    void post_event(int frame, const midi_input_event& event);
    // Audio thread: one outgoing message at a frame of the block get_time began.
    void send_event(int frame, std::uint32_t message, int port);
    void take_events(std::multimap<int, midi_input_event>& out);
    void give_back(std::multimap<int, midi_input_event>& used);
    int get_time();
    // GUI thread: open devices went away with the server behind them (a JACK server).
    bool ports_lost() const;

    // Input thread of a device.
    void receive(input_device& input, const unsigned char* bytes, int count, std::int64_t time);

    // Output device of each output port of the settings (-1 none); read by the audio thread.
    std::array<std::atomic<int>, 16> port_output;

    midi_driver* owner;
    std::vector<std::unique_ptr<input_device>> inputs;
    std::multimap<int, midi_input_event> input_queue;
    // Nodes of events the engine has read, reused by the next posts.
    std::multimap<int, midi_input_event> spare_nodes;
    lock input_lock;
    lock output_lock;
    std::vector<output_device> outputs;
    // The lists have been taken from the backends.
    bool listed = false;

  private:
    // Makes spare nodes up to the pool's size for the open inputs, outside the input lock.
    void fill_pool();
    void queue_output(int d, int frame, std::uint32_t message, double rate);

    std::function<midi_driver::backend_list()> make_backends;
    midi_driver::backend_list backends;
    // Set once the backends are in place: the audio thread's clock reads them only then.
    std::atomic<bool> backends_made{false};
    midi_settings_ref settings;
    const audio_block_format* format;
    // Block start per backend on that backend's clock: written by the audio
    // thread, read by the input threads.
    std::unique_ptr<std::atomic<std::int64_t>[]> block_start;
    std::int64_t origin = 0;
};

} // namespace tessaro
