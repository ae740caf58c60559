// The skin set: variant fallbacks through the loader, the palette and its fallbacks, the choice of
// the skin folder, fonts, and the tables the loader builds.
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_folder.h"
#include "gui/toolkit/skin_palette.h"
#include "gui/toolkit/skin_table.h"
#include "platform/png_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaro
{
namespace
{

namespace fs = std::filesystem;

// A one-colour PNG of the given size; the width tells the variants apart in the tests below.
void write_image(const fs::path& file, int32_t width, int32_t height, uint32_t rgb = 0x808080)
{
    bitmap image;
    ASSERT_TRUE(image.allocate(width, height, false));
    // Walks the pixel bytes four at a time and stores the low byte of rgb first, then the middle
    // byte, then the high byte, then an opaque alpha. So 0x123456 is written as the bytes 0x56,
    // 0x34, 0x12, 0xFF.
    for (std::size_t i = 0; i < image.byte_count(); i += 4) {
        image.bits()[i] = uint8_t(rgb);
        image.bits()[i + 1] = uint8_t(rgb >> 8);
        image.bits()[i + 2] = uint8_t(rgb >> 16);
        image.bits()[i + 3] = 255;
    }
    // ASSERT_TRUE in a void helper returns only from the helper. The calling test records the
    // fatal failure but goes on running.
    ASSERT_TRUE(write_png_file(from_utf8(file.string()), image));
}

// A palette whose colour k is 0x010000 * k + 0x000100 * (k % 7) + 0x42, cut to the given size.
void write_palette(const fs::path& file, int32_t width, int32_t height)
{
    bitmap image;
    ASSERT_TRUE(image.allocate(width, height, false));
    // Each palette colour gets an 18 by 18 square, from nine pixels before the sample point to
    // eight after it. Pixels outside every square keep whatever allocate left in them.
    for (int k = 0; k < skin_colour_count; ++k) {
        const point at = skin_palette_sample_point(k);
        // For example, k = 15 gives 0x0F0000 + 0x000100 * 1 + 0x42 = 0x0F0142. The k % 7 term
        // makes neighbouring colours differ in green as well as in red.
        const uint32_t rgb = 0x010000u * uint32_t(k) + 0x000100u * uint32_t(k % 7) + 0x42u;
        for (int y = at.y - 9; y < at.y + 9; ++y)
            for (int x = at.x - 9; x < at.x + 9; ++x) {
                // The clipping lets a palette smaller than the swatch grid, such as 9 x 9, keep
                // only the parts of each square that fall inside it.
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                // Rows are addressed through stride rather than width * 4, so any row padding is
                // stepped over.
                uint8_t* p = image.bits() + std::size_t(y) * image.stride() + std::size_t(x) * 4;
                p[0] = uint8_t(rgb);
                p[1] = uint8_t(rgb >> 8);
                p[2] = uint8_t(rgb >> 16);
                p[3] = 255;
            }
    }
    ASSERT_TRUE(write_png_file(from_utf8(file.string()), image));
}

uint32_t palette_colour(int k)
{
    // This must stay the same formula as in write_palette, because the tests compare loaded
    // colours against it.
    return 0x010000u * uint32_t(k) + 0x000100u * uint32_t(k % 7) + 0x42u;
}

uint32_t rgb_of(const colour& c)
{
    // Packs the channels as 0xRRGGBB, the same layout as the rgb arguments of the helpers above.
    return uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue();
}

class skin_set : public ::testing::Test
{
  protected:
    // Calling this twice for the same name is harmless. create_directories leaves an existing
    // folder alone, and the path is returned either way.
    fs::path style(const std::string& name)
    {
        const fs::path dir = folder.dir / "GUI" / name;
        fs::create_directories(dir);
        return dir;
    }
    // Each test gets its own fresh folder, so files written by one test never reach another.
    test::test_folder folder;
};

TEST_F(skin_set, variants_fall_back_in_pick_order)
{
    // Each file is as wide as its number, so the picked image tells which file it is.
    const fs::path dir = style("Default");
    // Widths: base 10, _s 13, _os 14, _x 15, _xs 16. The cases below expect sets 19, 21 and 22 to
    // come from the checkbox, play and lock stems. Set 20 gets no file at all.
    write_image(dir / "ico_checkbox.png", 10, 4);
    write_image(dir / "ico_checkbox_s.png", 13, 4);
    write_image(dir / "ico_clip_play.png", 10, 4);
    write_image(dir / "ico_clip_play_x.png", 15, 4);
    write_image(dir / "ico_clip_lock.png", 10, 4);
    write_image(dir / "ico_clip_lock_x.png", 15, 4);
    write_image(dir / "ico_clip_lock_xs.png", 16, 4);
    write_image(dir / "ico_clip_lock_os.png", 14, 4);
    skin s;
    load_skin(s, folder.path(), L"Default");

    struct pick_case {
        int set;
        widget_state state;
        int width; // 0: no image
    };
    // C++20 designated initializers must follow member declaration order, so .hover and .disabled
    // come before .selected. Every member not named stays value-initialized.
    const widget_state plain{}, hover{.hover = true}, pressed{.pressed = true}, selected{.selected = true},
        selected_hover{.hover = true, .selected = true}, disabled{.disabled = true},
        disabled_selected{.disabled = true, .selected = true};
    // Trace for set 19 disabled: there is no ico_checkbox_x, so the pick falls to the base file,
    // width 10. For set 22 selected_hover, the _os file exists, so width 14.
    const pick_case cases[] = {
        {19, plain, 10},
        {19, hover, 10},
        {19, pressed, 10},
        {19, selected, 13},
        {19, selected_hover, 13}, // "_os" missing: the resolved "_s"
        {19, disabled, 10},
        {19, disabled_selected, 10},
        {21, disabled, 15},
        {21, disabled_selected, 15}, // "_xs" missing: the resolved "_x"
        {22, disabled_selected, 16},
        {22, selected_hover, 14},
        {22, selected, 10}, // "_s" missing: base
        {20, plain, 0},
        {20, selected_hover, 0}, // no base: nothing in any state
    };
    for (const pick_case& c : cases) {
        // image_sets is indexed by set number. pick returns null when no file in the fallback
        // chain exists.
        const bitmap* image = s.image_sets[std::size_t(c.set)]->pick(c.state);
        SCOPED_TRACE(testing::Message() << "set " << c.set << " expecting width " << c.width);
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
        } else {
            // ASSERT_NE ends the test here, so image->width() is never read through a null
            // pointer.
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), c.width);
        }
    }
}

