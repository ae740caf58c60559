/*
 * Stands in for a plug-in's host in tests. begin_block loads a block's events into a multimap
 * keyed by offset, next_event hands them out in offset order, and send_event records what the
 * plug-in emits, read back through sent(). The other callbacks only count calls or log parameter
 * changes. Call begin_block before each block, because it resets both queues and the read
 * position.
 */
#pragma once
// A slot stand-in for plug-in tests: queues the block's events by offset (equal
// offsets in arrival order) and hands them out as a slot does.
#include "core/plugins/host_interface.h"

#include <map>
#include <utility>
#include <vector>

namespace tessaro_test
{

using tessaro::slot_event;
using event_queue = std::multimap<int, slot_event>;

class fake_host : public tessaro::host_interface
{
  public:
    int rate = 44100;
    int block = 256;
    event_queue to_plugin;
    event_queue from_plugin;
    int display_updates = 0;
    int program_changes = 0;
    int notes_off_requests = 0;
    std::vector<std::pair<int, float>> parameter_changes;

    // Starts a block with these events (offset, event), in this order.
    void begin_block(const std::vector<std::pair<int, slot_event>>& events = {})
    {
        to_plugin.clear();
        from_plugin.clear();
        for (const auto& e : events)
            to_plugin.insert(e);
        // current is -1 so that the first next_event returns this entry instead of stepping past
        // it.
        position = to_plugin.begin();
        current = -1;
    }
    std::vector<std::pair<int, slot_event>> sent() const { return {from_plugin.begin(), from_plugin.end()}; }

    int sample_rate() override { return rate; }
    int block_size() override { return block; }
    bool output_connected(int) override { return true; }
    // Counts every event of the block, not only those still unread.
    int event_count() override { return int(to_plugin.size()); }
    const slot_event* next_event() override
    {
        // Step forward only once an event has been handed out.
        if (current >= 0)
            ++position;
        if (position == to_plugin.end()) {
            // Once the queue is exhausted, event_offset gives -1, and later calls keep returning
            // nullptr.
            current = -1;
            return nullptr;
        }
        current = position->first;
        return &position->second;
    }
    int event_offset() override { return current; }
    // Stores a copy, so the plug-in's local event may go out of scope.
    void send_event(int offset, const slot_event* event) override { from_plugin.emplace(offset, *event); }
    void request_all_notes_off() override { ++notes_off_requests; }
    void program_changed() override { ++program_changes; }
    void update_display() override { ++display_updates; }
    void parameter_changed(int n, float value) override { parameter_changes.emplace_back(n, value); }

  private:
    event_queue::iterator position = to_plugin.end();
    int current = -1;
};

inline slot_event note_on(int key, int velocity, int channel = 0)
{
    return {slot_event::note_on, channel, key, velocity};
}
inline slot_event note_off(int key, int channel = 0)
{
    return {slot_event::note_off, channel, key, 0};
}

} // namespace tessaro_test
