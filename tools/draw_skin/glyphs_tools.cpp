/*
 * Draws the marks, page-button and rack glyphs that draw_glyph does not draw itself.
 * draw_tool_glyph passes every glyph through three switches in turn. Their case sets do not
 * overlap, so a glyph is drawn by at most one of them, and a glyph in none of them draws nothing.
 * All shapes use the pen's unit coordinates. A few cases build paths directly, either to get
 * curves or to add offsets given in pixels.
 */
#include "tools/draw_skin/glyph_pen.h"

namespace tessaro::skin_art
{

namespace
{

void draw_marks(const pen& p, glyph g)
{
    switch (g) {
    case glyph::close:
        p.line({{-0.55, -0.55}, {0.55, 0.55}});
        p.line({{-0.55, 0.55}, {0.55, -0.55}});
        break;
    case glyph::tick:
        // The tick is stroked 2 wide instead of the default 1.5, so it stays heavier than the
        // other glyph lines. The pen still widens it to 2 × k / 8 in large boxes.
        p.stroke(p.poly({{-0.6, 0.0}, {-0.15, 0.45}, {0.65, -0.45}}, false), 2);
        break;
    case glyph::store:
        p.line({{0, -0.85}, {0, 0.2}});
        p.head(0, 0.25, pi / 2, 0.45);
        // The tray is an open polyline: three sides, with the top left open for the arrow coming
        // down into it.
        p.line({{-0.8, 0.3}, {-0.8, 0.8}, {0.8, 0.8}, {0.8, 0.3}});
        break;
    case glyph::lock:
        // The shackle is the half circle with negative sine (π to 2π). Its two straight legs run
        // down from the arc ends at ±0.42 to the top of the body box.
        p.arc(0, -0.25, 0.42, pi, 2 * pi);
        p.line({{-0.42, -0.25}, {-0.42, 0}});
        p.line({{0.42, -0.25}, {0.42, 0}});
        p.box(-0.7, -0.05, 1.4, 0.9, 1);
        break;
    case glyph::menu:
        for (double v : {-0.5, 0.0, 0.5})
            p.line({{-0.65, v}, {0.65, v}});
        break;
    case glyph::automation:
        // The curve is built from a path directly because poly only makes straight segments. Each
        // control point still goes through the pen's x and y.
        p.stroke(path()
                     .move_to(p.x(-0.9), p.y(0.5))
                     .curve_to(p.x(-0.4), p.y(0.5), p.x(-0.3), p.y(-0.6), p.x(0.2), p.y(-0.6))
                     .line_to(p.x(0.9), p.y(-0.6)));
        p.line({{-0.9, 0.85}, {0.9, 0.85}});
        break;
    case glyph::select:
        // The dashed selection frame: with a = -0.85, -0.4, 0.05 and 0.5, four dashes run along
        // the top edge and four down the left edge. The pointer is then filled over the middle.
        for (int i = 0; i < 4; ++i) {
            const double a = -0.85 + i * 0.45;
            p.box(a, -0.85, 0.25, 0.14);
            p.box(-0.85, a, 0.14, 0.25);
        }
        p.fill_poly({{-0.1, -0.1}, {0.9, 0.25}, {0.45, 0.45}, {0.25, 0.9}});
        break;
    case glyph::speaker_off:
        p.fill_poly({{-0.9, -0.3}, {-0.5, -0.3}, {0.0, -0.75}, {0.0, 0.75}, {-0.5, 0.3}, {-0.9, 0.3}});
        p.line({{0.3, -0.35}, {0.9, 0.35}});
        p.line({{0.3, 0.35}, {0.9, -0.35}});
        break;
    case glyph::headphones:
        p.arc(0, 0.15, 0.72, pi, 2 * pi);
        p.box(-0.95, 0.0, 0.5, 0.9, 1.5);
        p.box(0.45, 0.0, 0.5, 0.9, 1.5);
        break;
    case glyph::accent:
        p.stroke(p.poly({{-0.6, -0.6}, {0.6, 0}, {-0.6, 0.6}}, false), 2);
        break;
    case glyph::velocity:
        for (int i = 0; i < 4; ++i) {
            // Bar heights grow by 0.38: 0.45, 0.83, 1.21 and 1.59. Each bar starts at 0.85 - h, so
            // all four share a bottom at v = 0.85.
            const double h = 0.45 + i * 0.38;
            p.box(-0.9 + i * 0.48, 0.85 - h, 0.3, h);
        }
        break;
    default:
        break;
    }
}

void draw_pages(const pen& p, glyph g)
{
    switch (g) {
    case glyph::folder:
        p.fill(p.poly({{-0.9, -0.65}, {-0.25, -0.65}, {-0.1, -0.45}, {0.9, -0.45}, {0.9, 0.7}, {-0.9, 0.7}}));
        // The strip uses colour(0), with all channels zero, at opacity 90 instead of the pen's
        // ink. This darkens whatever ink the folder has, so the flap line shows in every state
        // colour.
        p.c.fill_path(path().rectangle(p.x(-0.75), p.y(-0.25), 1.5 * p.k, 0.1 * p.k), colour(0), 90);
        break;
    case glyph::books:
        p.box(-0.85, -0.7, 0.35, 1.5, 1);
        p.box(-0.38, -0.55, 0.35, 1.35, 1);
        p.fill_poly({{0.12, -0.6}, {0.45, -0.7}, {0.85, 0.7}, {0.52, 0.8}});
        break;
    case glyph::fullscreen:
        p.line({{-0.85, -0.3}, {-0.85, -0.85}, {-0.3, -0.85}});
        p.line({{0.3, -0.85}, {0.85, -0.85}, {0.85, -0.3}});
        p.line({{0.85, 0.3}, {0.85, 0.85}, {0.3, 0.85}});
        p.line({{-0.3, 0.85}, {-0.85, 0.85}, {-0.85, 0.3}});
        break;
    case glyph::mixer:
        for (int i = 0; i < 3; ++i) {
            // Each of the three faders gets its own cap height: 0.3, -0.35 and 0.05.
            const double u = -0.6 + i * 0.6, knob = i == 0 ? 0.3 : i == 1 ? -0.35 : 0.05;
            p.line({{u, -0.85}, {u, 0.85}});
            p.box(u - 0.25, knob - 0.13, 0.5, 0.26, 1);
        }
        break;
    case glyph::midi:
        p.ring(0, 0, 0.85);
        for (int i = 0; i < 5; ++i) {
            // The five pins sit at 0, π/4, π/2, 3π/4 and π on a radius of 0.5, the half with
            // positive sine. The box at the opposite edge of the ring is the notch.
            const double a = pi * (0.0 + i * 0.25);
            p.disc(std::cos(a) * 0.5, std::sin(a) * 0.5, 0.11);
        }
        p.box(-0.12, -0.85, 0.24, 0.22);
        break;
    case glyph::knob:
        p.ring(0, 0.05, 0.68);
        p.line({{0, 0.05}, {0.38, -0.35}});
        p.arc(0, 0.05, 0.92, pi * 0.75, pi * 2.25);
        break;
    case glyph::editor:
        if (p.k < 6) {
            // The rack's small editor buttons: whole-pixel 1-pixel strokes (a window with a title
            // bar and two dividers) inside a margin of surface, so that no stroke blurs into a
            // lighter smear around the glyph and its faded, disabled look stays legible.
            p.stroke(path().rectangle(p.x(-0.9), p.y(-0.7), 1.8 * p.k, 1.4 * p.k), 1);
            // The title-bar line and the dividers are offset by 2 pixels, not unit coordinates, so
            // the bar stays two pixels tall whatever the box size.
            p.stroke(path().move_to(p.x(-0.9), p.y(-0.7) + 2).line_to(p.x(0.9), p.y(-0.7) + 2), 1);
            for (const double x : {-0.3, 0.3})
                p.stroke(path().move_to(p.x(x), p.y(-0.7) + 2).line_to(p.x(x), p.y(0.7)), 1);
            break;
        }
        p.frame(-0.9, -0.75, 1.8, 1.5, 1);
        p.line({{-0.9, -0.4}, {0.9, -0.4}});
        p.line({{-0.45, -0.05}, {-0.45, 0.5}});
        p.line({{0.0, -0.05}, {0.0, 0.5}});
        p.line({{0.45, -0.05}, {0.45, 0.5}});
        break;
    case glyph::gear:
        for (int i = 0; i < 8; ++i) {
            // Eight teeth, one every π/4, stroked 3 wide from radius 0.55 to 0.88. The body and
            // hub circles are then filled as a single path.
            const double a = i * pi / 4;
            p.stroke(path()
                         .move_to(p.x(std::cos(a) * 0.55), p.y(std::sin(a) * 0.55))
                         .line_to(p.x(std::cos(a) * 0.88), p.y(std::sin(a) * 0.88)),
                     3);
        }
        p.fill(path().circle(p.x(0), p.y(0), 0.62 * p.k).circle(p.x(0), p.y(0), 0.25 * p.k));
        break;
    case glyph::keys:
        p.frame(-0.9, -0.7, 1.8, 1.4, 1);
        for (double u : {-0.45, 0.0, 0.45})
            p.line({{u, -0.7}, {u, 0.7}});
        // Dark keys are boxes centred on the two outer key lines, from the top down to v = 0.1.
        for (double u : {-0.45, 0.45})
            p.box(u - 0.15, -0.7, 0.3, 0.8);
        break;
    case glyph::roll:
        p.line({{-0.9, -0.9}, {-0.9, 0.9}});
        p.box(-0.65, -0.7, 0.6, 0.28, 1);
        p.box(-0.2, -0.15, 0.9, 0.28, 1);
        p.box(0.1, 0.45, 0.6, 0.28, 1);
        break;
    case glyph::lanes:
        for (double v : {-0.65, 0.0, 0.65})
            p.line({{-0.9, v + 0.3}, {0.9, v + 0.3}});
        p.box(-0.85, -0.85, 0.9, 0.4, 1);
        p.box(0.15, -0.2, 0.75, 0.4, 1);
        p.box(-0.5, 0.45, 0.9, 0.4, 1);
        break;
    case glyph::document:
        // The outline is closed from five points, so the cut corner at top right becomes a
        // diagonal. The next line draws the fold.
        p.stroke(p.poly({{-0.65, -0.9}, {0.25, -0.9}, {0.65, -0.5}, {0.65, 0.9}, {-0.65, 0.9}}));
        p.line({{0.25, -0.9}, {0.25, -0.5}, {0.65, -0.5}});
        p.line({{-0.35, 0.05}, {0.35, 0.05}});
        p.line({{-0.35, 0.45}, {0.35, 0.45}});
        break;
    case glyph::options:
        for (int i = 0; i < 3; ++i) {
            // Each of the three slider rows gets its own knob position: 0.35, -0.4 and 0.1.
            const double v = -0.6 + i * 0.6, knob = i == 0 ? 0.35 : i == 1 ? -0.4 : 0.1;
            p.line({{-0.85, v}, {0.85, v}});
            p.disc(knob, v, 0.2);
        }
        break;
    default:
        break;
    }
}

// Handles the glyphs of the rack's channel and routing buttons.
void draw_rack(const pen& p, glyph g)
{
    switch (g) {
    case glyph::send:
        p.ring(-0.3, 0, 0.45);
        p.line({{0.15, 0}, {0.85, 0}});
        p.head(0.8, 0, 0, 0.4);
        break;
    case glyph::chain_in:
        p.frame(-0.1, -0.6, 0.95, 1.2, 1);
        p.line({{-0.9, 0}, {0.25, 0}});
        p.head(0.25, 0, 0, 0.45);
        break;
    case glyph::chain_out:
        p.frame(-0.85, -0.6, 0.95, 1.2, 1);
        p.line({{-0.2, 0}, {0.85, 0}});
        p.head(0.85, 0, 0, 0.45);
        break;
    case glyph::keytrack:
        p.frame(-0.9, -0.1, 1.8, 0.85, 1);
        for (double u : {-0.45, 0.0, 0.45})
            p.line({{u, -0.1}, {u, 0.75}});
        p.line({{-0.6, -0.55}, {0.6, -0.55}});
        p.head(0.65, -0.55, 0, 0.35);
        p.head(-0.65, -0.55, pi, 0.35);
        break;
    case glyph::prepost:
        p.line({{-0.9, 0}, {0.9, 0}});
        p.box(-0.15, -0.7, 0.3, 1.4, 1);
        p.disc(-0.55, 0, 0.2);
        break;
    case glyph::thru:
        p.line({{-0.9, 0}, {0.7, 0}});
        p.head(0.75, 0, 0, 0.45);
        p.line({{-0.3, -0.6}, {-0.3, 0.6}});
        break;
    case glyph::sends:
        for (int i = 0; i < 3; ++i) {
            const double u = -0.6 + i * 0.6;
            p.line({{u, -0.75}, {u, 0.75}});
            // The middle send knob sits higher, at -0.3, than the outer two at 0.15. Each knob box
            // is centred on its value.
            p.box(u - 0.2, (i == 1 ? -0.3 : 0.15) - 0.1, 0.4, 0.2);
        }
        break;
    case glyph::levels:
        p.box(-0.55, -0.2, 0.4, 1.0);
        p.box(0.15, -0.55, 0.4, 1.35);
        break;
    case glyph::plug:
        p.line({{-0.3, -0.9}, {-0.3, -0.45}});
        p.line({{0.3, -0.9}, {0.3, -0.45}});
        p.fill(p.poly({{-0.6, -0.45}, {0.6, -0.45}, {0.6, 0.05}, {0.2, 0.45}, {-0.2, 0.45}, {-0.6, 0.05}}));
        p.line({{0, 0.45}, {0, 0.9}});
        break;
    default:
        break;
    }
}

} // namespace

// Since no glyph appears in more than one switch, the call order changes nothing. A glyph added to
// two switches would be drawn twice, once over the other.
void draw_tool_glyph(const pen& p, glyph g)
{
    draw_marks(p, g);
    draw_pages(p, g);
    draw_rack(p, g);
}

} // namespace tessaro::skin_art
