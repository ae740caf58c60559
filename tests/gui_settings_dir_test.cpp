// The folder settings page: every edit, the default included, stays in the working copy until
// Apply; Cancel leaves the settings file as it was; duplicates are refused.
#include "gui/main/gui_settings_dir.h"
#include "gui/main/gui_settings_dir_imp.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/label.h"
#include "options_pages_support.h"

#include <filesystem>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// The fixture makes two empty folders, Alpha and Beta, under picks in the test folder, so that
// assign() has real directories to add.
class folders_page : public options_fixture
{
  public:
    folders_page()
    {
        std::filesystem::create_directories(folder.dir / "picks" / "Alpha");
        std::filesystem::create_directories(folder.dir / "picks" / "Beta");
    }
    // Every test reaches through the options dialog to the folders page's implementation and
    // drives its members directly rather than by clicks.
    gui_settings_dir_imp& page_imp() { return options().folders->imp_dir(); }
    std::wstring pick(const char* name) { return from_utf8((folder.dir / "picks" / name).string()); }
    void assign(const char* name)
    {
        // assign_folder reads folder_to_assign, so the path must be set first.
        page_imp().folder_to_assign = pick(name);
        page_imp().assign_folder();
    }
    bool buttons_enabled()
    {
        // Apply and Cancel must switch together; a mismatch fails the test here, and the caller
        // gets only Apply's state.
        const bool apply = page_imp().apply_label->is_enabled();
        EXPECT_EQ(apply, page_imp().cancel_label->is_enabled());
        return apply;
    }
};

} // namespace

TEST_F(folders_page, OpensOnVstPluginsInStepWithTheSettings)
{
    show_tab(3);
    EXPECT_EQ(page_imp().shown_kind, settings::vst_folder);
    EXPECT_FALSE(buttons_enabled());
    EXPECT_GT(page_imp().tree->row_count(), 0) << "the drives";
    shot("options_folders");
}

TEST_F(folders_page, TheDefaultFolderShowsItsTick)
{
    show_tab(3);
    page_imp().select_kind(settings::projects_folder);
    assign("Alpha");
    assign("Beta");
    // Index 1 is Beta, the second folder assigned above.
    page_imp().set_default(1);
    harness->frame();
    view& list = *page_imp().assigned_list;
    // The ASSERT guards child_at(1) below; each row's first child is the tick widget.
    ASSERT_GE(list.rows().child_count(), 2);
    widget& off = *list.rows().child_at(0)->child_at(0);
    widget& on = *list.rows().child_at(1)->child_at(0);
    ASSERT_TRUE(on.is_selected());
    EXPECT_EQ(tick_pixels(off), 0);
    // The ticked row draws more than 12 tick pixels, the unticked row none.
    EXPECT_GT(tick_pixels(on), 12);
}

TEST_F(folders_page, EditsStayInTheWorkingCopyAndCancelLeavesTheFileAsItWas)
{
    show_tab(3);
    page_imp().select_kind(settings::projects_folder);
    assign("Alpha");
    assign("Beta");
    ASSERT_TRUE(page_imp().apply_label->is_enabled());
    // Applying and then saving gives a file that holds Alpha and Beta; the edits that follow start
    // from there.
    page_imp().apply();
    ASSERT_TRUE(save_settings());
    const std::string applied = settings_file();
    const auto lists = settings().folder_lists;
    const auto chosen = settings().chosen_folders;
    EXPECT_FALSE(buttons_enabled());

    // Delete the first group (its follow-up default choice of entry 0 included), rename another,
    // choose a default: nothing reaches the settings.
    settings().chosen_folders[settings::projects_folder] = 2;
    // The default is set directly in the settings and saved, so "before" holds a default that the
    // page's own edits must leave alone.
    ASSERT_TRUE(save_settings());
    const std::string before = settings_file();
    // Each queued answer is taken by the next dialog in order: this one by the first group menu,
    // the next two by the second menu and its name prompt.
    dialog_script::add_answer(1);
    page_imp().group_menu(0);
    dialog_script::add_answer(0);
    dialog_script::add_answer(1, L"Second");
    page_imp().group_menu(0);
    page_imp().set_default(0);
    EXPECT_TRUE(buttons_enabled());
    shot("options_folders_edited");
    // The lists and the default still match the applied copies, although the page shows the edits.
    EXPECT_EQ(settings().folder_lists, lists);
    EXPECT_EQ(settings().chosen_folders[settings::projects_folder], 2);
    page_imp().cancel();
    EXPECT_FALSE(buttons_enabled());
    ASSERT_TRUE(save_settings());
    EXPECT_EQ(settings_file(), before) << "Cancel leaves the settings file byte-identical";
    (void)applied;
    (void)chosen;

    // The same edits applied change the file.
    dialog_script::add_answer(1);
    // Cancel brought back the applied working copy, so answer 1 again deletes group 0, this time
    // followed by Apply.
    page_imp().group_menu(0);
    page_imp().apply();
    ASSERT_TRUE(save_settings());
    EXPECT_NE(settings_file(), before);
    const auto& projects = settings().folder_lists[settings::projects_folder];
    // With Alpha's group deleted from [Alpha, Beta], Beta is left as the last entry, and the
    // default is now index 0.
    EXPECT_EQ(projects.back().path, pick("Beta"));
    EXPECT_EQ(settings().chosen_folders[settings::projects_folder], 0);
}

TEST_F(folders_page, DuplicatesAreRefusedAndAnUnchangedNameLeavesApplyOff)
{
    page_imp().select_kind(settings::midis_folder);
    assign("Alpha");
    const std::size_t count = page_imp().working[settings::midis_folder].size();
    // The same folder a second time is refused by a dialog and not added, so the count stays the
    // same.
    assign("Alpha");
    EXPECT_EQ(page_imp().working[settings::midis_folder].size(), count);
    EXPECT_EQ(dialog_script::records().back().text, L"The directory has already been assigned!");
    EXPECT_EQ(page_imp().working[settings::midis_folder].back().name, L"Alpha");

    page_imp().cancel();
    EXPECT_FALSE(buttons_enabled());
    const int n = int(page_imp().working[settings::midis_folder].size()) - 1;
    ASSERT_GE(n, 0);
    dialog_script::add_answer(0);
    // The rename answers with the entry's current name, which changes nothing, so Apply stays off.
    dialog_script::add_answer(1, page_imp().working[settings::midis_folder][std::size_t(n)].name);
    page_imp().group_menu(n);
    EXPECT_FALSE(buttons_enabled());
    // A cancelled rename changes nothing either.
    dialog_script::add_answer(0);
    dialog_script::add_answer(0);
    page_imp().group_menu(n);
    EXPECT_FALSE(buttons_enabled());
}

TEST_F(folders_page, TheTreeExpandsFoldersAndAClickPicksTheFolder)
{
    show_tab(3);
    filetree& tree = *page_imp().tree;
    // An empty root lists the top level, where the loop below looks for the "/" row.
    tree.set_root(L"");
    int row = -1;
    for (int r = 0; r < tree.row_count(); ++r)
        if (tree.path_of(r) == L"/")
            row = r;
    ASSERT_GE(row, 0);
    // Toggling expands "/", so its first child row comes right after it.
    tree.toggle(row);
    EXPECT_GT(tree.row_count(), 2);
    page_imp().remember_path(row + 1);
    EXPECT_EQ(page_imp().folder_to_assign, tree.path_of(row + 1));
    // An rfind from position 0 tests that the picked path begins with "/".
    EXPECT_EQ(page_imp().folder_to_assign.rfind(L"/", 0), 0u);
}
