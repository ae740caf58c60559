/*
 * Checks how popup menus are built from item strings and how scripted answers stand in for the
 * user. Prefix characters on an item become separators, new columns, greyed or checked entries.
 * File menus list folders as submenus and matching files in columns, and fill a path table.
 * describe turns each entry into a short code that the expectations compare against, and
 * popup_folder gives a test a temporary folder that is removed when the test ends. Tests that
 * script answers call dialog_script::begin before their popups and dialog_script::end after them.
 */
#include "platform/dialog_script.h"
#include "platform/menu_window.h"
#include "platform/popup_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tessaro;
namespace fs = std::filesystem;

namespace
{

// The entries as short codes: "|" separator, ">" new column, "*" greyed, "x" checked, then the
// text and id.
std::vector<std::string> describe(const popup_menu_handle& menu)
{
    std::vector<std::string> result;
    for (const auto& e : menu.entries()) {
        if (e.separator) {
            result.push_back("|");
            continue;
        }
        std::string code;
        if (e.new_column)
            code += ">";
        if (e.greyed)
            code += "*";
        if (e.checked)
            code += "x";
        // Each wide character is narrowed one by one, so only ASCII text compares as written.
        code += std::string(e.text.begin(), e.text.end());
        // The conditional binds as submenu ? "/" : ("#" + id), so a submenu shows no id.
        code += e.submenu ? "/" : "#" + std::to_string(e.id);
        result.push_back(code);
    }
    return result;
}

struct popup_folder {
    // The process id keeps test executables running at the same time out of each other's folders.
    fs::path path = fs::temp_directory_path() / ("tessaro-popup-" + std::to_string(getpid()));
    popup_folder() { fs::create_directories(path); }
    ~popup_folder() { fs::remove_all(path); }
    void file(const std::string& name) { std::ofstream(path / name) << "x"; }
};

} // namespace

TEST(PopupMenu, PrefixesMakeSeparatorsColumnsAndGreyedItems)
{
    // A checked index of -1 checks nothing. "_" puts a separator before the item and "~" starts a
    // new column, each prefix dropped from the text. Ids count items from 1 and skip separators.
    EXPECT_EQ(describe(*build_item_menu({L"Off", L"_Bar", L"~4"}, -1)),
              (std::vector<std::string>{"Off#1", "|", "Bar#2", ">4#3"}));
    // "#" adds a separator and "-" a new column, and both grey the item as "*" does. "^" stays in
    // the text, and index 4 checks the fifth item.
    EXPECT_EQ(describe(*build_item_menu({L"*A", L"#B", L"-C", L"^D", L"E"}, 4)),
              (std::vector<std::string>{"*A#1", "|", "*B#2", ">*C#3", "^D#4", "xE#5"}));
    EXPECT_EQ(describe(*build_item_menu({L"a", L"b", L"c"}, 2))[2], "xc#3");
}

// The first character is always taken as the flag and only "x" checks. So "*Star" loses its "*",
// and "_" or "~" is read only after the flag.
TEST(PopupMenu, CheckMenuTakesTheFlagThenSeparatorOrColumn)
{
    EXPECT_EQ(describe(*build_check_menu({L"x_Loop", L" Free", L"x~Next", L"*Star"})),
              (std::vector<std::string>{"|", "xLoop#1", "Free#2", ">xNext#3", "Star#4"}));
}

TEST(PopupMenu, FileMenuListsMatchingFilesInColumnsOfThirtyTwo)
{
    popup_folder folder;
    for (int i = 0; i < 40; ++i)
        folder.file("song" + std::to_string(100 + i) + ".Tessaro_Project");
    folder.file("notes.txt");
    folder.file(".hidden.tessaro_project");
    fs::create_directories(folder.path / "Live");
    std::ofstream(folder.path / "Live" / "set.tessaro_project") << "x";
    fs::create_directories(folder.path / "empty.other");

    // After the build, paths holds each file at its id less one, as traced below.
    std::vector<std::wstring> paths;
    auto menu =
        build_file_menu({L"Reset", L"^Current"}, folder.path.wstring(), L"tessaro_project", false, paths);
    const auto entries = describe(*menu);
    // Folders first (each a submenu), then the 40 files without extension, then the items.
    ASSERT_EQ(entries.size(), 2u + 40u + 1u + 2u);
    // Folders come first: the empty one is listed because strict is false, while notes.txt and the
    // hidden file are left out. The mixed-case extension still matches.
    EXPECT_EQ(entries[0], "empty.other/");
    EXPECT_EQ(entries[1], "Live/");
    // Ids 1 to 3 go to the two folders and the nested file, so paths[2] is the nested file and
    // paths[3] is song100.
    EXPECT_EQ(entries[2], "song100#4"); // ids count every item made so far, the nested file included
    // A column holds 32 entries counting the folders: entries 0 to 31 fill the first, so song130
    // at entry 32 opens the second.
    EXPECT_EQ(entries[32], ">song130#34");
    EXPECT_EQ(entries[42], "|");
    EXPECT_EQ(entries[43], "Reset#65537");
    EXPECT_EQ(entries[44], "xCurrent#65538");
    EXPECT_EQ(paths[3], (folder.path / "song100.Tessaro_Project").wstring());
    EXPECT_EQ(paths[2], (folder.path / "Live" / "set.tessaro_project").wstring());
    EXPECT_EQ(layout_menu(*menu).columns, 2);

    // Only folders with the extension when asked; a missing folder adds nothing.
    auto strict = build_file_menu({}, folder.path.wstring(), L"tessaro_project", true, paths);
    EXPECT_EQ(describe(*strict)[0], "song100#1");
    // A missing folder still leaves the separator before the fixed item.
    EXPECT_EQ(describe(*build_file_menu({L"A"}, L"/no/such/folder", L"x", false, paths)),
              (std::vector<std::string>{"|", "A#65537"}));
}

