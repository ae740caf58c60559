// Orderings the race checker cannot see. A JACK server runs the clients of one cycle one after
// another and wakes each through futexes in shared memory, and a cycle begins when the last one
// ended: what a client does with a port buffer before its callback returns comes before what the
// next client, or the next cycle, does with it. Each client marks every port buffer taken when
// its cycle begins and handed on when it ends; outside ThreadSanitizer builds both are nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tessaro
{

inline void buffer_handed_on([[maybe_unused]] const void* buffer)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(buffer));
#endif
}

inline void buffer_taken([[maybe_unused]] const void* buffer)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(buffer));
#endif
}

} // namespace tessaro
