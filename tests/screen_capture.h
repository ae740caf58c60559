// Reads a window's pixels from the X server (xwd) into a bitmap, so that tests check what the
// server shows rather than what the program believes it drew.
#pragma once

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "screenshot_support.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::test
{

namespace detail
{

inline uint32_t be32(const std::vector<uint8_t>& d, std::size_t at)
{
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

inline int mask_shift(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace detail

// The window's contents as an opaque bitmap; empty when xwd fails or gives an unknown format
// (only 32-bit ZPixmap images, as Xvfb's 24-bit screen gives them, are read).
inline bitmap capture_window(uintptr_t window_id)
{
    bitmap out;
    FILE* pipe = popen(("xwd -silent -id " + std::to_string(window_id) + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    std::vector<uint8_t> d;
    uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        d.insert(d.end(), buffer, buffer + n);
    pclose(pipe);
    if (d.size() < 100)
        return out;
    using detail::be32;
    const uint32_t header_size = be32(d, 0);
    const uint32_t format = be32(d, 8);
    const int32_t width = int32_t(be32(d, 16));
    const int32_t height = int32_t(be32(d, 20));
    const uint32_t byte_order = be32(d, 28);
    const uint32_t bits_per_pixel = be32(d, 44);
    const uint32_t bytes_per_line = be32(d, 48);
    const uint32_t masks[3] = {be32(d, 56), be32(d, 60), be32(d, 64)};
    const uint32_t colours = be32(d, 76);
    const std::size_t data = std::size_t(header_size) + std::size_t(colours) * 12;
    if (format != 2 || bits_per_pixel != 32 || width <= 0 || height <= 0 ||
        data + std::size_t(bytes_per_line) * std::size_t(height) > d.size() ||
        !out.allocate(width, height, false))
        return out;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = d.data() + data + std::size_t(y) * bytes_per_line + std::size_t(x) * 4;
            const uint32_t v =
                byte_order == 0
                    ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                    : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
            uint8_t* q = out.bits() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            q[2] = uint8_t((v & masks[0]) >> detail::mask_shift(masks[0]));
            q[1] = uint8_t((v & masks[1]) >> detail::mask_shift(masks[1]));
            q[0] = uint8_t((v & masks[2]) >> detail::mask_shift(masks[2]));
            q[3] = 255;
        }
    return out;
}

// 0xRRGGBB of a bitmap pixel (colours as stored, premultiplied).
inline uint32_t rgb_at(const bitmap& b, int x, int y)
{
    const uint8_t* p = b.bits() + (std::size_t(y) * std::size_t(b.width()) + std::size_t(x)) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline uint8_t alpha_at(const bitmap& b, int x, int y)
{
    return b.bits()[(std::size_t(y) * std::size_t(b.width()) + std::size_t(x)) * 4 + 3];
}

inline bool same_pixels(const bitmap& a, const bitmap& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.bits(), b.bits(), std::size_t(a.stride()) * std::size_t(a.height())) == 0;
}

// The share of pixels (every other one in each direction) that differ between two pictures; 1 when
// their sizes differ.
inline double changed_share(const bitmap& a, const bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.width() == 0 || a.height() == 0)
        return 1.0;
    long changed = 0, all = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2, ++all)
            changed += rgb_at(a, x, y) != rgb_at(b, x, y);
    return double(changed) / double(all);
}

// The pixels of an area of the bitmap.
inline std::vector<uint32_t> pixels_of(const bitmap& b, const rect& r)
{
    std::vector<uint32_t> out;
    for (int y = r.y; y < r.y + r.height && y < b.height(); ++y)
        for (int x = r.x; x < r.x + r.width && x < b.width(); ++x)
            out.push_back(rgb_at(b, x, y));
    return out;
}

// Whether the picture shows more than one colour: a window not painted yet is one plain colour.
inline bool painted(const bitmap& b)
{
    for (int y = 0; y < b.height(); y += 4)
        for (int x = 0; x < b.width(); x += 4)
            if (rgb_at(b, x, y) != rgb_at(b, 0, 0))
                return true;
    return false;
}

// Captures the window until its picture meets the condition and then holds still between two
// captures a few frames of the 40 ms tick apart, so that the program has handled what came before
// and painted it; the last capture, which may miss the condition when the time ran out.
template <class condition>
bitmap capture_window_when(uintptr_t window_id, condition meets, int timeout_ms = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bitmap last = capture_window(window_id);
    for (;;) {
        const bool wanted = last.width() > 0 && meets(last);
        if (!wanted && std::chrono::steady_clock::now() >= until)
            return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(wanted ? 150 : 50));
        bitmap next = capture_window(window_id);
        if (wanted && (same_pixels(next, last) || std::chrono::steady_clock::now() >= until))
            return next;
        last = std::move(next);
    }
}

// The window's picture once it holds still.
inline bitmap capture_window_settled(uintptr_t window_id, int timeout_ms = 20000)
{
    return capture_window_when(
        window_id, [](const bitmap&) { return true; }, timeout_ms);
}

// The window's contents now, kept as a test artefact under that name.
inline bitmap save_window_shot(uintptr_t window_id, const std::string& name)
{
    bitmap b = capture_window(window_id);
    if (b.width() > 0) {
        canvas c(size(b.width(), b.height()));
        c.draw_bitmap(point(0, 0), b, 255);
        screenshot::save(c, name);
    }
    return b;
}

} // namespace tessaro::test