// A file menu with no file, folder or item to list opens no menu (not one holding only its
// separator); with a fixed item it opens.
TEST(PopupMenu, AFileMenuWithNothingToListOpensNone)
{
    popup_folder folder;
    folder.file("notes.txt");
    dialog_script::begin();
    dialog_script::add_answer(-1, L"/clips/a.tessaro_clip");
    std::wstring chosen = L"kept";
    // With nothing to list, the call returns -1 and leaves chosen alone. It records nothing, so
    // the scripted answer is still there for the next call.
    EXPECT_EQ(popup_file_menu({}, chosen, nullptr, folder.path.wstring(), L"tessaro_clip", false), -1);
    EXPECT_EQ(chosen, L"kept");
    EXPECT_TRUE(dialog_script::records().empty());
    // With a fixed item the menu opens and takes that answer. A -1 answer that carries a file
    // still sets chosen.
    EXPECT_EQ(popup_file_menu({L"Reset"}, chosen, nullptr, folder.path.wstring(), L"tessaro_clip", false),
              -1);
    EXPECT_EQ(chosen, L"/clips/a.tessaro_clip");
    EXPECT_EQ(dialog_script::records().size(), 1u);
    dialog_script::end();
}

TEST(PopupMenu, FileMenuListsAFolderReachedAgainThroughALinkOnce)
{
    popup_folder folder;
    folder.file("top.tessaro_project");
    fs::create_directories(folder.path / "Live");
    std::ofstream(folder.path / "Live" / "set.tessaro_project") << "x";
    // A link to the folder itself and one back up from below it: each would lead round for ever.
    fs::create_directory_symlink(folder.path, folder.path / "self");
    fs::create_directory_symlink(folder.path, folder.path / "Live" / "back");

    std::vector<std::wstring> paths;
    auto menu = build_file_menu({L"Reset"}, folder.path.wstring(), L"tessaro_project", false, paths);
    // Ids that are not files leave empty slots in paths, and these are skipped here.
    std::vector<std::wstring> files;
    for (const auto& p : paths)
        if (!p.empty())
            files.push_back(p);
    EXPECT_EQ(files, (std::vector<std::wstring>{(folder.path / "Live" / "set.tessaro_project").wstring(),
                                                (folder.path / "top.tessaro_project").wstring()}));
    // Neither link is listed, and top takes id 3 after Live and its file.
    EXPECT_EQ(describe(*menu), (std::vector<std::string>{"Live/", "top#3", "|", "Reset#65537"}));
}

TEST(PopupMenu, ScriptedMenusReturnIndexesAndFiles)
{
    dialog_script::begin();
    dialog_script::add_answer(1);
    dialog_script::add_answer(-1);
    EXPECT_EQ(popup_menu({L"Off", L"_Bar", L"~4"}, nullptr, 0), 1);
    EXPECT_EQ(popup_check_menu({L"xA"}, nullptr), -1);
    // With no answers left the menu counts as dismissed and returns -1.
    EXPECT_EQ(popup_menu({L"A"}, nullptr, 0), -1); // no answer left: dismissed

    std::wstring chosen = L"before";
    dialog_script::add_answer(-1);
    EXPECT_EQ(popup_file_menu({L"Reset"}, chosen, nullptr, L"/tmp", L"x", false), -1);
    EXPECT_EQ(chosen, L"before");
    dialog_script::add_answer(-1, L"/tmp/a.x");
    EXPECT_EQ(popup_file_menu({L"Reset"}, chosen, nullptr, L"/tmp", L"x", false), -1);
    EXPECT_EQ(chosen, L"/tmp/a.x");
    dialog_script::add_answer(0);
    // Answer 0 picks the first fixed item and clears chosen.
    EXPECT_EQ(popup_file_menu({L"Reset"}, chosen, nullptr, L"/tmp", L"x", false), 0);
    EXPECT_EQ(chosen, L"");
    // There is one record per popup, the dismissed one included, and the first holds the three
    // items of the first menu.
    ASSERT_EQ(dialog_script::records().size(), 6u);
    EXPECT_EQ(dialog_script::records()[0].items.size(), 3u);
    dialog_script::end();
}
