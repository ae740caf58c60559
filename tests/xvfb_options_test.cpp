// The options page of the program itself under a private X server, with a temporary data folder and
// no audio device: every tab is shown; a second skin style chosen on the global page is drawn after a
// restart and every option flag clicked reaches the settings file; folder edits on the folder page
// leave the settings file as it was when cancelled, and once applied reach it and the browser's file
// page. Where to click is taken from the same widget tree laid out off-screen in this process, with
// the same skin and settings. Screenshots of each state go to the test artefacts.
#include "program_process.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "xvfb_support.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "gui/main/gui_browser.h"
#include "gui/main/gui_browser_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_options_global.h"
#include "gui/main/gui_options_global_imp.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_settings_dir.h"
#include "gui/main/gui_settings_dir_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/dialog_script.h"
#include "platform/menu_window.h"
#include "platform/png_file.h"
#include "platform/popup_menu.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;
using namespace tessaro;
using tessaro::test::rgb_at;

namespace
{

::testing::Environment* const display = ::testing::AddGlobalTestEnvironment(new xvfb::environment);

std::wstring w(const fs::path& p)
{
    return from_utf8(p.string());
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

point centre_of(const widget& wd)
{
    const point at = wd.imp().absolute_position();
    return point(at.x + wd.width() / 2, at.y + wd.height() / 2);
}

rect area_of(const widget& wd)
{
    const point at = wd.imp().absolute_position();
    return rect(wd.width(), wd.height(), at.x, at.y);
}

struct program : test::program_process {
    explicit program(const std::string& name) : program_process(name)
    {
        // The text dialog answers with what the test left in "answer".
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }
    fs::path settings_file() const { return root / "data" / "Config" / "standalone.ini"; }

    bitmap shot(const std::string& name) const
    {
        // The pointer away from the heads, so that no head shows its hover look.
        xvfb::xdotool("mousemove --window " + window + " 500 620");
        return test::window_shot(window, name);
    }

    // Item n of the menu the last click opened, clicked.
    bool choose(const std::vector<std::wstring>& items, int n) const
    {
        const std::string menu = xvfb::wait_for_window(menu_window_name, 8000);
        if (menu.empty()) {
            fprintf(stderr, "No menu showed; the windows: %s\n",
                    xvfb::xdotool("search --onlyvisible --name '.' getwindowname %@").c_str());
            return false;
        }
        const auto handle = build_item_menu(items, -1);
        const menu_layout layout = layout_menu(*handle);
        int item = -1;
        for (std::size_t e = 0; e < handle->entries().size(); ++e)
            if (!handle->entries()[e].separator && ++item == n) {
                const rect r = layout.entries[e];
                xvfb::pause_ms(150);
                xvfb::xdotool("mousemove --window " + menu + " " + std::to_string(r.x + r.width / 2) + " " +
                              std::to_string(r.y + r.height / 2));
                xvfb::pause_ms(100);
                xvfb::xdotool("click 1");
                break;
            }
        for (int waited = 0; waited < 5000; waited += 50) {
            if (xvfb::xdotool("search --onlyvisible --name " + std::string(menu_window_name)).empty())
                return item == n;
            xvfb::pause_ms(50);
        }
        fprintf(stderr, "The menu stayed; the windows: %s\n",
                xvfb::xdotool("search --onlyvisible --name '.' getwindowname %@").c_str());
        return false;
    }
};

// The main window built in this process over the program's data folder and settings, drawn into an
// off-screen canvas of the program's window size; the places to click are read from it. HOME is the
// program's, so the folder trees list the same drives.
struct offscreen {
    std::unique_ptr<instance> app;
    std::unique_ptr<gui_imp> gui;
    canvas target{size(996, 630)};
    std::string saved_home;

    explicit offscreen(const program& p)
    {
        if (const char* home = std::getenv("HOME"))
            saved_home = home;
        setenv("HOME", p.root.c_str(), 1);
        load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
        dialog_script::begin();
        app = std::make_unique<instance>(w(p.root / "data"));
        app->imp->create_project();
        if (fs::exists(p.settings_file()))
            app->imp->settings->load(w(p.settings_file()));
        gui = std::make_unique<gui_imp>(nullptr, app.get());
        gui->main->imp().set_canvas(&target);
        app->show_page(12);
        frame();
    }
    ~offscreen()
    {
        gui->main->imp().set_canvas(nullptr);
        gui.reset();
        app.reset();
        dialog_script::end();
        if (saved_home.empty())
            unsetenv("HOME");
        else
            setenv("HOME", saved_home.c_str(), 1);
    }

    void frame()
    {
        const change_flags pending = app->imp->changes.take();
        for (int kind = 0; kind < change_kind_count; ++kind)
            if (pending.test(kind))
                gui->main->post_change(kind);
        gui->main->imp().request(dialog_needs_layout | dialog_needs_repaint);
        gui->main->imp().run_frame();
    }
    gui_root_imp& root() { return gui->root->imp_root(); }
    gui_options_main_imp& options() { return root().options_main->imp_options(); }
    point head(int page) { return centre_of(*root().page_heads[std::size_t(page)]); }
    point tab(int n) { return centre_of(*options().tab_bar->child_at(n)); }
    void show_tab(int n)
    {
        options().select_tab(n);
        frame();
    }
};

// Opens the options page on a tab in the program and in the layout.
void open_tab(program& p, offscreen& layout, int n)
{
    p.click(layout.head(12));
    layout.app->show_page(12);
    layout.show_tab(n);
    p.click(layout.tab(n));
}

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

// Rows of a list whose area shows more than one colour.
int rows_with_ink(const bitmap& b, const std::vector<rect>& rows)
{
    int n = 0;
    for (const rect& r : rows) {
        const uint32_t first = rgb_at(b, r.x + 1, r.y + 1);
        bool ink = false;
        for (int y = r.y + 1; y < r.y + r.height - 1 && !ink; ++y)
            for (int x = r.x + 1; x < r.x + r.width - 1 && !ink; ++x)
                ink = rgb_at(b, x, y) != first;
        n += ink;
    }
    return n;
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

// The folder page's edits, clicked in the program and mirrored in the layout: on "Tessaro Projects",
// Alpha and Beta assigned from the tree, Beta renamed "Demo Songs", Alpha deleted, and the renamed
// group made the default. The list then holds "Songs" and "Demo Songs".
void edit_folders(program& p, offscreen& layout)
{
    gui_settings_dir_imp& page = layout.options().folders->imp_dir();
    auto tree_row = [&](const wchar_t* name) {
        for (int r = 0; r < page.tree->row_count(); ++r)
            if (page.tree->row_node(r)->entry.name == name)
                return r;
        return -1;
    };
    auto expand = [&](int r) {
        ASSERT_GE(r, 0);
        p.click(centre_of(*page.tree->rows().child_at(r)->child_at(0)));
        page.tree->toggle(r);
        layout.frame();
    };
    auto assign = [&](const wchar_t* name) {
        const int r = tree_row(name);
        ASSERT_GE(r, 0) << to_utf8(name);
        p.click(centre_of(*page.tree->rows().child_at(r)->child_at(1)), "click --repeat 2 --delay 80 1");
        page.remember_path(r);
        page.assign_folder();
        layout.frame();
    };
    auto assigned_row = [&](int n) { return page.assigned_list->rows().child_at(n); };

    p.click(centre_of(*page.kind_list->rows().child_at(settings::projects_folder)));
    page.select_kind(settings::projects_folder);
    layout.frame();
    // The drives are "/" and the home folder, the program's root.
    ASSERT_NO_FATAL_FAILURE(expand(1));
    ASSERT_NO_FATAL_FAILURE(expand(tree_row(L"picks")));
    ASSERT_NO_FATAL_FAILURE(assign(L"Alpha"));
    ASSERT_NO_FATAL_FAILURE(assign(L"Beta"));
    ASSERT_EQ(page.working[0].size(), 3u);

    p.shot("options_folders_assigned");
    std::ofstream(p.root / "answer") << "Demo Songs\n";
    p.click(centre_of(*assigned_row(2)->child_at(1)), "click 3");
    ASSERT_TRUE(p.choose({L"Rename", L"_Delete"}, 0));
    dialog_script::add_answer(1, L"Demo Songs");
    page.rename_group(2);
    layout.frame();

    p.click(centre_of(*assigned_row(1)->child_at(1)), "click 3");
    ASSERT_TRUE(p.choose({L"Rename", L"_Delete"}, 1));
    page.delete_group(1);
    layout.frame();

    p.click(centre_of(*assigned_row(1)->child_at(0)));
    page.set_default(1);
    layout.frame();
}

// The rows of a list as the layout places them, and as many more below at the same pitch.
std::vector<rect> row_places(view& list, int count)
{
    const rect first = area_of(*list.rows().child_at(0));
    std::vector<rect> rows;
    for (int n = 0; n < count; ++n)
        rows.push_back(rect(first.width, first.height, first.x, first.y + n * first.height));
    return rows;
}

std::vector<uint32_t> pixels_of(const bitmap& b, const rect& r)
{
    std::vector<uint32_t> out;
    for (int y = r.y; y < r.y + r.height && y < b.height(); ++y)
        for (int x = r.x; x < r.x + r.width && x < b.width(); ++x)
            out.push_back(rgb_at(b, x, y));
    return out;
}

} // namespace

TEST(OptionsWindow, FolderEditsLeaveTheSettingsFileWhenCancelledAndReachItAndTheBrowserWhenApplied)
{
    program p("options_folders");
    for (const char* folder : {"songs", "picks/Alpha", "picks/Beta"})
        fs::create_directories(p.root / folder);
    std::ofstream(p.root / "picks" / "Beta" / "Demo.tessaro_project") << "22 serialization::archive 3\n";
    {
        // The settings the program starts with: one group of projects.
        instance app(w(p.root / "data"));
        settings_imp& s = *app.imp->settings->imp;
        s.folder_lists[settings::projects_folder] = {{L"Songs", w(p.root / "songs")}};
        s.chosen_folders[settings::projects_folder] = 0;
        // No MIDI device here: the port the defaults assign would be dropped by the driver.
        s.midi_inputs[0] = -1;
        fs::create_directories(p.settings_file().parent_path());
        ASSERT_TRUE(app.imp->settings->save(w(p.settings_file())));
    }
    const std::string before = read_file(p.settings_file());

    // Edited and cancelled: the file the program writes at the end is the one it read.
    {
        offscreen layout(p);
        ASSERT_TRUE(p.open_window());
        open_tab(p, layout, 3);
        gui_settings_dir_imp& page = layout.options().folders->imp_dir();
        const rect apply = area_of(*page.apply_label);
        const bitmap in_step = p.shot("options_folders_in_step");
        ASSERT_NO_FATAL_FAILURE(edit_folders(p, layout));
        const bitmap edited = p.shot("options_folders_edited");
        const std::vector<rect> assigned = row_places(*page.assigned_list, 3);
        EXPECT_EQ(rows_with_ink(in_step, assigned), 1);
        EXPECT_EQ(rows_with_ink(edited, assigned), 2);
        EXPECT_NE(pixels_of(edited, apply), pixels_of(in_step, apply)) << "Apply is enabled";
        p.click(centre_of(*page.cancel_label));
        const bitmap cancelled = p.shot("options_folders_cancelled");
        EXPECT_EQ(rows_with_ink(cancelled, assigned), 1);
        EXPECT_EQ(pixels_of(cancelled, apply), pixels_of(in_step, apply)) << "Apply is disabled again";
        ASSERT_TRUE(p.close_without_saving());
    }
    EXPECT_EQ(read_file(p.settings_file()), before);

    // Edited and applied: the browser's project page lists the new group and, as it is the
    // default, the file in its folder; the settings file holds the lists and the default.
    {
        offscreen layout(p);
        ASSERT_TRUE(p.open_window());
        gui_browser_imp& browser = layout.root().browser->imp_browser();
        gui_file& projects = *browser.project_page;
        layout.app->show_page(0);
        browser.select_kind(0);
        layout.frame();
        p.click(layout.head(0));
        p.click(centre_of(*browser.heads[0]));
        const bitmap old_groups = p.shot("options_folders_browser_before");

        open_tab(p, layout, 3);
        ASSERT_NO_FATAL_FAILURE(edit_folders(p, layout));
        gui_settings_dir_imp& page = layout.options().folders->imp_dir();
        p.click(centre_of(*page.apply_label));
        page.apply();
        p.shot("options_folders_applied");

        layout.app->show_page(0);
        layout.frame();
        p.click(layout.head(0));
        // The places of the rows as the applied lists give them.
        const std::vector<rect> groups = row_places(projects.group_list(), 3);
        const std::vector<rect> files = row_places(projects.tree(), 2);
        EXPECT_EQ(rows_with_ink(old_groups, groups), 1);
        EXPECT_EQ(rows_with_ink(old_groups, files), 0) << "the songs folder is empty";
        const bitmap new_groups = p.shot("options_folders_browser_after");
        EXPECT_EQ(rows_with_ink(new_groups, groups), 2) << "the new group is listed";
        EXPECT_EQ(rows_with_ink(new_groups, files), 1) << "the file of its folder is listed";
        EXPECT_NE(pixels_of(new_groups, groups[1]), pixels_of(new_groups, groups[0]));
        ASSERT_TRUE(p.close_without_saving());
    }
    settings stored(nullptr);
    ASSERT_TRUE(stored.load(w(p.settings_file())));
    const settings::folder_list_type expected = {{L"Songs", w(p.root / "songs")},
                                                 {L"Demo Songs", w(p.root / "picks" / "Beta")}};
    EXPECT_EQ(stored.imp->folder_lists[settings::projects_folder], expected);
    EXPECT_EQ(stored.imp->chosen_folders[settings::projects_folder], 1);
}
