#include "platform/pixel_blend.h"

#include <algorithm>
#include <cstring>

namespace tessaro::pixel_blend
{

namespace
{

// a * b / 255, rounded to nearest.
inline uint32_t mul(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 0x80;
    return (t + (t >> 8)) >> 8;
}

// Each 8-bit channel of the word times m / 255.
inline uint32_t scale(uint32_t word, uint32_t m)
{
    return mul(word >> 24, m) << 24 | mul(word >> 16 & 0xFF, m) << 16 | mul(word >> 8 & 0xFF, m) << 8 |
           mul(word & 0xFF, m);
}

// Premultiplied source over destination, channel sums saturated.
inline uint32_t blend(uint32_t source, uint32_t destination)
{
    const uint32_t alpha = source >> 24;
    if (alpha == 0xFF)
        return source;
    if (source == 0)
        return destination;
    const uint32_t rest = 0xFF - alpha;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = (source >> shift & 0xFF) + mul(destination >> shift & 0xFF, rest);
        result |= std::min(sum, 0xFFu) << shift;
    }
    return result;
}

// Both channels of a pair (bits 0-7 and 16-23) times m / 255, rounded as mul does each.
inline uint32_t mul_pair(uint32_t pair, uint32_t m)
{
    const uint32_t t = pair * m + 0x00800080u;
    return ((t + (t >> 8 & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// The sum of two pairs, each channel saturated at 0xFF.
inline uint32_t add_pair(uint32_t a, uint32_t b)
{
    uint32_t t = a + b;
    t |= 0x01000100u - (t >> 8 & 0x00010001u);
    return t & 0x00FF00FFu;
}

} // namespace

void fill(const plane& target, const rect& box, uint32_t pixel)
{
    for (int32_t y = 0; y < box.height; ++y)
        std::fill_n(target.row(box.y + y) + box.x, box.width, pixel);
}

void fill_over(const plane& target, const rect& box, uint32_t pixel, uint8_t opacity)
{
    const uint32_t source = scale(pixel, opacity);
    for (int32_t y = 0; y < box.height; ++y) {
        uint32_t* out = target.row(box.y + y) + box.x;
        for (int32_t x = 0; x < box.width; ++x)
            out[x] = blend(source, out[x]);
    }
}

void copy(const plane& target, const rect& box, const const_plane& picture, point from)
{
    for (int32_t y = 0; y < box.height; ++y)
        std::memcpy(target.row(box.y + y) + box.x, picture.row(from.y + y) + std::ptrdiff_t(from.x) * 4,
                    std::size_t(box.width) * 4);
}

void over(const plane& target, const rect& box, const const_plane& picture, point from, uint8_t opacity)
{
    for (int32_t y = 0; y < box.height; ++y) {
        uint32_t* out = target.row(box.y + y) + box.x;
        const uint8_t* in = picture.row(from.y + y) + std::ptrdiff_t(from.x) * 4;
        for (int32_t x = 0; x < box.width; ++x) {
            uint32_t source;
            std::memcpy(&source, in + std::ptrdiff_t(x) * 4, 4);
            if (opacity != 0xFF)
                source = scale(source, opacity);
            out[x] = blend(source, out[x]);
        }
    }
}

void colour_through_mask(const plane& target, const rect& box, uint32_t rgb, const const_plane& mask,
                         point from)
{
    const uint32_t solid = 0xFF000000u | (rgb & 0xFFFFFF);
    // The colour's channels in two pairs: blue and red, green and alpha. Each covered pixel is
    // the colour scaled by the coverage plus the pixel scaled by the rest, both pairs at once
    // (the arithmetic of scale and blend, channel for channel).
    const uint32_t solid_br = solid & 0x00FF00FFu, solid_ga = solid >> 8 & 0x00FF00FFu;
    for (int32_t y = 0; y < box.height; ++y) {
        uint32_t* out = target.row(box.y + y) + box.x;
        const uint8_t* coverage = mask.row(from.y + y) + from.x;
        for (int32_t x = 0; x < box.width; ++x) {
            // Most of a text's box is empty: skip uncovered pixels eight at a time.
            uint64_t eight;
            while (x + 8 <= box.width && (std::memcpy(&eight, coverage + x, 8), eight == 0))
                x += 8;
            if (x >= box.width)
                break;
            const uint32_t m = coverage[x];
            if (m == 0)
                continue;
            if (m == 0xFF) {
                out[x] = solid;
                continue;
            }
            const uint32_t d = out[x], rest = 0xFF - m;
            const uint32_t br = add_pair(mul_pair(solid_br, m), mul_pair(d & 0x00FF00FFu, rest));
            const uint32_t ga = add_pair(mul_pair(solid_ga, m), mul_pair(d >> 8 & 0x00FF00FFu, rest));
            out[x] = ga << 8 | br;
        }
    }
}

} // namespace tessaro::pixel_blend
