#pragma once
// Spare nodes of the engine's event multimaps. The audio thread moves a map's nodes
// here instead of freeing them and takes them back for new events; the pool starts with
// `capacity` nodes, so a block allocates only when more events than that are in flight.
#include "core/model/midi_event.h"

#include <cstddef>
#include <vector>

namespace tessaro
{

class event_pool
{
  public:
    using node = event_map::node_type;

    explicit event_pool(std::size_t capacity = 4096);

    // Inserts after the events of equal frame already in the map.
    void add(event_map& map, int frame, const midi_event& event);
    // Moves one node from a map into another under a new key, without allocating.
    void move(event_map& from, event_map::iterator position, event_map& to, int frame);
    // Empties the map into the pool. Most of the engine's maps are empty in most blocks:
    // those cost a test.
    void recycle(event_map& map)
    {
        if (!map.empty())
            recycle(map, map.begin(), map.end());
    }
    void recycle(event_map& map, event_map::iterator first, event_map::iterator last);
    // map = a copy of source.
    void copy(const event_map& source, event_map& map)
    {
        recycle(map);
        if (!source.empty())
            add_all(source, map);
    }

    std::size_t spare() const { return spares.size(); }

    // The pool of the calling thread; the engine's maps never leave the thread that fills them.
    static event_pool& local()
    {
        if (event_pool* pool = current)
            return *pool;
        return make_local();
    }

  private:
    void add_all(const event_map& source, event_map& map);
    static event_pool& make_local();

    // Set at a thread's first call of local(); the pools themselves are owned elsewhere.
    static inline thread_local event_pool* current = nullptr;

    std::vector<node> spares;
    std::size_t limit;
};

} // namespace tessaro
