#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

using namespace tessaro;

TEST(WorkerThread, StopWithoutWakeRunsNothing)
{
    std::atomic<int> runs{0};
    worker_thread worker([&] { ++runs; });
    worker.stop();
    worker.stop();
    EXPECT_EQ(runs.load(), 0);
}

TEST(WorkerThread, DestructionStopsTheThread)
{
    std::atomic<int> runs{0};
    std::binary_semaphore ran{0};
    {
        worker_thread worker([&] {
            ++runs;
            ran.release();
        });
        worker.wake();
        ran.acquire();
    }
    EXPECT_EQ(runs.load(), 1);
}

TEST(WorkerThread, WakesDuringARunGiveExactlyOneMoreRun)
{
    std::atomic<int> runs{0};
    std::counting_semaphore<16> started{0};
    std::counting_semaphore<16> gate{0};
    worker_thread worker([&] {
        ++runs;
        started.release();
        gate.acquire();
    });

    worker.wake();
    started.acquire(); // the first run is blocked in the job
    worker.wake();
    worker.wake();
    worker.wake();
    gate.release();
    started.acquire(); // the second run has taken all three wake-ups
    EXPECT_EQ(runs.load(), 2);
    gate.release(8); // a further run would now pass freely
    // Give a faulty worker that counts wake-ups time to run again; a correct one stays idle regardless.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 2);
    worker.stop();
    EXPECT_EQ(runs.load(), 2);
}

TEST(WorkerThread, WakeAfterARunRunsAgain)
{
    std::atomic<int> runs{0};
    std::counting_semaphore<16> done{0};
    worker_thread worker([&] {
        ++runs;
        done.release();
    });
    for (int i = 1; i <= 3; ++i) {
        worker.wake();
        done.acquire();
        EXPECT_EQ(runs.load(), i);
    }
    worker.stop();
}

TEST(WorkerThread, StopWaitsForTheRunningJob)
{
    std::atomic<bool> finished{false};
    std::binary_semaphore started{0};
    std::binary_semaphore stopping{0};
    worker_thread worker([&] {
        started.release();
        stopping.acquire();
        // Give a faulty stop time to return early; a correct one waits regardless.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
    });
    worker.wake();
    started.acquire();
    bool finished_when_stopped = false;
    std::thread stopper([&] {
        stopping.release();
        worker.stop();
        finished_when_stopped = finished.load();
    });
    stopper.join();
    EXPECT_TRUE(finished_when_stopped);
}
