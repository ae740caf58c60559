// Replaces the global operator new and delete of one test program so that a test can see
// allocations and frees: every allocation, and every free of memory, first calls its hook when one
// is set. Include it in one file per program.
#pragma once

#include <cstdlib>
#include <new>

// The replacement frees with free() what its operator new took with malloc().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tessaro::test
{
// Set once at start-up by the test program; called on the allocating thread.
inline void (*allocation_hook)() = nullptr;
// The same with the size asked for, for a program that looks at large allocations.
inline void (*sized_allocation_hook)(std::size_t) = nullptr;
// Called on the freeing thread.
inline void (*free_hook)() = nullptr;
} // namespace tessaro::test

void* operator new(std::size_t size)
{
    if (auto hook = tessaro::test::allocation_hook)
        hook();
    if (auto hook = tessaro::test::sized_allocation_hook)
        hook(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    if (auto hook = tessaro::test::free_hook; hook && p)
        hook();
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
