#include "core/plugins/slot_event_queue.h"

#include <algorithm>

namespace tessaro
{

void slot_event_queue::push(int offset, const slot_event& event)
{
    // Events mostly arrive in order, so the common case appends.
    if (entries.empty() || entries.back().offset <= offset) {
        entries.push_back({offset, event});
        return;
    }
    auto at = std::upper_bound(entries.begin(), entries.end(), offset,
                               [](int o, const entry& e) { return o < e.offset; });
    entries.insert(at, {offset, event});
}

} // namespace tessaro
