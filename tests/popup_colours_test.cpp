// The colours of the platform's menus and message boxes: the contrast rule, the set the skin hands
// over, and the environment the file dialogs run with.
#include "gui/toolkit/popup_look.h"
#include "gui/toolkit/skin.h"
#include "platform/dialogs.h"
#include "platform/popup_colours.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessaro;

namespace
{

uint32_t rgb(colour c)
{
    return uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue();
}

void expect_legible(const popup_colours& c)
{
    for (colour surface : {c.panel, c.raised, c.hover, c.selected})
        EXPECT_GE(contrast_ratio(c.text, surface), 4.5) << std::hex << rgb(c.text) << " on " << rgb(surface);
    EXPECT_GE(contrast_ratio(c.disabled, c.panel), 3.0)
        << std::hex << rgb(c.disabled) << " on " << rgb(c.panel);
}

} // namespace

TEST(PopupColours, ContrastRatioFollowsTheWcagFormula)
{
    EXPECT_NEAR(contrast_ratio(make_colour(0x000000), make_colour(0xFFFFFF)), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(make_colour(0xFFFFFF), make_colour(0x000000)), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(make_colour(0x777777), make_colour(0x777777)), 1.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(make_colour(0xE8EBF0), make_colour(0x23272E)), 12.54, 0.01);
    EXPECT_NEAR(contrast_ratio(make_colour(0x6A7280), make_colour(0x23272E)), 3.09, 0.01);
}

// The default skin hands over its palette's roles unchanged, and they meet the rule as they are.
TEST(PopupColours, DefaultSkinHandsOverItsPaletteRoles)
{
    const std::wstring data = from_utf8(TESSARO_BINARY_DIR "/data");
    ASSERT_TRUE(std::filesystem::exists(TESSARO_BINARY_DIR "/data/GUI/Default"));
    skin s;
    load_skin(s, data, L"Default");
    const popup_colours c = skin_popup_colours(s);
    EXPECT_EQ(rgb(c.panel), 0x23272Eu);
    EXPECT_EQ(rgb(c.raised), 0x2C313Au);
    EXPECT_EQ(rgb(c.hover), 0x353B45u);
    EXPECT_EQ(rgb(c.selected), 0x1D3A55u);
    EXPECT_EQ(rgb(c.line), 0x3A404Au);
    EXPECT_EQ(rgb(c.text), 0xE8EBF0u);
    EXPECT_EQ(rgb(c.disabled), 0x848C9Au);
    EXPECT_EQ(rgb(c.accent), 0x4FB3FFu);
    expect_legible(c);
    const popup_colours kept = legible(c);
    EXPECT_EQ(rgb(kept.text), rgb(c.text));
    EXPECT_EQ(rgb(kept.disabled), rgb(c.disabled));

    // A skin without pictures keeps the default surfaces.
    skin empty;
    load_skin(empty, L"/nonexistent-folder", L"Default");
    expect_legible(legible(skin_popup_colours(empty)));
}

// Whatever a skin hands over, the menus get legible text: light and dark surfaces, text of too
// little contrast either way.
TEST(PopupColours, HandedOverColoursAreMadeLegible)
{
    struct the_case {
        uint32_t panel, hover, text, disabled;
    };
    const the_case cases[] = {
        {0xF0F0F0, 0xDDDDDD, 0xC0C0C0, 0xE0E0E0}, // light skin, pale text
        {0x23272E, 0x353B45, 0x505560, 0x2A2E35}, // dark skin, dim text
        {0x808080, 0x8A8A8A, 0x909090, 0x858585}, // mid grey everywhere
        {0x000000, 0x101010, 0x000000, 0x000000}, // text the colour of the surface
    };
    for (const the_case& k : cases) {
        popup_colours c = default_popup_colours();
        c.panel = c.raised = c.selected = make_colour(k.panel);
        c.hover = make_colour(k.hover);
        c.text = make_colour(k.text);
        c.disabled = make_colour(k.disabled);
        SCOPED_TRACE(k.panel);
        expect_legible(legible(c));
        set_popup_colours(c);
        expect_legible(get_popup_colours());
    }
    set_popup_colours(default_popup_colours());
}

TEST(PopupColours, FileDialogsRunWithADarkThemeUnlessTheUserChoseOne)
{
    const std::vector<std::string> plain{"HOME=/home/a", "DISPLAY=:5"};
    const std::vector<std::string> chosen{"HOME=/home/a", "GTK_THEME=HighContrast"};
    EXPECT_EQ(dialog_environment(plain, "Adwaita:dark"),
              (std::vector<std::string>{"HOME=/home/a", "DISPLAY=:5", "GTK_THEME=Adwaita:dark"}));
    EXPECT_EQ(dialog_environment(chosen, "Adwaita:dark"), chosen);
    EXPECT_EQ(dialog_environment(plain, ""), plain);
    // zenity is a GTK 3 program: where it is installed, so is a dark theme.
    if (std::filesystem::exists("/usr/bin/zenity")) {
        EXPECT_FALSE(dark_gtk_theme().empty());
    }
}
