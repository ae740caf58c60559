// The global options page: menus store the values they show, the thirteen boxes each own their
// bit and reach the settings file, stored values out of the lists are shown clamped, and the skin
// style menu lists the skin folders.
#include "gui/main/gui_options_global.h"
#include "gui/main/gui_options_global_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "options_pages_support.h"

#include <filesystem>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Fixture for the global page, reached through the options page's global tab.
class global_page : public options_fixture
{
  public:
    gui_options_global_imp& page_imp() { return options().global->imp_global(); }
};

} // namespace

TEST_F(global_page, MenusStoreTheChosenValues)
{
    // Each case names a menu member function, the answer to give it, the settings field it writes,
    // the value expected there and the label text.
    struct menu_case {
        void (gui_options_global_imp::*menu)();
        int item;
        int settings_imp::*field;
        int stored;
        const wchar_t* shown;
    };
    // The track channel menu maps item 0 to -2 ("Selected"), item 1 to -1 ("All"), and item n from
    // 2 up to channel n - 2. So item 18 stores 16, "Off: Sequencer". The clip snap menu stores its
    // item number unchanged.
    const menu_case cases[] = {
        {&gui_options_global_imp::track_channel_menu, 1, &settings_imp::track_channel, -1, L"All"},
        {&gui_options_global_imp::track_channel_menu, 0, &settings_imp::track_channel, -2, L"Selected"},
        {&gui_options_global_imp::track_channel_menu, 2, &settings_imp::track_channel, 0, L"1"},
        {&gui_options_global_imp::track_channel_menu, 18, &settings_imp::track_channel, 16,
         L"Off: Sequencer"},
        {&gui_options_global_imp::recall_channel_menu, 18, &settings_imp::recall_channel, 16, L"Off"},
        {&gui_options_global_imp::clip_snap_menu, 1, &settings_imp::clip_grid, 1, L"Bar"},
        {&gui_options_global_imp::clip_snap_menu, 13, &settings_imp::clip_grid, 13, L"128t"},
    };
    // The cases run in order on the same page, so each label ends up showing the last case of its
    // menu.
    for (const menu_case& c : cases) {
        dialog_script::add_answer(c.item);
        (page_imp().*c.menu)();
        EXPECT_EQ(settings().*c.field, c.stored) << c.item;
    }
    EXPECT_EQ(page_imp().track_channel->text(), L"Off: Sequencer");
    EXPECT_EQ(page_imp().recall_channel->text(), L"Off");
    EXPECT_EQ(page_imp().clip_snap->text(), L"128t");
    // A dismissed menu changes nothing.
    dialog_script::add_answer(-1);
    page_imp().clip_snap_menu();
    EXPECT_EQ(settings().clip_grid, 13);
    // Dragger values are stored clamped: 300 bars become 256, and 0 is kept as 0.
    page_imp().clip_length->set_value(300);
    EXPECT_EQ(settings().clip_bars, 256);
    page_imp().record_length->set_value(0);
    EXPECT_EQ(settings().record_bars, 0);
}

// Values set elsewhere that the lists do not hold are shown as the nearest item, never read
// outside a list.
TEST_F(global_page, StoredValuesOutsideTheListsAreClamped)
{
    // Every value lies past one end of its list: 40 and 99 are shown as the last item, -9 as the
    // first, and font style 77 as "Micro".
    settings().track_channel = 40;
    settings().recall_channel = -9;
    settings().clip_grid = 99;
    settings().font_style = 77;
    page_imp().refresh();
    EXPECT_EQ(page_imp().track_channel->text(), L"Off: Sequencer");
    EXPECT_EQ(page_imp().recall_channel->text(), L"Selected");
    EXPECT_EQ(page_imp().clip_snap->text(), L"128t");
    EXPECT_EQ(page_imp().fonts->text(), L"Micro");
}

