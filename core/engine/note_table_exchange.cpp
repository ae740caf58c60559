#include "core/engine/note_table_exchange.h"

#include "core/model/track_imp.h"

namespace tessaro
{

note_table_exchange::note_table_exchange() = default;

note_table_exchange::~note_table_exchange() = default;

void note_table_exchange::publish(const track_imp& track)
{
    // Read first and built after: a caller may hold the player lock, and the lock is never
    // taken while the builder's is held.
    note_table::sources from;
    unsigned read = 0;
    {
        lock_scope player(const_cast<track_imp&>(track).player_lock());
        from.read(track);
        read = ++reads;
    }
    std::lock_guard<std::mutex> guard(building);
    if (int(read - published_read) <= 0)
        return; // a later read was handed over already
    published_read = read;
    if (!tables[back]) {
        if (!published && !from.any())
            return;
        tables[back] = std::make_unique<note_table>();
    }
    tables[back]->rebuild(from);
    back = middle.exchange(back | fresh, std::memory_order_acq_rel) & index_mask;
    published = true;
}

} // namespace tessaro