TEST_F(skin_set, palette_fallbacks)
{
    // Without a palette: the fixed palette.
    {
        style("Default");
        skin s;
        load_skin(s, folder.path(), L"Default");
        // With only an empty style folder, the loader still fills all 62 colours from the fixed
        // palette. These spot checks pin some of its entries.
        ASSERT_EQ(s.colours.size(), 62u);
        EXPECT_EQ(rgb_of(*s.colours[50]), 0xF0F0F0u);
        EXPECT_EQ(rgb_of(*s.colours[61]), 0x3CB878u);
        EXPECT_EQ(rgb_of(*s.colour_sets[0]->normal), 0u);
        EXPECT_EQ(rgb_of(*s.colour_sets[0]->disabled), 0x808080u);
        EXPECT_EQ(rgb_of(*s.colour_sets[9]->disabled), 0x808080u);
    }
    // A full palette is sampled at every swatch centre; a palette cut short keeps the fixed colour
    // for every swatch whose centre lies outside it, rather than reading past the image.
    for (const auto& [width, height] :
         {std::pair{90, 396}, std::pair{82, 388}, std::pair{50, 200}, std::pair{9, 9}}) {
        SCOPED_TRACE(testing::Message() << "palette " << width << " x " << height);
        // Every pass writes into the same Default folder, so each palette.png overwrites the one
        // before it.
        const fs::path dir = style("Default");
        write_palette(dir / "palette.png", width, height);
        skin s;
        load_skin(s, folder.path(), L"Default");
        const skin_palette fixed = fixed_skin_palette();
        for (int k = 0; k < skin_colour_count; ++k) {
            const point at = skin_palette_sample_point(k);
            // A swatch counts as read only when its centre is below both the written width and the
            // written height. In the 9 x 9 palette that means x < 9 and y < 9.
            const bool inside = at.x < width && at.y < height;
            EXPECT_EQ(rgb_of(*s.colours[std::size_t(k)]), inside ? palette_colour(k) : fixed[std::size_t(k)])
                << "colour " << k;
        }
    }
}

