// The plug-in registry: folder scan, stored list, "plugins.ini" and the name map.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"
#include "platform/utf.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tessaro;
namespace fs = std::filesystem;

namespace
{

class PluginRegistry : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = test::make_test_folder("tessaro_registry");
        // Eight files: the five named ".so" in any case become library nodes in the expected tree,
        // while "readme.txt" and "noext" never appear. "Synth.so" and "synth.so" differ only in
        // case, and "Echo.so" sits in both folders.
        for (const char* file : {"A/Synth.so", "A/readme.txt", "A/nested/deeper/Echo.so", "A/nested/Other.SO",
                                 "A/nested/noext", "B/synth.so", "B/Echo.so", "B/Only.so"}) {
            // The parent directories must exist before the ofstream on the next line can create
            // the file.
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "x";
        }
        // An empty folder: the expected tree has no "empty" group, so folders without libraries
        // are left out.
        fs::create_directories(root / "A/empty");
        app = std::make_unique<instance>(from_utf8((root / "data").string()));
        // The entry with an empty path gets no group, and "First" and "Second" keep their order in
        // the tree.
        set_folders({{L"First", w(root / "A")}, {L"Unset", L""}, {L"Second", w(root / "B")}});
    }
    void TearDown() override
    {
        // The instance goes first, then the tree holding its data folder is removed.
        app.reset();
        fs::remove_all(root);
    }

    static std::wstring w(const fs::path& p) { return from_utf8(p.string()); }
    void set_folders(const settings::folder_list_type& list)
    {
        // Writes the VST folder list straight into the settings, replacing whatever the instance
        // loaded.
        app->imp->settings->imp->folder_lists[settings::vst_folder] = list;
    }

    fs::path root;
    std::unique_ptr<instance> app;
};

// Titles, names and flags of the tree in pre-order, one line each, indented by depth.
void describe(const file_node& node, int depth, std::wstring& out)
{
    for (const auto& child : node.children) {
        // For example, the child "nested" at depth 1 gives "  nested | <A>/nested | 32".
        out += std::wstring(std::size_t(depth) * 2, L' ') + child->value.title + L" | " + child->value.name +
               L" | " + std::to_wstring(child->value.flags) + L"\n";
        describe(*child, depth + 1, out);
    }
}

std::wstring describe(const gear_imp& g)
{
    std::wstring out;
    describe(g.tree, 0, out);
    return out;
}

} // namespace

TEST_F(PluginRegistry, ScanSaveLoadAndSaveAgainAreIdentical)
{
    gear registry(app.get());
    std::vector<std::wstring> progress;
    registry.scan_plugins([&](const std::wstring& text) { progress.push_back(text); });
    gear_imp& g = *registry.imp;
    // A completed scan leaves the registry unchanged, and the callback got at least one progress
    // text.
    EXPECT_FALSE(g.changed);
    EXPECT_FALSE(progress.empty());

    const std::wstring a = w(root / "A"), b = w(root / "B");
    // Folder nodes carry flags 32 and library nodes 64. Built-in groups have empty names, and
    // built-in libraries have names starting with a backslash.
    const std::wstring expected = L"First | " + a +
                                  L" | 32\n"
                                  L"  nested | " +
                                  a +
                                  L"/nested | 32\n"
                                  L"    deeper | " +
                                  a +
                                  L"/nested/deeper | 32\n"
                                  L"      Echo | " +
                                  a +
                                  L"/nested/deeper/Echo.so | 64\n"
                                  L"    Other | " +
                                  a +
                                  L"/nested/Other.SO | 64\n"
                                  L"  Synth | " +
                                  a +
                                  L"/Synth.so | 64\n"
                                  L"Second | " +
                                  b +
                                  L" | 32\n"
                                  L"  Echo | " +
                                  b +
                                  L"/Echo.so | 64\n"
                                  L"  Only | " +
                                  b +
                                  L"/Only.so | 64\n"
                                  L"  synth | " +
                                  b +
                                  L"/synth.so | 64\n"
                                  L"Built-in Components |  | 32\n"
                                  L"  Audio |  | 32\n"
                                  L"    Gainer | \\plugin_audio_gain | 64\n"
                                  L"    Filter | \\plugin_audio_filter | 64\n"
                                  L"  MIDI |  | 32\n"
                                  L"    MIDI Thru | \\plugin_midi_thru | 64\n"
                                  L"    Chorder | \\plugin_chorder | 64\n";
    EXPECT_EQ(describe(g), expected);
    // The built-ins are not part of the stored list.
    EXPECT_EQ(g.stored_list.size(), 10u);
    // Parents are indices into the stored list in pre-order: entry 3 is A's "Echo", and entry 2 is
    // "deeper".
    EXPECT_EQ(g.stored_list[3].parent, 2);

    const std::wstring file = w(root / "data" / "plugins.ini");
    fs::create_directories(root / "data");
    ASSERT_TRUE(g.save_file(file));

    gear reloaded(app.get());
    ASSERT_TRUE(reloaded.imp->load_file(file));
    EXPECT_FALSE(reloaded.imp->changed);
    EXPECT_EQ(describe(*reloaded.imp), expected);
    // The name map rebuilt from the loaded list matches the one the scan built.
    EXPECT_EQ(reloaded.imp->name_map, g.name_map);

    const std::wstring again = w(root / "data" / "again.ini");
    ASSERT_TRUE(reloaded.imp->save_file(again));
    std::string first, second;
    ASSERT_TRUE(read_whole_file(file, first));
    ASSERT_TRUE(read_whole_file(again, second));
    // Saving the reloaded list reproduces the first file byte for byte.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.rfind("22 serialization::archive 3 0 27 0 0 10 0 0 -1 ", 0), 0u) << first.substr(0, 60);
}

