#include "core/engine/event_pool.h"

#include <memory>
#include <mutex>
#include <utility>

namespace tessaro
{

event_pool::event_pool(std::size_t capacity) : limit(capacity * 16)
{
    // Made with the pool, at a thread's first block: a later block that carries more events
    // than any before it still finds nodes.
    spares.reserve(capacity);
    event_map made;
    for (std::size_t i = 0; i < capacity; ++i) {
        made.emplace_hint(made.end(), 0, midi_event{});
        spares.push_back(made.extract(made.begin()));
    }
}

void event_pool::add(event_map& map, int frame, const midi_event& event)
{
    if (spares.empty()) {
        map.emplace(frame, event);
        return;
    }
    node n = std::move(spares.back());
    spares.pop_back();
    n.key() = frame;
    n.mapped() = event;
    map.insert(std::move(n));
}

void event_pool::move(event_map& from, event_map::iterator position, event_map& to, int frame)
{
    node n = from.extract(position);
    n.key() = frame;
    to.insert(std::move(n));
}

void event_pool::recycle(event_map& map, event_map::iterator first, event_map::iterator last)
{
    while (first != last) {
        auto next = std::next(first);
        if (spares.size() < limit)
            spares.push_back(map.extract(first));
        else
            map.erase(first);
        first = next;
    }
}

void event_pool::add_all(const event_map& source, event_map& map)
{
    for (const auto& [frame, event] : source)
        add(map, frame, event);
}

namespace
{

// Every thread's pool, owned here rather than by the thread: a thread-local object with a
// destructor would keep a plug-in build of the engine loaded for as long as the host's audio thread
// lives, and its pool would outlive the library. The pools go with the code, when the process ends
// or the host unloads the plug-in; a thread that ends leaves its pool here until then.
struct pool_owner {
    std::mutex guard;
    std::vector<std::unique_ptr<event_pool>> pools;
};

pool_owner& owner()
{
    static pool_owner the_owner;
    return the_owner;
}

} // namespace

event_pool& event_pool::make_local()
{
    auto made = std::make_unique<event_pool>();
    event_pool* pool = made.get();
    {
        pool_owner& o = owner();
        std::lock_guard<std::mutex> hold(o.guard);
        o.pools.push_back(std::move(made));
    }
    current = pool;
    return *pool;
}

} // namespace tessaro
