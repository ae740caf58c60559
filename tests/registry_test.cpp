/*
 * Tests the lookup of string values by key path and value name in key files, one under each root:
 * each test sets a machine root and a user root in a private temporary folder, writes
 * `root/Vandelmoor/Tessaro.conf`, and checks what `read_registry_string` and `registry_string`
 * return. The fixture sets the roots before each test and resets them after.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tessaro;
namespace fs = std::filesystem;

namespace
{

const std::wstring key = L"Software\\Vandelmoor\\Tessaro";

// Two key-file roots in a private folder: the machine's, then the user's.
class RegistryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The folder name joins the run's random seed and the test's name, so each test in a run
        // gets its own folder.
        base = fs::temp_directory_path() /
               ("tessaro_registry_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same seed and name left behind.
        fs::remove_all(base);
        machine = base / "machine";
        user = base / "user";
        // Root order counts: the machine root is searched first, which `MachineFileComesFirst`
        // checks.
        set_registry_roots({machine.string(), user.string()});
    }
    void TearDown() override
    {
        reset_registry_roots();
        fs::remove_all(base);
    }
    static void write(const fs::path& root, const std::string& content)
    {
        fs::create_directories(root / "Vandelmoor");
        // Binary mode keeps the `\r\n` endings and the UTF-8 byte order mark exactly as given.
        std::ofstream(root / "Vandelmoor" / "Tessaro.conf", std::ios::binary) << content;
    }

    fs::path base, machine, user;
};

} // namespace

TEST_F(RegistryTest, ValuesWithAndWithoutFinalNewline)
{
    write(machine, "path=/data/Tessaro\npathvst=/usr/lib/vst");
    EXPECT_EQ(read_registry_string(key, L"path"), L"/data/Tessaro");
    EXPECT_EQ(read_registry_string(key, L"pathvst"), L"/usr/lib/vst");
    // Rewrites the file with CRLF endings: the values come back without the `\r`.
    write(machine, "pathvst=/usr/lib/vst\r\npath=x\n");
    EXPECT_EQ(registry_string(key, L"pathvst"), L"/usr/lib/vst");
    EXPECT_EQ(registry_string(key, L"path"), L"x");
    write(machine, "path=a");
    EXPECT_EQ(read_registry_string(key, L"path"), L"a");
}

TEST_F(RegistryTest, MissingAndEmptyReadAsEmpty)
{
    EXPECT_EQ(read_registry_string(key, L"path"), L"");
    // Comment, empty value, line without `=` and nameless line: none yields a value.
    write(machine, "# comment\nempty=\nnoequals\n=nameless\n");
    EXPECT_EQ(read_registry_string(key, L"path"), L"");
    EXPECT_EQ(read_registry_string(key, L"empty"), L"");
    EXPECT_EQ(read_registry_string(key, L"noequals"), L"");
    EXPECT_EQ(read_registry_string(key, L""), L"");
    EXPECT_EQ(read_registry_string(L"Software\\Other", L"empty"), L"");
}

TEST_F(RegistryTest, NamesAndKeyCompareWithoutCase)
{
    // The byte order mark is skipped and the name's spaces trimmed, but the value keeps its spaces
    // and any later `=`.
    write(machine, "\xef\xbb\xbf Path = /Daten/M\xc3\xbcsik=1 \n");
    EXPECT_EQ(read_registry_string(L"SOFTWARE\\vandelmoor\\tessaro", L"path"), L" /Daten/M\u00fcsik=1 ");
}

TEST_F(RegistryTest, MachineFileComesFirst)
{
    write(machine, "path=/machine\nempty=\n");
    write(user, "path=/user\npathvst=/user/vst\nempty=filled\n");
    EXPECT_EQ(read_registry_string(key, L"path"), L"/machine");
    EXPECT_EQ(read_registry_string(key, L"pathvst"), L"/user/vst");
    // A value present in the machine file decides, even when empty.
    EXPECT_EQ(read_registry_string(key, L"empty"), L"");
    fs::remove(machine / "Vandelmoor" / "Tessaro.conf");
    EXPECT_EQ(read_registry_string(key, L"path"), L"/user");
}

TEST_F(RegistryTest, DefaultRootsFollowTheEnvironment)
{
    // With the default roots restored, a real system file would be read first and decide the
    // result.
    if (fs::exists("/etc/xdg/Vandelmoor/Tessaro.conf"))
        GTEST_SKIP() << "this machine has its own key file";
    reset_registry_roots();
    write(user / "config", "path=/from/xdg\n");
    write(user / "home" / ".config", "path=/from/home\n");
    setenv("HOME", (user / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
    EXPECT_EQ(read_registry_string(key, L"path"), L"/from/xdg");
    // A relative `XDG_CONFIG_HOME` is ignored, so the lookup falls back to `HOME/.config`.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(read_registry_string(key, L"path"), L"/from/home");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(read_registry_string(key, L"path"), L"/from/home");
}