TEST_F(global_page, EachBoxTogglesItsOwnBitAndReachesTheSettingsFile)
{
    // box_bits maps each box index to its bit in settings().options. Each toggle must flip exactly
    // that bit and set the box's selected state to match.
    for (int n = 0; n < gui_options_global_imp::box_count; ++n) {
        const int bit = gui_options_global_imp::box_bits[std::size_t(n)];
        const auto before = settings().options;
        page_imp().toggle_option(n);
        auto expected = before;
        expected.flip(std::size_t(bit));
        EXPECT_EQ(settings().options, expected) << bit;
        EXPECT_EQ(page_imp().boxes[std::size_t(n)]->is_selected(), expected.test(std::size_t(bit)));
        // The bits are saved, cleared in memory and loaded back from standalone.ini. The flipped
        // bit must come back from the file rather than from memory.
        ASSERT_TRUE(save_settings());
        settings_imp& s = settings();
        s.options.reset();
        ASSERT_TRUE(app->imp->settings->load(app->get_config_folder() + L"/standalone.ini"));
        EXPECT_EQ(settings().options, expected) << "bit " << bit << " in the file";
    }
    // "Semisync" twice leaves every bit as it was.
    const auto before = settings().options;
    page_imp().toggle_option(11);
    page_imp().toggle_option(11);
    EXPECT_EQ(settings().options, before);
    show_tab(2);
    shot("options_global");
}

TEST_F(global_page, CheckBoxesShowTheirTickWhenOn)
{
    show_tab(2);
    // Each box is first turned off if it was on, so the tick is measured once in each state: no
    // tick pixels when off, more than 12 when on.
    for (int n : {0, 3, 6}) {
        image& box = *page_imp().boxes[std::size_t(n)];
        if (box.is_selected())
            page_imp().toggle_option(n);
        EXPECT_EQ(tick_pixels(box), 0) << "box " << n << " off";
        page_imp().toggle_option(n);
        EXPECT_GT(tick_pixels(box), 12) << "box " << n << " on";
    }
    shot("options_global_boxes_on");
}

TEST_F(global_page, TheStyleMenuListsSkinFoldersAndAsksForARestart)
{
    namespace fs = std::filesystem;
    // Only "Default" and "Night" hold bgr_normal.png. Neither "Empty" nor the loose file at the
    // top of the GUI folder is listed.
    const fs::path gui = folder.dir / "GUI";
    fs::create_directories(gui / "Default");
    fs::create_directories(gui / "Night");
    fs::create_directories(gui / "Empty");
    write_bytes(gui / "Default" / "bgr_normal.png", "x");
    write_bytes(gui / "Night" / "bgr_normal.png", "x");
    write_bytes(gui / "loose.png", "x");
    settings().skin_name = L"Default";
    EXPECT_EQ(page_imp().skin_styles(), (std::vector<std::wstring>{L"Default", L"Night"}));

    // The current style, item 0, records only the menu itself. Another style needs a second answer
    // for the reload message that follows.
    const std::size_t asked = dialog_script::records().size();
    dialog_script::add_answer(0);
    page_imp().style_menu();
    EXPECT_EQ(dialog_script::records().size(), asked + 1) << "the current style shows no message";
    dialog_script::add_answer(1);
    dialog_script::add_answer(1);
    page_imp().style_menu();
    EXPECT_EQ(settings().skin_name, L"Night");
    EXPECT_EQ(page_imp().graphics->text(), L"Night");
    EXPECT_EQ(dialog_script::records().back().text, L"Please reload Tessaro to activate the new style!");
}

TEST_F(global_page, AnotherFontStyleIsStoredAndShown)
{
    settings().font_style = 0;
    // Answer 3 stores font style 3, whose label is "Bold".
    dialog_script::add_answer(3);
    page_imp().font_menu();
    EXPECT_EQ(settings().font_style, 3);
    EXPECT_EQ(page_imp().fonts->text(), L"Bold");
    make_skin_fonts(0);
}
