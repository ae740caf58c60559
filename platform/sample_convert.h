#pragma once
// Conversions between the engine's float blocks and the sample formats audio
// devices exchange, numbered as the ASIO sample types. Plain loops over n
// samples with no state and no allocation: they run inside the buffer switch.
#include <cstddef>

namespace tessaro
{

enum sample_type : int {
    st_int16_msb = 0,
    st_int24_msb = 1,
    st_int32_msb = 2,
    st_float32_msb = 3,
    st_float64_msb = 4,
    st_int32_msb16 = 8,
    st_int32_msb18 = 9,
    st_int32_msb20 = 10,
    st_int32_msb24 = 11,
    st_int16_lsb = 16,
    st_int24_lsb = 17,
    st_int32_lsb = 18,
    st_float32_lsb = 19,
    st_float64_lsb = 20,
    st_int32_lsb16 = 24,
    st_int32_lsb18 = 25,
    st_int32_lsb20 = 26,
    st_int32_lsb24 = 27,
};

// Output clip level and scales; each is the value of a single-precision number.
inline constexpr float sample_clip_level = 0.9999999f;
inline constexpr float sample_k16 = 1.0f / 32767.505859375f;
inline constexpr float sample_s16 = 32767.505859375f;
inline constexpr double sample_k24 = 1.0 / 8388608.0;
inline constexpr double sample_s24 = 8388608.0;

// Bytes per sample of a type, 0 for a type without a conversion.
std::size_t sample_type_bytes(int type);

// Byte order reversal in place.
void swap_bytes16(void* buffer, std::size_t n);
void swap_bytes24(void* buffer, std::size_t n);
void swap_bytes32(void* buffer, std::size_t n);
void swap_bytes64(void* buffer, std::size_t n);

// Little-endian device samples to floats. convert_int32_to_float takes the
// number of significant bits (16, 18, 20, 24 or 32) of the right-aligned sample.
void convert_int16_to_float(const void* in, float* out, std::size_t n);
void convert_int24_to_float(const void* in, float* out, std::size_t n);
void convert_int32_to_float(const void* in, float* out, std::size_t n, int bits);
void convert_float32_to_float(const void* in, float* out, std::size_t n);
void convert_double_to_float(const void* in, float* out, std::size_t n);

// Floats to little-endian device samples. Non-finite values are written as 0
// and the integer and double paths clip to the full scale +-sample_clip_level.
void convert_float_to_int16(const float* in, void* out, std::size_t n);
void convert_float_to_int24(const float* in, void* out, std::size_t n);
void convert_float_to_int32(const float* in, void* out, std::size_t n, int bits);
void convert_float_to_float32(const float* in, void* out, std::size_t n);
void convert_float_to_double(const float* in, void* out, std::size_t n);

// By sample type. A big-endian input buffer is byte-swapped in place first (it
// stays swapped); big-endian output is written little-endian and then swapped.
// An unknown type leaves the destination untouched and returns false.
bool convert_to_float(int type, void* device_buffer, float* out, std::size_t n);
bool convert_from_float(int type, const float* in, void* device_buffer, std::size_t n);

} // namespace tessaro
