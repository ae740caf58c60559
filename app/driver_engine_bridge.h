// What the device drivers run in the standalone program: each buffer switch of the audio driver runs
// one block of the open project, and the block takes its MIDI input from the MIDI driver.
#pragma once

#include "core/engine/project_process_handle.h"
#include "platform/audio_driver.h"

#include <atomic>

namespace tessaro
{

class instance;
class midi_driver;

class driver_engine_bridge : public audio_engine, public engine_midi_input
{
  public:
    explicit driver_engine_bridge(instance* app) : app(app) {}

    // Set while no block runs: after the MIDI driver is built, cleared before it is deleted.
    void set_midi_driver(midi_driver* driver) { midi.store(driver, std::memory_order_release); }
    // The audio driver whose rate and block size the MIDI time stamps follow; set while stopped.
    void set_audio_format(const audio_block_format* format) { audio_format = format; }
    // The rate and block size the MIDI driver reads; this copy outlives the audio driver, which
    // the shutdown deletes before the MIDI driver.
    const audio_block_format& midi_format() const { return format_copy; }
    // Copies the audio driver's rate and block size for the MIDI input threads.
    void follow_audio_format();

    // Device thread: one engine block.
    void process_block(float* const* inputs, int input_count, int output_count, float* const* outputs,
                       int frames) override;

    // Audio thread, at the start of a block.
    int get_time() override;
    void take_events(std::multimap<int, midi_input_event>& out) override;
    void give_back(std::multimap<int, midi_input_event>& used) override;
    void send_event(int frame, std::uint32_t message, int port) override;

    // The device's notification thread, between blocks: the project is prepared for the new size.
    void block_size_changed(int frames) override;

  private:
    instance* app;
    std::atomic<midi_driver*> midi{nullptr};
    const audio_block_format* audio_format = nullptr;
    audio_block_format format_copy;
};

} // namespace tessaro
