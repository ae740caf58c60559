#pragma once
// A clip's events as the clip player reads them: one sorted array in the clip's event order,
// built whole by the editing side and never changed after it is published.
#include "core/model/midi_event.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessaro
{

class clip_events
{
  public:
    using entry = std::pair<int, midi_event>;

    // Room for that many events; the clip fills it before it publishes the array.
    explicit clip_events(std::size_t room);
    clip_events(const clip_events&) = delete;
    clip_events& operator=(const clip_events&) = delete;

    // Every array made gets its own serial: a player's place in an array is good only for it.
    std::uint64_t serial() const { return serial_; }
    const entry* begin() const { return list.data(); }
    const entry* end() const { return list.data() + list.size(); }
    std::size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
    // The first event at or after tick.
    const entry* lower_bound(int tick) const
    {
        return std::lower_bound(begin(), end(), tick, [](const entry& e, int t) { return e.first < t; });
    }
    // The array of no events, for a clip that has none published.
    static const clip_events& none();

  private:
    friend class pattern_imp;
    std::uint64_t serial_;
    // In tick order; events at one tick in the order of the clip's map.
    std::vector<entry> list;
};

} // namespace tessaro
