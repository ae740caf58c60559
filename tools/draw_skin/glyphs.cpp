/*
 * Draws the media and arrow glyphs and hands every other glyph to draw_tool_glyph. draw_glyph
 * builds one pen whose scale k is half the box, so the unit square from -1 to 1 fills the box, and
 * then chooses a drawing function by the glyph's place in the enum. Each switch ignores glyphs it
 * does not handle through its default case. All shapes are given in unit coordinates, with pixel
 * radii and widths passed to the pen where they are not scaled.
 */
#include "tools/draw_skin/glyphs.h"

#include "tools/draw_skin/glyph_pen.h"

namespace tessaro::skin_art
{

namespace
{

// Handles play through sync. Worked example: play in a 16-pixel box centred at (8, 8) has k = 8,
// so its corners land at (3.04, 1.6), (14.4, 8) and (3.04, 14.4).
void draw_media(const pen& p, glyph g)
{
    switch (g) {
    case glyph::play:
        p.fill_poly({{-0.62, -0.8}, {0.8, 0}, {-0.62, 0.8}});
        break;
    case glyph::stop:
        // The last argument of box is a corner radius in pixels, not unit coordinates, so the
        // rounding stays 1 pixel at every size.
        p.box(-0.7, -0.7, 1.4, 1.4, 1);
        break;
    case glyph::record:
        p.disc(0, 0, 0.78);
        break;
    case glyph::rewind:
        p.box(-0.9, -0.75, 0.28, 1.5);
        p.fill_poly({{-0.55, 0}, {0.15, -0.75}, {0.15, 0.75}});
        p.fill_poly({{0.15, 0}, {0.85, -0.75}, {0.85, 0.75}});
        break;
    case glyph::backward:
        p.fill_poly({{-0.9, 0}, {0, -0.75}, {0, 0.75}});
        p.fill_poly({{0, 0}, {0.9, -0.75}, {0.9, 0.75}});
        break;
    case glyph::forward:
        p.fill_poly({{0.9, 0}, {0, -0.75}, {0, 0.75}});
        p.fill_poly({{0, 0}, {-0.9, -0.75}, {-0.9, 0.75}});
        break;
    case glyph::loop:
        // The arc with negative sine (1.12π to 1.88π) and the one with positive sine (0.12π to
        // 0.88π) leave gaps at both sides, and a head sits at each gap pointing along +v or -v.
        p.arc(0, 0, 0.7, pi * 1.12, pi * 1.88);
        p.arc(0, 0, 0.7, pi * 0.12, pi * 0.88);
        p.head(0.66, -0.22, pi * 0.5);
        p.head(-0.66, 0.22, pi * 1.5);
        break;
    case glyph::clip:
        p.frame(-0.9, -0.65, 1.8, 1.3, 2);
        p.box(-0.6, -0.35, 0.5, 0.22);
        p.box(-0.1, -0.05, 0.45, 0.22);
        p.box(0.25, 0.25, 0.35, 0.22);
        break;
    case glyph::sync:
        p.ring(-0.35, 0, 0.5);
        p.ring(0.35, 0, 0.5);
        break;
    default:
        break;
    }
}

// Handles the arrows, chevrons and tree triangles, and also the navigation, zoom, undo, redo,
// stretch, cycle and length glyphs that draw_glyph routes here.
void draw_arrows(const pen& p, glyph g)
{
    switch (g) {
    case glyph::arrow_up:
        p.fill_poly({{-0.7, 0.35}, {0, -0.4}, {0.7, 0.35}});
        break;
    case glyph::arrow_down:
        p.fill_poly({{-0.7, -0.35}, {0, 0.4}, {0.7, -0.35}});
        break;
    case glyph::arrow_left:
        p.fill_poly({{0.35, -0.7}, {-0.4, 0}, {0.35, 0.7}});
        break;
    case glyph::arrow_right:
        p.fill_poly({{-0.35, -0.7}, {0.4, 0}, {-0.35, 0.7}});
        break;
    case glyph::chevron_up:
        p.line({{-0.6, 0.3}, {0, -0.3}, {0.6, 0.3}});
        break;
    case glyph::chevron_down:
        p.line({{-0.6, -0.3}, {0, 0.3}, {0.6, -0.3}});
        break;
    case glyph::chevron_left:
        p.line({{0.3, -0.6}, {-0.3, 0}, {0.3, 0.6}});
        break;
    case glyph::chevron_right:
        p.line({{-0.3, -0.6}, {0.3, 0}, {-0.3, 0.6}});
        break;
    case glyph::tree_right:
        p.fill_poly({{-0.25, -0.5}, {0.35, 0}, {-0.25, 0.5}});
        break;
    case glyph::tree_down:
        p.fill_poly({{-0.5, -0.25}, {0.5, -0.25}, {0, 0.35}});
        break;
    case glyph::go_back:
        p.line({{0.75, 0}, {-0.6, 0}});
        p.line({{-0.1, -0.55}, {-0.7, 0}, {-0.1, 0.55}});
        break;
    case glyph::go_forward:
        p.line({{-0.75, 0}, {0.6, 0}});
        p.line({{0.1, -0.55}, {0.7, 0}, {0.1, 0.55}});
        break;
    case glyph::zoom_horizontal:
        p.line({{-0.75, 0}, {0.75, 0}});
        p.head(-0.72, 0, pi);
        p.head(0.72, 0, 0);
        break;
    case glyph::zoom_vertical:
    // updown shares the double-headed vertical arrow with zoom_vertical and only adds the
    // horizontal bar.
    case glyph::updown:
        p.line({{0, -0.75}, {0, 0.75}});
        p.head(0, -0.72, -pi / 2);
        p.head(0, 0.72, pi / 2);
        if (g == glyph::updown)
            p.line({{-0.7, 0}, {0.7, 0}});
        break;
    case glyph::undo:
        // The arc runs from π to 2.35π, more than half a turn. The head sits near its starting
        // end, tilted 0.3 radians from straight up.
        p.arc(0.1, 0.15, 0.55, pi * 1.0, pi * 2.35);
        p.head(-0.45, 0.05, -pi / 2 - 0.3, 0.5);
        break;
    case glyph::redo:
        p.arc(-0.1, 0.15, 0.55, pi * 0.65, pi * 2.0);
        p.head(0.45, 0.05, -pi / 2 + 0.3, 0.5);
        break;
    case glyph::stretch:
        p.line({{-0.85, -0.6}, {-0.85, 0.6}});
        p.line({{0.85, -0.6}, {0.85, 0.6}});
        p.line({{-0.6, 0}, {0.6, 0}});
        p.head(-0.55, 0, pi, 0.35);
        p.head(0.55, 0, 0, 0.35);
        break;
    case glyph::cycle:
        p.arc(0, 0, 0.65, -pi * 0.35, pi * 1.35);
        p.head(0.42, -0.55, -pi * 0.1, 0.45);
        break;
    case glyph::length:
        p.box(-0.85, -0.2, 1.2, 0.4, 1);
        p.line({{0.55, -0.55}, {0.55, 0.55}});
        p.head(0.75, 0, 0, 0.3);
        break;
    default:
        break;
    }
}

} // namespace

// With k = box / 2, a 16-pixel box gives k = 8 and strokes of max(1.5, 1.5 × 8 / 8) = 1.5 pixels.
// A 24-pixel box gives k = 12 and 2.25 pixels. Boxes of 16 or less keep the 1.5-pixel minimum.
void draw_glyph(canvas& c, glyph g, double centre_x, double centre_y, double box, colour ink)
{
    const pen p{c, centre_x, centre_y, box / 2, ink};
    // The routing depends on enum order: every value up to sync is a media glyph, and arrow_up to
    // tree_down is a contiguous run. The other arrow-like glyphs lie elsewhere in the enum and
    // must be listed one by one. A new glyph that is not added here falls through to
    // draw_tool_glyph.
    if (g <= glyph::sync)
        draw_media(p, g);
    else if ((g >= glyph::arrow_up && g <= glyph::tree_down) || g == glyph::go_back ||
             g == glyph::go_forward || g == glyph::zoom_horizontal || g == glyph::zoom_vertical ||
             g == glyph::updown || g == glyph::undo || g == glyph::redo || g == glyph::stretch ||
             g == glyph::cycle || g == glyph::length)
        draw_arrows(p, g);
    else
        draw_tool_glyph(p, g);
}

} // namespace tessaro::skin_art
