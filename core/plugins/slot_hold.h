#pragma once
// A track's slots are changed by loads, unloads and table edits on other threads while the engine
// runs blocks. The engine takes no lock for them: it marks the part of each block that reaches the
// tracks' slots and leaves out a track whose slots are held; a holder that comes while such a block
// runs waits for that block to end. So no block is ever inside slots that are being changed, and a
// block costs one marked counter step instead of a lock per track.
#include "platform/lock.h"

#include <atomic>

namespace tessaro
{

// One per engine: counts the blocks that reach the slots; odd while one does.
class block_gate
{
  public:
    // Audio thread, around the part of a block that reaches the slots.
    void enter()
    {
        count.fetch_add(1, std::memory_order_seq_cst);
        ++inside;
    }
    void leave()
    {
        --inside;
        count.fetch_add(1, std::memory_order_release);
    }
    class scope
    {
      public:
        explicit scope(block_gate& g) : gate(g) { gate.enter(); }
        ~scope() { gate.leave(); }
        scope(const scope&) = delete;
        scope& operator=(const scope&) = delete;

      private:
        block_gate& gate;
    };

    // Whether this thread is inside a block of any engine.
    static bool in_block() { return inside > 0; }
    // Whether a block runs on another thread, with the count seen; on the engine's own thread
    // inside a block, false: that block already saw what the thread marked.
    bool block_running(unsigned& seen) const;
    // Returns once the block seen running has ended.
    void wait_past(unsigned seen) const;

  private:
    std::atomic<unsigned> count{0};
    // Blocks this thread is inside, of any engine.
    static thread_local int inside;
};

// A track's slot lock: recursive between its other users, as a lock; the engine only asks held().
class slot_hold
{
  public:
    slot_hold() : holders(own_holders) {}
    // The mark lies in the owner's object, where the engine reads it with what else it reads of
    // the owner every block; it must outlive the hold.
    explicit slot_hold(std::atomic<int>& mark) : holders(mark) {}
    slot_hold(const slot_hold&) = delete;
    slot_hold& operator=(const slot_hold&) = delete;

    // The engine whose blocks reach these slots; null while none does.
    void set_gate(const block_gate* g) { gate.store(g, std::memory_order_release); }

    // Tries whose mark steps back while a block runs; the one after keeps its mark.
    static constexpr int mark_steps_back = 3;

    void enter();
    void leave();
    // Audio thread, inside a marked block: the slots are held, the track sits the block out.
    bool held() const { return holders.load(std::memory_order_seq_cst) != 0; }

    class scope
    {
      public:
        explicit scope(slot_hold& h) : hold(h) { hold.enter(); }
        ~scope() { hold.leave(); }
        scope(const scope&) = delete;
        scope& operator=(const scope&) = delete;

      private:
        slot_hold& hold;
    };

  private:
    lock mutex;
    std::atomic<int> own_holders{0};
    std::atomic<int>& holders;
    std::atomic<const block_gate*> gate{nullptr};
};

} // namespace tessaro
