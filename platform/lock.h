// The program's mutual-exclusion primitive: recursive for the thread that holds it.
#pragma once

#include <mutex>

namespace tessaro
{

class lock
{
  public:
    lock() = default;
    lock(const lock&) = delete;
    lock& operator=(const lock&) = delete;

    void enter();
    // The audio thread only ever tries: it must not wait for an edit or a load.
    bool try_enter();
    void leave();

  private:
    std::recursive_mutex mutex;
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
