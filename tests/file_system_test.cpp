/*
 * Checks the platform file-system layer against real files made in a fresh folder for each test.
 * It covers listing order and flags, the drive list, existence checks, filtered tree scans with
 * their progress texts, link cycles, the node tree, and names that are not UTF-8. The fixture
 * writes files by paths relative to that folder and removes the whole folder after each test.
 * Listings fill a vector of fileinfo; scans fill a file_node tree whose children point back to
 * their parent.
 */
#include "platform/file_system.h"
#include "platform/utf.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace tessaro;
namespace fs = std::filesystem;

namespace
{

class file_system_fixture : public ::testing::Test
{
  protected:
    void SetUp() override { dir = test::make_test_folder("tessaro_fs"); }
    void TearDown() override { fs::remove_all(dir); }

    // Parent folders are made first because an ofstream cannot open a file inside a folder that
    // does not exist. The default content "x" keeps the file non-empty, which matters for the
    // zero-byte system-name test.
    void file(const fs::path& rel, const std::string& bytes = "x")
    {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << bytes;
    }
    // Converts the path's narrow string with from_utf8, the form the file-system functions take.
    std::wstring w(const fs::path& p) { return from_utf8(p.string()); }

    std::vector<std::wstring> names(const std::vector<fileinfo>& list)
    {
        std::vector<std::wstring> out;
        for (const auto& e : list)
            out.push_back(e.name);
        return out;
    }

    fs::path dir;
};

// Reads only the direct children of n; deeper levels are checked by calling it on a child.
std::vector<std::wstring> titles(const file_node& n)
{
    std::vector<std::wstring> out;
    for (const auto& c : n.children)
        out.push_back(c->value.title);
    return out;
}

} // namespace

// Names beginning with a dot (".hidden", ".git") are left out. Folders sort before files, and
// letters compare without case, so "apple" comes before "Zeta" and "alpha" before "Beta.txt".
TEST_F(file_system_fixture, ListingPutsFoldersFirstAndIgnoresCase)
{
    file("alpha");
    file("Beta.txt");
    file("gamma.MID");
    file(".hidden");
    fs::create_directories(dir / "Zeta");
    fs::create_directories(dir / "apple");
    fs::create_directories(dir / ".git");
    std::vector<fileinfo> list;
    list_folder(w(dir), list);
    EXPECT_EQ(names(list),
              (std::vector<std::wstring>{L"apple", L"Zeta", L"alpha", L"Beta.txt", L"gamma.MID"}));
    EXPECT_TRUE(list[0].is_container());
    EXPECT_EQ(list[0].flags & (fileinfo::folder | fileinfo::file), int(fileinfo::folder));
    EXPECT_EQ(list[2].flags & (fileinfo::folder | fileinfo::file), int(fileinfo::file));
    EXPECT_FALSE(list[2].is_container());
}

// Only the upper-case zero-byte "CONFIG.SYS" earns the system flag; the same name in lower case
// and a non-empty "AUTOEXEC.BAT" do not.
TEST_F(file_system_fixture, ZeroByteSystemNamesAndReadOnlyFlags)
{
    file("CONFIG.SYS", "");
    file("config.sys", "");
    file("AUTOEXEC.BAT", "not empty");
    file("locked");
    // Dropping every write bit is what the read_only flag reports.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::group_read);
    std::vector<fileinfo> list;
    list_folder(w(dir), list);
    auto flags_of = [&](const std::wstring& n) {
        for (const auto& e : list)
            if (e.name == n)
                return e.flags;
        return -1;
    };
    EXPECT_TRUE(flags_of(L"CONFIG.SYS") & fileinfo::system);
    EXPECT_FALSE(flags_of(L"config.sys") & fileinfo::system);
    EXPECT_FALSE(flags_of(L"AUTOEXEC.BAT") & fileinfo::system);
    if (::geteuid() != 0) { // root may write anything
        EXPECT_TRUE(flags_of(L"locked") & fileinfo::read_only);
    }
    EXPECT_FALSE(flags_of(L"config.sys") & fileinfo::read_only);
}

TEST_F(file_system_fixture, UnreadableFolderKeepsTheListAndDrivesAreRootAndHome)
{
    std::vector<fileinfo> list = {fileinfo(L"kept", fileinfo::file)};
    // A folder that cannot be read leaves the list as it was rather than clearing it.
    list_folder(w(dir / "missing"), list);
    EXPECT_EQ(names(list), std::vector<std::wstring>{L"kept"});

    // An empty path lists the drives: "/" first, then HOME when that is a folder other than "/".
    list_folder(L"", list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].name, L"/");
    for (const auto& e : list)
        EXPECT_EQ(e.flags, int(fileinfo::fixed_drive));
    const char* home = std::getenv("HOME");
    if (home && fs::is_directory(home) && std::string(home) != "/") {
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].name, from_utf8(home));
    }
}

TEST_F(file_system_fixture, ExistsAndIsFolder)
{
    file("f.txt");
    EXPECT_TRUE(file_exists(w(dir / "f.txt")));
    EXPECT_TRUE(file_exists(w(dir)));
    EXPECT_FALSE(file_exists(w(dir / "nope")));
    EXPECT_FALSE(file_exists(L""));
    EXPECT_TRUE(is_folder(w(dir)));
    EXPECT_FALSE(is_folder(w(dir / "f.txt")));
    EXPECT_FALSE(is_folder(w(dir / "nope")));
}

