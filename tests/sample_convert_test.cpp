/*
 * Checks the conversion between float samples and device sample bytes for each integer and float
 * sample type in both byte orders, against bytes built by hand rather than by the code under test.
 * written and read wrap one-sample calls to convert_from_float and convert_to_float, and prefill
 * their outputs so that a result the conversion never wrote shows up. Tables pin saturation, NaN
 * and infinity handling and the half-step offset on reading. Round trips, in-place swapping of
 * big-endian input, refusal of unknown types, the swap helpers and block lengths around the
 * four-sample copy step are checked after them.
 */
#include "platform/sample_convert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

using namespace tessaro;

namespace
{

const float nan_value = std::numeric_limits<float>::quiet_NaN();
const float inf_value = std::numeric_limits<float>::infinity();
// The value a Float64 output takes for 1.5 (its negative for -1.5); the end of FloatToFloatTypes
// checks it against 0.9999999f widened to double.
const double clip_level = 0.9999998807907104;

// The bytes a device sample of `type` holds for an integer value, written by
// hand (not by the code under test): width and byte order from the type.
std::vector<unsigned char> device_bytes(int type, std::int64_t value)
{
    // Type codes below st_int16_lsb are the MSB forms, and adding st_int16_lsb gives the LSB twin,
    // so each width check matches both orders of a width.
    const std::size_t width = type == st_int16_lsb || type == st_int16_msb   ? 2
                              : type == st_int24_lsb || type == st_int24_msb ? 3
                                                                             : 4;
    std::vector<unsigned char> bytes(width);
    // Bytes are taken least significant first from the two's-complement value, then reversed for
    // MSB types; st_int16_msb with -16384 gives 00 C0, reversed to C0 00.
    for (std::size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(value) >> (8 * i));
    if (type < st_int16_lsb)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// Float and double values follow the same order rule: the host's own bytes, reversed for the MSB
// types.
template <typename T> std::vector<unsigned char> float_bytes(int type, T value)
{
    std::vector<unsigned char> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    if (type < st_int16_lsb)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

std::vector<unsigned char> written(int type, float x)
{
    // Prefilled with 0xAA so that any byte the conversion leaves unwritten fails the comparison.
    std::vector<unsigned char> out(sample_type_bytes(type), 0xAA);
    EXPECT_TRUE(convert_from_float(type, &x, out.data(), 1));
    return out;
}

float read(int type, std::vector<unsigned char> bytes)
{
    // -99 lies outside every expected result, so a conversion that writes nothing fails the check.
    float out = -99;
    EXPECT_TRUE(convert_to_float(type, bytes.data(), &out, 1));
    return out;
}

} // namespace

// Output values by float input for every integer type, in both byte orders.
TEST(SampleConvert, FloatToIntegerTable)
{
    // i16 and i24 are the packed 16- and 24-bit types, b16 to b24 the narrower values held in a
    // 32-bit word, and b32 the full 32-bit word.
    struct row {
        float x;
        std::int64_t i16, i24, b16, b18, b20, b24, b32;
    };
    // Inputs at or beyond ±1 saturate to the 1.0 and -1.0 rows, so 1.5, 1e30, -2 and -FLT_MAX stop
    // there, while NaN and both infinities give 0 instead of a clipped value.
    const row rows[] = {
        {0.0f, 0, 0, 0, 0, 0, 0, 0},
        {0.5f, 16383, 4194303, 16383, 65535, 262143, 4194303, 1073741568},
        {-0.5f, -16384, -4194304, -16384, -65536, -262144, -4194304, -1073741824},
        {1.0f, 32767, 8388606, 32767, 131071, 524287, 8388606, 2147483136},
        {1.5f, 32767, 8388606, 32767, 131071, 524287, 8388606, 2147483136},
        {1e30f, 32767, 8388606, 32767, 131071, 524287, 8388606, 2147483136},
        {-1.0f, -32768, -8388607, -32768, -131072, -524288, -8388607, -2147483392},
        {-2.0f, -32768, -8388607, -32768, -131072, -524288, -8388607, -2147483392},
        {-FLT_MAX, -32768, -8388607, -32768, -131072, -524288, -8388607, -2147483392},
        {nan_value, 0, 0, 0, 0, 0, 0, 0},
        {inf_value, 0, 0, 0, 0, 0, 0, 0},
        {-inf_value, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        for (int msb = 0; msb < 2; ++msb) {
            // MSB types get nothing added; adding st_int16_lsb turns each into its LSB twin, so
            // every row is checked in both orders.
            const int add = msb ? 0 : st_int16_lsb;
            SCOPED_TRACE(testing::Message() << "x=" << r.x << (msb ? " MSB" : " LSB"));
            EXPECT_EQ(written(st_int16_msb + add, r.x), device_bytes(st_int16_msb + add, r.i16));
            EXPECT_EQ(written(st_int24_msb + add, r.x), device_bytes(st_int24_msb + add, r.i24));
            EXPECT_EQ(written(st_int32_msb16 + add, r.x), device_bytes(st_int32_msb16 + add, r.b16));
            EXPECT_EQ(written(st_int32_msb18 + add, r.x), device_bytes(st_int32_msb18 + add, r.b18));
            EXPECT_EQ(written(st_int32_msb20 + add, r.x), device_bytes(st_int32_msb20 + add, r.b20));
            EXPECT_EQ(written(st_int32_msb24 + add, r.x), device_bytes(st_int32_msb24 + add, r.b24));
            EXPECT_EQ(written(st_int32_msb + add, r.x), device_bytes(st_int32_msb + add, r.b32));
        }
    }
}

TEST(SampleConvert, FloatToFloatTypes)
{
    struct row {
        float x;
        float f32;
        double f64;
    };
    // Float64 output holds ±1.5 to ±clip_level, and NaN and both infinities give 0 in all four
    // types.
    const row rows[] = {
        {0.25f, 0.25f, 0.25},        {1.5f, 1.5f, clip_level}, // 32-bit floats are copied without the clip
        {-1.5f, -1.5f, -clip_level}, {nan_value, 0.0f, 0.0},
        {inf_value, 0.0f, 0.0},      {-inf_value, 0.0f, 0.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(written(st_float32_lsb, r.x), float_bytes(st_float32_lsb, r.f32));
        EXPECT_EQ(written(st_float32_msb, r.x), float_bytes(st_float32_msb, r.f32));
        EXPECT_EQ(written(st_float64_lsb, r.x), float_bytes(st_float64_lsb, r.f64));
        EXPECT_EQ(written(st_float64_msb, r.x), float_bytes(st_float64_msb, r.f64));
    }
    // Written as Float64, 1.5 is exactly the full-scale value of a single.
    double d;
    const auto bytes = written(st_float64_lsb, 1.5f);
    std::memcpy(&d, bytes.data(), 8);
    EXPECT_EQ(d, static_cast<double>(0.9999999f));
}

TEST(SampleConvert, IntegerToFloatTable)
{
    struct row {
        int type; // LSB type; its MSB twin is checked too
        std::int64_t raw;
        float expected;
    };
    // Reading adds half a step before scaling: int24 raw 0 gives 0.5/8388608 ≈ 5.96e-08, and
    // 8388607 gives 8388607.5/8388608 ≈ 0.99999994. The int32 row with 256 keeps 1 in the top 24
    // bits and reads (1 + 0.5)/8388608 ≈ 1.788e-07. 0x800000 in the 24-in-32 type counts as
    // negative from bit 23.
    const row rows[] = {
        {st_int16_lsb, 0, 1.525902e-05f},
        {st_int16_lsb, 32767, 0.99999988f},
        {st_int16_lsb, -32768, -0.99999988f},
        {st_int24_lsb, 0, 5.9604645e-08f},
        {st_int24_lsb, 8388607, 0.99999994f},
        {st_int24_lsb, -8388608, -0.99999994f},
        {st_int32_lsb, 0x7fffffff, 0.99999994f},
        {st_int32_lsb, -2147483648LL, -0.99999994f},
        {st_int32_lsb, 256, 1.7881393e-07f}, // 1 in the 24 significant bits
        {st_int32_lsb16, 32767, 0.99996954f},
        {st_int32_lsb16, -32768, -0.99999994f},
        // A narrow sample whose top bits the device left at zero is still negative.
        {st_int32_lsb16, 0xffff, -3.0457973e-05f},
        {st_int32_lsb18, 131071, 0.99999243f},
        {st_int32_lsb20, -524288, -0.99999994f},
        {st_int32_lsb24, 8388607, 0.99999994f},
        {st_int32_lsb24, 0x800000, -0.99999994f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " raw " << r.raw);
        EXPECT_FLOAT_EQ(read(r.type, device_bytes(r.type, r.raw)), r.expected);
        // Subtracting st_int16_lsb gives the MSB twin; fed the same value in its byte order, it
        // must read the same.
        EXPECT_FLOAT_EQ(read(r.type - st_int16_lsb, device_bytes(r.type - st_int16_lsb, r.raw)), r.expected);
    }
}

TEST(SampleConvert, FloatInputTypes)
{
    // Float32 input passes 1.5 through unclipped and turns NaN and -inf into 0. Float64 input is
    // narrowed to float, and 1e300 stops at ±FLT_MAX instead of becoming infinite.
    EXPECT_EQ(read(st_float32_lsb, float_bytes(st_float32_lsb, 1.5f)), 1.5f);
    EXPECT_EQ(read(st_float32_msb, float_bytes(st_float32_msb, -0.25f)), -0.25f);
    EXPECT_EQ(read(st_float32_lsb, float_bytes(st_float32_lsb, nan_value)), 0.0f);
    EXPECT_EQ(read(st_float32_msb, float_bytes(st_float32_msb, -inf_value)), 0.0f);
    EXPECT_EQ(read(st_float64_lsb, float_bytes(st_float64_lsb, 0.1)), 0.1f);
    EXPECT_EQ(read(st_float64_msb, float_bytes(st_float64_msb, 0.1)), 0.1f);
    EXPECT_EQ(read(st_float64_lsb, float_bytes(st_float64_lsb, 1e300)), FLT_MAX);
    EXPECT_EQ(read(st_float64_lsb, float_bytes(st_float64_lsb, -1e300)), -FLT_MAX);
    EXPECT_EQ(read(st_float64_msb, float_bytes(st_float64_msb, std::nan(""))), 0.0f);
}

// Every type carries a block of samples through device format and back within
// the resolution of its width, and both directions agree on the byte order.
TEST(SampleConvert, RoundTripEveryType)
{
    // The type codes that must round-trip.
    const int types[] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 16, 17, 18, 19, 20, 24, 25, 26, 27};
    // 101 inputs from -1 to 1 in steps of 0.02.
    std::vector<float> in(101);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = -1.0f + 0.02f * i;
    for (int type : types) {
        SCOPED_TRACE(type);
        // The significant width sets the tolerance; codes not named here use 24 bits.
        const int bits = type % 16 == 0             ? 16
                         : type == 8 || type == 24  ? 16
                         : type == 9 || type == 25  ? 18
                         : type == 10 || type == 26 ? 20
                                                    : 24;
        // Two steps of that width: 2/32768 ≈ 6.1e-05 for 16 bits and 2/8388608 ≈ 2.4e-07 for 24
        // bits.
        const float tolerance = 2.0f / (1 << (bits - 1));
        // Sized by sample_type_bytes, so the buffer holds exactly the block in the type's width.
        std::vector<unsigned char> device(in.size() * sample_type_bytes(type));
        std::vector<float> back(in.size());
        ASSERT_TRUE(convert_from_float(type, in.data(), device.data(), in.size()));
        ASSERT_TRUE(convert_to_float(type, device.data(), back.data(), in.size()));
        for (std::size_t i = 0; i < in.size(); ++i)
            EXPECT_NEAR(back[i], in[i], tolerance) << i;
    }
}

TEST(SampleConvert, BigEndianInputStaysSwapped)
{
    // Two MSB int24 samples. Afterwards the caller's buffer holds each sample's bytes reversed:
    // convert_to_float swaps its input in place and leaves it so. The first sample, 12 34 56, is
    // 0x123456 and reads as (0x123456 + 0.5)/8388608.
    std::vector<unsigned char> bytes{0x12, 0x34, 0x56, 0x65, 0x43, 0x21};
    float out[2];
    ASSERT_TRUE(convert_to_float(st_int24_msb, bytes.data(), out, 2));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x56, 0x34, 0x12, 0x21, 0x43, 0x65}));
    EXPECT_FLOAT_EQ(out[0], (0x123456 + 0.5f) / 8388608.0f);
}

