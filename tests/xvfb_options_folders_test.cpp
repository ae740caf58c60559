// The folder page of the program itself under a private X server, with a temporary data folder and
// no audio device: folders assigned, renamed, deleted and made the default leave the settings file
// byte-identical when cancelled; applied, they reach the settings file and the browser's file page.
// Screenshots of each state go to the test artefacts.
#include "options_window_support.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tessaro;
using namespace tessaro::test;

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

} // namespace

TEST(OptionsWindow, FolderEditsLeaveTheSettingsFileWhenCancelledAndReachItAndTheBrowserWhenApplied)
{
    program p("options_folders");
    for (const char* folder : {"songs", "picks/Alpha", "picks/Beta"})
        fs::create_directories(p.root / folder);
    std::ofstream(p.root / "picks" / "Beta" / "Demo.tessaro_project") << "22 serialization::archive 3\n";
    {
        // The settings the program starts with: one group of projects, and the program's own
        // plug-in folder in place of those the machine has.
        instance app(w(p.root / "data"));
        settings_imp& s = *app.imp->settings->imp;
        s.folder_lists[settings::projects_folder] = {{L"Songs", w(p.root / "songs")}};
        s.folder_lists[settings::vst_folder] = {{L"VST", w(p.root / "vst")}};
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
