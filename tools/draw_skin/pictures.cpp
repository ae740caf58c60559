/*
 * Draws each skin image from its number and state. Fixed tables map image numbers to glyph icons,
 * captioned head buttons and painted buttons. draw_button_picture searches those tables in that
 * order, then a switch of special numbers, and draws the first match. draw_image_set sends the
 * clip editor tiles to draw_view_picture first, then tries the button pictures. Only when neither
 * applies does it fall back to the rack, view and page painters, with their whole look faded for
 * disabled states.
 */
#include "tools/draw_skin/pictures.h"

#include "platform/font.h"
#include "platform/path.h"
#include "tools/draw_skin/glyphs.h"

#include <cstring>
#include <functional>

namespace tessaro::skin_art
{

namespace
{

// number is matched against skin_image_info::number. box is the glyph's side in pixels. on is the
// ink for the selected state.
struct glyph_icon {
    int number;
    glyph shape;
    double box;
    colour on;
};

// Icons drawn over a painter or a cell: the glyph alone on a transparent ground.
constexpr glyph_icon icons[] = {
    {8, glyph::close, 10, text_colour},
    {9, glyph::arrow_down, 10, text_colour},
    {10, glyph::arrow_up, 10, text_colour},
    {11, glyph::arrow_right, 10, text_colour},
    {12, glyph::arrow_left, 10, text_colour},
    {13, glyph::chevron_down, 10, text_colour},
    {14, glyph::chevron_up, 10, text_colour},
    {15, glyph::chevron_right, 10, text_colour},
    {16, glyph::chevron_left, 10, text_colour},
    {17, glyph::tree_right, 12, text_colour},
    {18, glyph::tree_down, 12, text_colour},
    {20, glyph::store, 12, text_colour},
    {21, glyph::play, 10, green_colour},
    {22, glyph::lock, 11, amber_colour},
    {23, glyph::loop, 18, accent_colour},
    {24, glyph::clip, 18, accent_colour},
    {25, glyph::sync, 16, accent_colour},
    {26, glyph::play, 16, green_colour},
    {27, glyph::stop, 14, text_colour},
    {28, glyph::record, 16, red_colour},
    {29, glyph::rewind, 16, text_colour},
    {30, glyph::backward, 16, text_colour},
    {31, glyph::forward, 16, text_colour},
    {32, glyph::menu, 11, accent_colour},
    {33, glyph::automation, 12, text_colour},
    {34, glyph::select, 12, accent_colour},
    {35, glyph::zoom_horizontal, 12, text_colour},
    {36, glyph::zoom_vertical, 12, text_colour},
    {37, glyph::undo, 12, text_colour},
    {38, glyph::redo, 12, text_colour},
    {39, glyph::speaker_off, 12, text_colour},
    {40, glyph::accent, 12, text_colour},
    {41, glyph::stretch, 12, text_colour},
    {42, glyph::cycle, 12, text_colour},
    {43, glyph::length, 12, text_colour},
    {44, glyph::velocity, 12, text_colour},
    {45, glyph::length, 12, text_colour},
};

// A head button draws its glyph with a caption beneath it.
struct head_button {
    int number;
    glyph shape;
    const wchar_t* caption;
};

constexpr head_button heads[] = {
    {59, glyph::folder, L"Browser"},  {60, glyph::books, L"Library"},    {61, glyph::go_back, L"Back"},
    {62, glyph::go_forward, L"Next"}, {63, glyph::fullscreen, L"View"},  {64, glyph::mixer, L"Mixer"},
    {65, glyph::midi, L"MIDI"},       {66, glyph::knob, L"Controls"},    {67, glyph::editor, L"Editor"},
    {68, glyph::gear, L"Setup"},      {69, glyph::keys, L"Remote"},      {70, glyph::roll, L"Clip"},
    {71, glyph::lanes, L"Playlist"},  {72, glyph::document, L"Project"}, {73, glyph::options, L"Options"},
};

// Buttons whose painter is their whole look: a surface with a glyph and its "on" colour.
struct painted_button {
    int number;
    glyph shape;
    double box;
    colour on;
};

// Numbers 80 and 83 use box 10, so k = 5 < 6. That sends the editor glyph to its small whole-pixel
// branch in draw_pages.
constexpr painted_button buttons[] = {
    {80, glyph::editor, 10, text_colour},           {83, glyph::editor, 10, text_colour},
    {92, glyph::speaker_off, 11, amber_colour},     {93, glyph::headphones, 11, green_colour},
    {94, glyph::send, 11, accent_colour},           {96, glyph::chain_in, 16, accent_colour},
    {97, glyph::chain_out, 16, accent_colour},      {98, glyph::keytrack, 16, accent_colour},
    {100, glyph::speaker_off, 11, amber_colour},    {101, glyph::headphones, 11, green_colour},
    {105, glyph::speaker_off, 11, amber_colour},    {106, glyph::headphones, 11, green_colour},
    {111, glyph::sends, 11, accent_colour},         {112, glyph::prepost, 11, accent_colour},
    {113, glyph::thru, 11, amber_colour},           {140, glyph::updown, 11, text_colour},
    {143, glyph::zoom_horizontal, 14, text_colour},
};

// Icons have no surface: only the glyph is drawn, in glyph_colour's ink for the state, including
// the disabled inks. Image 28 overrides the ink for base, pressed and hover.
void draw_icon(canvas& c, const skin_image_info& info, const glyph_icon& icon, state s)
{
    colour ink = glyph_colour(s, icon.on);
    // The record disc keeps a muted red at rest, so that it reads as record before it is armed.
    if (info.number == 28 && (s == state::base || s == state::pressed))
        ink = mix(red_colour, text_colour, 0.45);
    else if (info.number == 28 && s == state::hover)
        ink = mix(red_colour, bright_colour, 0.3);
    // The glyph is centred in the image and moved down by press_offset while pressed.
    draw_glyph(c, icon.shape, info.width / 2.0, info.height / 2.0 + press_offset(s), icon.box, ink);
}

// A 12-pixel rounded square at (3, 3). Unselected, the outer square is the border and a 10-pixel
// dark square inset by 1 pixel is the inside. Selected, the square is filled with accent and a
// tick is centred at (9, 9), the square's middle.
void draw_checkbox(canvas& c, state s)
{
    const double o = press_offset(s);
    if (is_selected(s)) {
        c.fill_path(path().rounded_rectangle(3, 3 + o, 12, 12, 2.5),
                    s == state::selected_hover ? accent_light_colour : accent_colour, 255);
        draw_glyph(c, glyph::tick, 9, 9 + o, 10, rgb(0x0B1A26));
        return;
    }
    const colour border = s == state::hover ? text_colour : text2_colour;
    c.fill_path(path().rounded_rectangle(3, 3 + o, 12, 12, 2.5), border, 255);
    c.fill_path(path().rounded_rectangle(4, 4 + o, 10, 10, 1.5), rgb(0x14161A), 255);
}

void draw_head(canvas& c, const skin_image_info& info, const head_button& head, state s)
{
    const double w = info.width, h = info.height;
    // Only the surface goes through draw_faded. The glyph, caption and underline are drawn
    // straight onto c, so they keep full opacity in disabled states.
    draw_faded(c, int32_t(w), int32_t(h), s, [w, h](canvas& target, state enabled) {
        draw_surface(target, 1, 1, w - 2, h - 2, enabled, 3);
    });
    const double o = press_offset(s);
    // on is true only for an enabled selected state. disabled_selected therefore gets the disabled
    // ink while still showing a faded underline.
    const bool on = is_selected(s) && !is_disabled(s);
    // With centre y 16 and box 16, the glyph spans y 8 to 24. The caption rectangle (width w - 4,
    // height 11, x 2, y 27 + o) starts just below it and moves down with the press.
    draw_glyph(c, head.shape, w / 2, 16 + o, 16, on ? accent_colour : glyph_colour(s, text_colour));
    static const font caption(L"Liberation Sans", 7, false, false, false, true);
    c.draw_text(is_disabled(s)            ? disabled_colour
                : on || s == state::hover ? text_colour
                                          : text2_colour,
                head.caption, rect(int32_t(w) - 4, 11, 2, int32_t(27 + o)), caption, text_top_centre);
    // The 24 × 2 underline marks selection. It is drawn at full opacity when enabled and at
    // disabled_opacity for disabled_selected.
    if (is_selected(s))
        c.fill_path(path().rounded_rectangle(w / 2 - 12, h - 4, 24, 2, 1), accent_colour,
                    on ? 255 : disabled_opacity);
}

// An LED button shows selection only through its lamp. The surface stays in its unselected
// colours.
void draw_led_button(canvas& c, const skin_image_info& info, state s, colour on)
{
    const double w = info.width, h = info.height;
    draw_surface(c, 0.5, 0.5, w - 1, h - 1,
                 is_selected(s) ? (s == state::selected_hover ? state::hover : state::base) : s, 2.5);
    const double o = press_offset(s);
    const colour lamp = is_selected(s) ? on : rgb(0x454C57);
    if (is_selected(s))
        c.fill_path(path().circle(w / 2, h / 2 + o, 4.5), on, 60);
    c.fill_path(path().circle(w / 2, h / 2 + o, 2.8), lamp, 255);
}

} // namespace

// Buttons and icons draw their disabled looks themselves: the surface faded, the glyph and the
// caption whole in the disabled colour, so that they stay legible.
bool draw_button_picture(canvas& c, const skin_image_info& info, state s)
{
    // The tables are searched in this order, and the first match wins. A number that appeared in
    // two tables would only ever be drawn by the first one.
    for (const glyph_icon& icon : icons)
        if (icon.number == info.number) {
            draw_icon(c, info, icon, s);
            return true;
        }
    for (const head_button& head : heads)
        if (head.number == info.number) {
            draw_head(c, info, head, s);
            return true;
        }
    for (const painted_button& button : buttons)
        if (button.number == info.number) {
            const double w = info.width, h = info.height;
            draw_faded(c, int32_t(w), int32_t(h), s, [w, h](canvas& target, state enabled) {
                draw_surface(target, 0.5, 0.5, w - 1, h - 1, enabled, 2.5);
            });
            draw_glyph(c, button.shape, w / 2, h / 2 + press_offset(s), button.box,
                       glyph_colour(s, button.on));
            return true;
        }
    // The numbers in this switch draw their whole look inside draw_faded, glyph or lamp included.
    // Unlike the table buttons, they fade completely when disabled.
    std::function<void(canvas&, state)> draw;
    switch (info.number) {
    case 19:
        draw = [](canvas& target, state enabled) { draw_checkbox(target, enabled); };
        break;
    case 79: // empty slot: the lamp turns amber for a slot that failed to load
        // Capturing info by reference is only valid because draw_faded calls draw before it
        // returns, while info is still alive.
        draw = [&info](canvas& target, state enabled) {
            draw_led_button(target, info, enabled, amber_colour);
        };
        break;
    case 82:
    case 99:
    case 104:
        draw = [&info](canvas& target, state enabled) {
            draw_led_button(target, info, enabled, green_colour);
        };
        break;
    default:
        // Returning false lets draw_image_set try the rack, view and page painters for this
        // number.
        return false;
    }
    draw_faded(c, info.width, info.height, s, draw);
    return true;
}

// Handles every image in one call. The state decides whether the picture is faded, pressed, or
// coloured for selection.
void draw_image_set(canvas& c, const skin_image_info& info, state s)
{
    // The tiles of the clip editor give "_x" a meaning of its own (muted notes, keys outside the
    // key range), drawn as such rather than faded.
    if (info.number >= 146 && info.number <= 157) {
        draw_view_picture(c, info, s);
        return;
    }
    if (draw_button_picture(c, info, s))
        return;
    // Each painter returns whether it handled the number, so rack is tried first, then view, then
    // page. The page painter's result is not checked, so an unknown number leaves the layer empty.
    draw_faded(c, info.width, info.height, s, [&info](canvas& target, state enabled) {
        if (!draw_rack_picture(target, info, enabled) && !draw_view_picture(target, info, enabled))
            draw_page_picture(target, info, enabled);
    });
}

} // namespace tessaro::skin_art
