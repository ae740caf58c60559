#pragma once
// What a plug-in instance may ask of the slot that hosts it.
#include "core/plugins/slot_event.h"

namespace tessaro
{

class host_interface
{
  public:
    // Audio thread (and render loop) unless said otherwise.
    virtual int sample_rate() = 0;
    virtual int block_size() = 0;
    // True for a bus beyond the slot's routing table.
    virtual bool output_connected(int bus) = 0;

    // The block's events for the instance: next_event until it returns null,
    // event_offset after each call (-1 before the first and after the last).
    virtual int event_count() = 0;
    virtual const slot_event* next_event() = 0;
    virtual int event_offset() = 0;
    virtual void send_event(int offset, const slot_event* event) = 0;

    // Releases every note passed to the instance, before the next block's events.
    virtual void request_all_notes_off() = 0;
    virtual void program_changed() = 0;
    // Any thread: the instance's display or one of its parameters changed.
    virtual void update_display() = 0;
    virtual void parameter_changed(int n, float value) = 0;

  protected:
    // Instances never delete their host.
    ~host_interface() = default;
};

// A host of a fixed rate and block size that gives an instance no events and takes nothing from it:
// for an instance that plays no block of the engine.
class idle_host final : public host_interface
{
  public:
    idle_host(int rate, int block) : rate(rate), block(block) {}
    int sample_rate() override { return rate; }
    int block_size() override { return block; }
    bool output_connected(int) override { return true; }
    int event_count() override { return 0; }
    const slot_event* next_event() override { return nullptr; }
    int event_offset() override { return -1; }
    void send_event(int, const slot_event*) override {}
    void request_all_notes_off() override {}
    void program_changed() override {}
    void update_display() override {}
    void parameter_changed(int, float) override {}

  private:
    int rate, block;
};

} // namespace tessaro