TEST(SampleConvert, UnknownTypesTouchNothing)
{
    // Codes between or beyond the known types: both directions return false, write neither buffer,
    // and report a size of 0.
    for (int type : {-1, 5, 7, 12, 15, 21, 23, 28, 100}) {
        unsigned char device[16];
        std::memset(device, 0x5A, sizeof device);
        float samples[2] = {0.5f, 0.25f};
        EXPECT_FALSE(convert_from_float(type, samples, device, 2)) << type;
        EXPECT_FALSE(convert_to_float(type, device, samples, 2)) << type;
        EXPECT_EQ(device[0], 0x5A);
        EXPECT_EQ(samples[0], 0.5f);
        EXPECT_EQ(sample_type_bytes(type), 0u);
    }
}

TEST(SampleConvert, ByteSwaps)
{
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Counts are in samples rather than bytes: two 16-bit samples swap four bytes, and two 24-bit
    // samples swap six.
    swap_bytes16(b, 2);
    EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{2, 1, 4, 3}));
    unsigned char c[6] = {1, 2, 3, 4, 5, 6};
    swap_bytes24(c, 2);
    EXPECT_EQ(std::vector<unsigned char>(c, c + 6), (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));
    unsigned char d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    swap_bytes32(d, 2);
    EXPECT_EQ(std::vector<unsigned char>(d, d + 8), (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5}));
    unsigned char e[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    swap_bytes64(e, 1);
    EXPECT_EQ(std::vector<unsigned char>(e, e + 8), (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));
}

