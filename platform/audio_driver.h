#pragma once
// The standalone program's audio device: lists the devices, loads and starts
// the one the settings choose, and runs one engine block per buffer switch.
#include "platform/audio_backend.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class audio_driver_imp;

// What one buffer switch runs. Called on the device's thread with the driver's
// float arrays (null when a direction has no channel in use).
class audio_engine
{
  public:
    virtual ~audio_engine() = default;
    virtual void process_block(float* const* inputs, int input_count, int output_count, float* const* outputs,
                               int frames) = 0;
    // The device changed its block size; called off the device thread, between blocks.
    virtual void block_size_changed(int frames) { (void)frames; }
};

// The device choices of the settings, bound for the driver's whole life. The
// driver writes audio_driver back (to -1) only when it names no listed device; a listed device
// that fails to load keeps its choice.
struct audio_settings_ref {
    int& audio_driver;
    double& sample_rate;
    int& block_size;
    std::vector<int>& audio_inputs;
    std::vector<int>& audio_outputs;
};

// The block format in use, read by the MIDI input threads and the pages while
// the device thread runs.
struct audio_block_format {
    std::atomic<double> sample_rate{44100.0};
    std::atomic<int> block_size{0};
    std::atomic<bool> running{false};
};

class audio_driver
{
  public:
    // A null list gives the plug-in build's driver: one device "Host", never run.
    audio_driver(std::unique_ptr<audio_driver_list> list, audio_settings_ref settings, log_sink log,
                 audio_engine* engine);
    ~audio_driver();
    audio_driver(const audio_driver&) = delete;
    audio_driver& operator=(const audio_driver&) = delete;

    std::vector<std::wstring> get_driver_names() const;
    std::vector<std::wstring> get_input_names() const;
    std::vector<std::wstring> get_output_names() const;
    void get_samplerates(std::vector<double>& rates);
    void get_buffersizes(std::vector<int>& sizes);

    const audio_block_format& format() const;
    // GUI thread: why the last start left the device stopped, as a sentence naming the driver
    // ("JACK: no server is running."); empty when it runs.
    std::wstring failure() const;
    audio_driver_imp& imp() { return *pimpl; }

  private:
    std::unique_ptr<audio_driver_imp> pimpl;
};

} // namespace tessaro
