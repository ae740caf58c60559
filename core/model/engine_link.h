#pragma once
// The model's hold on the block engine's state of the project and of each track. The model
// owns that state but does not know it: the engine attaches it when the project is created,
// and the model reaches it only through the two small interfaces below.
#include <atomic>
#include <memory>

namespace tessaro
{

struct audio_pair;
class engine_midi_input;
class project_process;
class track_process;

// What a track asks of its engine state.
class track_runtime
{
  public:
    virtual ~track_runtime() = default;
    // The caller holds the track's player lock: rebuilds the player's playlist index and stops
    // its live voices.
    virtual void refresh() = 0;
    // Any thread but the audio thread: builds the note table from the track's states and clips
    // and hands it to the blocks, which take it at their next start.
    virtual void publish_note_table() = 0;
    // While no block runs (a render's start): the player's random draws start over, so that a
    // render repeats its humanisation and its random arpeggios.
    virtual void restart_draws() = 0;
};

class track_engine_link
{
  public:
    // Null until the engine is attached.
    track_process* get() const { return state; }
    void refresh()
    {
        if (runtime)
            runtime->refresh();
    }
    void publish_note_table()
    {
        if (runtime)
            runtime->publish_note_table();
    }
    void restart_draws()
    {
        if (runtime)
            runtime->restart_draws();
    }
    // The engine, while no block runs: takes over the state (one object seen two ways).
    void attach(std::unique_ptr<track_runtime> r, track_process* s)
    {
        runtime = std::move(r);
        state = s;
    }

  private:
    std::unique_ptr<track_runtime> runtime;
    track_process* state = nullptr;
};

// What the project asks of the block engine.
class project_runtime
{
  public:
    virtual ~project_runtime() = default;
    // One block of audio and MIDI.
    virtual void process_block(float** inputs, int output_count, float** outputs, int frames) = 0;
    // Audio thread, while a track runs: the buffers that audio sent to track n is added to.
    virtual audio_pair track_input(int n) = 0;
};

class project_engine_link
{
  public:
    // The engine's state; only valid once the engine is attached.
    project_process& get() const { return *state; }
    project_runtime* runtime() const { return owner.get(); }
    // Where the engine takes its MIDI input; set while no block runs, null for none.
    void set_midi_input(engine_midi_input* input) { midi.store(input, std::memory_order_release); }
    engine_midi_input* midi_input() const { return midi.load(std::memory_order_acquire); }
    void attach(std::unique_ptr<project_runtime> r, project_process* s)
    {
        owner = std::move(r);
        state = s;
    }

  private:
    std::unique_ptr<project_runtime> owner;
    project_process* state = nullptr;
    std::atomic<engine_midi_input*> midi{nullptr};
};

} // namespace tessaro
