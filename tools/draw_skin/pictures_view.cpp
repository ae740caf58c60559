/*
 * Paints the list, editor and piano roll images: draw_view_picture maps each image number to a
 * painter for list rows, headings, scroll thumbs and beds, separators, piano key strips and keys,
 * notes, loop and marker regions, or plain fills, and returns false for numbers it does not know.
 * The state picks each fill, mostly by testing exact states first and is_selected or is_disabled
 * after. Several cases draw with translucent alpha, so what lies beneath shows through on the
 * transparent canvas.
 */
#include "platform/path.h"
#include "tools/draw_skin/glyphs.h"
#include "tools/draw_skin/pictures.h"

namespace tessaro::skin_art
{

namespace
{

// A list row: flat, with an accent bar at the left while selected. Everything outside the 6-pixel
// borders is a flat centre, so rows stretch to any size.
void draw_row(canvas& c, double w, double h, state s)
{
    // This chain tests selected before selected_hover, so each of the two gets its own fill.
    const colour fill = s == state::hover            ? rgb(0x30353E)
                        : s == state::pressed        ? pressed_colour
                        : s == state::selected       ? selected_colour
                        : s == state::selected_hover ? selected_hover_colour
                                                     : rgb(0x262A31);
    c.fill_path(path().rounded_rectangle(0, 0, w, h, 2), fill, 255);
    // The accent bar is 3 pixels wide and stops 1 pixel short of the row's top and bottom.
    if (is_selected(s))
        c.fill_path(path().rounded_rectangle(0, 1, 3, h - 2, 1.5), accent_colour, 255);
}

void draw_heading(canvas& c, double w, double h)
{
    c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), rgb(0x20242A), 255);
    // A 1-pixel line on the bottom row separates the heading from the rows below it.
    c.fill_rect(rect(int32_t(w), 1, 0, int32_t(h) - 1), line_colour, 255);
}

void draw_scroll_thumb(canvas& c, double w, double h, state s, bool horizontal)
{
    const colour body = s == state::pressed ? accent_colour
                        : s == state::hover ? rgb(0x6A7382)
                                            : rgb(0x4F5663);
    // Horizontal thumbs are inset 5 pixels from the top and bottom, vertical ones 5 from each
    // side; both are inset 1 along their length.
    if (horizontal)
        c.fill_path(path().rounded_rectangle(1, 5, w - 2, h - 10, 4), body, 255);
    else
        c.fill_path(path().rounded_rectangle(5, 1, w - 10, h - 2, 4), body, 255);
}

void draw_bed(canvas& c, double w, double h, state s)
{
    c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), s == state::pressed ? rgb(0x121418) : rgb(0x181B20), 255);
    // The frame goes on after the fill so it stays visible, and only hover changes its colour.
    c.frame_rect(s == state::hover ? line_hover_colour : rgb(0x2A2F37), rect(int32_t(w), int32_t(h), 0, 0));
}

// Every key is one column of w pixels: light for white keys, dark for black keys, a darker column
// at the right edge of each white key, and a mark at every C.
void draw_key_strip(canvas& c, int32_t key_width, int32_t h, bool selected)
{
    const colour white = selected ? rgb(0x6F93B8) : rgb(0xB9C0CA);
    const colour white_edge = selected ? rgb(0x4D6E90) : rgb(0x7C8490);
    const colour black = selected ? rgb(0x1D3A55) : rgb(0x16181C);
    // One column per MIDI key 0 to 127, so the strip is 128 x key_width pixels wide; 3-pixel keys
    // make 384. Pitch classes 1, 3, 6, 8 and 10 are the black keys.
    for (int key = 0; key < 128; ++key) {
        const int pitch = key % 12;
        const bool is_black = pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
        const int32_t x = key * key_width;
        c.fill_rect(rect(key_width, h, x, 0), is_black ? black : white, 255);
        // At 2 pixels or less the edge would take half the key or more, so narrow keys skip it.
        if (!is_black && key_width > 2)
            c.fill_rect(rect(1, h, x + key_width - 1, 0), white_edge, 255);
        // The C mark is 3 pixels tall at the top and stops short of the edge column when there is
        // one.
        if (pitch == 0)
            c.fill_rect(rect(key_width - (key_width > 2 ? 1 : 0), 3, x, 0),
                        selected ? accent_light_colour : text2_colour, 255);
    }
}

// Keys of the piano roll's key column: a dark keyboard, so that the octave labels (palette colour
// 30, the light caption colour) stay legible on the white keys.
void draw_piano_key(canvas& c, double w, double h, state s, bool black)
{
    colour fill = black ? rgb(0x111316) : rgb(0x373D47);
    if (s == state::pressed)
        fill = black ? rgb(0x1A4A70) : rgb(0x245C88);
    else if (is_selected(s))
        fill = black ? rgb(0x1D3A55) : rgb(0x2E5477);
    // Disabled is applied last, so it overrides the pressed and selected fills.
    if (is_disabled(s))
        fill = black ? rgb(0x111215) : rgb(0x262A31);
    c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), fill, 255);
    c.fill_rect(rect(int32_t(w), 1, 0, int32_t(h) - 1), black ? rgb(0x050607) : rgb(0x2A2F37), 255);
}

