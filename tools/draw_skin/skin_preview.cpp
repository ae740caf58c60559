/*
 * Draws a fixed mock-up of the main window with the Default skin onto a 996 x 630 canvas and
 * writes it as a PNG, optionally enlarging one region. write_skin_preview loads the skin and
 * paints background 0. It then calls the draw_ functions in a fixed order, each placing image
 * sets, text and fills at hard-coded positions through a shared mock, and later calls paint over
 * earlier ones where areas overlap. The mock holds references to the skin and canvas, which live
 * only as locals of write_skin_preview.
 */
#include "tools/draw_skin/skin_preview.h"

#include "gui/toolkit/skin.h"
#include "platform/png_file.h"
#include "tools/draw_skin/skin_writer.h"

namespace tessaro
{

namespace
{

// Pairs the loaded skin with the target canvas. Each helper looks an image up by set number and
// entry and skips it silently when there is no bitmap for that entry, so a skin with gaps still
// yields a preview.
struct mock {
    skin& s;
    canvas& c;

    const bitmap* image(int set, int entry = image_base) const
    {
        return s.image_sets[std::size_t(set)]->get(entry);
    }
    void draw(int set, int x, int y, int entry = image_base) const
    {
        if (const bitmap* b = image(set, entry))
            c.draw_bitmap(point(x, y), *b, 255);
    }
    // An image centred in a cell, as the image widget aligns it.
    void centred(int set, int x, int y, int w, int h, int entry = image_base) const
    {
        // Example: an 18 x 18 cell at x 126 holding a 10 px wide image gives 126 + 9 - 5 = 130;
        // integer halving drops a pixel on odd sizes.
        if (const bitmap* b = image(set, entry))
            c.draw_bitmap(point(x + w / 2 - b->width() / 2, y + h / 2 - b->height() / 2), *b, 255);
    }
    void sliced(int set, int x, int y, int w, int h, int entry = image_base) const
    {
        const image_set& is = *s.image_sets[std::size_t(set)];
        // The set's cuts mark the borders that keep their size while the image is stretched over
        // the w x h rectangle.
        if (const bitmap* b = is.get(entry))
            c.draw_bitmap_sliced(is.cuts, rect(w, h, x, y), *b, 255);
    }
    void text(const std::wstring& t, int x, int y, int w, int h, int colour_index, int font_index,
              int align) const
    {
        c.draw_text(*s.colours[std::size_t(colour_index)], t, rect(w, h, x, y),
                    *s.fonts[std::size_t(font_index)], align);
    }
    // The lower part of a meter image, as the meter shows a level.
    void meter(int set, int x, int y, double left, double right, int entry = image_base) const
    {
        const bitmap* b = image(set, entry);
        if (!b)
            return;
        const int h = b->height(), half = b->width() / 2;
        // The left half of the image shows left and the right half shows right, each as a
        // bottom-aligned slice rounded to whole pixels. With h 40 and left 0.62, lh is int(24.8 +
        // 0.5) = 25, so source rows 15 to 39 land at y + 15.
        const int lh = int(left * h + 0.5), rh = int(right * h + 0.5);
        c.draw_bitmap_part(rect(half, lh, 0, h - lh), point(x, y + h - lh), *b, 255);
        c.draw_bitmap_part(rect(half, rh, half, h - rh), point(x + half, y + h - rh), *b, 255);
    }
};

void draw_heads(const mock& m)
{
    const int xs[] = {24, 84, 162, 216, 270, 342, 402, 462, 528, 588, 648, 714, 774, 852, 912};
    const int sets[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73};
    // Fifteen images sit 54 to 78 px apart on one row. Entries 5, 8 and 3 take the selected, hover
    // and disabled states, so those can be judged beside the base ones.
    for (int i = 0; i < 15; ++i)
        m.draw(sets[i], xs[i], 6,
               i == 5   ? image_selected
               : i == 8 ? image_hover
               : i == 3 ? image_disabled
                        : image_base);
}

void draw_slots(const mock& m)
{
    m.sliced(120, 24, 66, 102, 18);
    m.text(L"Rack", 24, 66, 102, 18, 15, 2, 4);
    m.sliced(129, 126, 66, 18, 18);
    m.centred(15, 126, 66, 18, 18);
    const wchar_t* names[] = {L"Analog Pad", L"Chorus", L"Delay", L"", L"", L"", L"", L""};
    // Slots are 36 px apart. A slot is used when its name is non-empty, so the first three take
    // the used images and a second text line, while the rest take the empty images with a disabled
    // lower part.
    for (int i = 0; i < 8; ++i) {
        const int y = 90 + 36 * i;
        const bool used = names[i][0] != 0;
        m.draw(used ? 82 : 79, 24, y, used ? image_selected : image_base);
        m.draw(used ? 83 : 80, 24, y + 16, used ? image_base : image_disabled);
        m.draw(used ? (i == 0 ? 84 : 85) : 81, 42, y, i == 1 ? image_selected : image_base);
        m.text(names[i], 48, y + 2, 94, 14, 40, 4, 3);
        if (used)
            m.text(i == 0 ? L"Init program" : L"Program 2", 48, y + 16, 94, 14, 45, 3, 3);
    }
}

void draw_tracks(const mock& m)
{
    const double levels[8][2] = {{0.62, 0.55}, {0.31, 0.35}, {0.9, 0.84}, {0.12, 0.1},
                                 {0, 0},       {0, 0},       {0, 0},      {0, 0}};
    // Eight strips sit 78 px apart from x 162, so k = 2 is at x 318. Only the first four are on;
    // the rest show only their header and disabled buttons, and continue skips their meter and
    // lower rows.
    for (int k = 0; k < 8; ++k) {
        const int x = 162 + 78 * k, y = 389;
        const bool on = k < 4;
        m.draw(on ? (k == 2 ? 108 : 107) : 102, x, y, k == 0 ? image_selected : image_base);
        m.text(L"Track " + std::to_wstring(k + 1), x + 3, y + 3, 66, 14, 40, 4, 0);
        if (on)
            m.text(L"Analog Pad", x + 3, y + 15, 66, 14, 45, 3, 6);
        m.draw(on ? 104 : 99, x, y + 32, on ? image_selected : image_base);
        m.draw(on ? 105 : 100, x + 24, y + 32, on ? (k == 1 ? image_selected : image_base) : image_disabled);
        m.draw(on ? 106 : 101, x + 48, y + 32, on ? (k == 3 ? image_selected : image_base) : image_disabled);
        if (!on)
            continue;
        m.draw(114, x, y + 50);
        m.meter(52, x + 3, y + 53, levels[k][0], levels[k][1]);
        m.draw(115, x + 24, y + 50, k == 2 ? image_hover : image_base);
        m.draw(53, x + 24, y + 50 + 20 + 10 * k);
        m.text(L"100%", x + 24, y + 50, 48, 14, 51, 2, 4);
        m.draw(111, x, y + 133);
        m.draw(116, x + 24, y + 133);
        m.draw(54, x + 24 + 15, y + 133);
    }
    // x 786 is just right of the eighth strip (162 + 8 x 78).
    m.sliced(136, 162, 546, 618, 18);
    m.draw(118, 162, 546);
    m.meter(56, 786, 389, 0.5, 0.47);
    m.draw(57, 786, 300 - 0);
    m.draw(57, 786, 420);
    m.draw(58, 810, 420);
}

void draw_lists(const mock& m)
{
    // Programs page.
    m.sliced(124, 24, 389, 102, 18);
    m.text(L"Programs", 27, 389, 96, 18, 35, 1, 3);
    m.sliced(129, 126, 389, 18, 18);
    m.centred(32, 126, 389, 18, 18);
    for (int i = 0; i < 8; ++i) {
        // Rows are 18 px high on a 19 px pitch, which leaves a one-pixel gap; the tabs below are
        // likewise 96 wide on a 97 px pitch.
        const int y = 408 + 19 * i;
        m.sliced(128, 24, y, 18, 18, i == 2 ? image_selected : image_base);
        m.centred(21, 24, y, 18, 18, i < 4 ? image_selected : image_base);
        m.sliced(119, 42, y, 84, 18, i == 2 ? image_selected : i == 4 ? image_hover : image_base);
        m.text(L"Program " + std::to_wstring(i + 1), 45, y, 78, 18, i == 2 ? 14 : 10, 0, 3);
    }
    m.sliced(137, 126, 408, 18, 156);
    m.sliced(135, 126, 426, 18, 40);
    // A page: tabs, a heading, rows of values, a scroll bar.
    const wchar_t* tabs[] = {L"Audio", L"MIDI", L"Folders", L"Songs"};
    for (int i = 0; i < 4; ++i) {
        m.sliced(122, 168 + 97 * i, 72, 96, 18, i == 0 ? image_selected : i == 2 ? image_hover : image_base);
        m.text(tabs[i], 168 + 97 * i, 72, 96, 18, i == 0 ? 29 : 25, 1, 4);
    }
    m.draw(139, 162, 96);
    m.sliced(124, 168, 104, 640, 18);
    m.text(L"Device", 174, 104, 200, 18, 35, 0, 3);
    const wchar_t* rows[] = {L"Driver", L"Sample rate", L"Block size", L"Output", L"Input"};
    for (int i = 0; i < 5; ++i) {
        const int y = 123 + 19 * i;
        m.sliced(125, 168, y, 240, 18);
        m.text(rows[i], 174, y, 230, 18, 30, 0, 3);
        m.sliced(121, 410, y, 240, 18, i == 1 ? image_selected : i == 4 ? image_disabled : image_base);
        m.text(i == 1 ? L"48000" : L"JACK", 416, y, 230, 18, i == 1 ? 24 : i == 4 ? 21 : 20, 0, 3);
        m.sliced(123, 652, y, 72, 18, i == 3 ? image_pressed : image_base);
        m.text(L"Choose", 652, y, 72, 18, 20, 0, 4);
        m.sliced(130, 726, y, 18, 18, i == 0 ? image_selected : image_base);
    }
    // Built like the list's bar above: a long sliced track, an end cell with a centred image at
    // each end, and a hover-state piece laid over the track.
    m.sliced(137, 810, 104, 18, 250);
    m.sliced(130, 810, 104, 18, 18);
    m.centred(10, 810, 104, 18, 18);
    m.sliced(135, 810, 122, 18, 60, image_hover);
    m.sliced(130, 810, 336, 18, 18);
    m.centred(9, 810, 336, 18, 18);
}

// A piano roll in the page area, drawn from the tiles as the clip editor stretches them.
void draw_roll(const mock& m)
{
    // Twelve rows with one pitch each, counting down from 71 at the top to 60 at the bottom, with
    // a 72 px key column and a 560 px grid to its right.
    const int x0 = 168, y0 = 226, rows = 12, h = 12, keys = 72, black_width = 45;
    const auto stretched = [&m](int set, int entry, rect area) {
        if (const bitmap* b = m.image(set, entry))
            m.c.draw_bitmap_stretched(area, *b, 255);
    };
    for (int r = 0; r < rows; ++r) {
        const int pitch = 71 - r, y = y0 + r * h, pc = pitch % 12;
        // Pitch classes 1, 3, 6, 8 and 10 are black. Row 1 is pitch 70, class 10, so it is black;
        // row 0 is 71, class 11, so it is white. A black row is drawn as a 44 px black part plus
        // the rest of the key from the white tile.
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        const int entry = pitch == 67 ? image_pressed : pitch == 60 ? image_selected : image_base;
        if (black) {
            stretched(148, entry, rect(black_width - 1, h, x0 + 1, y));
            stretched(149, entry, rect(keys - black_width, h, x0 + black_width, y));
        } else {
            stretched(149, entry, rect(keys - 1, h, x0 + 1, y));
        }
        if (pc == 0)
            m.text(L"C4", x0 + 40, y, 30, h, 30, 0, 5);
        stretched(black ? 146 : 147, image_base, rect(560, h, x0 + keys, y));
        m.c.fill_rect(rect(560, 1, x0 + keys, y + h - 1), *m.s.colours[54], 255);
    }
    for (int beat = 0; beat <= 16; ++beat)
        m.c.fill_rect(rect(1, rows * h, x0 + keys + beat * 35, y0), *m.s.colours[beat % 4 == 0 ? 52 : 53],
                      255);
    struct note {
        int row, start, length, entry;
    };
    const note notes[] = {{4, 0, 4, image_base},  {7, 4, 2, image_selected},
                          {2, 6, 2, image_base},  {9, 8, 4, image_disabled},
                          {5, 12, 3, image_base}, {0, 12, 1, image_disabled_selected}};
    for (const note& n : notes) {
        // Start and length are counted in 35 px beats. One pixel is trimmed from the width and
        // height and added at the left, so grid lines stay visible between notes. A 4-beat note at
        // beat 0 covers 139 x 11 px from x 241.
        const rect area(n.length * 35 - 1, h - 1, x0 + keys + n.start * 35 + 1, y0 + n.row * h);
        stretched(151, n.entry, area);
        m.c.frame_rect(*m.s.colours[60], area);
    }
    stretched(156, image_base, rect(150, 40, x0 + keys + 300, y0 + 20));
    m.c.frame_rect(*m.s.colours[51], rect(150, 40, x0 + keys + 300, y0 + 20));
}

void draw_footer(const mock& m)
{
    m.draw(74, 24, 582);
    m.text(L"CPU 12%", 24, 582, 120, 36, 5, 5, 4);
    int x = 162;
    const int modes[] = {23, 24, 25};
    // The loop increments move x by 54 per button. After three mode buttons and six transport
    // buttons, x is 162 + 9 x 54 = 648, where the 102 px counter starts, and the tempo follows at
    // 750.
    for (int i = 0; i < 3; ++i, x += 54) {
        const int entry = i == 0 ? image_selected : i == 2 ? image_disabled : image_base;
        m.draw(75, x, 582, entry);
        m.centred(modes[i], x, 582, 54, 42, entry);
    }
    const int transport[] = {29, 30, 31, 26, 27, 28};
    for (int i = 0; i < 6; ++i, x += 54) {
        const int entry = i == 3 ? image_selected : i == 1 ? image_hover : image_base;
        m.draw(76, x, 582, entry);
        m.centred(transport[i], x, 582, 54, 42, entry);
    }
    m.draw(77, x, 582);
    m.text(L"003:02:120", x, 582, 102, 42, 5, 5, 4);
    x += 102;
    m.draw(78, x, 582);
    m.text(L"120.0", x, 582, 54, 42, 5, 5, 4);
}

} // namespace

bool write_skin_preview(const std::wstring& file_name, const std::wstring& data_folder, const rect& area,
                        int scale)
{
    skin s;
    load_skin(s, data_folder, L"Default");
    make_skin_fonts(s, 2);
    canvas c(size(996, 630));
    if (!s.backgrounds[0]->empty())
        c.draw_bitmap(point(0, 0), *s.backgrounds[0], 255);
    const mock m{s, c};
    draw_heads(m);
    draw_slots(m);
    draw_tracks(m);
    draw_lists(m);
    draw_roll(m);
    draw_footer(m);
    // An empty area or a scale of 1 or less writes the canvas as it is. Otherwise only area is
    // copied, stretched to scale times its size, so a 200 x 100 area at scale 3 gives a 600 x 300
    // PNG.
    if (area.is_empty() || scale <= 1)
        return write_png_file(file_name, snapshot(c, false));
    const bitmap whole = snapshot(c, false);
    canvas enlarged(size(area.width * scale, area.height * scale));
    enlarged.draw_bitmap_part_stretched(area, rect(area.width * scale, area.height * scale, 0, 0), whole,
                                        255);
    return write_png_file(file_name, snapshot(enlarged, false));
}

} // namespace tessaro
