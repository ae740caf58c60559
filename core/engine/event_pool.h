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
    // Empties the map into the pool.
    void recycle(event_map& map);
    void recycle(event_map& map, event_map::iterator first, event_map::iterator last);
    // map = a copy of source.
    void copy(const event_map& source, event_map& map);

    std::size_t spare() const { return spares.size(); }

    // The pool of the calling thread; the engine's maps never leave the thread that fills them.
    static event_pool& local();

  private:
    std::vector<node> spares;
    std::size_t limit;
};

} // namespace tessaro
