#include "platform/pixel_memory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tessaro
{

namespace
{

constexpr std::size_t mapped_from = std::size_t(1) << 20;
constexpr std::size_t huge_page = std::size_t(2) << 20;
constexpr std::size_t page = 4096;

std::size_t mapped_length(std::size_t bytes)
{
    return (bytes + page - 1) & ~(page - 1);
}

} // namespace

void* allocate_pixels(std::size_t bytes)
{
    if (bytes < mapped_from)
        return std::malloc(bytes ? bytes : 1);
    const std::size_t length = mapped_length(bytes);
    // Mapped a huge page longer, then trimmed to start on a huge page boundary.
    void* raw = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + huge_page;
    if (end > aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* pixels = reinterpret_cast<void*>(aligned);
    // Both are hints: a kernel without them leaves the pages to be faulted in as written.
    if (length >= huge_page)
        madvise(pixels, length & ~(huge_page - 1), MADV_HUGEPAGE);
    madvise(pixels, length, MADV_POPULATE_WRITE);
    return pixels;
}

void release_pixels(void* pixels, std::size_t bytes)
{
    if (!pixels)
        return;
    if (bytes < mapped_from)
        std::free(pixels);
    else
        munmap(pixels, mapped_length(bytes));
}

} // namespace tessaro
