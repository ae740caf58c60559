// The options page of the program itself under a private X server, with a temporary data folder and
// no audio device: every tab is shown; a second skin style chosen on the global page is drawn after a
// restart, and every option flag clicked reaches the settings file. Screenshots of each state go to
// the test artefacts.
#include "options_window_support.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tessaro;
using namespace tessaro::test;

namespace
{


// The option flags by the caption of their box.
struct flag_box {
    const wchar_t* caption;
    int bit;
};
const flag_box flag_boxes[] = {
    {L"Highlight Triggers according velocity", 8},
    {L"Automatically lock Programs and States", 14},
    {L"Store current Program when saving", 0},
    {L"Autoname Programs", 1},
    {L"Get all Presets when loading", 3},
    {L"Show Editor when loading VST", 5},
    {L"Restore Editor when loading", 2},
    {L"Rewind on Stop", 4},
    {L"Start on first note", 6},
    {L"MIDI Sync Master", 10},
    {L"MIDI Transport Slave", 11},
    {L"Semisync", 12},
    {L"Enabled", 7},
};

// The check box on the row of that caption.
widget* box_of(gui_options_global_imp& page, const wchar_t* caption)
{
    for (image* box : page.boxes) {
        const auto* name = dynamic_cast<const label*>(box->parent()->child_at(0));
        if (name && name->text() == caption)
            return box;
    }
    return nullptr;
}

// Clicks the box of the caption in the program, scrolling the sections with the wheel (in the
// program and in the layout alike) until the box is inside them.
void click_flag(program& p, offscreen& layout, const wchar_t* caption)
{
    gui_options_global_imp& page = layout.options().global->imp_global();
    widget* box = box_of(page, caption);
    ASSERT_NE(box, nullptr) << to_utf8(caption);
    const rect shown = area_of(page.sections->content());
    int steps = 0, down = 1;
    for (; steps < 40; ++steps) {
        const rect at = area_of(*box);
        if (at.y >= shown.y && at.y + at.height <= shown.y + shown.height)
            break;
        down = at.y < shown.y ? -1 : 1;
        page.sections->on_wheel(point(shown.x + 20, shown.y + 20), down);
        layout.frame();
    }
    if (steps > 0)
        p.click(point(shown.x + 20, shown.y + 20),
                "click --repeat " + std::to_string(steps) + " --delay 40 " + (down < 0 ? "4" : "5"));
    p.click(centre_of(*box));
}

unsigned long mask_of(std::initializer_list<int> boxes)
{
    unsigned long mask = 0;
    for (int n : boxes)
        mask |= 1ul << flag_boxes[n].bit;
    return mask;
}

// The share of pixels of the area that have the colour.
double share_of(const bitmap& b, const rect& r, uint32_t colour)
{
    int hits = 0, all = 0;
    for (int y = r.y; y < r.y + r.height && y < b.height(); ++y)
        for (int x = r.x; x < r.x + r.width && x < b.width(); ++x, ++all)
            hits += rgb_at(b, x, y) == colour;
    return all ? double(hits) / all : 0.0;
}

} // namespace

TEST(OptionsWindow, EveryTabShowsInTheProgramsWindow)
{
    program p("options_tabs");
    offscreen layout(p);
    ASSERT_TRUE(p.open_window());
    p.click(layout.head(12));
    const char* const names[] = {"audio", "midi", "global", "folders", "songlist"};
    std::vector<std::vector<uint32_t>> pages;
    for (int n = 0; n < 5; ++n) {
        p.click(layout.tab(n));
        const bitmap b = p.shot(std::string("options_window_") + names[n]);
        ASSERT_GT(b.width(), 0);
        // The page area below the tab row.
        const point tab = layout.tab(n), first = layout.tab(0);
        std::vector<uint32_t> area;
        for (int y = tab.y + 20; y < tab.y + 280 && y < b.height(); y += 4)
            for (int x = first.x - 40; x < first.x + 600 && x < b.width(); x += 4)
                area.push_back(rgb_at(b, x, y));
        pages.push_back(area);
    }
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            EXPECT_NE(pages[std::size_t(a)], pages[std::size_t(b)]) << names[a] << " and " << names[b];
    ASSERT_TRUE(p.close_without_saving());
}

