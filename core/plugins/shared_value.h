#pragma once
// Values the GUI thread writes while the audio thread reads them, and the count of their changes.
#include <atomic>
#include <cstdint>
#include <cstring>

namespace tessaro
{

// Writes that changed a shared value or another value a slot's block reads from outside the
// audio thread, counted over the process: a track at rest looks at its slots again only when
// the count moved. Bumped after the write, read before the values.
inline std::atomic<std::uint64_t> shared_value_changes{0};
inline void note_shared_change()
{
    shared_value_changes.fetch_add(1, std::memory_order_release);
}

// A field a block reads once per block from outside the audio thread: a store that changes it
// counts as a shared change, so that what rests sees it. The syntax of a plain field.
template <class T> class shared_value
{
  public:
    shared_value(T v = T()) : value(v) {}
    shared_value(const shared_value& other) : value(other.get()) {}
    shared_value& operator=(const shared_value& other)
    {
        set(other.get());
        return *this;
    }
    shared_value& operator=(T v)
    {
        set(v);
        return *this;
    }
    operator T() const { return get(); }
    T get() const { return value.load(std::memory_order_relaxed); }
    void set(T v) { exchange(v); }
    // Returns the value it replaced.
    T exchange(T v)
    {
        const T old = value.exchange(v, std::memory_order_acq_rel);
        if (!same(old, v))
            note_shared_change();
        return old;
    }
    // Replaces the value only while it still equals expected; true when it did.
    bool replace(T expected, T v)
    {
        const T was = expected;
        if (!value.compare_exchange_strong(expected, v, std::memory_order_acq_rel))
            return false;
        if (!same(was, v))
            note_shared_change();
        return true;
    }

  private:
    static bool same(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
    static_assert(std::atomic<T>::is_always_lock_free);
    std::atomic<T> value;
};

} // namespace tessaro
