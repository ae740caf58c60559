// The program's mutual-exclusion primitive: recursive for the thread that holds it, and
// priority-inheriting: while a real-time thread (the audio thread) waits for it, its holder runs
// at the waiter's priority, so a descheduled editor cannot keep the audio thread waiting.
#pragma once

#include <mutex>
#include <pthread.h>

namespace tessaro
{

class lock
{
  public:
    lock();
    ~lock();
    lock(const lock&) = delete;
    lock& operator=(const lock&) = delete;

    void enter();
    // The audio thread only ever tries: it must not wait for an edit or a load.
    bool try_enter();
    void leave();

  private:
    pthread_mutex_t mutex;
};

// Holds a lock for a scope; with std::try_to_lock it only tries, and owns() tells the outcome.
class lock_scope
{
  public:
    explicit lock_scope(lock& l);
    lock_scope(lock& l, std::try_to_lock_t);
    ~lock_scope();
    lock_scope(const lock_scope&) = delete;
    lock_scope& operator=(const lock_scope&) = delete;

    bool owns() const { return held != nullptr; }

  private:
    lock* held;
};

} // namespace tessaro
