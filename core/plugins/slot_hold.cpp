#include "core/plugins/slot_hold.h"

#include <chrono>
#include <thread>

namespace tessaro
{

thread_local int block_gate::inside = 0;

void block_gate::wait_out() const
{
    if (inside > 0)
        return;
    const unsigned running = count.load(std::memory_order_seq_cst);
    if (!(running & 1))
        return;
    // A block lasts a few milliseconds at most: yield first, then sleep in short steps.
    for (int spins = 0; count.load(std::memory_order_acquire) == running; ++spins) {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void slot_hold::enter()
{
    mutex.enter();
    // The first hold of this thread marks the slots, then lets a block that started before the
    // mark finish; later blocks see the mark and leave the track out.
    if (holders.fetch_add(1, std::memory_order_seq_cst) == 0)
        if (const block_gate* g = gate.load(std::memory_order_acquire))
            g->wait_out();
}

void slot_hold::leave()
{
    holders.fetch_sub(1, std::memory_order_release);
    mutex.leave();
}

} // namespace tessaro
