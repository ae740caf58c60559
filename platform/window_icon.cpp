/*
 * Keeps one process-wide icon picture in a function-local static and, on request, converts it into
 * the _NET_WM_ICON property of one window.
 */
#include "platform/window_icon.h"

#include "platform/bitmap.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace tessaro
{

namespace
{

bitmap& current()
{
    static bitmap icon;
    return icon;
}

} // namespace

void set_window_icon(const bitmap& picture)
{
    current() = picture;
}

const bitmap& get_window_icon()
{
    return current();
}

void apply_window_icon(uintptr_t window)
{
    const bitmap& icon = current();
    x11_display* x = x11_display::get();
    if (!x || !window || icon.empty())
        return;
    // Width, height, then one ARGB value a pixel, each in a long as Xlib passes 32-bit properties;
    // the bitmap is premultiplied, the property is not.
    std::vector<unsigned long> data;
    data.reserve(2 + std::size_t(icon.width()) * std::size_t(icon.height()));
    data.push_back((unsigned long)icon.width());
    data.push_back((unsigned long)icon.height());
    for (int32_t y = 0; y < icon.height(); ++y)
        for (int32_t i = 0; i < icon.width(); ++i) {
            // Each pixel is four bytes, taken as blue, green, red, alpha; rows lie stride bytes
            // apart.
            const uint8_t* p = icon.bits() + std::size_t(y) * std::size_t(icon.stride()) + std::size_t(i) * 4;
            // A picture without alpha is fully opaque.
            const unsigned a = icon.has_alpha() ? p[3] : 255;
            const auto straight = [a](uint8_t v) {
                // Undoes premultiplication with rounding: a = 128 and v = 64 give (16320 + 64) /
                // 128 = 128; min caps rounding past 255, and a = 0 gives black.
                return a == 0 ? 0u : std::min(255u, (v * 255u + a / 2) / a);
            };
            data.push_back((unsigned long)a << 24 | (unsigned long)straight(p[2]) << 16 |
                           (unsigned long)straight(p[1]) << 8 | straight(p[0]));
        }
    // Replaces any icon the window had; with format 32 Xlib reads the data as longs.
    XChangeProperty(x->display(), Window(window), x->atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
}

} // namespace tessaro
