/*
 * Converts blocks of device samples to and from the engine's floats. Integer formats go through a
 * 24-bit scale: 16-bit samples use their own factor, and 32-bit containers are sign-extended from
 * their significant bits and brought to 24 bits before scaling; output takes the reverse path.
 * Big-endian types are handled by byte-swapping the device buffer around the little-endian path,
 * relying on each big-endian type number being its little-endian counterpart minus 16. Float data
 * loses NaN and infinity in both directions, and integer output is clipped first.
 */
#include "platform/sample_convert.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

// Samples are read by memcpy into native integers and floats, so the _lsb paths match the device
// byte order only on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "device sample layouts assume a little-endian host");

namespace tessaro
{

namespace
{

// Where the value would make the integer conversions undefined (NaN, infinity)
// it is silence; everything else is limited to the clip level.
inline float clip(float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    // The level is below 1 so that the scaled integers stay inside their ranges; see
    // convert_float_to_int16.
    return std::clamp(x, -sample_clip_level, sample_clip_level);
}

inline std::int32_t scale24(float x)
{
    // The product is taken in double and truncated toward zero after subtracting 0.5: 0.5 gives
    // 4194303.5, stored as 4194303, which convert_int24_to_float turns back into (4194303 + 0.5) /
    // 8388608 = 0.5.
    return static_cast<std::int32_t>(static_cast<double>(clip(x)) * sample_s24 - 0.5);
}

inline std::int32_t sign_extend(std::uint32_t v, int bits)
{
    const int shift = 32 - bits;
    // The sample's top bit is moved to bit 31 and copied back down by the arithmetic right shift:
    // with bits 16, a raw 0xFFFF gives -1 whatever the upper half held.
    return static_cast<std::int32_t>(v << shift) >> shift;
}

// Copies n floats, each NaN or infinity (all exponent bits set) as +0. Four at a time on the bits:
// the driver's float ports are copied both ways every block.
void copy_finite_floats(const unsigned char* in, unsigned char* out, std::size_t n)
{
    using lanes = std::uint32_t __attribute__((vector_size(16)));
    constexpr std::uint32_t exponent = 0x7f800000u;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        lanes v;
        std::memcpy(&v, in + 4 * i, sizeof v);
        // A vector comparison gives all-ones lanes where it holds and zero lanes where it fails,
        // so the AND keeps the finite lanes and zeroes the rest.
        v &= reinterpret_cast<lanes>((v & exponent) != exponent);
        std::memcpy(out + 4 * i, &v, sizeof v);
    }
    // Handles the n % 4 samples left over: n = 6 runs one vector step and two steps here.
    for (; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, in + 4 * i, 4);
        v = (v & exponent) != exponent ? v : 0u;
        std::memcpy(out + 4 * i, &v, 4);
    }
}

int int32_bits(int type)
{
    // Both byte orders of a width share the answer; st_int32_lsb, st_int32_msb and any other type
    // give 32.
    switch (type) {
    case st_int32_lsb16:
    case st_int32_msb16:
        return 16;
    case st_int32_lsb18:
    case st_int32_msb18:
        return 18;
    case st_int32_lsb20:
    case st_int32_msb20:
        return 20;
    case st_int32_lsb24:
    case st_int32_msb24:
        return 24;
    default:
        return 32;
    }
}

bool is_msb(int type)
{
    // All big-endian types are numbered below 16; any other value below 16 also counts and then
    // fails later for lack of a width or a conversion.
    return type < st_int16_lsb;
}

} // namespace

// swap_samples treats the 0 returned here as an unknown type.
std::size_t sample_type_bytes(int type)
{
    switch (type) {
    case st_int16_msb:
    case st_int16_lsb:
        return 2;
    case st_int24_msb:
    case st_int24_lsb:
        return 3;
    case st_int32_msb:
    case st_float32_msb:
    case st_int32_msb16:
    case st_int32_msb18:
    case st_int32_msb20:
    case st_int32_msb24:
    case st_int32_lsb:
    case st_float32_lsb:
    case st_int32_lsb16:
    case st_int32_lsb18:
    case st_int32_lsb20:
    case st_int32_lsb24:
        return 4;
    case st_float64_msb:
    case st_float64_lsb:
        return 8;
    default:
        return 0;
    }
}

void swap_bytes16(void* buffer, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < n; ++i, p += 2)
        std::swap(p[0], p[1]);
}

void swap_bytes24(void* buffer, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(buffer);
    // The middle byte of a 3-byte sample stays in place.
    for (std::size_t i = 0; i < n; ++i, p += 3)
        std::swap(p[0], p[2]);
}

void swap_bytes32(void* buffer, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

void swap_bytes64(void* buffer, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < n; ++i, p += 8)
        std::reverse(p, p + 8);
}

// Device buffers carry no alignment promise, so every sample goes through memcpy.

void convert_int16_to_float(const void* in, float* out, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(in);
    for (std::size_t i = 0; i < n; ++i) {
        std::int16_t x;
        std::memcpy(&x, p + 2 * i, 2);
        // The 0.5 offset centres the integer range: 32767 and -32768 map to +32767.5 and -32767.5
        // over 32767.505859375, equal magnitudes just under 1.
        out[i] = (static_cast<float>(x) + 0.5f) * sample_k16;
    }
}

void convert_int24_to_float(const void* in, float* out, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(in);
    for (std::size_t i = 0; i < n; ++i, p += 3) {
        // Three little-endian bytes fill the low 24 bits before sign extension.
        const std::uint32_t v = p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16);
        out[i] = static_cast<float>((sign_extend(v, 24) + 0.5) * sample_k24);
    }
}