TEST_F(skin_set, colour_and_font_sets)
{
    // At full size every swatch is inside, so colour k loads as palette_colour(k).
    write_palette(style("Default") / "palette.png", 90, 396);
    skin s;
    load_skin(s, folder.path(), L"Default");
    ASSERT_EQ(s.colour_sets.size(), 12u);
    // Set 3 draws on colours 15 to 19, and its focused entry reuses the normal colour 15. For
    // example, its normal colour is 0x0F0142.
    const colour_set& row3 = *s.colour_sets[3];
    EXPECT_EQ(rgb_of(*row3.normal), palette_colour(15));
    EXPECT_EQ(rgb_of(*row3.disabled), palette_colour(16));
    EXPECT_EQ(rgb_of(*row3.hover), palette_colour(17));
    EXPECT_EQ(rgb_of(*row3.pressed), palette_colour(18));
    EXPECT_EQ(rgb_of(*row3.selected), palette_colour(19));
    EXPECT_EQ(rgb_of(*row3.focused), palette_colour(15));
    // Sets 10 and 11 use colours 58 and 59 for both normal and pressed. Neither set has a selected
    // colour.
    for (const int k : {10, 11}) {
        const colour_set& set = *s.colour_sets[std::size_t(k)];
        EXPECT_EQ(rgb_of(*set.normal), palette_colour(48 + k));
        EXPECT_EQ(rgb_of(*set.pressed), palette_colour(48 + k));
        EXPECT_FALSE(set.selected.has_value());
    }
    ASSERT_EQ(s.font_sets.size(), 12u);
    // Font sets hold pointers into s.fonts. Comparing addresses checks that the sets share those
    // fonts rather than holding copies.
    EXPECT_EQ(s.font_sets[0]->normal, s.fonts[0].get());
    EXPECT_EQ(s.font_sets[1]->normal, s.fonts[2].get());
    EXPECT_EQ(s.font_sets[2]->selected, s.fonts[1].get());
    EXPECT_EQ(s.font_sets[11]->normal, s.fonts[11].get());
    EXPECT_TRUE(s.fonts[9]->underline());

    ASSERT_EQ(s.state_painters.size(), 59u);
    // Painter numbers map to image sets with gaps between them, for example 18 to 95 and 53 to
    // 138. So the mapping cannot be computed by adding an offset.
    for (const auto& [painter, set] :
         {std::pair{0, 74}, std::pair{17, 91}, std::pair{18, 95}, std::pair{19, 99}, std::pair{35, 115},
          std::pair{36, 116}, std::pair{37, 117}, std::pair{38, 119}, std::pair{52, 133}, std::pair{53, 138},
          std::pair{54, 140}, std::pair{55, 136}, std::pair{56, 137}, std::pair{57, 144}, std::pair{58, 145}})
        EXPECT_EQ(s.state_painters[std::size_t(painter)]->set, s.image_sets[std::size_t(set)].get())
            << "painter " << painter;
    EXPECT_EQ(s.metrics, (std::vector<int32_t>{6, 72, 42, 120, 120}));
    EXPECT_EQ(s.image_sets.size(), 159u);
    // These sliced flags and cuts agree with skin_image_table: 119 and 138 are frames, 150 is a
    // tile with no top cut, and 118 is not sliced.
    EXPECT_TRUE(s.image_sets[119]->sliced);
    EXPECT_EQ(s.image_sets[138]->cuts.left, 2);
    EXPECT_TRUE(s.image_sets[150]->sliced);
    EXPECT_EQ(s.image_sets[150]->cuts.top, 0);
    EXPECT_FALSE(s.image_sets[118]->sliced);
    ASSERT_EQ(s.dialog_painters.size(), 2u);
    EXPECT_EQ(s.dialog_painters[0]->backgrounds.size(), 3u);
    EXPECT_EQ(rgb_of(*s.dialog_painters[1]->fallback), palette_colour(50));
}

