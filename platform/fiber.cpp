#include "platform/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define TESSARO_FIBER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define TESSARO_FIBER_TSAN 1
#endif

namespace tessaro
{

namespace
{

thread_local fiber* running_fiber = nullptr;

// As much as a thread's stack: the body paints, lays out text and starts programs. Pages are
// taken only as the stack reaches them.
constexpr std::size_t stack_bytes = std::size_t(8) << 20;
constexpr std::size_t guard_bytes = std::size_t(64) << 10;

} // namespace

struct fiber::context {
    ucontext_t own{};
    ucontext_t caller{};
    std::exception_ptr failure;
#if defined(TESSARO_FIBER_ASAN)
    void* fake_stack = nullptr;
    const void* caller_bottom = nullptr;
    std::size_t caller_size = 0;
#endif
#if defined(TESSARO_FIBER_TSAN)
    void* own_fiber = nullptr;
    void* caller_fiber = nullptr;
#endif
};

fiber::fiber() : context_(std::make_unique<context>()) {}

fiber::~fiber()
{
    // A body still waiting is called off and let run to its end: its stack holds its objects.
    while (!finished_) {
        call_off();
        try {
            resume();
        } catch (...) {
            // Its failure has nobody left to tell.
        }
    }
    if (started_) {
        // enter() leaves its wait for the next body and returns for good.
        quit_ = true;
        switch_in();
    }
    if (stack_) {
#if defined(TESSARO_FIBER_ASAN)
        // The body's frames left their red zones marked; memory mapped later at the same address
        // (a canvas's pixels) would otherwise read as a stack.
        __asan_unpoison_memory_region(stack_, stack_size_);
#endif
        munmap(stack_, stack_size_);
    }
#if defined(TESSARO_FIBER_TSAN)
    if (context_->own_fiber)
        __tsan_destroy_fiber(context_->own_fiber);
#endif
}

fiber* fiber::running()
{
    return running_fiber;
}

void fiber::enter(unsigned high, unsigned low)
{
    fiber* self = reinterpret_cast<fiber*>((std::uintptr_t(high) << 32) | std::uintptr_t(low));
#if defined(TESSARO_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(nullptr, &self->context_->caller_bottom, &self->context_->caller_size);
#endif
    // Body after body on the same stack; between two the fiber waits here for start().
    while (!self->quit_) {
        try {
            self->body_();
        } catch (...) {
            self->context_->failure = std::current_exception();
        }
        // What the body bound goes with it, not with the next body.
        self->body_ = nullptr;
        self->finished_ = true;
        self->switch_out();
    }
    self->switch_out();
}

bool fiber::start(std::function<void()> body)
{
    if (!started_) {
        const std::size_t size = stack_bytes + guard_bytes;
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                            -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        stack_ = static_cast<std::byte*>(memory);
        stack_size_ = size;
        // The lowest pages catch a body that runs past the stack.
        mprotect(stack_, guard_bytes, PROT_NONE);
        context& c = *context_;
        getcontext(&c.own);
        c.own.uc_stack.ss_sp = stack_ + guard_bytes;
        c.own.uc_stack.ss_size = stack_bytes;
        c.own.uc_link = nullptr;
        const auto address = reinterpret_cast<std::uintptr_t>(this);
        makecontext(&c.own, reinterpret_cast<void (*)()>(&fiber::enter), 2, unsigned(address >> 32),
                    unsigned(address & 0xFFFFFFFFu));
#if defined(TESSARO_FIBER_TSAN)
        c.own_fiber = __tsan_create_fiber(0);
#endif
        started_ = true;
    }
    body_ = std::move(body);
    finished_ = false;
    called_off_ = false;
    return resume();
}

bool fiber::resume()
{
    if (finished_)
        return true;
    switch_in();
    if (finished_ && context_->failure)
        std::rethrow_exception(std::exchange(context_->failure, nullptr));
    return finished_;
}

bool fiber::wait()
{
    if (called_off_)
        return false;
    // Let go from the last taken; taken again here, on the body's own stack, before it goes on.
    for (auto l = held_.rbegin(); l != held_.rend(); ++l)
        (*l)->leave();
    do
        switch_out();
    while (!take_locks_again());
    return !called_off_;
}

bool fiber::take_locks_again()
{
    // In the order the body took them; a busy one leaves the body waiting for the next resume.
    std::size_t taken = 0;
    for (lock* l : held_) {
        if (called_off_)
            l->enter();
        else if (!l->try_enter())
            break;
        ++taken;
    }
    if (taken == held_.size())
        return true;
    while (taken > 0)
        held_[--taken]->leave();
    return false;
}

void fiber::switch_in()
{
    context& c = *context_;
    caller_ = running_fiber;
    running_fiber = this;
#if defined(TESSARO_FIBER_ASAN)
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, stack_ + guard_bytes, stack_bytes);
#endif
#if defined(TESSARO_FIBER_TSAN)
    c.caller_fiber = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(c.own_fiber, 0);
#endif
    swapcontext(&c.caller, &c.own);
#if defined(TESSARO_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    running_fiber = caller_;
}

void fiber::switch_out()
{
    context& c = *context_;
#if defined(TESSARO_FIBER_ASAN)
    // Only the last switch, out of a fiber that ends, lets its fake stack go.
    __sanitizer_start_switch_fiber(quit_ ? nullptr : &c.fake_stack, c.caller_bottom, c.caller_size);
#endif
#if defined(TESSARO_FIBER_TSAN)
    __tsan_switch_to_fiber(c.caller_fiber, 0);
#endif
    swapcontext(&c.own, &c.caller);
#if defined(TESSARO_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(c.fake_stack, &c.caller_bottom, &c.caller_size);
#endif
}

fiber_lock_scope::fiber_lock_scope(lock& l) : held_(&l)
{
    l.enter();
    note();
}

fiber_lock_scope::fiber_lock_scope(lock& l, std::try_to_lock_t) : held_(l.try_enter() ? &l : nullptr)
{
    note();
}

void fiber_lock_scope::note()
{
    owner_ = held_ ? fiber::running() : nullptr;
    if (owner_)
        owner_->held_.push_back(held_);
}

fiber_lock_scope::~fiber_lock_scope()
{
    if (!held_)
        return;
    if (owner_) {
        auto& held = owner_->held_;
        const auto last = std::find(held.rbegin(), held.rend(), held_);
        if (last != held.rend())
            held.erase(std::next(last).base());
    }
    held_->leave();
}

} // namespace tessaro
