// One background thread that runs a single job each time it is woken.
#pragma once

#include <functional>
#include <memory>

namespace tessaro
{

class worker_thread_imp;

class worker_thread
{
  public:
    // Starts the thread; job must not be empty.
    explicit worker_thread(std::function<void()> job);
    // Stops the thread if stop() was not called.
    ~worker_thread();
    worker_thread(const worker_thread&) = delete;
    worker_thread& operator=(const worker_thread&) = delete;

    // Any thread, including the audio thread: allocates nothing and never blocks.
    void wake();
    // Returns once the thread has ended, after a running job has finished.
    void stop();

  private:
    std::unique_ptr<worker_thread_imp> imp;
};

} // namespace tessaro
