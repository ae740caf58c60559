// The songlist page: assigning projects, reordering by drag, save, reset and load back, the
// channel menu, opening an entry, and the tutorials rule for a songlist named "Tutorials".
#include "app/songlist.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_options_songlist.h"
#include "gui/main/gui_options_songlist_imp.h"
#include "gui/toolkit/bar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/view.h"
#include "options_pages_support.h"

#include <filesystem>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Fixture for the songlist page on tab 4. songs() dereferences the settings' songlist.
class songlist_page : public options_fixture
{
  public:
    gui_options_songlist_imp& page_imp() { return options().songlist->imp_songlist(); }
    songlist& songs() { return *settings().songs; }
    // A saved project file under the data folder.
    std::wstring project(const std::string& name)
    {
        // Saves the current project under songs/ with the given name and returns its path, so
        // every name gets a file with the same content.
        const std::wstring path = folder.path() + L"/songs/" + from_utf8(name) + L".tessaro_project";
        std::filesystem::create_directories(folder.dir / "songs");
        app->imp->save_project(path);
        return path;
    }
    // The centre of a row's name label, in the dialog's coordinates (rows are rebuilt per layout).
    point name_of_row(int row)
    {
        // Child 2 of a row is its name label. The position is read from the rows as laid out at
        // the moment of the call.
        widget* r = page_imp().list->rows().child_at(row);
        widget* name = r->child_at(2);
        const point at = name->imp().absolute_position();
        return point(at.x + name->width() / 2, at.y + name->height() / 2);
    }
};

} // namespace

TEST_F(songlist_page, AssignReorderSaveResetAndLoadBackEqual)
{
    // The list starts empty, so only the three assigned entries hold paths.
    songs().clear();
    show_tab(4);
    const std::wstring a = project("Alpha"), b = project("Beta"), c = project("Gamma");
    for (const auto& [i, path] : {std::pair{2, a}, std::pair{9, b}, std::pair{0, c}}) {
        // With -1 as the answer, the file menu returns the scripted path.
        dialog_script::add_answer(-1, path);
        page_imp().entry_menu(i);
    }
    EXPECT_EQ(songs().get_entry(2), a);
    EXPECT_EQ(dialog_script::records().back().kind, "file_menu");

    // Entry 3's name dragged onto entry 10 swaps the two paths and nothing else.
    harness->paint_all();
    // The drag first moves 30 pixels down from the row's name before ending on row 9's name. Only
    // rows 2 and 9 swap paths.
    harness->left_drag(name_of_row(2), {point(name_of_row(2).x, name_of_row(2).y + 30), name_of_row(9)});
    EXPECT_EQ(songs().get_entry(9), a);
    EXPECT_EQ(songs().get_entry(2), b);
    EXPECT_EQ(songs().get_entry(0), c);
    shot("options_songlist");
    // The arranged entries are kept to compare with the file loaded back.
    const std::vector<std::wstring> arranged = songs().entries;

    // "Save" on a list never saved asks where, as "Save As" does.
    const std::wstring file = folder.path() + L"/Set.tessaro_songlist";
    // The list has no path yet, so "Save" shows the save-as box and stores the chosen file as the
    // list's path.
    dialog_script::add_answer(1, file);
    page_imp().save();
    EXPECT_EQ(dialog_script::records().back().caption, L"Save Songlist As");
    EXPECT_EQ(songs().path, file);

    // Answer 1 confirms the reset.
    dialog_script::add_answer(1);
    page_imp().reset();
    EXPECT_TRUE(songs().is_empty());
    EXPECT_EQ(dialog_script::records().back().text, L"Reset Songlist?");

    dialog_script::add_answer(1, file);
    page_imp().load();
    EXPECT_EQ(songs().entries, arranged);
    EXPECT_EQ(dialog_script::records().back().caption, L"Load Songlist");
}

TEST_F(songlist_page, OpeningAnEntryLoadsItsProjectAndMarksItsRow)
{
    // The project is saved, then reset, so opening the entry must load it from the file.
    const std::wstring a = project("Opened");
    app->imp->reset_project();
    songs().set_entry(4, a);
    songs().set_entry(5, folder.path() + L"/missing.tessaro_project");
    show_tab(4);
    EXPECT_TRUE(page_imp().entry_exists(4));
    EXPECT_FALSE(page_imp().entry_exists(5));
    // open_entry loads entry 4's project into the app.
    page_imp().open_entry(4);
    EXPECT_EQ(app->imp->project->file_path, a);
    harness->frame();
    // Child 0 of a row is its open button: selected on the row whose project is open, and disabled
    // where the file is missing.
    auto* open = dynamic_cast<image*>(page_imp().list->rows().child_at(4)->child_at(0));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->is_selected());
    EXPECT_FALSE(page_imp().list->rows().child_at(5)->child_at(0)->is_enabled());
}

