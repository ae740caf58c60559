#pragma once
// Inner loops of the audio blocks, four samples at a time. Every lane performs the
// same single-precision operations in the same order as the sample-by-sample form
// written beside each function, so the results are identical to the bit; only the
// loop is wider. The buffers of one call never overlap unless a function says so.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tessaro::block_loops
{

using float4 = float __attribute__((vector_size(16)));

inline float4 load(const float* p)
{
    float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline float4 splat(float x)
{
    return float4{x, x, x, x};
}

// Two values alternating from lane to lane, the first in lane 0.
inline float4 alternate(float even, float odd)
{
    return float4{even, odd, even, odd};
}

inline bool same_bits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

using int4 = std::int32_t __attribute__((vector_size(16)));

// |x| lane by lane: the sign bit cleared, as std::fabs.
inline float4 absolute(float4 x)
{
    return float4(int4(x) & 0x7FFFFFFF);
}

// max(peak, x) lane by lane, as std::max: a NaN sample leaves the peak alone.
inline float4 keep_peak(float4 peak, float4 x)
{
    return peak < x ? x : peak;
}

// std::max of peak and the four lanes in turn.
inline float highest(float peak, float4 lanes)
{
    peak = peak < lanes[0] ? lanes[0] : peak;
    peak = peak < lanes[1] ? lanes[1] : peak;
    peak = peak < lanes[2] ? lanes[2] : peak;
    return peak < lanes[3] ? lanes[3] : peak;
}

// peak = std::max(peak, |x[m]|) over the samples. A NaN sample never wins a comparison and
// no magnitude is -0, so the lanes' order of comparison gives the same result.
inline float highest_magnitude(float peak, const float* x, int first, int last)
{
    float4 lanes = splat(0.0f);
    int m = first;
    for (; m + 4 <= last; m += 4)
        lanes = keep_peak(lanes, absolute(load(x + m)));
    peak = highest(peak, lanes);
    for (; m < last; ++m) {
        const float v = std::fabs(x[m]);
        peak = peak < v ? v : peak;
    }
    return peak;
}

// to[m] += from[m]
inline void add(float* __restrict to, const float* __restrict from, int first, int last)
{
    int m = first;
    for (; m + 4 <= last; m += 4)
        store(to + m, load(to + m) + load(from + m));
    for (; m < last; ++m)
        to[m] += from[m];
}

// to[m] += from[m] x gain
inline void add_scaled(float* __restrict to, const float* __restrict from, float gain, int first, int last)
{
    const float4 g = splat(gain);
    int m = first;
    for (; m + 4 <= last; m += 4)
        store(to + m, load(to + m) + load(from + m) * g);
    for (; m < last; ++m)
        to[m] += from[m] * gain;
}

// to[m] += gain x from[m]
inline void add_gain_first(float* __restrict to, const float* __restrict from, float gain, int first,
                           int last)
{
    const float4 g = splat(gain);
    int m = first;
    for (; m + 4 <= last; m += 4)
        store(to + m, load(to + m) + g * load(from + m));
    for (; m < last; ++m)
        to[m] += gain * from[m];
}

// to[m] += gain x (0 + from[m]): what a zeroed sum that received only from would give.
inline void add_gain_first_from_zero(float* __restrict to, const float* __restrict from, float gain,
                                     int first, int last)
{
    const float4 g = splat(gain), zero = splat(0.0f);
    int m = first;
    for (; m + 4 <= last; m += 4)
        store(to + m, load(to + m) + g * (zero + load(from + m)));
    for (; m < last; ++m)
        to[m] += gain * (0.0f + from[m]);
}

// to[m] = from[m] x gain; to may be from itself.
inline void scale(float* to, const float* from, float gain, int first, int last)
{
    const float4 g = splat(gain);
    int m = first;
    for (; m + 4 <= last; m += 4)
        store(to + m, load(from + m) * g);
    for (; m < last; ++m)
        to[m] = from[m] * gain;
}

// to[m] = (a ? ka x a[m] : 0) + (b ? kb x b[m] : 0): the sum of two weighted sources,
// where a missing source still adds its +0. Eight samples a turn while they last.
inline void weighted_sum(float* __restrict to, const float* __restrict a, float ka, const float* __restrict b,
                         float kb, int first, int last)
{
    const float4 va = splat(ka), vb = splat(kb), zero = splat(0.0f);
    int m = first;
    if (a && b) {
        for (; m + 8 <= last; m += 8) {
            store(to + m, va * load(a + m) + vb * load(b + m));
            store(to + m + 4, va * load(a + m + 4) + vb * load(b + m + 4));
        }
        for (; m + 4 <= last; m += 4)
            store(to + m, va * load(a + m) + vb * load(b + m));
        for (; m < last; ++m)
            to[m] = ka * a[m] + kb * b[m];
    } else if (a) {
        for (; m + 8 <= last; m += 8) {
            store(to + m, va * load(a + m) + zero);
            store(to + m + 4, va * load(a + m + 4) + zero);
        }
        for (; m + 4 <= last; m += 4)
            store(to + m, va * load(a + m) + zero);
        for (; m < last; ++m)
            to[m] = ka * a[m] + 0.0f;
    } else if (b) {
        for (; m + 8 <= last; m += 8) {
            store(to + m, zero + vb * load(b + m));
            store(to + m + 4, zero + vb * load(b + m + 4));
        }
        for (; m + 4 <= last; m += 4)
            store(to + m, zero + vb * load(b + m));
        for (; m < last; ++m)
            to[m] = 0.0f + kb * b[m];
    } else {
        for (; m < last; ++m)
            to[m] = 0.0f;
    }
}

} // namespace tessaro::block_loops
