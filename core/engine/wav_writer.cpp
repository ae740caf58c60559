/*
 * Encodes float samples as 8, 16, 24 or 32-bit PCM or 32-bit float, and writes stereo WAV files.
 * open writes a 44-byte header with both sizes 0 and gives the buffered stream through file() for
 * the engine's raw writes. close then seeks back and patches the RIFF size at offset 4 and the
 * data size at offset 40.
 */
#include "core/engine/wav_writer.h"

#include "platform/utf.h"

#include <algorithm>
#include <cstring>

namespace tessaro
{

namespace
{

// Little-endian, as the RIFF fields require.
void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The RIFF sizes are 32-bit; a longer render keeps the largest size they can hold.
std::uint32_t size32(std::uint64_t v)
{
    // Example: 5,000,000,000 bytes become 4,294,967,295.
    return std::uint32_t(std::min<std::uint64_t>(v, 0xFFFFFFFFu));
}

void encode(int format, float value, unsigned char* out)
{
    // The scale keeps full scale within each integer range. For 16-bit, 1 gives 32767.4996, stored
    // as 32767, and -1 truncates toward zero to -32767. For 8-bit unsigned, 1 gives 255 and -1
    // gives 0.
    const double x = double(std::clamp(value, -1.0f, 1.0f)) * 0.99999988079071;
    switch (format) {
    case 1:
        out[0] = std::uint8_t(int(128.0 + 127.5 * x));
        break;
    case 2:
        put16(out, std::uint32_t(std::int32_t(32767.5 * x)));
        break;
    case 3: {
        const std::uint32_t v = std::uint32_t(std::int32_t(8388607.5 * x));
        out[0] = std::uint8_t(v);
        out[1] = std::uint8_t(v >> 8);
        out[2] = std::uint8_t(v >> 16);
        break;
    }
    case 4:
        put32(out, std::uint32_t(std::int32_t(2147483647.5 * x)));
        break;
    // Format 0 and any unknown format are written as 32-bit IEEE float bits.
    default: {
        const float f = float(x);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(out, bits);
        break;
    }
    }
}

} // namespace

int wav_writer::bits_per_sample(int format)
{
    return format >= 1 && format <= 4 ? format * 8 : 32;
}

int wav_writer::frame_bytes(int format)
{
    return format >= 1 && format <= 4 ? format * 2 : 8;
}

void wav_writer::encode_frame(int format, float left, float right, unsigned char* out)
{
    // Half a frame is one sample; left comes first, then right.
    const int half = frame_bytes(format) / 2;
    encode(format, left, out);
    encode(format, right, out + half);
}

void wav_writer::header(unsigned char out[44], int format, int sample_rate, std::uint64_t data_bytes)
{
    // Block align is the bytes per stereo frame, e.g. 4 for 16-bit, so the byte rate at 44100 Hz
    // is 176400.
    const int align = bits_per_sample(format) * 2 / 8;
    std::memcpy(out, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 header bytes plus the data.
    put32(out + 4, size32(data_bytes + 36));
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    // Tag 1 is PCM and tag 3 is IEEE float.
    put16(out + 20, format >= 1 && format <= 4 ? 1 : 3);
    put16(out + 22, 2);
    put32(out + 24, std::uint32_t(sample_rate));
    put32(out + 28, std::uint32_t(sample_rate) * std::uint32_t(align));
    put16(out + 32, std::uint32_t(align));
    put16(out + 34, std::uint32_t(bits_per_sample(format)));
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, size32(data_bytes));
}

wav_writer::~wav_writer()
{
    abandon();
}

bool wav_writer::open(const std::wstring& path, int format_, int sample_rate)
{
    abandon();
    // Out-of-range formats clamp, e.g. 7 to 4 and -1 to 0.
    format = std::clamp(format_, 0, format_count - 1);
    rate = sample_rate;
    handle = std::fopen(to_native_path(path).c_str(), "wb");
    if (!handle)
        return false;
    if (!buffer)
        buffer.reset(new char[buffer_bytes]);
    // setvbuf must come before any I/O on the stream. The buffer is allocated once and reused by
    // later files.
    std::setvbuf(handle, buffer.get(), _IOFBF, buffer_bytes);
    unsigned char h[44];
    header(h, format, rate, 0);
    // Both sizes stay 0 until the data is complete.
    put32(h + 4, 0);
    if (std::fwrite(h, 1, sizeof h, handle) != sizeof h) {
        abandon();
        return false;
    }
    return true;
}

bool wav_writer::close(std::uint64_t data_bytes)
{
    if (!handle)
        return false;
    unsigned char sizes[4];
    // Sizes past the 32-bit fields would contradict the data: such a file is a failure.
    bool ok = std::fflush(handle) == 0 && !std::ferror(handle) && data_bytes <= 0xFFFFFFFFull - 36;
    put32(sizes, size32(data_bytes + 36));
    // Each patch is still attempted after an earlier failure; ok only records it.
    if (std::fseek(handle, 4, SEEK_SET) == 0)
        ok = std::fwrite(sizes, 1, 4, handle) == 4 && ok;
    else
        ok = false;
    put32(sizes, size32(data_bytes));
    if (std::fseek(handle, 40, SEEK_SET) == 0)
        ok = std::fwrite(sizes, 1, 4, handle) == 4 && ok;
    else
        ok = false;
    // The stream is closed and the handle cleared even when a step failed.
    ok = std::fclose(handle) == 0 && ok;
    handle = nullptr;
    return ok;
}

void wav_writer::abandon()
{
    if (handle)
        std::fclose(handle);
    handle = nullptr;
}

} // namespace tessaro