TEST_F(songlist_page, TheChannelMenuStoresOffAndAll)
{
    // Item 17 stores channel_off, item 0 stores channel_all, and item n from 1 to 16 stores n - 1.
    dialog_script::add_answer(17);
    page_imp().channel_menu();
    EXPECT_EQ(songs().program_channel, songlist::channel_off);
    EXPECT_EQ(page_imp().channel_value->text(), L"Off");
    dialog_script::add_answer(0);
    page_imp().channel_menu();
    EXPECT_EQ(songs().program_channel, songlist::channel_all);
    dialog_script::add_answer(3);
    page_imp().channel_menu();
    EXPECT_EQ(songs().program_channel, 2);
    EXPECT_EQ(page_imp().channel_value->text(), L"3");
}

TEST_F(songlist_page, OnlyATutorialsListIsRebasedOntoTheProjectsFolder)
{
    const std::wstring present = project("Here");
    // The name is matched without regard to case, so "tUtOrials" counts as a tutorials list and
    // "Mine" does not.
    for (const char* name : {"tUtOrials", "Mine"}) {
        songs().clear();
        songs().set_entry(0, present);
        songs().set_entry(1, L"/elsewhere/Lesson One.tessaro_project");
        const std::wstring file = folder.path() + L"/" + from_utf8(name) + L".tessaro_songlist";
        ASSERT_TRUE(songs().save(file));
        songs().clear();
        page_imp().load_file(file);
        EXPECT_EQ(songs().get_entry(0), present) << name;
        // In a tutorials list, the entry at /elsewhere keeps its file name under the projects
        // folder's Tutorials folder. The present entry stays as saved in both lists.
        const std::wstring rebased = app->imp->settings->get_folder(settings::projects_folder) +
                                     L"/Tutorials/Lesson One.tessaro_project";
        EXPECT_EQ(songs().get_entry(1),
                  std::string(name) == "Mine" ? L"/elsewhere/Lesson One.tessaro_project" : rebased)
            << name;
        // Loading adds no entries beyond the two saved.
        EXPECT_TRUE(songs().get_entry(2).empty());
    }
}

// A songlist file that does not load is said in a box naming it, and the list stays as it was: a
// tutorial list a newer version wrote is not rebased either.
TEST_F(songlist_page, ASonglistThatDoesNotLoadIsReportedAndChangesNothing)
{
    songs().clear();
    songs().set_entry(0, L"/elsewhere/Lesson One.tessaro_project");
    const std::wstring good = folder.path() + L"/Good.tessaro_songlist";
    ASSERT_TRUE(songs().save(good));
    const std::string bytes = test::read_file(to_utf8(good));
    std::string newer = bytes;
    // The copy's header reads 28 where the saved file reads 27. The cut case keeps only the first
    // half of the file's bytes.
    newer.replace(newer.find("archive 3 0 27 "), 15, "archive 3 0 28 ");
    const struct {
        const char* name;
        std::string bytes;
        const wchar_t* reason;
    } cases[] = {{"Tutorials", newer, L"saved by a newer version of Tessaro"},
                 {"Cut", bytes.substr(0, bytes.size() / 2), L"damaged or incomplete"}};
    // The list as it stands before each failed load: its entry and its path must survive
    // unchanged.
    songs().set_entry(0, L"/mine/Song.tessaro_project");
    songs().path = good;
    for (const auto& c : cases) {
        const std::wstring file = folder.path() + L"/" + from_utf8(c.name) + L".tessaro_songlist";
        test::write_file(to_utf8(file), c.bytes);
        // Each failed load shows exactly one error box, naming the file and the reason.
        const std::size_t before = dialog_script::records().size();
        page_imp().load_file(file);
        ASSERT_EQ(dialog_script::records().size(), before + 1) << c.name;
        const dialog_record& box = dialog_script::records().back();
        EXPECT_EQ(box.kind, "error");
        EXPECT_NE(box.text.find(L"The songlist file could not be loaded"), std::wstring::npos)
            << to_utf8(box.text);
        EXPECT_NE(box.text.find(file), std::wstring::npos) << to_utf8(box.text);
        EXPECT_NE(box.text.find(c.reason), std::wstring::npos) << to_utf8(box.text);
        EXPECT_EQ(songs().get_entry(0), L"/mine/Song.tessaro_project") << c.name;
        EXPECT_EQ(songs().path, good) << c.name;
    }
}
