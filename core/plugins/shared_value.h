#pragma once
// A value the GUI thread writes while the audio thread reads it.
#include <atomic>

namespace tessaro
{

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
    void set(T v) { value.store(v, std::memory_order_relaxed); }

  private:
    std::atomic<T> value;
};

} // namespace tessaro