TEST_F(skin_set, style_name_must_name_one_existing_folder)
{
    write_palette(style("Default") / "palette.png", 90, 396);
    // Night's palette is one flat colour, so every swatch sampled from it reads 0x123456. The
    // 0x654321 file in elsewhere must never be picked.
    write_image(style("Night") / "palette.png", 90, 396, 0x123456);
    fs::create_directories(folder.dir / "elsewhere");
    write_image(folder.dir / "elsewhere" / "palette.png", 90, 396, 0x654321);

    struct name_case {
        std::wstring name;
        bool night;
    };
    // Only the exact name "Night" selects Night. Empty names, dot names, climbing or absolute
    // paths, trailing separators, backslashes and control characters all fall back to Default, as
    // an unknown name does.
    const name_case cases[] = {
        {L"Night", true},      {L"Default", false}, {L"Missing", false},      {L"", false},
        {L".", false},         {L"..", false},      {L"../elsewhere", false}, {L"Night/", false},
        {L"Night\\..", false}, {L"/tmp", false},    {L"Ni\nght", false},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(to_utf8(c.name));
        // The chosen folder comes back as root + "/GUI/" + name + "/", ending with a separator.
        EXPECT_EQ(skin_folder(folder.path(), c.name),
                  folder.path() + L"/GUI/" + (c.night ? L"Night" : L"Default") + L"/");
        skin s;
        load_skin(s, folder.path(), c.name);
        // Default's colour 0 is palette_colour(0), which is 0x000042.
        EXPECT_EQ(rgb_of(*s.colours[0]), c.night ? 0x123456u : palette_colour(0));
    }
}

TEST_F(skin_set, second_load_keeps_the_first_skin)
{
    write_palette(style("Default") / "palette.png", 90, 396);
    write_image(style("Night") / "palette.png", 90, 396, 0x123456);
    skin s;
    load_skin(s, folder.path(), L"Night");
    // The colour object is held by address, so the check below can show that the second load
    // neither replaces nor appends colours.
    const colour* first = s.colours[0].get();
    load_skin(s, folder.path(), L"Default");
    EXPECT_EQ(s.colours.size(), 62u);
    EXPECT_EQ(s.colours[0].get(), first);
    // The colour still reads Night's 0x123456, so loading Default on the same skin changed
    // nothing.
    EXPECT_EQ(rgb_of(*s.colours[0]), 0x123456u);
}

