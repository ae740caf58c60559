// Stopwatch over the monotonic clock, used to measure processing time of blocks and plug-ins.
#pragma once

#include <chrono>

namespace tessaro
{

class timer
{
  public:
    // Starts measuring at construction.
    timer();

    // Measuring begins anew from now.
    void start();
    // Milliseconds since the last start.
    float elapsed_ms() const;

  private:
    std::chrono::steady_clock::time_point start_time;
};

} // namespace tessaro
