#include "platform/pixel_blend.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // Four pixels at a time, each channel in a 16-bit lane, with blend's arithmetic: its two
    // shortcuts (an opaque source, a blank one) are what the sum gives for them.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(0xFF);
    const __m128i weaken = _mm_set1_epi16(opacity);
    const __m128i alphas = _mm_set1_epi32(int(0xFF000000u));
    const auto mul_lanes = [half](__m128i a, __m128i b) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const auto blend_two = [&](__m128i source, __m128i pixels) {
        if (opacity != 0xFF)
            source = mul_lanes(source, weaken);
        const __m128i alpha =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_add_epi16(source, mul_lanes(pixels, _mm_sub_epi16(full, alpha)));
    };
#endif
    for (int32_t y = 0; y < box.height; ++y) {
        uint32_t* out = target.row(box.y + y) + box.x;
        const uint8_t* in = picture.row(from.y + y) + std::ptrdiff_t(from.x) * 4;
        int32_t x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= box.width; x += 4) {
            const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + std::ptrdiff_t(x) * 4));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(source, zero)) == 0xFFFF)
                continue;
            if (opacity == 0xFF &&
                _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(source, alphas), alphas)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), source);
                continue;
            }
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
            const __m128i low = blend_two(_mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi8(pixels, zero));
            const __m128i high = blend_two(_mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi8(pixels, zero));
            // The pack holds each sum at 0xFF.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < box.width; ++x) {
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
    // Each pixel becomes the colour scaled by the coverage plus the pixel scaled by the rest, each
    // channel's products rounded as mul rounds and the sum held at 0xFF: the arithmetic of scale
    // and blend, which leaves an uncovered pixel as it was and makes a covered one the colour.
    // Scalar: the channels in two pairs, blue and red, green and alpha.
    const uint32_t solid_br = solid & 0x00FF00FFu, solid_ga = solid >> 8 & 0x00FF00FFu;
#if defined(__SSE2__)
    // Four pixels at a time, each channel in a 16-bit lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(solid)), zero);
    const __m128i half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(0xFF);
    const auto mul_lanes = [half](__m128i a, __m128i b) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const auto blend_two = [&](__m128i pixels, __m128i m) {
        return _mm_add_epi16(mul_lanes(colour, m), mul_lanes(pixels, _mm_sub_epi16(full, m)));
    };
#endif
    for (int32_t y = 0; y < box.height; ++y) {
        uint32_t* out = target.row(box.y + y) + box.x;
        const uint8_t* coverage = mask.row(from.y + y) + from.x;
        int32_t x = 0;
        while (x < box.width) {
            // Most of a text's box is empty: skip uncovered pixels eight at a time.
            uint64_t eight;
            while (x + 8 <= box.width && (std::memcpy(&eight, coverage + x, 8), eight == 0))
                x += 8;
            if (x >= box.width)
                break;
#if defined(__SSE2__)
            if (x + 4 <= box.width) {
                uint32_t four;
                std::memcpy(&four, coverage + x, 4);
                const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
                const __m128i m_each = _mm_unpacklo_epi16(m16, m16);
                const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
                const __m128i low = blend_two(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi32(m_each, m_each));
                const __m128i high =
                    blend_two(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi32(m_each, m_each));
                // The pack holds each sum at 0xFF.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
                x += 4;
                continue;
            }
#endif
            const uint32_t m = coverage[x];
            const uint32_t d = out[x], rest = 0xFF - m;
            const uint32_t br = add_pair(mul_pair(solid_br, m), mul_pair(d & 0x00FF00FFu, rest));
            const uint32_t ga = add_pair(mul_pair(solid_ga, m), mul_pair(d >> 8 & 0x00FF00FFu, rest));
            out[x] = ga << 8 | br;
            ++x;
        }
    }
}

} // namespace tessaro::pixel_blend