void convert_int32_to_float(const void* in, float* out, std::size_t n, int bits)
{
    const auto* p = static_cast<const unsigned char*>(in);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t raw;
        std::memcpy(&raw, p + 4 * i, 4);
        // Devices do not all sign-extend a narrow sample into the top bits.
        std::int32_t x = sign_extend(raw, bits);
        // Every width is brought to 24 bits, so all of them share sample_k24: a 16-bit sample is
        // multiplied by 256, and a 32-bit one is shifted right by 8, dropping its low byte.
        x = bits < 24 ? x * (1 << (24 - bits)) : x >> (bits - 24);
        out[i] = static_cast<float>((x + 0.5) * sample_k24);
    }
}

void convert_float32_to_float(const void* in, float* out, std::size_t n)
{
    // Floats pass through bit for bit, except non-finite values, which become +0.
    copy_finite_floats(static_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(out), n);
}

void convert_double_to_float(const void* in, float* out, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(in);
    for (std::size_t i = 0; i < n; ++i) {
        double x;
        std::memcpy(&x, p + 8 * i, 8);
        // A double beyond the float range has no float value to round to.
        out[i] =
            std::isfinite(x) ? static_cast<float>(std::clamp(x, -double(FLT_MAX), double(FLT_MAX))) : 0.0f;
    }
}

void convert_float_to_int16(const float* in, void* out, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < n; ++i) {
        // At the clip level the product is about 32767.502 in magnitude; after subtracting 0.5,
        // truncation gives 32767 and -32768, the two ends of the int16 range.
        const auto x = static_cast<std::int16_t>(static_cast<double>(clip(in[i])) * sample_s16 - 0.5);
        std::memcpy(p + 2 * i, &x, 2);
    }
}

void convert_float_to_int24(const float* in, void* out, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < n; ++i, p += 3) {
        // The low three bytes of the two's complement value are written least significant first.
        const auto x = static_cast<std::uint32_t>(scale24(in[i]));
        p[0] = static_cast<unsigned char>(x);
        p[1] = static_cast<unsigned char>(x >> 8);
        p[2] = static_cast<unsigned char>(x >> 16);
    }
}

void convert_float_to_int32(const float* in, void* out, std::size_t n, int bits)
{
    auto* p = static_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t x = scale24(in[i]);
        // This reverses the input step: 24 to 16 bits shifts right by 8, and 24 to 32 multiplies
        // by 256, so 0.5 becomes 4194303 * 256 = 1073741568.
        x = bits < 24 ? x >> (24 - bits) : x * (1 << (bits - 24));
        std::memcpy(p + 4 * i, &x, 4);
    }
}

void convert_float_to_float32(const float* in, void* out, std::size_t n)
{
    copy_finite_floats(reinterpret_cast<const unsigned char*>(in), static_cast<unsigned char*>(out), n);
}

void convert_float_to_double(const float* in, void* out, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < n; ++i) {
        // clip gives 0 for non-finite values and bounds the rest before widening.
        const double x = clip(in[i]);
        std::memcpy(p + 8 * i, &x, 8);
    }
}

namespace
{

// Reverses the byte order of n samples of the type's width; false for an unknown width.
bool swap_samples(int type, void* device_buffer, std::size_t n)
{
    switch (sample_type_bytes(type)) {
    case 2:
        swap_bytes16(device_buffer, n);
        return true;
    case 3:
        swap_bytes24(device_buffer, n);
        return true;
    case 4:
        swap_bytes32(device_buffer, n);
        return true;
    case 8:
        swap_bytes64(device_buffer, n);
        return true;
    default:
        return false;
    }
}

} // namespace

bool convert_to_float(int type, void* device_buffer, float* out, std::size_t n)
{
    if (is_msb(type)) {
        // A big-endian buffer is swapped in place and stays little-endian afterwards; an unknown
        // width returns false before anything is changed.
        if (!swap_samples(type, device_buffer, n))
            return false;
        // Example: st_int32_msb20 (10) becomes st_int32_lsb20 (26).
        type += st_int16_lsb;
    }
    switch (type) {
    case st_int16_lsb:
        convert_int16_to_float(device_buffer, out, n);
        return true;
    case st_int24_lsb:
        convert_int24_to_float(device_buffer, out, n);
        return true;
    case st_int32_lsb:
    case st_int32_lsb16:
    case st_int32_lsb18:
    case st_int32_lsb20:
    case st_int32_lsb24:
        convert_int32_to_float(device_buffer, out, n, int32_bits(type));
        return true;
    case st_float32_lsb:
        convert_float32_to_float(device_buffer, out, n);
        return true;
    case st_float64_lsb:
        convert_double_to_float(device_buffer, out, n);
        return true;
    default:
        return false;
    }
}

bool convert_from_float(int type, const float* in, void* device_buffer, std::size_t n)
{
    // The type is mapped without touching the buffer, so an unknown type returns false before
    // anything is written.
    const int lsb = is_msb(type) ? type + st_int16_lsb : type;
    switch (lsb) {
    case st_int16_lsb:
        convert_float_to_int16(in, device_buffer, n);
        break;
    case st_int24_lsb:
        convert_float_to_int24(in, device_buffer, n);
        break;
    case st_int32_lsb:
    case st_int32_lsb16:
    case st_int32_lsb18:
    case st_int32_lsb20:
    case st_int32_lsb24:
        convert_float_to_int32(in, device_buffer, n, int32_bits(lsb));
        break;
    case st_float32_lsb:
        convert_float_to_float32(in, device_buffer, n);
        break;
    case st_float64_lsb:
        convert_float_to_double(in, device_buffer, n);
        break;
    default:
        return false;
    }
    // Big-endian output is written little-endian first and then each sample is reversed; the width
    // is known here because the conversion above succeeded.
    if (is_msb(type))
        swap_samples(type, device_buffer, n);
    return true;
}

} // namespace tessaro