// The filter matches whole extensions in any case. "a.MID" passes ".mid", while "x.mi" and
// "y.midi" do not. A folder stays only if something below it passes, so "empty" goes and "deep"
// stays for "deep/inner/song.mid". A title drops the extension; a name keeps the full path.
TEST_F(file_system_fixture, ScanFiltersWholeExtensionsAndPrunesEmptyFolders)
{
    file("a.MID");
    file("b.txt");
    file("c");
    file("x.mi");
    file("y.midi");
    file("trail.");
    fs::create_directories(dir / "empty");
    file("deep/inner/song.mid");
    file("deep/notes.txt");
    file("other/z.kar");

    file_node root;
    std::vector<std::wstring> progress;
    scan_folder_tree(w(dir), L".mid", root, [&](const std::wstring& t) { progress.push_back(t); });
    EXPECT_TRUE(root.value.flags & fileinfo::folder);
    EXPECT_EQ(titles(root), (std::vector<std::wstring>{L"deep", L"a"}));
    EXPECT_EQ(root.children[1]->value.name, w(dir / "a.MID"));
    const file_node& deep = *root.children[0];
    EXPECT_EQ(deep.value.name, w(dir / "deep"));
    EXPECT_EQ(deep.parent, &root);
    ASSERT_EQ(titles(deep), std::vector<std::wstring>{L"inner"});
    EXPECT_EQ(titles(*deep.children[0]), std::vector<std::wstring>{L"song"});
    EXPECT_NE(std::find(progress.begin(), progress.end(), L"Scanning directory: " + w(dir / "deep")),
              progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), L"Scanning file: " + w(dir / "a.MID")),
              progress.end());

    // Several extensions run together.
    file_node both;
    // With ".kar.mid", "other" is kept for "z.kar" alongside the ".mid" matches.
    scan_folder(w(dir), L".kar.mid", both, true, {});
    EXPECT_EQ(titles(both), (std::vector<std::wstring>{L"deep", L"other", L"a"}));

    // Without the recursive flag only files are taken; an empty filter takes every file with an extension.
    file_node flat;
    scan_folder(w(dir), L"", flat, false, {});
    // Folders are not taken without the recursive flag. "c" has no extension and "trail." ends in
    // a bare dot, so neither is listed.
    EXPECT_EQ(titles(flat), (std::vector<std::wstring>{L"a", L"b", L"x", L"y"}));
}

TEST_F(file_system_fixture, LinkCyclesAreScannedOnce)
{
    file("top/a.mid");
    file("top/sub/b.mid");
    // "back" loops to "top" and "again" names "sub" by a second path. "dangling.mid" points at
    // nothing and is not counted.
    fs::create_directory_symlink(dir / "top", dir / "top" / "sub" / "back");
    fs::create_directory_symlink(dir / "top" / "sub", dir / "top" / "again");
    fs::create_symlink(dir / "nowhere", dir / "top" / "dangling.mid");

    file_node root;
    int calls = 0;
    scan_folder_tree(w(dir / "top"), L".mid", root, [&](const std::wstring&) { ++calls; });
    // std::function lets the lambda call itself. It counts every node below n: "a.mid", "sub" and
    // "b.mid" make 3.
    std::function<int(const file_node&)> count = [&](const file_node& n) {
        int total = 0;
        for (const auto& c : n.children)
            total += 1 + count(*c);
        return total;
    };
    // "again" and "sub" name one folder: it appears once, and "back" leads to a folder already scanned.
    EXPECT_EQ(count(root), 3);
    // Bounding the progress callbacks shows the cycle through "back" was not followed round and
    // round.
    EXPECT_LT(calls, 10);
}

TEST_F(file_system_fixture, ScanOfAnEmptyOrMissingPathAddsNothing)
{
    file_node root;
    scan_folder(L"", L"", root, true, {});
    // Neither an empty path nor a missing one adds a child to root.
    scan_folder(w(dir / "missing"), L"", root, true, {});
    EXPECT_TRUE(root.empty());
}

TEST(node_test, ChildrenKnowTheirParentAndCanBeRemoved)
{
    node<int> root(1);
    node<int>& a = root.add_child(2);
    a.add_child(3);
    root.add_child(4);
    EXPECT_EQ(a.parent, &root);
    EXPECT_EQ(a.children[0]->parent, &a);
    root.remove_child(0);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0]->value, 4);
    // An index past the end is ignored rather than removing anything.
    root.remove_child(5);
    EXPECT_EQ(root.children.size(), 1u);
}

TEST_F(file_system_fixture, NamesThatAreNotUtf8AreListedApartAndOpenTheirOwnFiles)
{
    // Two Latin-1 names that read alike as text: each must stay its own file.
    file("caf\xE9.mid", "first");
    // Both names carry a byte that is not valid UTF-8, so a plain conversion could give them the
    // same text.
    file("caf\xEA.mid", "second");
    std::vector<fileinfo> list;
    list_folder(w(dir), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].name, list[1].name);
    for (const auto& e : list) {
        // Joining the listed name to the folder must still reach the file on disk.
        const std::wstring path = w(dir) + L"/" + e.name;
        EXPECT_TRUE(file_exists(path));
        std::string bytes;
        std::ifstream(to_native_path(path), std::ios::binary) >> bytes;
        // to_native_path gives back the name's original bytes, and those bytes pick which content
        // the file must hold.
        EXPECT_EQ(bytes, to_native_path(e.name) == "caf\xE9.mid" ? "first" : "second");
    }
    file_node root;
    scan_folder(w(dir), L".mid", root, false, {});
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_NE(root.children[0]->value.name, root.children[1]->value.name);
}