TEST(OptionsWindow, ASecondSkinStyleIsDrawnAfterARestartAndEveryFlagReachesTheSettingsFile)
{
    program p("options_global");
    // The second style: the default with the browser head's image filled with one colour.
    const fs::path gui = p.root / "data" / "GUI";
    fs::copy(gui / "Default", gui / "Second", fs::copy_options::recursive);
    bitmap head(w(gui / "Default" / "fix_menu_head_browser"));
    ASSERT_FALSE(head.empty());
    const uint32_t magenta = 0xFF00FF;
    for (std::size_t i = 0; i < head.byte_count(); i += 4) {
        uint8_t* px = head.bits() + i;
        px[0] = 0xFF, px[1] = 0x00, px[2] = 0xFF, px[3] = 0xFF;
    }
    ASSERT_TRUE(write_png_file(w(gui / "Second" / "fix_menu_head_browser.png"), head));

    offscreen layout(p);
    const rect browser_head = area_of(*layout.root().page_heads[0]);
    // The boxes clicked in the first run and in the second.
    const std::initializer_list<int> first = {0, 2, 4, 6, 8, 10, 12}, second = {1, 3, 5, 7, 9, 11};

    ASSERT_TRUE(p.open_window());
    bitmap b = p.shot("options_global_default_style");
    EXPECT_LT(share_of(b, browser_head, magenta), 0.05) << "the default style does not draw the new image";
    open_tab(p, layout, 2);
    p.click(centre_of(*layout.options().global->imp_global().graphics));
    ASSERT_TRUE(p.choose({L"Default", L"Second"}, 1));
    ASSERT_TRUE(p.answer_box("Information", 0, 1)) << "the restart is asked for";
    for (int n : first)
        ASSERT_NO_FATAL_FAILURE(click_flag(p, layout, flag_boxes[n].caption));
    p.shot("options_global_first_run");
    ASSERT_TRUE(p.close_without_saving());

    const unsigned long defaults = settings_imp::default_options;
    settings stored(nullptr);
    ASSERT_TRUE(stored.load(w(p.settings_file())));
    EXPECT_EQ(stored.imp->skin_name, L"Second");
    EXPECT_EQ(stored.imp->options.to_ulong(), defaults ^ mask_of(first));

    // The second run draws with the second style; the other boxes are clicked.
    ASSERT_TRUE(p.open_window());
    b = p.shot("options_global_second_style");
    EXPECT_GT(share_of(b, browser_head, magenta), 0.9) << "the changed image is drawn";
    layout.options().global->imp_global().sections->get_scrollbar().set_position(0);
    open_tab(p, layout, 2);
    p.shot("options_global_second_run");
    for (int n : second)
        ASSERT_NO_FATAL_FAILURE(click_flag(p, layout, flag_boxes[n].caption));
    p.shot("options_global_second_run_flags");
    ASSERT_TRUE(p.close_without_saving());

    ASSERT_TRUE(stored.load(w(p.settings_file())));
    EXPECT_EQ(stored.imp->skin_name, L"Second");
    EXPECT_EQ(stored.imp->options.to_ulong(), defaults ^ mask_of(first) ^ mask_of(second));
}

namespace
{

// The pixels near the accent colour in a check box's inner part (4 pixels in from its edges), as
// the program's window shows them: the tick, or the filled box, of an "on" check box.
int tick_pixels(const bitmap& b, const rect& box, uint32_t accent)
{
    int count = 0;
    for (int y = box.y + 4; y < box.y + box.height - 4 && y < b.height(); ++y)
        for (int x = box.x + 4; x < box.x + box.width - 4 && x < b.width(); ++x) {
            const uint32_t p = rgb_at(b, x, y);
            count += std::abs(int(p >> 16 & 0xFF) - int(accent >> 16 & 0xFF)) < 60 &&
                     std::abs(int(p >> 8 & 0xFF) - int(accent >> 8 & 0xFF)) < 60 &&
                     std::abs(int(p & 0xFF) - int(accent & 0xFF)) < 60;
        }
    return count;
}

} // namespace

TEST(OptionsWindow, ACheckBoxOnEachOptionsPageShowsItsTickWhenOn)
{
    program p("options_ticks");
    offscreen layout(p);
    const colour a = *get_skin().colours[51];
    const uint32_t accent = uint32_t(a.red()) << 16 | uint32_t(a.green()) << 8 | a.blue();
    ASSERT_TRUE(p.open_window());

    // Global: a box that is off by default, clicked on.
    open_tab(p, layout, 2);
    const wchar_t* caption = flag_boxes[0].caption;
    ASSERT_FALSE(settings_imp::default_options & (1ul << flag_boxes[0].bit));
    const rect box = area_of(*box_of(layout.options().global->imp_global(), caption));
    bitmap b = p.shot("options_ticks_global_off");
    EXPECT_EQ(tick_pixels(b, box, accent), 0);
    ASSERT_NO_FATAL_FAILURE(click_flag(p, layout, caption));
    xvfb::xdotool("mousemove --window " + p.window + " 500 620");
    EXPECT_TRUE(xvfb::wait_until(
        [&] { return tick_pixels(capture_window(std::stoul(p.window)), box, accent) > 12; }, 10000))
        << "the global page's box shows no tick";
    p.shot("options_ticks_global_on");

    // Folders: the default folder of the shown kind is ticked, the others are not.
    open_tab(p, layout, 3);
    gui_settings_dir_imp& folders = layout.options().folders->imp_dir();
    view& list = *folders.assigned_list;
    int on = -1, off = -1;
    for (int r = 0; r < list.rows().child_count(); ++r)
        (list.rows().child_at(r)->child_at(0)->is_selected() ? on : off) = r;
    ASSERT_GE(on, 0) << "the shown kind has a default folder";
    const rect on_box = area_of(*list.rows().child_at(on)->child_at(0));
    EXPECT_TRUE(xvfb::wait_until(
        [&] { return tick_pixels(capture_window(std::stoul(p.window)), on_box, accent) > 12; }, 10000))
        << "the folders page's default shows no tick";
    b = p.shot("options_ticks_folders");
    if (off >= 0) {
        EXPECT_EQ(tick_pixels(b, area_of(*list.rows().child_at(off)->child_at(0)), accent), 0);
    }
    ASSERT_TRUE(p.close_without_saving());
}