// Blocks of every length around the copy's four-sample step carry each sample, bit for bit, both
// ways; NaNs and infinities become +0 wherever they fall, and nothing past the block is written.
TEST(SampleConvert, FloatBlocksCarryEverySample)
{
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float values[] = {0.25f, -0.0f, nan_value, 1e30f, -inf_value, denormal, -FLT_MAX, inf_value, 3.5f};
    // Lengths 0 to 9 give every remainder of the four-sample step, with none, one or two full
    // steps before it.
    for (std::size_t n = 0; n <= std::size(values); ++n) {
        for (int type : {st_float32_lsb, st_float32_msb}) {
            SCOPED_TRACE(testing::Message() << "length " << n << " type " << type);
            std::vector<float> in(values, values + n);
            // One sample longer than the block and prefilled with 0xAA, so a write past the end is
            // caught; back gets a -99 guard sample the same way.
            std::vector<unsigned char> device(4 * (n + 1), 0xAA);
            ASSERT_TRUE(convert_from_float(type, in.data(), device.data(), n));
            std::vector<float> back(n + 1, -99.0f);
            // A copy is read because reading may swap bytes in place, and device is still compared
            // afterwards.
            std::vector<unsigned char> read_back(device);
            ASSERT_TRUE(convert_to_float(type, read_back.data(), back.data(), n));
            for (std::size_t i = 0; i < n; ++i) {
                // Finite values, -0.0 and the denormal included, must come through unchanged.
                const float expected = std::isfinite(values[i]) ? values[i] : 0.0f;
                std::vector<unsigned char> bytes(device.begin() + 4 * i, device.begin() + 4 * i + 4);
                EXPECT_EQ(bytes, float_bytes(type, expected)) << i;
                // Bit patterns are compared, because float equality would let -0.0 match +0.0.
                std::uint32_t got, want;
                std::memcpy(&got, &back[i], 4);
                std::memcpy(&want, &expected, 4);
                EXPECT_EQ(got, want) << i;
            }
            EXPECT_EQ(device[4 * n], 0xAA);
            EXPECT_EQ(back[n], -99.0f);
        }
    }
}
