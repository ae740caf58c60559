// The skin drawing tool: the same bytes on every run, a skin the loader finds complete, a check that
// names missing and wrongly sized files, and text colours legible on the surfaces they stand on.
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_palette.h"
#include "gui/toolkit/skin_table.h"
#include "platform/bitmap.h"
#include "platform/png_file.h"
#include "platform/popup_colours.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <tuple>

namespace tessaro
{
namespace
{

namespace fs = std::filesystem;

const fs::path built_skin = fs::path(TESSARO_DATA_DIR) / "GUI" / "Default";

struct run_result {
    int status = -1;
    std::string output;
};

run_result run_tool(const std::string& arguments)
{
    run_result result;
    const std::string command = std::string("'") + TESSARO_DRAW_SKIN + "' " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        result.output += buffer;
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::size_t expected_file_count()
{
    std::size_t count = 2 + skin_background_names.size(); // palette, window icon and backgrounds
    for (const skin_image_info& info : skin_image_table())
        count += 1 + std::size_t(std::popcount(info.variants));
    return count;
}

TEST(draw_skin, same_bytes_on_every_run)
{
    test::test_folder first, second;
    ASSERT_EQ(run_tool("'" + first.dir.string() + "'").status, 0);
    ASSERT_EQ(run_tool("'" + second.dir.string() + "'").status, 0);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(first.dir / "GUI" / "Default")) {
        const std::string bytes = test::read_file(entry.path());
        EXPECT_EQ(bytes, test::read_file(second.dir / "GUI" / "Default" / entry.path().filename()))
            << entry.path().filename();
        EXPECT_EQ(bytes.find("tIME"), std::string::npos) << entry.path().filename();
        ++files;
    }
    EXPECT_EQ(files, expected_file_count());
    // The build's skin was drawn by the same tool.
    EXPECT_EQ(test::read_file(built_skin / "var_note_xs.png"),
              test::read_file(first.dir / "GUI" / "Default" / "var_note_xs.png"));
}

TEST(draw_skin, check_finds_the_built_skin_complete)
{
    const run_result result = run_tool("--check '" + std::string(TESSARO_DATA_DIR) + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "skin complete\n");
}

TEST(draw_skin, check_names_missing_and_wrongly_sized_files)
{
    test::test_folder data;
    const fs::path skin = data.dir / "GUI" / "Default";
    fs::create_directories(skin);
    fs::copy(built_skin, skin, fs::copy_options::recursive);
    fs::remove(skin / "fix_menu_head_mixer_os.png");
    fs::remove(skin / "var_roll_white.png");
    bitmap small;
    ASSERT_TRUE(small.allocate(17, 18, true));
    ASSERT_TRUE(write_png_file(from_utf8((skin / "ico_checkbox_s.png").string()), small));
    ASSERT_TRUE(write_png_file(from_utf8((skin / "bgr_rack.png").string()), small));

    const run_result result = run_tool("--check '" + data.dir.string() + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "wrong size: bgr_rack.png is 17 x 18, expected 996 x 630\n"
                             "wrong size: ico_checkbox_s.png is 17 x 18, expected 18 x 18\n"
                             "missing: fix_menu_head_mixer_os.png\n"
                             "missing: var_roll_white.png\n");
}

std::vector<uint8_t> pixels_of(const std::string& stem)
{
    const bitmap image(from_utf8((built_skin / stem).string()));
    return std::vector<uint8_t>(image.bits(), image.bits() + image.byte_count());
}

TEST(draw_skin, every_state_a_widget_shows_looks_different)
{
    for (const skin_image_info& info : skin_image_table()) {
        const std::string stem = info.file_stem();
        const std::vector<uint8_t> base = pixels_of(stem);
        for (int v = 0; v < skin_variant_count; ++v) {
            if (!(info.variants & (1u << v)))
                continue;
            const std::string variant = stem + skin_variant_suffix(v);
            EXPECT_TRUE(pixels_of(variant) != base) << variant;
        }
        // Selected hover differs from selected, and disabled selected from disabled.
        if (info.variants & skin_selected_hover) {
            EXPECT_TRUE(pixels_of(stem + "_os") != pixels_of(stem + "_s")) << stem;
        }
        if ((info.variants & skin_disabled_selected) && (info.variants & skin_disabled)) {
            EXPECT_TRUE(pixels_of(stem + "_xs") != pixels_of(stem + "_x")) << stem;
        }
    }
}

// WCAG contrast of two 0xRRGGBB colours.
double contrast(uint32_t a, uint32_t b)
{
    return tessaro::contrast_ratio(tessaro::make_colour(a), tessaro::make_colour(b));
}

// The opaque colour at a point of a skin image (the centre when no point is given).
uint32_t colour_in(const std::string& file, point at = point(-1, -1))
{
    const bitmap image(from_utf8((built_skin / fs::path(file).stem()).string()));
    EXPECT_FALSE(image.empty()) << file;
    if (image.empty())
        return 0;
    if (at.x < 0)
        at = point(image.width() / 2, image.height() / 2);
    const uint8_t* p = image.bits() + std::size_t(at.y) * image.stride() + std::size_t(at.x) * 4;
    EXPECT_EQ(p[3], 255) << file;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(draw_skin, text_colours_are_legible_on_their_surfaces)
{
    const skin_palette palette = read_skin_palette(bitmap(from_utf8((built_skin / "palette").string())));
    const uint32_t window = palette[50];
    const uint32_t panel = colour_in("bgr_normal.png", point(500, 200));
    struct pairing {
        int colour;
        uint32_t surface;
        const char* where;
    };
    const pairing texts[] = {
        {0, window, "label kind 1 on the window"},
        {0, panel, "label kind 1 on a panel"},
        {15, window, "label kind 0 on colour 50"},
        {5, colour_in("fix_menu_foot_disp.png"), "CPU display"},
        {5, colour_in("fix_menu_foot_time.png"), "position display"},
        {9, colour_in("fix_menu_foot_time_s.png"), "position display, beat"},
        {5, colour_in("fix_menu_foot_bpm.png"), "tempo box"},
        {10, colour_in("var_outer_text_item.png"), "program names"},
        {12, colour_in("var_outer_text_item_o.png"), "program names, hover"},
        {14, colour_in("var_outer_text_item_s.png"), "current program"},
        {20, colour_in("var_inner_text_sub.png"), "buttons and values"},
        {20, colour_in("var_inner_text_item.png"), "value rows"},
        {24, colour_in("var_inner_text_item_s.png"), "selected rows"},
        {25, colour_in("var_inner_text_head.png"), "tab captions"},
        {29, colour_in("var_inner_text_head_s.png"), "current tab"},
        {30, panel, "captions"},
        {30, colour_in("var_keys_white.png"), "octave labels"},
        {30, colour_in("var_keys_drum.png"), "drum key names"},
        {35, colour_in("var_inner_text_heading.png"), "list headings"},
        {40, colour_in("fix_track_on_label.png"), "track names"},
        {40, colour_in("fix_track_off_label.png"), "empty track names"},
        {44, colour_in("fix_track_on_label_s.png"), "current track"},
        {45, colour_in("fix_slot_on_label.png"), "slot names"},
        {45, colour_in("fix_track_on_label_fx.png"), "second line of a track"},
        {51, colour_in("fix_track_level_back.png"), "volume value"},
        {55, colour_in("fix_editing_time.png", point(300, 9)), "ruler numbers"},
    };
    for (const pairing& p : texts)
        EXPECT_GE(contrast(palette[std::size_t(p.colour)], p.surface), 4.5) << p.where;
    for (int row = 0; row < 10; ++row)
        EXPECT_GE(contrast(palette[std::size_t(5 * row + 1)], window), 3.0)
            << "disabled colour of set " << row;
}

// The colour a pixel of a skin image shows over an opaque ground (images are premultiplied).
uint32_t over(const bitmap& image, point at, uint32_t ground)
{
    const uint8_t* p = image.bits() + std::size_t(at.y) * image.stride() + std::size_t(at.x) * 4;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t g = ground >> (8 * c) & 0xFF;
        out |= uint32_t(std::lround(p[c] + g * (255 - p[3]) / 255.0)) << (8 * c);
    }
    return out;
}

// The file of an image set in a widget state, with the loader's fallbacks: "_os" to "_s", "_xs"
// to "_x", any other missing variant to the base image.
std::string variant_file(const skin_image_info& info, int variant)
{
    const std::string stem = info.file_stem();
    if (variant < 0)
        return stem;
    if (info.variants & (1u << variant))
        return stem + skin_variant_suffix(variant);
    if (variant == 3)
        return variant_file(info, 2);
    if (variant == 5)
        return variant_file(info, 4);
    return stem;
}

// Every text style of the window: a colour set (or one colour) and the surface it is drawn on,
// a state painter's image (in the state of the text) or the window and panel grounds.
struct text_style {
    const char* what;
    int colours;  // a colour set 0 to 9, or -1 - n for the single colour n
    int painter;  // a state painter, -1 for the grounds, -2 - n for image set n
    bool caption; // shows its disabled colour as a caption: 4.5:1 in every state
};

constexpr int grounds = -1;
constexpr int colour_n(int n)
{
    return -1 - n;
}
constexpr int image_n(int n)
{
    return -2 - n;
}

constexpr text_style text_styles[] = {
    {"label kind 0 on colour 50", 3, grounds, true},
    {"label kind 1", 0, grounds, false},
    {"label kind 2, CPU display", 1, 0, false},
    {"label kind 3, position display", 1, 3, false},
    {"label kind 5, option captions", 4, 42, true},
    {"label kind 8, tab captions", 5, 41, false},
    {"label kind 9, values", 4, 42, true},
    {"label kinds 6, 14 to 18, headings and captions", 4, grounds, true},
    {"label kind 11 rows: names, channel names, values", 4, 40, true},
    {"option captions", 4, 44, true},
    {"track send labels", 4, 30, true},
    {"list headings", 5, 44, false},
    {"file list headings", 7, 43, false},
    {"rack, clip and program headers", 3, 39, true},
    {"program and clip names", 2, 38, false},
    {"track names", 8, 27, false},
    {"empty track names", 8, 22, false},
    {"second line of a track", 9, 28, false},
    {"slot names", 9, 10, false},
    {"effect slot names", 9, 11, false},
    {"empty slot names", 9, 7, false},
    {"tempo box", 1, 4, false},
    {"value draggers", 4, 40, true},
    {"drum and key names", 6, grounds, false},
    {"octave labels", colour_n(30), image_n(149), false},
    {"drum key names", 6, image_n(150), false},
    {"volume value", colour_n(51), image_n(115), false},
    {"pan value", colour_n(51), image_n(116), false},
    {"ruler numbers", colour_n(55), image_n(144), false},
};

TEST(draw_skin, every_text_style_is_legible_in_every_state)
{
    const skin_palette palette = read_skin_palette(bitmap(from_utf8((built_skin / "palette").string())));
    const uint32_t window = palette[50];
    const uint32_t panel = colour_in("bgr_normal.png", point(500, 200));
    // The five states of a colour set with the image variant each is drawn on (-1 the base),
    // then selected with hover and disabled with selected.
    struct state_case {
        const char* name;
        int colour;
        int variant;
    };
    constexpr state_case states[] = {{"normal", 0, -1},          {"disabled", 1, 4}, {"hover", 2, 0},
                                     {"pressed", 3, 1},          {"selected", 4, 2}, {"selected hover", 4, 3},
                                     {"disabled selected", 1, 5}};
    int checked = 0;
    for (const text_style& style : text_styles) {
        for (const state_case& st : states) {
            const uint32_t text = style.colours >= 0 ? palette[std::size_t(5 * style.colours + st.colour)]
                                                     : palette[std::size_t(-1 - style.colours)];
            const bool disabled = st.colour == 1;
            const double needed = disabled && !style.caption ? 3.0 : 4.5;
            std::vector<std::pair<uint32_t, std::string>> surfaces;
            if (style.painter == grounds) {
                surfaces = {{window, "window"}, {panel, "panel"}};
            } else {
                const int set =
                    style.painter >= 0 ? skin_painter_image_set(style.painter) : -2 - style.painter;
                const skin_image_info& info = skin_image_table()[std::size_t(set)];
                const std::string file = variant_file(info, st.variant);
                const bitmap image(from_utf8((built_skin / file).string()));
                ASSERT_FALSE(image.empty()) << file;
                const point centre(image.width() / 2, image.height() / 2);
                for (const uint32_t ground : {window, panel})
                    surfaces.emplace_back(over(image, centre, ground), file);
            }
            for (const auto& [surface, where] : surfaces) {
                ++checked;
                EXPECT_GE(contrast(text, surface), needed)
                    << style.what << ", " << st.name << ": #" << std::hex << text << " on #" << surface
                    << " (" << where << ")";
            }
        }
    }
    EXPECT_GT(checked, 200);
}

// Disabled buttons and icons fade their surface but keep their glyph and caption legible: every
// button and icon image set with a disabled look, in both its disabled variants. Painters, tiles
// and the fixed surfaces that carry no ink of their own are left out (their widgets draw the text,
// checked with the text styles).
TEST(draw_skin, disabled_buttons_keep_their_ink_legible)
{
    constexpr int plain_surfaces[] = {50, 75, 76, 78, 90}; // a thumb, the mode fields, value fields
    const uint32_t panel = colour_in("bgr_normal.png", point(500, 200));
    int checked = 0;
    for (const skin_image_info& info : skin_image_table()) {
        const std::string prefix = info.prefix, name = info.name;
        if (prefix == "var_" || std::ranges::find(plain_surfaces, info.number) != std::end(plain_surfaces))
            continue;
        for (const auto& [variant, suffix] : {std::pair(skin_disabled, "_x"), std::pair(skin_disabled_selected, "_xs")}) {
            if (!(info.variants & variant))
                continue;
            const std::string file = info.file_stem() + suffix;
            const bitmap image(from_utf8((built_skin / file).string()));
            ASSERT_FALSE(image.empty()) << file;
            // Icons stand on a button painter's disabled surface; the others bring their own surface,
            // sampled inside its border at the left edge, clear of the glyph.
            const uint32_t ground =
                prefix == "ico_" ? over(bitmap(from_utf8((built_skin / "var_inner_icon_control_x").string())),
                                        point(9, 9), panel)
                                 : panel;
            const uint32_t surface = over(image, point(3, image.height() / 2), ground);
            // The glyph, and a head button's caption below it (from y = 27) on its own.
            const bool head = name.rfind("menu_head_", 0) == 0;
            for (const auto& [from, to, part] : {std::tuple(0, head ? 27 : image.height(), "glyph"),
                                                 std::tuple(27, head ? image.height() : 0, "caption")}) {
                if (from >= to)
                    continue;
                double best = 0;
                for (int y = from; y < to; ++y)
                    for (int x = 3; x < image.width() - 3; ++x)
                        best = std::max(best, contrast(over(image, point(x, y), ground), surface));
                ++checked;
                EXPECT_GE(best, 3.0) << file << ", " << part;
            }
        }
    }
    EXPECT_GT(checked, 30);
}

} // namespace
} // namespace tessaro
