// The standalone program's devices: the real audio driver (JACK, then the ALSA PCM devices) and the
// MIDI driver (ALSA sequencer and JACK MIDI), bound to the device choices of the settings, with the
// engine run from the audio driver's buffer switch.
#pragma once

#include "app/instance_platform.h"
#include "platform/audio_backend.h"
#include "platform/midi_backend.h"

#include <functional>
#include <memory>
#include <vector>

namespace tessaro
{

class audio_driver;
class driver_engine_bridge;
class midi_driver;

// Where the drivers find their devices; empty members give the devices of this machine.
struct standalone_devices {
    std::function<std::unique_ptr<audio_driver_list>()> audio_list;
    std::function<std::vector<std::unique_ptr<midi_backend>>()> midi_backends;
};

class instance_platform_standalone : public instance_platform
{
  public:
    explicit instance_platform_standalone(standalone_devices devices = {});
    ~instance_platform_standalone() override;

    void create_midi_driver(instance& app) override;
    void create_audio_driver(instance& app) override;

    void open_midi() override;
    void close_midi() override;
    void post_midi_input(const midi_input_event& event) override;
    // Loads and starts the device; once it runs, the project's slots and run list are prepared
    // for its rate and block size.
    bool run_audio() override;
    void stop_audio() override;
    bool audio_running() override;
    void delete_audio_driver() override;
    void delete_midi_driver() override;

    audio_driver* audio_device() override { return audio_.get(); }
    midi_driver* midi_device() override { return midi_.get(); }

    double sample_rate() override;
    int block_size() override;
    int audio_buffer(bool input, int channel) override;

    // Null before creation and after deletion.
    audio_driver* audio() const { return audio_.get(); }
    midi_driver* midi() const { return midi_.get(); }

  protected:
    // The instance the drivers were created for; null before.
    instance* application() const { return app; }

  private:
    void prepare_project();

    standalone_devices devices;
    instance* app = nullptr;
    std::unique_ptr<driver_engine_bridge> bridge;
    std::unique_ptr<midi_driver> midi_;
    std::unique_ptr<audio_driver> audio_;
};

} // namespace tessaro
