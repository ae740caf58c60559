#include "platform/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace tessaro;

namespace
{

bool try_from_other_thread(lock& l)
{
    bool entered = false;
    std::thread t([&] {
        entered = l.try_enter();
        if (entered)
            l.leave();
    });
    t.join();
    return entered;
}

// The scheduling priority the kernel runs thread tid at now, as /proc shows it: 0..39 for normal
// threads, negative for real-time ones (boosts included).
int effective_priority(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    // After the name: state is field 3, priority field 18.
    for (int i = 3; i <= 18; ++i)
        fields >> field;
    return std::stoi(field);
}

} // namespace

TEST(Lock, RecursiveForItsHolderAndTriedByOthers)
{
    lock l;
    l.enter();
    EXPECT_TRUE(l.try_enter());
    EXPECT_FALSE(try_from_other_thread(l));
    l.leave();
    EXPECT_FALSE(try_from_other_thread(l));
    l.leave();
    EXPECT_TRUE(try_from_other_thread(l));
}

TEST(Lock, ScopeLeavesOnExit)
{
    lock l;
    {
        lock_scope held(l);
        EXPECT_TRUE(held.owns());
        EXPECT_FALSE(try_from_other_thread(l));
    }
    EXPECT_TRUE(try_from_other_thread(l));

    l.enter();
    bool owned = true;
    std::thread t([&] {
        lock_scope tried(l, std::try_to_lock);
        owned = tried.owns();
    });
    t.join();
    EXPECT_FALSE(owned);
    l.leave();
    {
        lock_scope tried(l, std::try_to_lock);
        EXPECT_TRUE(tried.owns());
    }
    EXPECT_TRUE(try_from_other_thread(l));
}

// A real-time thread waiting for the lock lends its priority to the holder, so an editor that
// holds the lock cannot be kept off the processor while the audio thread waits for it.
TEST(Lock, HolderRunsAtTheWaitingRealTimeThreadsPriority)
{
    lock l;
    std::atomic<pid_t> holder_tid{0};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        l.enter();
        holder_tid = pid_t(syscall(SYS_gettid));
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        l.leave();
    });
    while (!holder_tid)
        std::this_thread::yield();
    const int normal = effective_priority(holder_tid);
    ASSERT_GE(normal, 0);

    std::atomic<int> realtime{-1};
    std::thread waiter([&] {
        sched_param param{};
        param.sched_priority = 10;
        realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0 ? 1 : 0;
        if (realtime == 1) {
            l.enter();
            l.leave();
        }
    });
    while (realtime < 0)
        std::this_thread::yield();
    int boosted = normal;
    if (realtime == 1) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((boosted = effective_priority(holder_tid)) >= 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release = true;
    holder.join();
    waiter.join();
    if (realtime == 0)
        GTEST_SKIP() << "no right to real-time scheduling here";
    EXPECT_LT(boosted, 0) << "the holder kept its normal priority while a real-time thread waited";
}
