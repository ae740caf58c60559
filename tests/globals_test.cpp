/*
 * Checks the order in which find_data_folder picks a data folder for a program path. The registry
 * value comes first, then the first line of "Tessaro.ini" beside the program, then a "Tessaro"
 * folder beside the program's folder. When none exists, the last choice is returned and one error
 * box is shown. Each test builds its tree under a temporary root named by the process id and
 * points the registry roots at its "etc" folder. The dialog_script records are read to see which
 * boxes were shown. A last test checks the globals singleton.
 */
#include "platform/dialog_script.h"
#include "platform/globals.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tessaro;
namespace fs = std::filesystem;

namespace
{

// A program in <root>/bin, a registry folder <root>/etc and candidate data folders.
class data_folder_chain : public ::testing::Test
{
  protected:
    fs::path root = fs::temp_directory_path() / ("tessaro-globals-" + std::to_string(getpid()));
    fs::path program = root / "bin" / "tessaro";

    void SetUp() override
    {
        fs::create_directories(root / "bin");
        fs::create_directories(root / "etc");
        set_registry_roots({(root / "etc").string()});
        // begin in SetUp and end in TearDown bracket each test, so the records hold only that
        // test's boxes.
        dialog_script::begin();
    }
    void TearDown() override
    {
        dialog_script::end();
        reset_registry_roots();
        fs::remove_all(root);
    }
    void registry_path(const fs::path& folder)
    {
        fs::create_directories(root / "etc" / "Vandelmoor");
        std::ofstream(root / "etc" / "Vandelmoor" / "Tessaro.conf") << "path=" << folder.string() << "\n";
    }
    void ini(const std::string& content) { std::ofstream(root / "bin" / "Tessaro.ini") << content; }
    std::wstring find() { return find_data_folder(program.wstring()); }
};

} // namespace

TEST_F(data_folder_chain, RegistryValueComesFirst)
{
    fs::create_directories(root / "from-registry");
    fs::create_directories(root / "from-ini");
    registry_path(root / "from-registry");
    ini((root / "from-ini").string() + "\n");
    EXPECT_EQ(find(), (root / "from-registry").wstring());
    EXPECT_TRUE(dialog_script::records().empty());
}

TEST_F(data_folder_chain, IniFirstLineComesNext)
{
    fs::create_directories(root / "from-ini");
    // The registry names a folder that does not exist, so the search falls through to the ini.
    registry_path(root / "missing");
    // The "\r" is stripped from the first line, and the second line is never read.
    ini((root / "from-ini").string() + "\r\nsecond line\n");
    EXPECT_EQ(find(), (root / "from-ini").wstring());
}

TEST_F(data_folder_chain, TessaroBesideTheProgramFolderComesLast)
{
    fs::create_directories(root / "Tessaro");
    ini("");
    EXPECT_EQ(find(), (root / "Tessaro").wstring());
    EXPECT_TRUE(dialog_script::records().empty());
}

TEST_F(data_folder_chain, NothingFoundShowsExactlyOneErrorBox)
{
    ini((root / "gone").string() + "\n");
    // The fallback is returned even though it does not exist, and the box names that path.
    EXPECT_EQ(find(), (root / "Tessaro").wstring());
    ASSERT_EQ(dialog_script::records().size(), 1u);
    const dialog_record& box = dialog_script::records()[0];
    EXPECT_EQ(box.kind, "error");
    EXPECT_EQ(box.caption, L"Initialization Error");
    EXPECT_EQ(box.text, L"The directory\n\n" + (root / "Tessaro").wstring() + L"\n\ndoes not exist!");
}

TEST(Globals, RecordAndCursorKind)
{
    globals& g = globals::get();
    EXPECT_EQ(&g, &globals::get());
    // rfind with position 0 tests that the name starts with "vandelmoor.".
    EXPECT_EQ(g.class_name().rfind(L"vandelmoor.", 0), 0u);
    // The running executable's file name without its extension.
    EXPECT_EQ(g.program_stem(), fs::read_symlink("/proc/self/exe").stem().wstring());
    set_cursor_shape(11); // only stored
    EXPECT_EQ(g.cursor_kind, 11);
    set_cursor_shape(0);
    EXPECT_EQ(g.piano_key_names[0], std::string("AB01"));
    EXPECT_EQ(g.piano_key_names[24], std::string("AD08"));
}
