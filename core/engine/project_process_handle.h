#pragma once
// The project's hold on its block-engine state: the MIDI input it takes each block
// and the block's event maps, kept from block to block so they do not allocate.
#include "platform/midi_input_event.h"

#include <cstdint>
#include <map>
#include <memory>

namespace tessaro
{

class project_process;

// Where the engine takes its MIDI input: the MIDI driver, or a test.
class engine_midi_input
{
  public:
    virtual ~engine_midi_input() = default;
    // Audio thread, at the start of a block: marks the block start for the time stamps.
    virtual int get_time() = 0;
    // Audio thread: moves every queued event into out, keyed by frame.
    virtual void take_events(std::multimap<int, midi_input_event>& out) = 0;
    // Audio thread: returns the events of out once read, for their storage to be reused.
    virtual void give_back(std::multimap<int, midi_input_event>& used) { used.clear(); }
    // Audio thread: one outgoing short message at a frame of the block, for output port `port`.
    virtual void send_event(int frame, std::uint32_t message, int port)
    {
        (void)frame, (void)message, (void)port;
    }
};

class project_process_handle
{
  public:
    project_process_handle();
    ~project_process_handle();
    project_process_handle(const project_process_handle&) = delete;
    project_process_handle& operator=(const project_process_handle&) = delete;

    // Set while no block runs (start-up, or with the drivers stopped); null for none.
    void set_midi_input(engine_midi_input* input);
    project_process& get() const { return *state; }

  private:
    std::unique_ptr<project_process> state;
};

} // namespace tessaro
