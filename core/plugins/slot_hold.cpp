#include "core/plugins/slot_hold.h"

#include <chrono>
#include <thread>

namespace tessaro
{

thread_local int block_gate::inside = 0;

bool block_gate::block_running(unsigned& seen) const
{
    if (inside > 0)
        return false;
    seen = count.load(std::memory_order_seq_cst);
    return (seen & 1) != 0;
}

void block_gate::wait_past(unsigned seen) const
{
    // A block lasts a few milliseconds at most: spin on yields first, then sleep in short steps.
    for (int spins = 0; count.load(std::memory_order_acquire) == seen; ++spins) {
        if (spins < 1000)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void slot_hold::enter()
{
    mutex.enter();
    if (holders.load(std::memory_order_relaxed) > 0) {
        // Held by this thread already.
        holders.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const block_gate* g = gate.load(std::memory_order_acquire);
    for (int tries = 1;; ++tries) {
        // The mark first: every block that starts after it leaves the track out.
        holders.fetch_add(1, std::memory_order_seq_cst);
        unsigned seen = 0;
        if (!g || !g->block_running(seen))
            return;
        // A block runs that may have started before the mark: the hold waits for it to end.
        // The mark steps back while it runs, so that the rest of that block keeps the track, and
        // is made again once it has ended. Blocks that follow one another without a gap (an
        // offline render) would find a block running at every try: the last try keeps its mark,
        // so the block after the one it waits for leaves the track out.
        if (tries > mark_steps_back) {
            g->wait_past(seen);
            return;
        }
        holders.fetch_sub(1, std::memory_order_seq_cst);
        g->wait_past(seen);
    }
}

void slot_hold::leave()
{
    holders.fetch_sub(1, std::memory_order_release);
    mutex.leave();
}

} // namespace tessaro
