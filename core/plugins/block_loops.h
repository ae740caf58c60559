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

// Lane i of a and lane i of b, alternating from lane to lane, a's in lane 0. A constant
// shuffle, which both GCC and clang compile to the same few instructions.
template <int i> [[gnu::always_inline]] inline float4 alternate_lane(float4 a, float4 b)
{
    return __builtin_shufflevector(a, b, i, i + 4, i, i + 4);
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
// where a missing source still adds its +0. Two steps of four a turn.
inline void weighted_sum(float* __restrict to, const float* __restrict a, float ka, const float* __restrict b,
                         float kb, int first, int last)
{
    const float4 va = splat(ka), vb = splat(kb), zero = splat(0.0f);
    int m = first;
    if (a && b) {
#pragma GCC unroll 2
        for (; m + 4 <= last; m += 4)
            store(to + m, va * load(a + m) + vb * load(b + m));
        for (; m < last; ++m)
            to[m] = ka * a[m] + kb * b[m];
    } else if (a) {
#pragma GCC unroll 2
        for (; m + 4 <= last; m += 4)
            store(to + m, va * load(a + m) + zero);
        for (; m < last; ++m)
            to[m] = ka * a[m] + 0.0f;
    } else if (b) {
#pragma GCC unroll 2
        for (; m + 4 <= last; m += 4)
            store(to + m, zero + vb * load(b + m));
        for (; m < last; ++m)
            to[m] = 0.0f + kb * b[m];
    } else {
        for (; m < last; ++m)
            to[m] = 0.0f;
    }
}

// weighted_sum on both channels of a pair in one pass: to_l from a_l and b_l, to_r from
// a_r and b_r, each source present for both channels or for neither. The pair loops run
// two steps of four per turn: a slot calls them twice a block, and the turns cost more than
// the arithmetic.
inline void weighted_sum_pair(float* __restrict to_l, float* __restrict to_r, const float* a_l,
                              const float* a_r, float ka, const float* b_l, const float* b_r, float kb,
                              int first, int last)
{
    const float4 va = splat(ka), vb = splat(kb), zero = splat(0.0f);
    int m = first;
    if (a_l && b_l) {
#pragma GCC unroll 2
        for (; m + 4 <= last; m += 4) {
            store(to_l + m, va * load(a_l + m) + vb * load(b_l + m));
            store(to_r + m, va * load(a_r + m) + vb * load(b_r + m));
        }
        for (; m < last; ++m) {
            to_l[m] = ka * a_l[m] + kb * b_l[m];
            to_r[m] = ka * a_r[m] + kb * b_r[m];
        }
    } else if (a_l) {
#pragma GCC unroll 2
        for (; m + 4 <= last; m += 4) {
            store(to_l + m, va * load(a_l + m) + zero);
            store(to_r + m, va * load(a_r + m) + zero);
        }
        for (; m < last; ++m) {
            to_l[m] = ka * a_l[m] + 0.0f;
            to_r[m] = ka * a_r[m] + 0.0f;
        }
    } else if (b_l) {
#pragma GCC unroll 2
        for (; m + 4 <= last; m += 4) {
            store(to_l + m, zero + vb * load(b_l + m));
            store(to_r + m, zero + vb * load(b_r + m));
        }
        for (; m < last; ++m) {
            to_l[m] = 0.0f + kb * b_l[m];
            to_r[m] = 0.0f + kb * b_r[m];
        }
    } else {
        for (; m < last; ++m)
            to_l[m] = to_r[m] = 0.0f;
    }
}

// to[m] += gain x from[m] on both channels of a pair in one pass; from_l may be from_r. With
// from_zero, to[m] += gain x (0 + from[m]): what a zeroed sum that received only from would give.
inline void add_gain_first_pair(float* __restrict to_l, float* __restrict to_r, const float* from_l,
                                const float* from_r, float gain_l, float gain_r, bool from_zero, int first,
                                int last)
{
    const float4 gl = splat(gain_l), gr = splat(gain_r), zero = splat(0.0f);
    int m = first;
    if (from_zero) {
#pragma GCC unroll 2
        for (; m + 4 <= last; m += 4) {
            store(to_l + m, load(to_l + m) + gl * (zero + load(from_l + m)));
            store(to_r + m, load(to_r + m) + gr * (zero + load(from_r + m)));
        }
        for (; m < last; ++m) {
            to_l[m] += gain_l * (0.0f + from_l[m]);
            to_r[m] += gain_r * (0.0f + from_r[m]);
        }
    } else {
#pragma GCC unroll 2
        for (; m + 4 <= last; m += 4) {
            store(to_l + m, load(to_l + m) + gl * load(from_l + m));
            store(to_r + m, load(to_r + m) + gr * load(from_r + m));
        }
        for (; m < last; ++m) {
            to_l[m] += gain_l * from_l[m];
            to_r[m] += gain_r * from_r[m];
        }
    }
}

// to[m] = 0 + gain x from[m]: add_gain_first_pair into a pair of zeros, without reading it; from
// may be to itself (the pair's level stage in place).
// With from_zero the sum is 0 + gain x (0 + from[m]), which has the same bits: the inner sum only
// turns -0 into +0, which changes the product's zero sign alone, and 0 + either zero is +0.
inline void store_gain_first_pair(float* to_l, float* to_r, const float* from_l,
                                  const float* from_r, float gain_l, float gain_r, bool /*from_zero*/,
                                  int first, int last)
{
    const float4 gl = splat(gain_l), gr = splat(gain_r), zero = splat(0.0f);
    int m = first;
#pragma GCC unroll 2
    for (; m + 4 <= last; m += 4) {
        store(to_l + m, zero + gl * load(from_l + m));
        store(to_r + m, zero + gr * load(from_r + m));
    }
    for (; m < last; ++m) {
        to_l[m] = 0.0f + gain_l * from_l[m];
        to_r[m] = 0.0f + gain_r * from_r[m];
    }
}

// to[m] = (0 + gain_a x to[m]) + gain_b x (0 + from[m]) on both channels of a pair:
// store_gain_first_pair in place, then add_gain_first_pair with from_zero, in one pass.
inline void level_sum_pair(float* __restrict to_l, float* __restrict to_r, const float* __restrict from_l,
                           const float* __restrict from_r, float gain_a_l, float gain_a_r, float gain_b_l,
                           float gain_b_r, int first, int last)
{
    const float4 al = splat(gain_a_l), ar = splat(gain_a_r), bl = splat(gain_b_l), br = splat(gain_b_r);
    const float4 zero = splat(0.0f);
    int m = first;
#pragma GCC unroll 2
    for (; m + 4 <= last; m += 4) {
        store(to_l + m, (zero + al * load(to_l + m)) + bl * (zero + load(from_l + m)));
        store(to_r + m, (zero + ar * load(to_r + m)) + br * (zero + load(from_r + m)));
    }
    for (; m < last; ++m) {
        to_l[m] = (0.0f + gain_a_l * to_l[m]) + gain_b_l * (0.0f + from_l[m]);
        to_r[m] = (0.0f + gain_a_r * to_r[m]) + gain_b_r * (0.0f + from_r[m]);
    }
}

// to[m] += from[m] on both channels of a pair in one pass.
inline void add_pair(float* __restrict to_l, float* __restrict to_r, const float* __restrict from_l,
                     const float* __restrict from_r, int first, int last)
{
    int m = first;
#pragma GCC unroll 2
    for (; m + 4 <= last; m += 4) {
        store(to_l + m, load(to_l + m) + load(from_l + m));
        store(to_r + m, load(to_r + m) + load(from_r + m));
    }
    for (; m < last; ++m) {
        to_l[m] += from_l[m];
        to_r[m] += from_r[m];
    }
}

// The output buses of an instrument's pass.
enum class instrument_buses { stereo, mono, two_mono };

// An instrument's pass on both channels of a pair: its mix (its input a plus its bus channels b),
// b[m] = b[m] + a[m] (the buses pass the input on) and to[m] += gain x mix, or with store_sum
// to[m] = 0 + gain x mix. One stereo bus gives the mix a_l + b_l and a_r + b_r; one mono bus, b_l
// on both sides: a_l + b_l and a_r + b_l, and b_r = b_l + a_r (b_r is not read); two mono buses
// each reach both sides: (a_l + b_l) + b_r and (a_r + b_l) + b_r.
//
// Without with_input the input is zeros and is not read: the mix is the bus channels alone and the
// buses keep what they hold (one mono bus still fills b_r); the samples differ from the pass over
// zeros only in the sign of a zero.
template <instrument_buses buses, bool store_sum, bool with_input = true>
inline void mix_pass_gain_pair(float* __restrict to_l, float* __restrict to_r, float* __restrict b_l,
                               float* __restrict b_r, const float* __restrict a_l,
                               const float* __restrict a_r, float gain_l, float gain_r, int first, int last)
{
    constexpr bool two_mono = buses == instrument_buses::two_mono;
    constexpr bool mono = buses == instrument_buses::mono;
    // One frame or four: the buses plus the input into the mix, the input into the buses.
    const auto frame = [&](auto al, auto ar, auto bl, auto br, auto& sl, auto& sr, auto& out_l, auto& out_r) {
        if constexpr (with_input) {
            sl = two_mono ? (al + bl) + br : al + bl;
            sr = two_mono ? (ar + bl) + br : ar + br;
            out_l = bl + al;
            out_r = br + ar;
        } else {
            sl = two_mono ? bl + br : bl;
            sr = two_mono ? bl + br : br;
            out_l = bl;
            out_r = br;
        }
    };
    const float4 gl = splat(gain_l), gr = splat(gain_r), zero = splat(0.0f);
    int m = first;
#pragma GCC unroll 2
    for (; m + 4 <= last; m += 4) {
        const float4 al = with_input ? load(a_l + m) : zero, ar = with_input ? load(a_r + m) : zero;
        const float4 bl = load(b_l + m);
        const float4 br = mono ? bl : load(b_r + m);
        float4 sl, sr, out_l, out_r;
        frame(al, ar, bl, br, sl, sr, out_l, out_r);
        store(to_l + m, (store_sum ? zero : load(to_l + m)) + gl * sl);
        store(to_r + m, (store_sum ? zero : load(to_r + m)) + gr * sr);
        if constexpr (with_input)
            store(b_l + m, out_l);
        if constexpr (with_input || mono)
            store(b_r + m, out_r);
    }
    for (; m < last; ++m) {
        const float al = with_input ? a_l[m] : 0.0f, ar = with_input ? a_r[m] : 0.0f;
        const float bl = b_l[m];
        const float br = mono ? bl : b_r[m];
        float sl, sr, out_l, out_r;
        frame(al, ar, bl, br, sl, sr, out_l, out_r);
        to_l[m] = (store_sum ? 0.0f : to_l[m]) + gain_l * sl;
        to_r[m] = (store_sum ? 0.0f : to_r[m]) + gain_r * sr;
        if constexpr (with_input)
            b_l[m] = out_l;
        if constexpr (with_input || mono)
            b_r[m] = out_r;
    }
}

} // namespace tessaro::block_loops
