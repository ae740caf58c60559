/*
 * Produces the skin's 62 colours as 0xRRGGBB. It starts from fixed defaults and replaces each with
 * the pixel at its swatch centre in the palette image, so a swatch that is not read keeps its
 * default.
 */
#include "gui/toolkit/skin_palette.h"

#include "platform/bitmap.h"

namespace tessaro
{

skin_palette fixed_skin_palette()
{
    skin_palette colours{};
    // Colours 0 to 49 form ten rows of five. The second of each row (k % 5 == 1) is grey and the
    // rest are black.
    for (int k = 0; k < 50; ++k)
        colours[std::size_t(k)] = k % 5 == 1 ? 0x808080u : 0u;
    constexpr uint32_t tail[12] = {0xF0F0F0, 0x00BFF3, 0x606060, 0x909090, 0xC0C0C0, 0x000000,
                                   0x4098BA, 0x4098BA, 0x000000, 0x000000, 0x000000, 0x3CB878};
    for (int k = 50; k < skin_colour_count; ++k)
        colours[std::size_t(k)] = tail[k - 50];
    return colours;
}

point skin_palette_sample_point(int k)
{
    constexpr int half = skin_palette_swatch / 2;
    // Example: k = 7 is column 2, row 1, so its centre is (45, 27).
    if (k < 50)
        return point(half + skin_palette_swatch * (k % 5), half + skin_palette_swatch * (k / 5));
    return point(half, 10 * skin_palette_swatch + half + skin_palette_swatch * (k - 50));
}

skin_palette read_skin_palette(const bitmap& image)
{
    skin_palette colours = fixed_skin_palette();
    if (image.empty())
        return colours;
    for (int k = 0; k < skin_colour_count; ++k) {
        const point at = skin_palette_sample_point(k);
        if (at.x >= image.width() || at.y >= image.height())
            continue;
        const uint8_t* pixel = image.bits() + std::size_t(at.y) * image.stride() + std::size_t(at.x) * 4;
        // The pixel's byte 2 becomes the red bits, byte 1 the green bits and byte 0 the blue bits.
        colours[std::size_t(k)] = uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
    }
    return colours;
}

} // namespace tessaro
