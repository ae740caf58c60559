// The skin's 62 colours, read from the palette image or taken from the fixed palette.
#pragma once

#include "gui/toolkit/skin_table.h"

#include <array>
#include <cstdint>

namespace tessaro
{

class bitmap;

// Colours as 0xRRGGBB, numbered as the skin's colour table.
using skin_palette = std::array<uint32_t, skin_colour_count>;

// The fixed palette: black normal colours with grey disabled colours, and the defaults of 50 to 61.
skin_palette fixed_skin_palette();

// Where colour k is sampled: the centre of its swatch, counted from the image's top-left corner.
point skin_palette_sample_point(int k);

// Samples each swatch centre of the palette image. An empty image gives the fixed palette; a swatch
// whose centre lies outside a smaller image keeps its fixed colour instead of reading past the pixels.
skin_palette read_skin_palette(const bitmap& image);

} // namespace tessaro
