#include "platform/font.h"
#include "platform/path.h"
#include "tools/draw_skin/glyphs.h"
#include "tools/draw_skin/pictures.h"

#include <cmath>

namespace tessaro::skin_art
{

namespace
{

// Five colours a row (normal, disabled, hover, pressed, selected), each row chosen for the
// surface its widgets stand on, then colours 50 to 61. Disabled text reaches 3:1 on the faded
// surfaces behind it; rows 3, 4 and 5 show inert captions (option captions, channel names, the
// programs header, the clip editor's "Drag MIDI") in their disabled colour, which therefore
// reaches 4.5:1 like any label.
constexpr uint32_t colours[skin_colour_count] = {
    0xE8EBF0, 0x848C9A, 0xFFFFFF, 0xA7B0BC, 0x8FD0FF, // 0 plain labels on the window
    0xE8EBF0, 0x848C9A, 0xFFFFFF, 0x4FB3FF, 0x8FD0FF, // 1 displays (CPU, position, tempo)
    0xE8EBF0, 0x848C9A, 0xFFFFFF, 0xA7B0BC, 0xFFFFFF, // 2 program and clip names
    0xA7B0BC, 0x9AA3B0, 0xE8EBF0, 0xE8EBF0, 0x8FD0FF, // 3 labels on colour 50, rack headers
    0xE8EBF0, 0x9AA3B0, 0xFFFFFF, 0xC9D1DC, 0x8FD0FF, // 4 values, buttons and captions
    0xA7B0BC, 0x9AA3B0, 0xE8EBF0, 0xE8EBF0, 0xFFFFFF, // 5 tab captions, the clip editor's "Drag MIDI"
    0xC9D1DC, 0x848C9A, 0xE8EBF0, 0xE8EBF0, 0x8FD0FF, // 6 captions, octave labels, drum names
    0xA7B0BC, 0x848C9A, 0xE8EBF0, 0xE8EBF0, 0x8FD0FF, // 7 list headings
    0xE8EBF0, 0x848C9A, 0xFFFFFF, 0xA7B0BC, 0xFFFFFF, // 8 track names
    0xA7B0BC, 0x848C9A, 0xE8EBF0, 0xA7B0BC, 0x8FD0FF, // 9 second lines of strips
    0x1B1E23,                                         // 50 window
    0x4FB3FF,                                         // 51 selection and highlight
    0x4A525E,                                         // 52 bar lines
    0x363C46,                                         // 53 beat lines
    0x2A2F37,                                         // 54 grid lines
    0xA7B0BC,                                         // 55 ruler numbers
    0x3C9BE0,                                         // 56 small notes in the piano roll
    0x3C9BE0,                                         // 57 small notes in the drum grid
    0xE8EBF0,                                         // 58 colour set 10
    0xA7B0BC,                                         // 59 colour set 11
    0x0E1013,                                         // 60 outline of a note on the edit channel
    0x4CCB7A,                                         // 61 outline of a note on another channel
};

struct splash {
    glyph shape;
    const wchar_t* title;
    const wchar_t* line;
};

constexpr splash splashes[8] = {
    {glyph::keys, L"Welcome to Tessaro", L"A MIDI phrase sequencer and instrument rack."},
    {glyph::menu, L"Main menu", L"The buttons along the top open the pages."},
    {glyph::plug, L"Rack", L"Eight plug-in slots for every track."},
    {glyph::mixer, L"Tracks", L"64 tracks with level, pan, sends, mute and solo."},
    {glyph::play, L"Transport", L"Play, stop, record, loop and tempo."},
    {glyph::books, L"Programs", L"The programs of the selected slot."},
    {glyph::clip, L"Clips", L"128 clips a track, launched by notes or from the playlist."},
    {glyph::levels, L"Track states", L"Snapshots of a track, recalled on the bar or the beat."},
};

void draw_splash(canvas& c, double w, double h, state s, const splash& page)
{
    const colour border = s == state::hover ? line_hover_colour : line_colour;
    c.fill_path(path().rounded_rectangle(0.5, 0.5, w - 1, h - 1, 4), border, 255);
    c.fill_path(path().rounded_rectangle(1.5, 1.5, w - 3, h - 3, 3),
                s == state::pressed ? pressed_colour : panel_colour, 255);
    const double o = press_offset(s);
    c.fill_path(path().circle(132, h / 2 + o, 64), rgb(0x1D3A55), 255);
    draw_glyph(c, page.shape, 132, h / 2 + o, 56, accent_colour);
    static const font title(L"Liberation Sans", 18, true, false, false, true);
    static const font body(L"Liberation Sans", 10, false, false, false, true);
    c.draw_text(text_colour, page.title, rect(int32_t(w) - 260, 30, 236, int32_t(h / 2 - 34 + o)), title,
                text_bottom_left);
    c.fill_rect(rect(48, 3, 236, int32_t(h / 2 + o)), accent_colour, 255);
    c.draw_text(text2_colour, page.line, rect(int32_t(w) - 260, 40, 236, int32_t(h / 2 + 12 + o)), body,
                text_wrapped);
}

void draw_panel(canvas& c, int x0, int x1, int y0, int y1)
{
    c.fill_rect(rect(x1 - x0 + 2, y1 - y0 + 2, x0 - 1, y0 - 1), rgb(0x2A2F37), 255);
    c.fill_rect(rect(x1 - x0, y1 - y0, x0, y0), panel_colour, 255);
}

// The master strip's meter bed, with marks at 0, -3, -6, -12 and -24 dBFS (levels are linear).
void draw_master_bed(canvas& c, int x0, int x1, int y0, int y1)
{
    draw_panel(c, x0, x1, y0, y1);
    const int height = y1 - y0;
    const int half = (x1 - x0) / 2;
    c.fill_rect(rect(half - 12, height, x0 + 6, y0), rgb(0x14161A), 255);
    c.fill_rect(rect(half - 12, height, x0 + half + 6, y0), rgb(0x14161A), 255);
    for (double db : {0.0, -3.0, -6.0, -12.0, -24.0}) {
        const int y = y0 + int(std::lround((1 - std::pow(10.0, db / 20)) * (height - 1)));
        c.fill_rect(rect(10, 1, x0 + half - 5, y), db == 0 ? red_colour : text2_colour, 255);
    }
}

} // namespace

const uint32_t* default_skin_colours()
{
    return colours;
}

bool draw_page_picture(canvas& c, const skin_image_info& info, state s)
{
    if (info.number < 0 || info.number > 7)
        return false;
    draw_splash(c, info.width, info.height, s, splashes[info.number]);
    return true;
}

void draw_palette(canvas& c)
{
    c.fill_rect(rect(c.width(), c.height(), 0, 0), rgb(0x000000), 255);
    for (int k = 0; k < skin_colour_count; ++k) {
        const int column = k < 50 ? k % 5 : 0, row = k < 50 ? k / 5 : 10 + (k - 50);
        const uint32_t v = colours[k];
        c.fill_rect(rect(skin_palette_swatch, skin_palette_swatch, column * skin_palette_swatch,
                         row * skin_palette_swatch),
                    rgb(v), 255);
    }
}

void draw_background(canvas& c, int n)
{
    c.fill_rect(rect(c.width(), c.height(), 0, 0), window_colour, 255);
    const bool large = n == 1;
    draw_panel(c, 24, 972, 6, 48);                  // head bar
    draw_panel(c, 24, 144, 66, 374);                // slot bar
    draw_panel(c, 24, 144, 389, 564);               // programs
    draw_panel(c, 162, 834, 66, large ? 564 : 374); // page area
    draw_panel(c, 852, 972, 66, large ? 564 : 374); // clips
    if (!large) {
        draw_panel(c, 162, 780, 389, 564); // track bar
        draw_master_bed(c, 786, 834, 389, 564);
        draw_panel(c, 852, 972, 389, 564); // track states
    }
    draw_panel(c, 24, 144, 582, 624);  // CPU display
    draw_panel(c, 162, 834, 582, 624); // transport
    draw_panel(c, 852, 972, 582, 624); // info
}

} // namespace tessaro::skin_art
