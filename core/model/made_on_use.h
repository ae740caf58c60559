#pragma once
// A fixed number of owned objects, each made the first time something asks for it: a list of
// stored states that mostly stay empty holds no object for them. A lookup that must not allocate
// (the audio thread's) finds null for an object not made yet, and treats it as one just made.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tessaro
{

template <class T, int N> class made_on_use
{
  public:
    static constexpr int count = N;

    made_on_use() = default;
    ~made_on_use()
    {
        for (auto& item : items)
            delete item.exchange(nullptr);
    }
    made_on_use(const made_on_use&) = delete;
    made_on_use& operator=(const made_on_use&) = delete;

    // Any thread, the audio thread too: the object at i, or null when it was not made yet or i is
    // out of range.
    T* find(int i) const
    {
        return i >= 0 && i < N ? items[std::size_t(i)].load(std::memory_order_acquire) : nullptr;
    }

    // Not the audio thread: the object at i, made by make_one when it was not made yet. It is
    // published whole, so a block that finds it reads it fully made.
    template <class F> T& make(int i, F make_one)
    {
        std::atomic<T*>& item = items.at(std::size_t(i));
        if (T* p = item.load(std::memory_order_acquire))
            return *p;
        std::unique_ptr<T> made = make_one();
        T* expected = nullptr;
        if (item.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
            return *made.release();
        return *expected;
    }

    // Not the audio thread: puts an object read elsewhere at i. One that another thread made
    // there meanwhile is kept alive with the list, as a page may still hold it.
    void adopt(int i, std::unique_ptr<T> object)
    {
        if (!object)
            return;
        T* old = items.at(std::size_t(i)).exchange(object.release(), std::memory_order_acq_rel);
        if (old)
            displaced.emplace_back(old);
    }

    // Exchanges two entries, made or not.
    void swap(int a, int b)
    {
        std::atomic<T*>& first = items.at(std::size_t(a));
        std::atomic<T*>& second = items.at(std::size_t(b));
        T* p = first.load(std::memory_order_acquire);
        first.store(second.exchange(p, std::memory_order_acq_rel), std::memory_order_release);
    }

    // Every object made so far.
    template <class F> void for_each_made(F f) const
    {
        for (const auto& item : items)
            if (T* p = item.load(std::memory_order_acquire))
                f(*p);
    }

  private:
    std::array<std::atomic<T*>, std::size_t(N)> items{};
    std::vector<std::unique_ptr<T>> displaced;
};

} // namespace tessaro
