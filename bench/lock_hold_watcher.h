#pragma once
// How long a thread keeps the engine out of a lock it only tries: a watcher spins on the lock as
// the engine would try it every block and times each stretch in which another thread held it.
#include "platform/lock.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <time.h>

namespace tessaro::bench
{

// The holding thread runs above the watcher: a watcher spinning on the holder's processor must
// not keep it from running.
constexpr int holder_priority = 20;
constexpr int watcher_priority = 10;

// The watcher spins on a processor of its own: sharing the holder's, it never runs while the
// holder (above it) holds the lock, and every hold goes unseen. A benchmark given one processor
// (taskset -c N) skips with this text instead of reporting no hold.
inline const char* watcher_needs_a_second_processor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < 2)
        return "the lock watcher needs a processor of its own: run on two or more (taskset -c 4,5)";
    return nullptr;
}

// The engine's thread runs at real-time priority; with both threads there, neither the hold
// nor the watch is stretched by whatever else the machine runs. Without the right to it the
// wall times include that noise: the "realtime" counter says which.
inline bool raise_to_realtime(pthread_t thread, int priority)
{
    sched_param p{};
    p.sched_priority = priority;
    return pthread_setschedparam(thread, SCHED_FIFO, &p) == 0;
}

// Spins on try_enter, as the engine would try the lock every block, and times each stretch in
// which the lock was held by someone else: its wall time and the CPU time the holding thread
// spent in it. Stretches during which the watcher itself was not running cannot be timed and
// are left out; the CPU time is what the holder costs under the lock whatever else the machine
// runs, the wall time what a block would see on this machine at this moment.
class hold_watcher
{
  public:
    hold_watcher(lock& l, pthread_t holder) : watched(l)
    {
        if (pthread_getcpuclockid(holder, &holder_clock) != 0)
            holder_clock = CLOCK_THREAD_CPUTIME_ID;
        thread = std::thread([this] { run(); });
        raise_to_realtime(thread.native_handle(), watcher_priority);
    }
    ~hold_watcher() { finish(); }

    struct result {
        double wall_us = 0.0;
        double cpu_us = 0.0;
        int holds = 0;
        int untimed = 0;
    };

    result finish()
    {
        if (thread.joinable()) {
            stop = true;
            thread.join();
        }
        return longest;
    }

  private:
    static double now_us(clockid_t c)
    {
        timespec t{};
        clock_gettime(c, &t);
        return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
    }

    void run()
    {
        bool held = false;
        double wall = 0.0, cpu = 0.0, own = 0.0;
        while (!stop.load(std::memory_order_relaxed)) {
            if (watched.try_enter()) {
                watched.leave();
                if (!held)
                    continue;
                held = false;
                const double wall_span = now_us(CLOCK_MONOTONIC) - wall;
                const double own_span = now_us(CLOCK_THREAD_CPUTIME_ID) - own;
                const double cpu_span = now_us(holder_clock) - cpu;
                if (own_span < 0.95 * wall_span) {
                    ++longest.untimed;
                    continue;
                }
                ++longest.holds;
                longest.wall_us = std::max(longest.wall_us, wall_span);
                longest.cpu_us = std::max(longest.cpu_us, cpu_span);
            } else if (!held) {
                held = true;
                wall = now_us(CLOCK_MONOTONIC);
                own = now_us(CLOCK_THREAD_CPUTIME_ID);
                cpu = now_us(holder_clock);
            }
        }
    }

    lock& watched;
    clockid_t holder_clock{};
    std::atomic<bool> stop{false};
    result longest;
    std::thread thread;
};

} // namespace tessaro::bench
