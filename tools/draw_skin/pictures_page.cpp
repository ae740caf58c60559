/*
 * Holds the default colour table and paints the page, palette and background images.
 * draw_page_picture picks one of eight splashes by image number. draw_splash paints the splash's
 * frame, a scaled map of the main window from draw_window_map, and its notes; each marked note
 * gets the same number on the map and beside its text. draw_palette lays the colour table out as
 * swatches. draw_background paints the window's panels at full size, using the same coordinates as
 * the window_area constants. The fonts are function statics, built on first use and kept for later
 * calls.
 */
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

// The About pictures: a map of the main window with the topic's area lit and numbered marks on
// its controls, beside the lines those numbers stand for. Places are in window pixels (996 x 630).
struct window_area {
    // Left and right edges, then top and bottom edges, in window pixels; the width is x1 - x0.
    int x0, x1, y0, y1;
};

// These match the panels draw_background paints in its standard layout, for example rack_area as
// the slot bar from x 24 to 144 and y 66 to 374.
constexpr window_area head_area{24, 972, 6, 48}, rack_area{24, 144, 66, 374},
    programs_area{24, 144, 389, 564}, page_area{162, 834, 66, 374}, clips_area{852, 972, 66, 374},
    tracks_area{162, 780, 389, 564}, master_area{786, 834, 389, 564}, states_area{852, 972, 389, 564},
    cpu_area{24, 144, 582, 624}, transport_area{162, 834, 582, 624}, info_area{852, 972, 582, 624};

struct splash_note {
    // draw_splash tests only x > 0, so a marked note needs x above zero; y is then the mark's
    // height in window pixels.
    int x, y; // the mark, 0 for a line without one
    // A null text ends the list; entries of notes[6] left out of a splash's initialiser are
    // value-initialised to null, so shorter splashes stop early.
    const wchar_t* text;
};

struct splash {
    const wchar_t* title;
    // Only the first lit_count entries are read, and draw_window_map matches them by their
    // top-left corner alone.
    window_area lit[2];
    int lit_count;
    splash_note notes[6];
};

