/*
 * Paints the rack and meter images: draw_rack_picture maps each image number to a painter for
 * slider thumbs, slider tracks, level meters, master fader caps, display wells, surfaces or name
 * plates, and returns false for numbers it does not know. Meters are built from segments whose
 * colour comes from meter_colour by height, so the zone boundaries follow the linear peak scale.
 * Each painter picks its fills from the state passed in, usually testing the exact pressed, hover
 * and selected_hover states before the broader is_selected.
 */
#include "platform/path.h"
#include "tools/draw_skin/glyphs.h"
#include "tools/draw_skin/pictures.h"

#include <cmath>
#include <numbers>

namespace tessaro::skin_art
{

namespace
{

// Used for the arc angles of the name plate's notch.
constexpr double pi = std::numbers::pi;

// The colour of a meter segment at a height fraction (0 bottom, 1 full scale). Levels are linear
// peaks, so the zones sit at the heights of -12 dBFS and -3 dBFS.
colour meter_colour(double fraction)
{
    // The zone boundaries are 10^(-12/20) ≈ 0.251 and 10^(-3/20) ≈ 0.708 of full height.
    const double amber_from = std::pow(10.0, -12.0 / 20), red_from = std::pow(10.0, -3.0 / 20);
    // Within each zone the blend weight runs from 0 at the zone's bottom to 1 at its top, so
    // fraction 0.125 sits halfway through the green zone.
    if (fraction < amber_from)
        return mix(rgb(0x2FA35C), green_colour, fraction / amber_from);
    if (fraction < red_from)
        return mix(rgb(0xC9D24A), amber_colour, (fraction - amber_from) / (red_from - amber_from));
    return red_colour;
}

// One lit column of segments: 2-pixel segments with 1-pixel gaps, counted from the bottom.
void draw_meter_column(canvas& c, int32_t x, int32_t width, int32_t top, int32_t height, double brightness)
{
    // Starting at height - 2 puts the lowest segment on the last two rows; each step of 3 moves up
    // one segment plus its gap. With height 100, y runs 98, 95, … down to 2.
    for (int32_t y = height - 2; y >= 0; y -= 3) {
        // The fraction is taken from the bottom, so at height 100 the lowest segment is at 0.01.
        const double fraction = (height - y - 1.0) / height;
        colour segment = meter_colour(fraction);
        // A brightness above 1 blends toward bright_colour by the excess, and one below 1 blends
        // toward the dark bed; exactly 1 keeps the zone colour.
        if (brightness > 1)
            segment = mix(segment, bright_colour, brightness - 1);
        else if (brightness < 1)
            segment = mix(rgb(0x14161A), segment, brightness);
        c.fill_rect(rect(width, 2, x, top + y), segment, 255);
    }
}

void draw_thumb(canvas& c, double w, double h, state s, bool vertical_slider)
{
    // selected_hover is tested before is_selected so it can get its own fill.
    const colour body = s == state::pressed          ? rgb(0x5C6573)
                        : s == state::hover          ? rgb(0x565E6B)
                        : s == state::selected_hover ? rgb(0x386590)
                        : is_selected(s)             ? rgb(0x2E5477)
                                                     : rgb(0x4A515C);
    c.fill_path(path().rounded_rectangle(0.5, 0.5, w - 1, h - 1, 3), rgb(0x111317), 255);
    c.fill_path(path().rounded_rectangle(1, 1, w - 2, h - 2, 2.5), body, 255);
    const colour mark = is_selected(s)      ? accent_light_colour
                        : s == state::hover ? bright_colour
                                            : text_colour;
    // The grip line runs across the thumb: a 2-pixel horizontal line at mid height for vertical
    // sliders, a 2-pixel vertical line at mid width otherwise.
    if (vertical_slider)
        c.fill_rect(rect(int32_t(w) - 6, 2, 3, int32_t(h / 2) - 1), mark, 255);
    else
        c.fill_rect(rect(2, int32_t(h) - 6, int32_t(w / 2) - 1, 3), mark, 255);
}

// A slider's track: the groove the thumb runs in, with dB-free quarter marks beside it.
void draw_slider_back(canvas& c, double w, double h, state s, bool vertical)
{
    const colour groove = s == state::pressed ? rgb(0x0B0C0E) : rgb(0x111317);
    const colour marks = s == state::hover || s == state::selected_hover ? rgb(0x5A6270) : line_colour;
    if (vertical) {
        c.fill_path(path().rounded_rectangle(w / 2 - 2, 6, 4, h - 12, 2), groove, 255);
        for (int i = 0; i <= 4; ++i) {
            // Five marks spread evenly from y 9 to h - 9; with h = 118 they fall at 9, 34, 59, 84
            // and 109.
            const int32_t y = int32_t(9 + (h - 18) * i / 4.0);
            c.fill_rect(rect(4, 1, int32_t(w / 2) - 10, y), marks, 255);
            c.fill_rect(rect(4, 1, int32_t(w / 2) + 6, y), marks, 255);
        }
    } else {
        c.fill_path(path().rounded_rectangle(6, h / 2 - 2, w - 12, 4, 2), groove, 255);
        // A horizontal track gets only a centre tick above and below the groove.
        c.fill_rect(rect(1, 4, int32_t(w / 2), 2), marks, 255);
        c.fill_rect(rect(1, 4, int32_t(w / 2), int32_t(h) - 6), marks, 255);
    }
    // The frame is drawn last so the groove and marks cannot cover it.
    if (is_selected(s))
        c.frame_rect(accent_colour, rect(int32_t(w), int32_t(h), 0, 0));
}

void draw_name_plate(canvas& c, double w, double h, state s, colour stripe, bool empty)
{
    // Empty plates are flat and bordered; filled plates use draw_surface and may carry a notch.
    if (empty) {
        const colour fill = s == state::hover            ? rgb(0x262A31)
                            : s == state::pressed        ? pressed_colour
                            : s == state::selected_hover ? selected_hover_colour
                            : is_selected(s)             ? selected_colour
                                                         : rgb(0x1F2228);
        const colour border = s == state::selected_hover ? accent_light_colour
                              : is_selected(s)           ? accent_colour
                                                         : line_colour;
        c.fill_path(path().rounded_rectangle(0.5, 0.5, w - 1, h - 1, 3), border, 255);
        c.fill_path(path().rounded_rectangle(1.5, 1.5, w - 3, h - 3, 2), fill, 255);
        return;
    }
    draw_surface(c, 0.5, 0.5, w - 1, h - 1, s, 3);
    // The kind of the strip shows as a notch in the top-right corner, clear of the text.
    if (stripe != colour())
        c.fill_path(
            path().move_to(w - 9, 1).line_to(w - 4, 1).arc(w - 4, 4, 3, -pi / 2, 0).line_to(w - 1, 9).close(),
            stripe, 255);
}

} // namespace

bool draw_rack_picture(canvas& c, const skin_image_info& info, state s)
{
    const double w = info.width, h = info.height;
    switch (info.number) {
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
        draw_thumb(c, w, h, s, false);
        return true;
    case 53:
    case 55:
        draw_thumb(c, w, h, s, true);
        return true;
    case 54:
        draw_thumb(c, w, h, s, false);
        return true;
    case 51:
    case 52: {
        // Two channels side by side; the meter shows the lower part of each.
        const double brightness = s == state::pressed ? 0.75 : is_selected(s) ? 1.15 : 1.0;
        const int32_t half = info.width / 2;
        // Each column is half - 2 wide, which leaves gaps; a width of 20 gives 8-pixel columns at
        // x 1 and 11.
        draw_meter_column(c, 1, half - 2, 0, info.height, brightness);
        draw_meter_column(c, half + 1, half - 2, 0, info.height, brightness);
        return true;
    }
    case 56: {
        const double brightness = s == state::pressed ? 0.8 : s == state::hover ? 1.12 : 1.0;
        const int32_t half = info.width / 2;
        // A width of 48 gives half 24 and 10-pixel columns at x 7 and 31.
        draw_meter_column(c, 7, half - 14, 0, info.height, brightness);
        draw_meter_column(c, half + 7, half - 14, 0, info.height, brightness);
        return true;
    }
    case 57:
    case 58: {
        // The master level handles: a fader cap over the meter column; red while clipping.
        const bool clip = is_selected(s);
        c.fill_path(path().rounded_rectangle(1.5, 4.5, w - 3, h - 9, 2.5), rgb(0x111317), 255);
        c.fill_path(path().rounded_rectangle(2, 5, w - 4, h - 10, 2), clip ? red_colour : rgb(0xC9CED6), 255);
        // A 2-pixel grip line across the cap at mid height, 4 pixels in from each side.
        c.fill_rect(rect(info.width - 8, 2, 4, info.height / 2 - 1), clip ? bright_colour : rgb(0x2C313A),
                    255);
        return true;
    }
    case 74:
    case 77:
    case 78:
    case 86:
    case 87:
    case 88:
    case 89:
    case 91:
    case 95:
    case 114:
        draw_well(c, 0.5, 0.5, w - 1, h - 1, s, 3);
        // Only image 77 gets the flash, and only in a selected state.
        if (info.number == 77 && is_selected(s)) // the beat flash of the position display
            c.fill_path(path().rounded_rectangle(4, h - 5, w - 8, 2, 1), accent_colour, 255);
        return true;
    case 75:
    case 76:
        draw_surface(c, 1, 1, w - 2, h - 2, s, 3);
        return true;
    case 81:
        // A default colour with empty set to true gives the flat plate with no notch.
        draw_name_plate(c, w, h, s, colour(), true);
        return true;
    case 84:
        draw_name_plate(c, w, h, s, green_colour, false);
        return true;
    case 85:
        draw_name_plate(c, w, h, s, accent_colour, false);
        return true;
    case 102:
    case 103:
        draw_name_plate(c, w, h, s, colour(), true);
        return true;
    case 107:
    case 109:
        draw_name_plate(c, w, h, s, colour(), false);
        return true;
    case 108:
        draw_name_plate(c, w, h, s, accent_colour, false);
        return true;
    case 110:
        draw_surface(c, 0.5, 0.5, w - 1, h - 1, s, 2.5);
        return true;
    case 90:
    case 116:
        draw_slider_back(c, w, h, s, false);
        return true;
    case 115:
    case 117:
        draw_slider_back(c, w, h, s, true);
        return true;
    case 118: {
        const colour body = s == state::pressed ? accent_colour
                            : s == state::hover ? rgb(0x5A6270)
                                                : rgb(0x4A515C);
        c.fill_path(path().rounded_rectangle(1, 4, w - 2, h - 8, 5), body, 255);
        // Three 1 x 6 grip lines, 3 pixels apart, centred on the middle of the handle.
        for (int i = -1; i <= 1; ++i)
            c.fill_rect(rect(1, 6, int32_t(w / 2) + 3 * i, 6),
                        s == state::pressed ? rgb(0x0B1A26) : text2_colour, 255);
        return true;
    }
    default:
        // Unknown numbers draw nothing.
        return false;
    }
}

} // namespace tessaro::skin_art
