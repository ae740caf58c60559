#pragma once
// The block's events between a slot and its instance, in ascending sample offset;
// events of one offset keep the order in which they were queued. The storage is
// kept from block to block, so a block allocates only when it carries more events
// than any block before it.
#include "core/plugins/slot_event.h"

#include <cstddef>
#include <vector>

namespace tessaro
{

class slot_event_queue
{
  public:
    struct entry {
        int offset = 0;
        slot_event event;
    };

    // The room a slot with an instance keeps: a slot without one never queues an event.
    static constexpr std::size_t block_capacity = 512;

    explicit slot_event_queue(std::size_t capacity = 0) { entries.reserve(capacity); }

    // Not the audio thread.
    void reserve(std::size_t capacity) { entries.reserve(capacity); }
    void clear() { entries.clear(); }
    // After the events of equal offset already queued.
    void push(int offset, const slot_event& event);

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const entry& operator[](std::size_t i) const { return entries[i]; }
    std::vector<entry>::const_iterator begin() const { return entries.begin(); }
    std::vector<entry>::const_iterator end() const { return entries.end(); }

  private:
    std::vector<entry> entries;
};

} // namespace tessaro
