// Screenshots of windows on the tests' X server: xwd's dump of one window read into RGB pixels,
// and those pixels written as a PNG file (stored, uncompressed blocks) to keep as a test artefact.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace x11_capture
{

struct image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, rows top-down
    std::uint32_t at(int x, int y) const
    {
        // Row-major indexing: pixel (3, 2) of a 10-wide image is element 2 * 10 + 3 = 23.
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// The window's contents through xwd; an empty image when it could not be read (only 24 and 32
// bits per pixel with true colour are read).
inline image capture(const std::string& window_id)
{
    image result;
    // The process id in the name keeps test executables running at the same time from sharing one
    // dump file.
    const std::string path = "/tmp/tessaro_capture_" + std::to_string(::getpid()) + ".xwd";
    if (std::system(("xwd -silent -id " + window_id + " -out " + path + " 2>/dev/null").c_str()) != 0)
        return result;
    std::ifstream in(path, std::ios::binary);
    // If xwd wrote nothing, this reads zero bytes and the size check below returns the empty
    // image.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // XWD header fields are 32-bit big-endian words; word(i) reads the i-th one.
    auto word = [&](std::size_t i) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + i * 4;
        return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    };
    // The header fields read below lie within the first 100 bytes.
    if (bytes.size() < 100)
        return result;
    const std::uint32_t header_size = word(0), width = word(4), height = word(5), byte_order = word(7),
                        bits = word(11), line = word(12), colours = word(19);
    // Pixels follow the header and its 12-byte colour entries; for example, a 108-byte header with
    // 256 colours starts them at 108 + 3072 = 3180.
    const std::size_t start = header_size + std::size_t(colours) * 12;
    // Checked before any pixel is read, so that every row offset lies inside the dump.
    if ((bits != 32 && bits != 24) || width > 10000 || height > 10000 ||
        bytes.size() < start + std::size_t(line) * height)
        return result;
    result.width = int(width);
    result.height = int(height);
    // Rows advance by the header's bytes per line, which may exceed width * step.
    const std::size_t step = bits / 8;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * line + x * step;
            // Byte order 0 reads the first three bytes as blue, green and red; otherwise the last
            // three are red, green and blue, so bytes 00 12 34 56 give 0x123456.
            const std::uint32_t v =
                byte_order == 0
                    ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                    : std::uint32_t(p[step - 3]) << 16 | std::uint32_t(p[step - 2]) << 8 | p[step - 1];
            result.pixels.push_back(v & 0xFFFFFF);
        }
    return result;
}

inline std::uint32_t crc32(const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers big-endian.
inline void put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(v >> shift));
}

inline void chunk(std::string& out, const char* type, const std::string& data)
{
    // The length covers the data alone, while the CRC covers the type and data.
    put32(out, std::uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, crc32(body));
}

inline bool write_png(const image& img, const std::string& path)
{
    std::string raw;
    for (int y = 0; y < img.height; ++y) {
        // Each PNG scanline begins with its filter-type byte.
        raw.push_back(0); // no filter
        for (int x = 0; x < img.width; ++x) {
            const std::uint32_t v = img.at(x, y);
            raw.push_back(char(v >> 16));
            raw.push_back(char(v >> 8));
            raw.push_back(char(v));
        }
    }
    // A zlib stream of stored blocks, then its Adler-32.
    std::string z = "\x78\x01";
    // A stored block holds at most 65535 bytes; at == 0 makes an empty image still emit one empty
    // final block. For example, 100000 bytes become blocks of 65535 and 34465.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The BFINAL bit is set on the last block, with BTYPE 00 (stored), followed by LEN and its
        // complement NLEN, both little-endian.
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        if (raw.empty())
            break;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, std::uint32_t(img.width));
    put32(header, std::uint32_t(img.height));
    // Bit depth 8, colour type 2 (truecolour), then default compression, default filter and no
    // interlace.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return bool(out);
}

} // namespace x11_capture
