// The array of a clip's events that the clip player reads, rebuilt after edits.
#include "core/model/pattern_imp.h"

#include "core/model/pattern_imp_track.h"

#include <memory>
#include <new>

namespace tessaro
{

namespace
{

std::atomic<std::uint64_t> clip_events_serials{0};

bool clip_events_match(const clip_events* published, const event_map& events)
{
    const std::size_t n = published ? published->size() : 0;
    if (n != events.size())
        return false;
    const clip_events::entry* p = n ? published->begin() : nullptr;
    for (const auto& [tick, e] : events) {
        if (p->first != tick || !(p->second == e))
            return false;
        ++p;
    }
    return true;
}

} // namespace

clip_events::clip_events(std::size_t room) : serial_(clip_events_serials.fetch_add(1, std::memory_order_relaxed) + 1)
{
    list.reserve(room);
}

const clip_events& clip_events::none()
{
    static const clip_events empty(0);
    return empty;
}

pattern_imp::~pattern_imp()
{
    delete published.load(std::memory_order_relaxed);
}

void pattern_imp::publish_events()
{
    if (!track)
        return;
    std::size_t room = 0;
    {
        // The recorder writes the events under the player lock.
        lock_scope guard(track->player_lock());
        if (clip_events_match(published.load(std::memory_order_relaxed), events)) {
            lag.store(false, std::memory_order_relaxed);
            return;
        }
        room = events.size();
    }
    for (;;) {
        // Made while the lock is free; under it the events are only copied into the room.
        std::unique_ptr<clip_events> fresh;
        try {
            fresh = std::make_unique<clip_events>(room + 16);
        } catch (const std::bad_alloc&) {
            // The player goes on reading the events themselves.
            lag.store(true, std::memory_order_relaxed);
            return;
        }
        const clip_events* old = nullptr;
        {
            lock_scope guard(track->player_lock());
            if (events.size() > fresh->list.capacity()) {
                room = events.size();
                continue;
            }
            for (const auto& entry : events)
                fresh->list.push_back(entry);
            old = published.exchange(fresh.release(), std::memory_order_acq_rel);
            lag.store(false, std::memory_order_relaxed);
            // A block may have seen the edit's count before the array came: counted again, the
            // next block looks at the clips anew instead of passing as quiet.
            track->player_lock_leaving();
        }
        // The player reads an array only while it holds the lock: none reads the old one now.
        delete old;
        return;
    }
}

} // namespace tessaro
