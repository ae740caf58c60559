#pragma once
// The loudest magnitude a JACK client of the tests heard on one input since the test's last reset.
// The process callback raises it block by block while the test thread resets and reads it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ranges>

namespace tessaro::test
{

class peak_meter
{
  public:
    // From the process callback: the block's samples. The block's loudest is merged in by a
    // compare-and-swap, so that a reset made while the block was read stands: only the block
    // itself is heard after it, never what came before.
    template <std::ranges::input_range Samples> void hear(Samples&& samples)
    {
        float loudest = 0.0f;
        for (const float s : samples)
            loudest = std::max(loudest, std::fabs(s));
        float kept = value.load(std::memory_order_relaxed);
        while (loudest > kept && !value.compare_exchange_weak(kept, loudest, std::memory_order_relaxed)) {
        }
    }

    // From the test thread: forgets what was heard so far.
    void reset() { value.store(0.0f); }

    float load() const { return value.load(); }

  private:
    std::atomic<float> value{0.0f};
};

} // namespace tessaro::test
