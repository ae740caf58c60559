// What the application object reaches outside the core: the device drivers, the skin, the main
// window's key state. The default bodies are the headless stand-ins: no devices, no skin, no window.
#pragma once

#include "platform/geometry.h"
#include "platform/midi_input_event.h"

#include <cstdint>
#include <string>

namespace tessaro
{

class audio_driver;
class instance;
class midi_driver;

class instance_platform
{
  public:
    virtual ~instance_platform() = default;

    // Start-up: the instance is built far enough for the services to reach its settings.
    virtual void create_midi_driver(instance&) {}
    virtual void create_audio_driver(instance&) {}
    virtual void load_skin(const std::wstring& skin_name, int font_style)
    {
        (void)skin_name;
        (void)font_style;
    }

    // MIDI ports of the settings: opened at start-up and after a render, closed for a render.
    virtual void open_midi() {}
    virtual void close_midi() {}
    // Queues a message as MIDI input at frame 0 of the next block (the computer-keyboard piano).
    virtual void post_midi_input(const midi_input_event& event) { (void)event; }
    // Loads and starts the audio device of the settings; false when it could not.
    virtual bool run_audio() { return false; }
    virtual void stop_audio() {}
    // The audio device runs.
    virtual bool audio_running() { return false; }
    // Shutdown: the audio driver stops and unloads its device, the MIDI driver closes every port.
    // Nothing may call into the project afterwards.
    virtual void delete_audio_driver() {}
    virtual void delete_midi_driver() {}

    // The drivers themselves, for the option pages; null in the headless stand-ins.
    virtual audio_driver* audio_device() { return nullptr; }
    virtual midi_driver* midi_device() { return nullptr; }

    virtual double sample_rate() { return 44100.0; }
    virtual int block_size() { return 512; }
    // Driver buffer number of a driver channel, counting the enabled channels before it; -1 none.
    virtual int audio_buffer(bool input, int channel)
    {
        (void)input;
        (void)channel;
        return -1;
    }

    // The main window exists and is shown.
    virtual bool main_window_present() { return false; }
    virtual bool main_window_visible() { return false; }
    // The main window's system id (0: none) and its screen position.
    virtual uintptr_t main_window_id() { return 0; }
    virtual point main_window_position() { return point(); }
    // Ctrl held at this moment.
    virtual bool ctrl_held() { return false; }

    // Each start-up and shutdown step names itself here as it runs.
    virtual void step(const char* name) { (void)name; }
};

} // namespace tessaro
