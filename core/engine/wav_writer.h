#pragma once
// WAV render files: the 44-byte header with its sizes patched at the end, and the
// sample encoding the engine writes while it renders.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tessaro
{

class wav_writer
{
  public:
    // Formats: 0 IEEE float 32, 1 PCM 8, 2 PCM 16, 3 PCM 24, 4 PCM 32 bit.
    static constexpr int format_count = 5;

    static int bits_per_sample(int format);
    // Bytes of one interleaved stereo frame: 8 for float, else 2 x format.
    static int frame_bytes(int format);
    // Clamps each channel to -1..1, scales it by 1 - 2^-23 and writes the frame at out.
    static void encode_frame(int format, float left, float right, unsigned char* out);
    // The header of a file holding data_bytes of samples.
    static void header(unsigned char out[44], int format, int sample_rate, std::uint64_t data_bytes);

    wav_writer() = default;
    ~wav_writer();
    wav_writer(const wav_writer&) = delete;
    wav_writer& operator=(const wav_writer&) = delete;

    // The bytes the file's stream gathers before it writes them out in one call.
    static constexpr std::size_t buffer_bytes = std::size_t(1) << 16;

    // Creates the file (truncating one that exists) and writes the header; false when either fails.
    // The stream is fully buffered: blocks of samples reach the file in large writes.
    bool open(const std::wstring& path, int format, int sample_rate);
    std::FILE* file() const { return handle; }
    // Patches both sizes for the data written and closes; false when a write, a seek or the close failed.
    bool close(std::uint64_t data_bytes);
    // Closes without patching (a file given up on).
    void abandon();

  private:
    std::FILE* handle = nullptr;
    // The stream's buffer; it outlives every file the writer opens.
    std::unique_ptr<char[]> buffer;
    int format = 0;
    int rate = 0;
};

} // namespace tessaro
