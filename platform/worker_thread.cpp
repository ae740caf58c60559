#include "platform/worker_thread.h"

#include <atomic>
#include <thread>

namespace tessaro
{

class worker_thread_imp
{
  public:
    explicit worker_thread_imp(std::function<void()> job);
    ~worker_thread_imp();
    worker_thread_imp(const worker_thread_imp&) = delete;
    worker_thread_imp& operator=(const worker_thread_imp&) = delete;

    void wake();
    void stop();

  private:
    void thread_proc();

    std::function<void()> job;
    std::thread thread;
    // Remembers at most one wake-up, so wake-ups during a run lead to exactly one more run.
    std::atomic<int> woken{0};
    std::atomic<bool> quit{false};
};

worker_thread::worker_thread(std::function<void()> job)
    : imp(std::make_unique<worker_thread_imp>(std::move(job)))
{
}

worker_thread::~worker_thread() = default;

void worker_thread::wake()
{
    imp->wake();
}

void worker_thread::stop()
{
    imp->stop();
}

worker_thread_imp::worker_thread_imp(std::function<void()> job_) : job(std::move(job_))
{
    thread = std::thread([this] { thread_proc(); });
}

worker_thread_imp::~worker_thread_imp()
{
    stop();
}

void worker_thread_imp::wake()
{
    woken.store(1, std::memory_order_release);
    woken.notify_one();
}

void worker_thread_imp::stop()
{
    if (!thread.joinable())
        return;
    quit.store(true, std::memory_order_relaxed);
    wake();
    // Joining, not just waiting for an answer, so that a running job ends before the job is destroyed.
    thread.join();
}

void worker_thread_imp::thread_proc()
{
    for (;;) {
        woken.wait(0, std::memory_order_acquire);
        woken.exchange(0, std::memory_order_acquire);
        // Tested after taking the flag: the stop's wake may be the one just taken.
        if (quit.load(std::memory_order_relaxed))
            break;
        job();
    }
}

} // namespace tessaro
