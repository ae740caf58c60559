#pragma once
// The standalone program's MIDI devices: lists them, opens the ones the
// settings choose, and queues every incoming short message at a frame of the
// next audio block for the engine.
#include "platform/midi_backend.h"
#include "platform/midi_input_event.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class midi_driver_imp;
struct audio_block_format;

// The port choices of the settings (16 device indexes each, -1 none), bound for
// the driver's life. A choice that names no listed device is reset to -1; a listed
// device that fails to open keeps its ports.
struct midi_settings_ref {
    std::vector<int>& midi_inputs;
    std::vector<int>& midi_outputs;
};

class midi_driver
{
  public:
    using backend_list = std::vector<std::unique_ptr<midi_backend>>;
    // No backends gives the plug-in build's driver, with empty device lists.
    // `format` is the audio driver's current rate and block size.
    midi_driver(backend_list backends, midi_settings_ref settings, const audio_block_format* format);
    // The backends are made when the device lists are first needed (a backend may open a client of
    // a server): at the latest when the devices open, which is before the audio starts.
    midi_driver(std::function<backend_list()> make_backends, midi_settings_ref settings,
                const audio_block_format* format);
    ~midi_driver();
    midi_driver(const midi_driver&) = delete;
    midi_driver& operator=(const midi_driver&) = delete;

    std::vector<std::wstring> get_input_names() const;
    std::vector<std::wstring> get_output_names() const;
    // GUI thread.
    void open();
    void close();
    // Any thread; the keyboard piano posts at frame 0 with port 0.
    void post_event(int frame, const midi_input_event& event);
    // Audio thread, after get_time: one outgoing message at a frame of the block, for the
    // output device of settings port `port` (0 to 15); clock and other system messages
    // go to every output device in use. Sent in the order given; nothing allocates.
    void send_event(int frame, std::uint32_t message, int port);
    // Audio thread, at the start of a block: moves the whole queue into out.
    void take_events(std::multimap<int, midi_input_event>& out);
    // Audio thread, after a block has read what it took: keeps the nodes for later posts,
    // so that the audio thread frees nothing.
    void give_back(std::multimap<int, midi_input_event>& used);
    // Audio thread, at the start of a block: marks the block start for the time
    // stamps and returns it in milliseconds since the driver was built.
    int get_time();

    midi_driver_imp& imp() { return *pimpl; }

  private:
    std::unique_ptr<midi_driver_imp> pimpl;
};

} // namespace tessaro