TEST_F(PluginRegistry, NameMapTakesTheFirstLibraryOfAFileNameInAnyCase)
{
    gear registry(app.get());
    registry.scan_plugins({});
    const std::wstring a = w(root / "A"), b = w(root / "B");
    // Both folders hold this name in some case; the match from "First" wins, though "Second" has
    // the exact spelling.
    EXPECT_EQ(registry.find_plugin_path(L"synth.so"), a + L"/Synth.so");
    // A path from another machine, in other letters.
    EXPECT_EQ(registry.find_plugin_path(L"C:\\Program Files\\VST\\SYNTH.SO"), a + L"/Synth.so");
    // Only the file name is compared, so the foreign directory does not matter; A's nested
    // "Echo.so" wins over B's.
    EXPECT_EQ(registry.find_plugin_path(L"/elsewhere/echo.so"), a + L"/nested/deeper/Echo.so");
    EXPECT_EQ(registry.find_plugin_path(L"Only.so"), b + L"/Only.so");
    EXPECT_EQ(registry.find_plugin_path(L"other.so"), a + L"/nested/Other.SO");
    // "readme.txt" never entered the map.
    EXPECT_EQ(registry.find_plugin_path(L"readme.txt"), L"");
    EXPECT_EQ(registry.find_plugin_path(L"missing.so"), L"");
    // Built-in paths never enter the map.
    EXPECT_EQ(registry.find_plugin_path(L"\\plugin_chorder"), L"");
    EXPECT_EQ(registry.find_plugin_path(L"plugin_chorder"), L"");
    // Four keys: synth, echo, other and only. Names that differ only in case share one key.
    EXPECT_EQ(registry.imp->name_map.size(), 4u);
}

TEST_F(PluginRegistry, WithoutForceAStoredListIsRebuiltAndAnEmptyOneScanned)
{
    gear registry(app.get());
    gear_imp& g = *registry.imp;
    // A fresh registry with nothing loaded starts out changed.
    EXPECT_TRUE(g.changed);
    // With force off and an empty stored list, the scan reads the disk.
    g.scan_plugins(false, {}); // empty stored list: scans
    EXPECT_EQ(g.stored_list.size(), 10u);
    const std::wstring scanned = describe(g);

    // A rebuild does not look at the disk.
    fs::remove_all(root / "B");
    // The stored list is not empty, so the tree is rebuilt from it even though "B" is gone.
    g.scan_plugins(false, {});
    EXPECT_EQ(describe(g), scanned);
    g.scan_plugins(true, {});
    // 7 = the six nodes under "First" plus the "Second" folder node, whose libraries vanished.
    EXPECT_EQ(g.stored_list.size(), 7u); // the group of the missing folder stays
    EXPECT_EQ(registry.find_plugin_path(L"only.so"), L"");

    // set_changed on the public object sets the flag of its imp.
    registry.set_changed();
    EXPECT_TRUE(g.changed);
}

TEST_F(PluginRegistry, LoadRejectsParentsOutOfOrderAndKeepsWhatItHad)
{
    gear registry(app.get());
    registry.scan_plugins({});
    const std::wstring before = describe(*registry.imp);
    const auto good = registry.imp->stored_list;
    fs::create_directories(root / "data");

    // Entry 3's valid parent is 2. The bad values name the entry itself, a later entry, an index
    // beyond the list, and values below -1.
    for (int bad : {3, 4, 99, -2, -100}) {
        // A separate registry writes the bad list, so the one under test keeps its scanned state.
        gear_imp forged(app.get());
        forged.stored_list = good;
        forged.stored_list[3].parent = bad;
        const std::wstring file = w(root / "data" / "forged.ini");
        ASSERT_TRUE(forged.save_file(file));
        EXPECT_FALSE(registry.imp->load_file(file)) << bad;
        // A rejected load marks the registry changed but leaves its list and tree as they were.
        EXPECT_TRUE(registry.imp->changed);
        EXPECT_EQ(registry.imp->stored_list.size(), good.size());
        EXPECT_EQ(describe(*registry.imp), before);
    }
    // A file that does not exist fails the load too.
    EXPECT_FALSE(registry.imp->load_file(w(root / "data" / "missing.ini")));

    // A huge count fails without allocating.
    const std::wstring huge = w(root / "data" / "huge.ini");
    // A valid header with an entry count far beyond the file's contents.
    std::ofstream(root / "data" / "huge.ini")
        << "22 serialization::archive 3 0 27 99999999999 0 0 -1 0  0  64\n";
    EXPECT_FALSE(registry.imp->load_file(huge));
}
