// A body of code on a stack of its own, run on the calling thread until it ends or waits. The
// plug-in's editor runs its window's events in one: a box or dialog that waits for its answer there
// lets the host's thread go back to the host, and a later call of the host goes on with the body
// once the answer is in. Outside a fiber nothing changes: waits serve the events in a loop. One
// fiber runs body after body on the same stack, so that a caller that keeps it maps its stack once.
#pragma once

#include "platform/lock.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaro
{

class fiber
{
  public:
    // The stack is mapped at the first start and kept for every body after it.
    fiber();
    // A body still waiting is called off and run to its end first.
    ~fiber();
    fiber(const fiber&) = delete;
    fiber& operator=(const fiber&) = delete;

    // Runs a body on the fiber's stack until it ends or waits; true once it has ended. The fiber
    // must be free: never started, or its last body ended.
    bool start(std::function<void()> body);
    // Runs the waiting body on until it ends or waits again; true once it has ended. A waiting body
    // takes the locks it holds through fiber_lock_scope again first: when one of them is busy
    // (another thread holds it), it goes on waiting.
    bool resume();
    // No body runs or waits here: the fiber may start the next.
    bool finished() const { return finished_; }
    // From now on every wait of the body ends at once as called off (its box answers Cancel or
    // No), and resume() waits for the body's locks instead of giving up.
    void call_off() { called_off_ = true; }
    bool called_off() const { return called_off_; }

    // The fiber running on this thread; null outside any.
    static fiber* running();
    // Waits in the running fiber until the next resume(): back to its caller, with the body's
    // locks let go meanwhile. False when the wait is called off (and nothing waited).
    bool wait();

  private:
    friend class fiber_lock_scope;
    struct context;
    static void enter(unsigned high, unsigned low);
    void switch_in();
    void switch_out();
    bool take_locks_again();

    std::function<void()> body_;
    std::unique_ptr<context> context_;
    std::byte* stack_ = nullptr;
    std::size_t stack_size_ = 0;
    // The stack's context was made: between bodies it waits in enter() for the next.
    bool started_ = false;
    bool finished_ = true;
    // Set for the destructor: enter() returns instead of waiting for another body.
    bool quit_ = false;
    bool called_off_ = false;
    fiber* caller_ = nullptr;
    // Locks of the body, in the order they were taken; its capacity is kept for the next body.
    std::vector<lock*> held_;
};

// Holds a lock for a scope as lock_scope does; inside a fiber the lock is let go while the fiber
// waits, so that a wait for an answer holds nobody else up, and taken again before it goes on.
class fiber_lock_scope
{
  public:
    explicit fiber_lock_scope(lock& l);
    fiber_lock_scope(lock& l, std::try_to_lock_t);
    ~fiber_lock_scope();
    fiber_lock_scope(const fiber_lock_scope&) = delete;
    fiber_lock_scope& operator=(const fiber_lock_scope&) = delete;

    bool owns() const { return held_ != nullptr; }

  private:
    void note();
    lock* held_;
    fiber* owner_ = nullptr;
};

} // namespace tessaro
