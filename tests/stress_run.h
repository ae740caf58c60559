#pragma once
// How long the threaded stress tests edit: TESSARO_STRESS_SECONDS (1 s by default), and past that
// until every side has made the turns the test asks of it, however slow the build or busy the
// machine. A minute past the time at most: a side that stopped fails the test instead of hanging it.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <utility>

namespace tessaro::test
{

class stress_run
{
  public:
    // enough: whether every side has made its turns (read from the editing thread).
    explicit stress_run(std::function<bool()> enough_)
        : enough(std::move(enough_)), end(std::chrono::steady_clock::now() + length())
    {
    }
    bool more() const
    {
        const auto now = std::chrono::steady_clock::now();
        return now < end || (!enough() && now < end + std::chrono::minutes(1));
    }

  private:
    static std::chrono::milliseconds length()
    {
        const char* seconds = std::getenv("TESSARO_STRESS_SECONDS");
        const double s = seconds ? std::atof(seconds) : 0.0;
        return std::chrono::milliseconds(static_cast<long>((s > 0.0 ? s : 1.0) * 1000.0));
    }

    std::function<bool()> enough;
    std::chrono::steady_clock::time_point end;
};

} // namespace tessaro::test