// The index is the image number, 0 to 7, that draw_page_picture accepts.
const splash splashes[8] = {
    {L"Welcome to Tessaro",
     {},
     0,
     {{0, 0,
       L"A MIDI phrase sequencer and instrument rack: 64 tracks of 8 plug-in slots, 128 clips a track."},
      {500, 27, L"The buttons along the top open the pages."},
      {84, 220, L"The rack: the plug-in slots of the selected track."},
      {470, 480, L"The tracks: level, pan, sends, mute and solo."},
      {912, 220, L"The clips of the selected track; below, its states."},
      {0, 0,
       L"Click this picture to begin: it opens your projects in the browser, or the project page when a "
       L"songlist is loaded."}}},
    {L"Main menu",
     {head_area},
     1,
     {{84, 27, L"Browser: your files and plug-ins. Library: files found by their keywords."},
      {242, 27, L"Back and Next: the pages you opened. View: more room for the page."},
      {462, 27, L"Mixer, MIDI, Controls, Editor: the selected slot."},
      {647, 27, L"Setup: ports, groove, drum map. Remote: MIDI notes for programs, clips, states."},
      {773, 27, L"Clip: the clip editor. Playlist: the arrangement."},
      {911, 27, L"Project: notes, tutorials, WAV render. Options: audio, MIDI, folders."}}},
    {L"Rack",
     {rack_area},
     1,
     {{0, 0, L"The eight plug-in slots of the selected track."},
      {128, 74, L"The arrows step to the next or the previous track."},
      {95, 172, L"Double-click a slot to choose its plug-in in the browser, or drop one onto it."},
      {33, 242, L"The menu button: load, open, save, rename, reset; right-click bypasses the slot."},
      {33, 330, L"The editor button opens the plug-in's own window."}}},
    {L"Tracks",
     {tracks_area, master_area},
     2,
     {{198, 398, L"Click a name to select its track; double-click it for the clip editor or the playlist."},
      {252, 430, L"The track menu: rename, open, save, reset, bypass; right-click: track on or off."},
      {355, 430, L"Mute and solo; right-click: this track alone; Ctrl+click clears them all."},
      {440, 480, L"Volume and pan; Ctrl+click puts a slider back to its default."},
      {810, 480, L"The master level of the whole mix."}}},
    {L"Transport",
     {transport_area},
     1,
     {{243, 603,
       L"CLIP mode, lit at start: Play loops each track's current clip; the playlist does not play and "
       L"its ruler takes no clicks."},
      {0, 0, L"Switch CLIP mode off to play the arrangement of the Playlist page."},
      {188, 603,
       L"Loop: set its range in the upper half of the playlist's ruler (left drag: start, right drag: end)."},
      {357, 603, L"Play, stop, record; click the position for bars or time."},
      {747, 603, L"Tempo: drag it, or double-click it to type one."},
      {807, 603, L"Sync, in the plug-in: the host's transport and tempo lead."}}},
    {L"Programs",
     {programs_area},
     1,
     {{0, 0, L"The 128 programs of the selected slot."},
      {33, 459, L"Click the button to store the slot's sound as this program; right-click locks it."},
      {95, 515, L"Click a name to recall its program; right-click to rename it, open or save its file."},
      {60, 397, L"Click the heading for the slot's editor; right-click for the Remote page's programs."},
      {0, 0,
       L"The menu beside the heading: Save all Programs to folder writes each named program to a file."}}},
    {L"Clips",
     {clips_area},
     1,
     {{920, 136,
       L"Click a row to make its clip current; double-click opens it in the clip editor: draw its notes."},
      {0, 0, L"Or record into the current clip while playing, or drop a MIDI file onto a row."},
      {860, 212, L"Hold the button to hear the clip; right-click switches it on or off for CLIP mode."},
      {900, 74,
       L"Launched by a key: right-click the heading for the Remote page, where each clip gets its keys."}}},
    {L"Track states",
     {states_area},
     1,
     {{860, 470,
       L"Click the button to store the track's levels, programs, clip and groove; right-click locks it."},
      {915, 520,
       L"Click a name to recall its state: on its bar or beat (or at once) while playing, at once when "
       L"stopped."},
      {942, 397, L"Global: states of all tracks at once."},
      {882, 397, L"Hotkeys: right-click a tab for the Remote page, where each state gets its MIDI note."}}},
};

