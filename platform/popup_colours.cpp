/*
 * Checks and fixes the legibility of popup colours by WCAG contrast. Each channel is linearised
 * from sRGB and weighted into a relative luminance, and two luminances give a ratio from 1 to 21.
 * reach moves a failing ink towards black or white. The one stored set lives in a function-local
 * static, which set_popup_colours fills only after legible has run.
 */
#include "platform/popup_colours.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tessaro
{

namespace
{

double channel_luminance(uint8_t v)
{
    const double s = v / 255.0;
    // The sRGB curve is linear below 0.04045 and a 2.4 power above it, giving 0 for 0 and 1 for
    // 255.
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(colour c)
{
    return 0.2126 * channel_luminance(c.red()) + 0.7152 * channel_luminance(c.green()) +
           0.0722 * channel_luminance(c.blue());
}

colour blend(colour from, colour to, double amount)
{
    auto mixed = [amount](uint8_t a, uint8_t b) { return uint32_t(std::lround(a + (b - a) * amount)); };
    return colour(mixed(from.red(), to.red()) | mixed(from.green(), to.green()) << 8 |
                  mixed(from.blue(), to.blue()) << 16);
}

double worst_ratio(colour ink, std::initializer_list<colour> surfaces)
{
    // 21 is the largest possible ratio, so an empty list of surfaces always counts as met.
    double worst = 21;
    for (colour s : surfaces)
        worst = std::min(worst, contrast_ratio(ink, s));
    return worst;
}

// The ink, moved in steps towards black or white (the end that contrasts more with the surfaces)
// until it reaches the ratio on all of them or can go no further.
colour reach(colour ink, std::initializer_list<colour> surfaces, double ratio)
{
    if (worst_ratio(ink, surfaces) >= ratio)
        return ink;
    const colour black(0x000000), white(0xFFFFFF);
    const colour end = worst_ratio(white, surfaces) >= worst_ratio(black, surfaces) ? white : black;
    // Twenty steps of 5%. Step 20 lands exactly on the end, and if even that falls short, the end
    // is returned as the closest it can get.
    for (int step = 1; step <= 20; ++step) {
        const colour moved = blend(ink, end, step / 20.0);
        if (worst_ratio(moved, surfaces) >= ratio)
            return moved;
    }
    return end;
}

popup_colours& current()
{
    // Built from the defaults on first use, so calling get_popup_colours before any set gives the
    // defaults without passing them through legible.
    static popup_colours colours = default_popup_colours();
    return colours;
}

} // namespace

popup_colours default_popup_colours()
{
    popup_colours c;
    c.panel = make_colour(0x23272E);
    c.raised = make_colour(0x2C313A);
    c.line = make_colour(0x3A404A);
    c.text = make_colour(0xE8EBF0);
    c.hover = make_colour(0x353B45);
    c.selected = make_colour(0x1D3A55);
    c.disabled = make_colour(0x848C9A);
    c.accent = make_colour(0x4FB3FF);
    return c;
}

double contrast_ratio(colour a, colour b)
{
    const double la = luminance(a), lb = luminance(b);
    // For white on black: (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

popup_colours legible(popup_colours c)
{
    c.text = reach(c.text, {c.panel, c.raised, c.hover, c.selected}, 4.5);
    c.disabled = reach(c.disabled, {c.panel}, 3.0);
    return c;
}

void set_popup_colours(const popup_colours& c)
{
    current() = legible(c);
}

const popup_colours& get_popup_colours()
{
    return current();
}

} // namespace tessaro
