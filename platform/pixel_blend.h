#pragma once

// Pixel loops behind the canvas's quick paths for the common cases (solid rectangles, unscaled
// pictures, cached text masks). Pixels are premultiplied 32-bit ARGB words as cairo keeps them;
// the arithmetic rounds as pixman does, so a quick path paints what cairo would.

#include "platform/geometry.h"

#include <cstdint>

namespace tessaro::pixel_blend
{

// A block of pixel words: the first row's address and the distance between rows, in bytes.
struct plane {
    uint8_t* data = nullptr;
    int32_t stride = 0;
    uint32_t* row(int32_t y) const { return reinterpret_cast<uint32_t*>(data + std::ptrdiff_t(y) * stride); }
};

struct const_plane {
    const uint8_t* data = nullptr;
    int32_t stride = 0;
    const uint8_t* row(int32_t y) const { return data + std::ptrdiff_t(y) * stride; }
};

// Every pixel of the box set to the word.
void fill(const plane& target, const rect& box, uint32_t pixel);

// An opaque pixel word weakened by the opacity and blended source-over into every pixel of the box.
void fill_over(const plane& target, const rect& box, uint32_t pixel, uint8_t opacity);

// The picture's pixels from `from` on copied into the box.
void copy(const plane& target, const rect& box, const const_plane& picture, point from);

// The picture's pixels from `from` on, weakened by the opacity, blended source-over into the box.
void over(const plane& target, const rect& box, const const_plane& picture, point from, uint8_t opacity);

// An opaque colour (0xRRGGBB) blended source-over into the box through an 8-bit coverage mask
// read from `from` on.
void colour_through_mask(const plane& target, const rect& box, uint32_t rgb, const const_plane& mask,
                         point from);

} // namespace tessaro::pixel_blend