void draw_note(canvas& c, double w, double h, state s, colour body)
{
    colour fill = body;
    // These are exact comparisons: selected_hover and hover fall through and keep the body colour.
    if (s == state::selected)
        fill = amber_colour;
    else if (s == state::disabled)
        fill = rgb(0x59616D);
    else if (s == state::disabled_selected)
        fill = rgb(0x7D6A4A);
    else if (s == state::pressed)
        fill = rgb(0x2A6E9E);
    c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), fill, 255);
    // The top two rows are blended a quarter of the way toward bright_colour.
    c.fill_rect(rect(int32_t(w), 2, 0, 0), mix(fill, bright_colour, 0.25), 255);
}

} // namespace

bool draw_view_picture(canvas& c, const skin_image_info& info, state s)
{
    const double w = info.width, h = info.height;
    switch (info.number) {
    case 119:
    case 121:
        draw_row(c, w, h, s);
        return true;
    case 120:
    case 122:
    case 123:
    case 127:
    case 128:
    case 129:
    case 131:
    case 132:
    case 133:
        draw_surface(c, 0, 0, w, h, s, 3);
        return true;
    case 130:
        // The control painter stands behind check boxes that have no picture of their own: its
        // selected look carries the tick.
        draw_surface(c, 0, 0, w, h, s, 3);
        if (is_selected(s))
            draw_glyph(c, glyph::tick, w / 2, h / 2 + press_offset(s), 10,
                       s == state::selected_hover ? accent_light_colour : accent_colour);
        return true;
    case 124:
    case 126:
        draw_heading(c, w, h);
        return true;
    case 125:
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), rgb(0x1F2328), 255);
        return true;
    case 134:
    case 135:
        // 134 is the horizontal thumb and 135 the vertical one.
        draw_scroll_thumb(c, w, h, s, info.number == 134);
        return true;
    case 136:
    case 137:
        draw_bed(c, w, h, s);
        return true;
    case 138:
        // A 2-pixel line at x 2, full height; its colour follows the state.
        c.fill_rect(rect(2, int32_t(h), 2, 0),
                    s == state::pressed ? accent_colour
                    : s == state::hover ? rgb(0x5A6270)
                                        : line_colour,
                    255);
        return true;
    case 139:
        c.fill_rect(rect(int32_t(w), 1, 0, 0), line_colour, 255);
        return true;
    case 141:
    case 142:
        // 141 gives 3-pixel keys and 142 gives 4-pixel keys.
        draw_key_strip(c, info.number == 141 ? 3 : 4, info.height, is_selected(s));
        return true;
    case 144:
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), s == state::pressed ? rgb(0x1A1D22) : rgb(0x20242A),
                    255);
        // A faint line at half height and a line_colour line on the bottom row.
        c.fill_rect(rect(int32_t(w), 1, 0, int32_t(h / 2)), rgb(0x2A2F37), 255);
        c.fill_rect(rect(int32_t(w), 1, 0, int32_t(h) - 1), line_colour, 255);
        return true;
    case 145: {
        const colour fill = s == state::pressed ? rgb(0x1A1D22)
                            : is_selected(s)    ? rgb(0x222C38)
                                                : rgb(0x1F2328);
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), fill, 255);
        c.fill_rect(rect(int32_t(w), 1, 0, int32_t(h) - 1), rgb(0x2A2F37), 255);
        return true;
    }
    case 146:
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), rgb(0x1A1D22), 255);
        return true;
    case 147:
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), rgb(0x22262D), 255);
        return true;
    case 148:
        draw_piano_key(c, w, h, s, true);
        return true;
    case 149:
        draw_piano_key(c, w, h, s, false);
        return true;
    case 150: {
        const colour fill = s == state::pressed ? rgb(0x24476A)
                            : is_selected(s)    ? selected_colour
                            : is_disabled(s)    ? rgb(0x1C1F24)
                                                : raised_colour;
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), fill, 255);
        c.fill_rect(rect(int32_t(w), 1, 0, int32_t(h) - 1), line_colour, 255);
        // Pressed and selected rows add a 3-pixel accent bar at the left.
        if (s == state::pressed || is_selected(s))
            c.fill_rect(rect(3, int32_t(h), 0, 0), accent_colour, 255);
        return true;
    }
    case 151:
    case 152:
        draw_note(c, w, h, s, rgb(0x3C9BE0));
        return true;
    case 153:
        // Hover draws translucent accent at alpha 110; every other state is an opaque fill.
        if (s == state::hover) // the loop region, over the arrangement's extent
            c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), accent_colour, 110);
        else
            c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), rgb(0x2E3D4F), 255);
        return true;
    case 154:
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), green_colour, 255);
        return true;
    case 155:
        // Hover lowers the alpha to 90; every other state is opaque.
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), accent_colour, s == state::hover ? 90 : 255);
        return true;
    case 156:
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), accent_colour, 60);
        return true;
    case 157: {
        const bool on = is_selected(s);
        // In a selected state the border turns bright and the inner fill lighter.
        c.fill_path(path().rounded_rectangle(0, 0, w, h, 3), on ? bright_colour : accent_colour, 255);
        c.fill_path(path().rounded_rectangle(1, 1, w - 2, h - 2, 2), on ? rgb(0x3F7FB8) : rgb(0x2B5B86), 255);
        return true;
    }
    case 158:
        c.fill_rect(rect(int32_t(w), int32_t(h), 0, 0), window_colour, 255);
        return true;
    default:
        // Unknown numbers draw nothing.
        return false;
    }
}

} // namespace tessaro::skin_art