TEST_F(skin_set, font_styles_replace_fonts_in_place)
{
    skin s;
    load_skin(s, folder.path(), L"Default");
    // The same address after make_skin_fonts shows that fonts are rewritten in their slots, so any
    // pointer a font set holds stays valid.
    const font* held = s.fonts[1].get();
    make_skin_fonts(s, 2);
    // A snapshot of each style-2 font's face, points, bold, italic and cleartype, for comparison
    // against style 3.
    std::vector<std::tuple<std::wstring, int, bool, bool, bool>> style2;
    for (const auto& f : s.fonts)
        style2.emplace_back(f->face(), f->points(), f->bold(), f->italic(), f->cleartype());
    make_skin_fonts(s, 3);
    EXPECT_EQ(s.fonts[1].get(), held);
    for (std::size_t k = 0; k < 12; ++k) {
        const auto now = std::make_tuple(s.fonts[k]->face(), s.fonts[k]->points(), s.fonts[k]->bold(),
                                         s.fonts[k]->italic(), s.fonts[k]->cleartype());
        // From style 2 to style 3, only font 1 changes, becoming bold. Every other font matches
        // the snapshot exactly.
        if (k == 1) {
            EXPECT_TRUE(s.fonts[k]->bold());
            EXPECT_FALSE(std::get<2>(style2[k]));
        } else {
            EXPECT_EQ(now, style2[k]) << "font " << k;
        }
        // After style 3, none of the twelve fonts is underlined.
        EXPECT_FALSE(s.fonts[k]->underline());
    }
    // In style 1, font 0 is Terminal at 7 points with cleartype, fonts 4 and 7 have no cleartype,
    // and font 7 is 13 points.
    make_skin_fonts(s, 1);
    EXPECT_EQ(s.fonts[0]->face(), L"Terminal");
    EXPECT_EQ(s.fonts[0]->points(), 7);
    EXPECT_TRUE(s.fonts[0]->cleartype());
    EXPECT_FALSE(s.fonts[4]->cleartype());
    EXPECT_FALSE(s.fonts[7]->cleartype());
    EXPECT_EQ(s.fonts[7]->points(), 13);
    make_skin_fonts(s, 8);
    EXPECT_EQ(s.fonts[1]->face(), L"Terminal");
    EXPECT_FALSE(s.fonts[1]->cleartype());
    EXPECT_EQ(s.fonts[6]->face(), L"Terminal");
    EXPECT_TRUE(s.fonts[6]->cleartype());
    // An unknown style makes only fonts 7 to 11 anew, without a face.
    make_skin_fonts(s, 13);
    // Font 6 still has the Terminal face that style 8 gave it.
    EXPECT_EQ(s.fonts[6]->face(), L"Terminal");
    EXPECT_EQ(s.fonts[7]->face(), L"");
    EXPECT_TRUE(s.fonts[7]->bold());
    EXPECT_EQ(s.fonts[11]->points(), 8);
    EXPECT_FALSE(s.fonts[11]->bold());
}

TEST(skin_table, names_and_cuts)
{
    // Checked at compile time: a palette must be at least 82 pixels wide and 388 high.
    static_assert(skin_palette_min_width == 82 && skin_palette_min_height == 388);
    const auto table = skin_image_table();
    EXPECT_EQ(table[0].file_stem(), "fix_splash_welcome");
    EXPECT_EQ(table[140].file_stem(), "ico_sash_updown");
    EXPECT_EQ(table[139].file_stem(), "fix_submenu_filler");
    EXPECT_EQ(table[157].file_stem(), "var_playpart");
    for (const skin_image_info& info : table) {
        SCOPED_TRACE(info.file_stem());
        // Frames are numbers 119 to 138 and tiles are 146 to 157. Each entry is judged by
        // info.number, not by its place in the table.
        const bool frame = info.number >= 119 && info.number <= 138;
        const bool tile = info.number >= 146 && info.number <= 157;
        // The mixer's and the control page's slider track keeps its ends and stretches between
        // them across sliders of any width.
        const bool track = info.number == 116;
        EXPECT_EQ(info.sliced, frame || tile || track);
        // Worked cuts: image 138 gets 2 on the left, right and bottom, and other frames get 6.
        // Image 116 gets 9 on the left and right and none on the bottom.
        const int32_t inset = info.number == 138 ? 2 : frame ? 6 : 0;
        EXPECT_EQ(info.cuts.left, track ? 9 : inset);
        EXPECT_EQ(info.cuts.right, track ? 9 : inset);
        EXPECT_EQ(info.cuts.bottom, inset);
        // A sliced image must hold its corners and one pixel of centre.
        EXPECT_GE(info.width, info.cuts.left + info.cuts.right + 1);
        EXPECT_GE(info.height, info.cuts.top + info.cuts.bottom + 1);
    }
}

} // namespace
} // namespace tessaro