// The main window in small: its panels, a hint of their rows and buttons, the lit areas.
void draw_window_map(canvas& c, double x, double y, double scale, const splash& page)
{
    // Maps a window area to canvas pixels and shrinks it by inset on each side; at scale 0.355
    // rack_area starts 8.52 past x and is 42.6 wide before the inset.
    const auto box = [&](const window_area& a, double inset) {
        return path().rounded_rectangle(x + a.x0 * scale + inset, y + a.y0 * scale + inset,
                                        (a.x1 - a.x0) * scale - 2 * inset, (a.y1 - a.y0) * scale - 2 * inset,
                                        1.5);
    };
    // The backdrop reaches 4 pixels past the scaled 996 x 630 window on every side.
    c.fill_path(path().rounded_rectangle(x - 4, y - 4, 996 * scale + 8, 630 * scale + 8, 3), window_colour,
                255);
    // When any area is lit, unlit panels fall back to window_colour so that the lit ones stand
    // out; the welcome splash lights nothing, so all of its panels take raised_colour.
    const bool lit_any = page.lit_count > 0;
    for (const window_area& a : {head_area, rack_area, programs_area, page_area, clips_area, tracks_area,
                                 master_area, states_area, cpu_area, transport_area, info_area}) {
        bool lit = false;
        // All eleven areas have distinct (x0, y0) corners, so comparing the corner is enough to
        // find the lit ones.
        for (int i = 0; i < page.lit_count; ++i)
            lit = lit || (page.lit[i].x0 == a.x0 && page.lit[i].y0 == a.y0);
        c.fill_path(box(a, 0), lit ? accent_colour : line_colour, 255);
        // The 1-pixel inset leaves the first fill showing as a border.
        c.fill_path(box(a, 1), lit ? selected_colour : (lit_any ? window_colour : raised_colour), 255);
    }
    const colour hint = mix(line_colour, text2_colour, 0.3);
    // Row hints start 26 window pixels below an area's top and repeat every 19 while they stay
    // more than 8 above its bottom; rack_area gives rows at 92, 111, up to 358, which is 15 rows.
    for (const window_area& a : {rack_area, programs_area, clips_area, states_area})
        for (int row = a.y0 + 26; row + 8 < a.y1; row += 19)
            c.fill_rect(rect(int32_t((a.x1 - a.x0 - 20) * scale), 1, int32_t(x + (a.x0 + 10) * scale),
                             int32_t(y + row * scale)),
                        hint, 255);
    // Fifteen button hints 63 window pixels apart in the head bar; the last starts at 912 and ends
    // at 962.
    for (int b = 0; b < 15; ++b) {
        const int bx = 30 + b * 63;
        c.fill_rect(
            rect(int32_t(50 * scale), int32_t(30 * scale), int32_t(x + bx * scale), int32_t(y + 12 * scale)),
            hint, 255);
    }
    // Eight track-strip hints, 78 window pixels apart, starting at x 165.
    for (int t = 0; t < 8; ++t)
        c.fill_rect(rect(int32_t(70 * scale), int32_t(32 * scale), int32_t(x + (165 + 78 * t) * scale),
                         int32_t(y + 392 * scale)),
                    hint, 255);
    for (int bx : {175, 230, 290, 344, 398, 566, 620, 674, 722, 794})
        c.fill_rect(
            rect(int32_t(26 * scale), int32_t(26 * scale), int32_t(x + bx * scale), int32_t(y + 590 * scale)),
            hint, 255);
}

void draw_mark(canvas& c, double x, double y, int number)
{
    // Built on the first call and then shared by every mark.
    static const font digits(L"Liberation Sans", 8, true, false, false, true);
    // A 6.5-radius disc in window_colour under a 5.5-radius amber disc leaves a 1-pixel ring; the
    // number is centred in a 15 x 15 box around the point.
    c.fill_path(path().circle(x, y, 6.5), window_colour, 255);
    c.fill_path(path().circle(x, y, 5.5), amber_colour, 255);
    c.draw_text(window_colour, std::to_wstring(number), rect(15, 15, int32_t(x) - 7, int32_t(y) - 7), digits,
                text_middle_centre);
}

void draw_splash(canvas& c, double w, double h, state s, const splash& page)
{
    // Hover changes only the border and pressed changes only the fill; every other state draws the
    // plain look.
    const colour border = s == state::hover ? line_hover_colour : line_colour;
    c.fill_path(path().rounded_rectangle(0.5, 0.5, w - 1, h - 1, 4), border, 255);
    c.fill_path(path().rounded_rectangle(1.5, 1.5, w - 3, h - 3, 3),
                s == state::pressed ? pressed_colour : panel_colour, 255);
    // The map and the text column both move by press_offset(s), so the whole picture shifts
    // together while pressed.
    const double o = press_offset(s);
    // The map is 630 x 0.355 = 223.65 pixels high and is centred vertically; a 240-pixel-high
    // picture puts it at y ≈ 8.2 plus the offset.
    const double scale = 0.355, map_x = 14, map_y = (h - 630 * scale) / 2 + o;
    draw_window_map(c, map_x, map_y, scale, page);

    static const font title(L"Liberation Sans", 13, true, false, false, true);
    static const font body(L"Liberation Sans", 9, false, false, false, true);
    // The text column starts 22 pixels right of the map (14 + 996 x 0.355 = 367.58, giving 389)
    // and keeps a 14-pixel right margin.
    const int32_t left = int32_t(map_x + 996 * scale + 22), width = int32_t(w) - left - 14;
    int32_t y = int32_t(8 + o);
    c.draw_text(text_colour, page.title, rect(width, 20, left, y), title, text_middle_left);
    // The title row is 21 pixels high, followed by a 40 x 2 accent rule and a 7-pixel gap.
    y += 21;
    c.fill_rect(rect(40, 2, left, y), accent_colour, 255);
    y += 7;
    // Only marked notes advance the count, so the marks run 1, 2, 3 even when unmarked notes lie
    // between them.
    int number = 0;
    for (const splash_note& n : page.notes) {
        if (!n.text)
            break;
        const int32_t text_left = left + 20;
        // The height is measured at the same wrap width the text is drawn with, so y advances by
        // the wrapped height plus 4.
        const int32_t height = c.measure_text_height(body, n.text, width - 20);
        if (n.x > 0) {
            ++number;
            draw_mark(c, map_x + n.x * scale, map_y + n.y * scale, number);
            // The second copy sits in the 20-pixel gutter, centred 7 pixels into the note's first
            // line.
            draw_mark(c, left + 7, y + 7, number);
        }
        // Notes without a mark are drawn in the secondary text colour.
        c.draw_text(n.x > 0 ? text_colour : text2_colour, n.text, rect(width - 20, height, text_left, y),
                    body, text_wrapped);
        y += height + 4;
    }
}

