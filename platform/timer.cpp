/*
 * A stopwatch: start_time is set at construction and by start(), and elapsed_ms measures
 * fractional milliseconds from it on steady_clock.
 */
#include "platform/timer.h"

namespace tessaro
{

timer::timer() : start_time(std::chrono::steady_clock::now()) {}

void timer::start()
{
    start_time = std::chrono::steady_clock::now();
}

float timer::elapsed_ms() const
{
    std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - start_time;
    return elapsed.count();
}

} // namespace tessaro
