// Saves a canvas as a PNG file for the test artefacts: uncompressed deflate blocks, so that no
// image library is needed; the files are larger but every viewer reads them. Every saved
// screenshot of a widget tree is checked for legible text: in the box of each shown label, the
// two dominant colours (the ground and the ink) must reach the contrast the label's state asks.
#pragma once

#include "gui/toolkit/label.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/popup_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace screenshot
{

inline uint32_t crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

inline void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// The folder of the artefacts: <build>/test_artefacts, or $TESSARO_TEST_ARTEFACTS when set (runs of
// one build at the same time each keep their own).
inline std::filesystem::path folder()
{
    const char* chosen = std::getenv("TESSARO_TEST_ARTEFACTS");
    const std::filesystem::path p = chosen && *chosen ? std::filesystem::path(chosen)
                                                      : std::filesystem::path(TESSARO_BINARY_DIR) / "test_artefacts";
    std::filesystem::create_directories(p);
    return p;
}

// Whether a pixel is a blend of two colours (the edge of a glyph on its ground).
inline bool blend_of(uint32_t p, uint32_t a, uint32_t b)
{
    auto ch = [](uint32_t v, int s) { return int(v >> s & 0xFF); };
    int widest = 0;
    for (int s : {0, 8, 16})
        if (std::abs(ch(b, s) - ch(a, s)) > std::abs(ch(b, widest) - ch(a, widest)))
            widest = s;
    const int span = ch(b, widest) - ch(a, widest);
    const double t = span == 0 ? 0 : std::clamp(double(ch(p, widest) - ch(a, widest)) / span, 0.0, 1.0);
    for (int s : {0, 8, 16})
        if (std::abs(ch(p, s) - (ch(a, s) + t * (ch(b, s) - ch(a, s)))) > 24)
            return false;
    return true;
}

// WCAG contrast of two 0xRRGGBB colours.
inline double contrast(uint32_t a, uint32_t b)
{
    return tessaro::contrast_ratio(tessaro::make_colour(a), tessaro::make_colour(b));
}

inline tessaro::rect overlap(tessaro::rect a, const tessaro::rect& b)
{
    a.intersect(b);
    return a;
}

inline uint32_t rgb_at(const tessaro::canvas& c, int64_t x, int64_t y)
{
    const uint8_t* p = c.pixels() + std::size_t(y) * std::size_t(c.stride()) + std::size_t(x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The two colours a box of text is made of: the ground, its most frequent colour, and the ink,
// the colour that differs most from the ground among those that cover at least two pixels (single
// pixels are the edges of shapes). Empty when the box shows one colour only.
struct two_colours {
    uint32_t ground = 0;
    uint32_t ink = 0;
    double ratio = 1;
};

inline std::optional<two_colours> dominant_colours(const tessaro::canvas& c, tessaro::rect box)
{
    box = overlap(box, tessaro::rect(c.width(), c.height(), 0, 0));
    std::map<uint32_t, int> counts;
    for (int64_t y = box.y; y < box.bottom(); ++y)
        for (int64_t x = box.x; x < box.right(); ++x)
            ++counts[rgb_at(c, x, y)];
    if (counts.empty())
        return std::nullopt;
    two_colours out;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) {
            most = n;
            out.ground = colour;
        }
    bool found = false;
    for (const auto& [colour, n] : counts)
        if (n >= 2 && colour != out.ground && contrast(colour, out.ground) > out.ratio) {
            out.ratio = contrast(colour, out.ground);
            out.ink = colour;
            found = true;
        }
    if (!found)
        return std::nullopt;
    return out;
}

// A text on screen and the contrast it must reach.
struct text_box {
    tessaro::rect box;
    double needed = 4.5;
    std::string what;
};

// The boxes of the shown labels of a widget tree with text, within their padding and the visible
// part of the tree. A label disabled with its disabled parent asks 3:1; every other label 4.5:1,
// including those disabled on their own, which the pages use as inert captions.
inline void label_boxes(const tessaro::widget_imp& w, std::vector<text_box>& out)
{
    if (!w.is_visible() || !w.is_shown() || w.clip().is_empty())
        return;
    if (const auto* l = dynamic_cast<const tessaro::label*>(&w.owner())) {
        const std::wstring& text = l->text();
        if (text.find_first_not_of(L' ') != std::wstring::npos) {
            const tessaro::spacing4& pad = w.padding();
            const tessaro::point at = w.absolute_position();
            const tessaro::size extent = w.get_size();
            const tessaro::rect inner(extent.width - pad.left - pad.right,
                                      extent.height - pad.top - pad.bottom, at.x + pad.left, at.y + pad.top);
            std::string what(text.begin(), text.end());
            out.push_back({overlap(inner, w.clip()),
                           w.has(tessaro::flag_enabled) && !w.is_enabled() ? 3.0 : 4.5, what});
        }
    }
    for (const tessaro::widget_imp* child : w.children())
        label_boxes(*child, out);
}

inline std::vector<text_box> label_boxes(const tessaro::widget& root)
{
    std::vector<text_box> out;
    label_boxes(root.imp(), out);
    return out;
}

// The faults of the texts in the boxes, one line each.
inline std::vector<std::string> text_faults(const tessaro::canvas& c, const std::vector<text_box>& boxes)
{
    std::vector<std::string> faults;
    for (const text_box& t : boxes) {
        if (t.box.is_empty())
            continue;
        const std::optional<two_colours> found = dominant_colours(c, t.box);
        if (!found || found->ratio >= t.needed)
            continue;
        char line[160];
        std::snprintf(line, sizeof line, "\"%s\" at (%d, %d): #%06X on #%06X is %.2f:1, below %.1f:1",
                      t.what.c_str(), t.box.x, t.box.y, unsigned(found->ink), unsigned(found->ground),
                      found->ratio, t.needed);
        faults.push_back(line);
    }
    return faults;
}

// Writes the canvas's back buffer (or a part of it) as an RGB PNG; returns the path.
inline std::string save(const tessaro::canvas& c, const std::string& name)
{
    const int w = c.width(), h = c.height();
    std::vector<uint8_t> raw;
    raw.reserve(std::size_t(h) * (w * 3 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        const uint8_t* row = c.pixels() + std::size_t(y) * c.stride();
        for (int x = 0; x < w; ++x) {
            raw.push_back(row[x * 4 + 2]);
            raw.push_back(row[x * 4 + 1]);
            raw.push_back(row[x * 4 + 0]);
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
        if (n == 0)
            break;
    }
    put32(z, (b << 16) | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    put32(header, uint32_t(w));
    put32(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    const std::string path = (folder() / (name + ".png")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    return path;
}

// Saves the screenshot of a widget tree and checks the text of every label it shows.
inline std::string save(const tessaro::canvas& c, const std::string& name, const tessaro::widget& root)
{
    const std::string path = save(c, name);
    for (const std::string& fault : text_faults(c, label_boxes(root)))
        ADD_FAILURE() << name << ": " << fault;
    return path;
}

} // namespace screenshot
