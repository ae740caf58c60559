#pragma once

#include <cstddef>

namespace tessaro
{

// Memory for pixel buffers. A large one (a page background, the window's back buffer) is mapped on
// its own, asks for transparent huge pages on its 2 MiB-aligned part and is faulted in by one call,
// not page by page as it is first written; a small one comes from the heap. The contents are
// unset. Pixel buffers belong to the GUI thread: the audio thread never touches this memory.
void* allocate_pixels(std::size_t bytes);
// Gives back what allocate_pixels returned for the same size.
void release_pixels(void* pixels, std::size_t bytes);

} // namespace tessaro