void draw_panel(canvas& c, int x0, int x1, int y0, int y1)
{
    // The fixed dark fill is 1 pixel larger on every side, so it shows as a border once the panel
    // fill covers its inside.
    c.fill_rect(rect(x1 - x0 + 2, y1 - y0 + 2, x0 - 1, y0 - 1), rgb(0x2A2F37), 255);
    c.fill_rect(rect(x1 - x0, y1 - y0, x0, y0), panel_colour, 255);
}

// The master strip's meter bed, with marks at 0, -3, -6, -12 and -24 dBFS (levels are linear).
void draw_master_bed(canvas& c, int x0, int x1, int y0, int y1)
{
    draw_panel(c, x0, x1, y0, y1);
    const int height = y1 - y0;
    const int half = (x1 - x0) / 2;
    // Two dark beds, each half - 12 wide and 6 pixels into its half; for the master strip from 786
    // to 834, half is 24, so the beds are 12 wide at x 792 and 816.
    c.fill_rect(rect(half - 12, height, x0 + 6, y0), rgb(0x14161A), 255);
    c.fill_rect(rect(half - 12, height, x0 + half + 6, y0), rgb(0x14161A), 255);
    for (double db : {0.0, -3.0, -6.0, -12.0, -24.0}) {
        // A mark sits at linear amplitude 10^(dB/20), measured down from the top; with height 175,
        // -6 dB gives 0.501, and (1 - 0.501) x 174 rounds to 87, so the mark lands at y0 + 87. 0
        // dB lands on the top row.
        const int y = y0 + int(std::lround((1 - std::pow(10.0, db / 20)) * (height - 1)));
        // Each mark is 10 pixels wide and centred on the middle of the strip, between the two
        // beds; only the 0 dB mark is red.
        c.fill_rect(rect(10, 1, x0 + half - 5, y), db == 0 ? red_colour : text2_colour, 255);
    }
}

} // namespace

const uint32_t* default_skin_colours()
{
    // Points at the file's static table of skin_colour_count entries, which stays valid for the
    // whole program.
    return colours;
}

bool draw_page_picture(canvas& c, const skin_image_info& info, state s)
{
    // Numbers outside 0 to 7 return false without drawing anything.
    if (info.number < 0 || info.number > 7)
        return false;
    draw_splash(c, info.width, info.height, s, splashes[info.number]);
    return true;
}

void draw_palette(canvas& c)
{
    // Cells left without a swatch stay black.
    c.fill_rect(rect(c.width(), c.height(), 0, 0), rgb(0x000000), 255);
    for (int k = 0; k < skin_colour_count; ++k) {
        // Colours 0 to 49 fill 10 rows of 5 columns, and from 50 on each colour takes its own row
        // in column 0 starting at row 10; k = 23 lands in column 3, row 4, and k = 55 in column 0,
        // row 15.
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
    // Only n == 1 gives the large layout, in which the page area and the clips panel run down to
    // 564 and the lower-middle panels are dropped; any other n draws the standard layout.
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
