// Puts mmap and munmap of one program in front of the C library's, so that a test or a benchmark
// can count how often the program and the libraries it loads map and unmap memory (the C
// library's own calls inside it, as malloc's, are not seen). Include it in one file per program;
// a program that loads a library with dlopen must export the two (ENABLE_EXPORTS) for the library
// to reach them. Under ThreadSanitizer, whose start-up maps memory before the program could ask
// for the next mmap, nothing is put in front and nothing is counted.
#pragma once

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>

namespace tessaro::test
{
#if defined(__SANITIZE_THREAD__)
constexpr bool mappings_counted = false;
#else
constexpr bool mappings_counted = true;
#endif
inline std::atomic<long> mmap_calls{0};
inline std::atomic<long> munmap_calls{0};
} // namespace tessaro::test

#if !defined(__SANITIZE_THREAD__)
extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    using mmap_call = void* (*)(void*, std::size_t, int, int, int, off_t);
    static const auto next = reinterpret_cast<mmap_call>(dlsym(RTLD_NEXT, "mmap"));
    tessaro::test::mmap_calls.fetch_add(1, std::memory_order_relaxed);
    return next(address, length, protection, flags, fd, offset);
}

extern "C" int munmap(void* address, std::size_t length)
{
    using munmap_call = int (*)(void*, std::size_t);
    static const auto next = reinterpret_cast<munmap_call>(dlsym(RTLD_NEXT, "munmap"));
    tessaro::test::munmap_calls.fetch_add(1, std::memory_order_relaxed);
    return next(address, length);
}
#endif
