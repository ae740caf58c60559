// The plug-in loader: built-ins, own-format libraries, refusals and release order.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"
#include "core/plugins/plugin_audio_filter.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/plugin_loader.h"
#include "platform/utf.h"
#include "plugins/fake_host.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro_test;
namespace fs = std::filesystem;

namespace
{

const fs::path built_plugins = fs::path(TESSARO_BINARY_DIR) / "tests" / "plugins";

// Reads the process's memory map and looks for the full library path as a substring, so it tells
// whether that library is still loaded into this process.
bool mapped(const fs::path& library)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(library.string()) != std::string::npos;
}

class PluginLoader : public testing::Test
{
  protected:
    // Builds a folder tree where the four test libraries sit one level below the VST folder, a
    // copy under a new name sits in the native folder, and another copy sits in a folder that no
    // list names.
    void SetUp() override
    {
        root = test::make_test_folder("tessaro_loader");
        fs::create_directories(root / "vst" / "sub");
        fs::create_directories(root / "native");
        fs::create_directories(root / "outside");
        for (const char* name : {"working", "null", "throws", "no_entry"})
            fs::copy_file(built_plugins / ("test_plugin_" + std::string(name) + ".so"),
                          root / "vst" / "sub" / ("test_plugin_" + std::string(name) + ".so"));
        fs::copy_file(built_plugins / "test_plugin_working.so", root / "native" / "native_working.so");
        fs::copy_file(built_plugins / "test_plugin_working.so", root / "outside" / "stray.so");

        // The loader is created last because it takes both the instance and the registry, and both
        // folder lists must be filled before it is made.
        app = std::make_unique<instance>(from_utf8((root / "data").string()));
        auto& lists = app->imp->settings->imp->folder_lists;
        lists[settings::plugins_folder] = {{L"Plugins", w(root / "native")}};
        lists[settings::vst_folder] = {{L"VST", w(root / "vst")}};
        registry = std::make_unique<gear>(app.get());
        loader = plugin_loader::create(app.get(), registry.get());
    }
    // Tears down in the reverse order of creation, because the loader holds the registry and the
    // instance. The folder is removed only after the libraries have been released.
    void TearDown() override
    {
        loader.reset();
        registry.reset();
        app.reset();
        fs::remove_all(root);
    }

    static std::wstring w(const fs::path& p) { return from_utf8(p.string()); }
    // Path of one of the copied test libraries, such as `vst/sub/test_plugin_working.so`.
    fs::path library(const char* name) const
    {
        return root / "vst" / "sub" / ("test_plugin_" + std::string(name) + ".so");
    }

    fs::path root;
    std::unique_ptr<instance> app;
    std::unique_ptr<gear> registry;
    std::unique_ptr<plugin_loader> loader;
    fake_host host;
};

} // namespace

TEST_F(PluginLoader, CreatesEachBuiltInByItsExactName)
{
    struct row {
        const wchar_t* path;
        const wchar_t* name;
    };
    host.rate = 22050;
    for (const row& r : {row{L"\\plugin_audio_gain", L"Gainer"}, row{L"\\plugin_audio_filter", L"Filter"},
                         row{L"\\plugin_midi_thru", L"MIDI Thru"}, row{L"\\plugin_chorder", L"Chorder"}}) {
        std::wstring name = r.path;
        plugin_interface* p = loader->create_plugin(name, &host);
        ASSERT_NE(p, nullptr) << to_utf8(r.path);
        EXPECT_STREQ(p->name(), r.name);
        // The loader may rewrite the name it is given; built-in names must come back unchanged.
        EXPECT_EQ(name, r.path);
        loader->release_plugin(p);
    }
    // The loader gives a new component the host's sample rate.
    std::wstring filter = L"\\plugin_audio_filter";
    plugin_interface* f = loader->create_plugin(filter, &host);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->parameter_display(1), L"10804.50 Hz"); // 16 kHz kept below 11025 Hz
    loader->release_plugin(f);

    // Each of these is refused with an error text: a name differing only in case, an unknown
    // built-in, a bare backslash, and a trailing space.
    for (const wchar_t* wrong : {L"\\plugin_Chorder", L"\\plugin_vst", L"\\", L"\\plugin_chorder "}) {
        std::wstring name = wrong;
        EXPECT_EQ(loader->create_plugin(name, &host), nullptr);
        EXPECT_FALSE(loader->last_error().empty());
    }
    std::wstring empty;
    EXPECT_EQ(loader->create_plugin(empty, &host), nullptr);
}

TEST_F(PluginLoader, CreatingPostsTheInstanceAndTrackChanges)
{
    app->imp->gui_present = true;
    // Clears any flags left pending so that only the creation's own flags are tested.
    // `gui_present` is set first so that changes are posted at all.
    app->imp->changes.take();
    std::wstring name = L"\\plugin_midi_thru";
    plugin_interface* p = loader->create_plugin(name, &host);
    const change_flags flags = app->imp->changes.take();
    for (int kind : {1, 3, 4, 5, 6, 7, 22, 23})
        EXPECT_TRUE(flags.test(kind)) << kind;
    EXPECT_FALSE(flags.test(2));
    loader->release_plugin(p);
}

TEST_F(PluginLoader, RunsTheWorkingLibraryAndUnloadsItAfterTheInstance)
{
    const fs::path path = library("working");
    std::wstring name = w(path);
    plugin_interface* p = loader->create_plugin(name, &host);
    ASSERT_NE(p, nullptr) << to_utf8(loader->last_error());
    EXPECT_EQ(name, w(path));
    EXPECT_TRUE(mapped(path));
    // Created through tessaro_main although the library also has the VST 2 entry.
    EXPECT_STREQ(p->id(), L"test.working");
    EXPECT_STREQ(p->name(), L"Test Synth");

    EXPECT_EQ(p->input_count(), 2);
    EXPECT_EQ(p->input_channels(1), 1);
    EXPECT_STREQ(p->input_name(1), L"Side In");
    EXPECT_EQ(p->output_count(), 3);
    EXPECT_EQ(p->output_channels(2), 1);
    EXPECT_STREQ(p->output_name(2), L"Mono Out");
    EXPECT_EQ(p->parameter_count(), 3);
    EXPECT_EQ(p->parameter_type(2), 2);
    EXPECT_STREQ(p->parameter_name(0), L"Volume");

    // Sets parameter 0 to 0.75 and takes a chunk. The chunk is copied into a string so that the
    // later `set_chunk` restores exactly these bytes.
    p->set_parameter(0, 0.75f);
    EXPECT_STREQ(p->parameter_display(0), L"0.750");
    void* data = nullptr;
    const int bank_size = p->get_chunk(&data, false);
    const std::string bank(static_cast<char*>(data), std::size_t(bank_size));
    // Setting integer parameter 2 to 3 counts as one program change on the host and moves
    // parameter 0 to 0.4. Restoring the chunk brings both back to 0 and 0.75.
    p->set_integer_parameter(2, 3);
    EXPECT_EQ(host.program_changes, 1);
    EXPECT_NEAR(p->get_parameter(0), 0.4f, 1e-6);
    p->set_chunk(const_cast<char*>(bank.data()), bank_size, false);
    EXPECT_EQ(p->get_integer_parameter(2), 0);
    EXPECT_EQ(p->get_parameter(0), 0.75f);

    // Audio on the buses and MIDI back an octave up.
    std::vector<float> in[3], out[5];
    float* ins[3];
    float* outs[5];
    // Inputs are filled with 1, 2 and 3 on channels 0 to 2, and all five outputs start at zero.
    // The expected outputs follow from those inputs at a volume of 0.75.
    for (int c = 0; c < 3; ++c)
        in[c].assign(8, float(c + 1)), ins[c] = in[c].data();
    for (int c = 0; c < 5; ++c)
        out[c].assign(8, 0.0f), outs[c] = out[c].data();
    // The events sit at frames 2 and 7. The controller must come back untouched, while both notes
    // come back 12 semitones higher, from 60 to 72.
    host.begin_block({{2, note_on(60, 100)}, {2, {slot_event::controller, 0, 1, 5}}, {7, note_off(60)}});
    p->process(nullptr, ins, outs, 8);
    EXPECT_EQ(out[0][0], 0.75f);
    EXPECT_EQ(out[1][0], 1.5f);
    EXPECT_EQ(out[3][0], 3.0f);
    EXPECT_EQ(host.sent(),
              (std::vector<std::pair<int, slot_event>>{
                  {2, note_on(72, 100)}, {2, {slot_event::controller, 0, 1, 5}}, {7, note_off(72)}}));

    loader->release_plugin(p);
    // The instance said goodbye before its code went away.
    ASSERT_EQ(host.parameter_changes.size(), 1u);
    EXPECT_EQ(host.parameter_changes[0].first, -1);
    EXPECT_FALSE(mapped(path));
    // A second release, a foreign instance and null are left alone.
    loader->release_plugin(p);
    loader->release_plugin(nullptr);
    fake_host other;
    plugin_audio_filter foreign(&other, nullptr);
    loader->release_plugin(&foreign);
}

TEST_F(PluginLoader, TwoInstancesOfOneLibraryKeepItLoadedUntilBothAreReleased)
{
    const fs::path path = library("working");
    std::wstring a = w(path), b = w(path);
    fake_host other;
    plugin_interface* first = loader->create_plugin(a, &host);
    plugin_interface* second = loader->create_plugin(b, &other);
    ASSERT_TRUE(first && second);
    // The library stays mapped while any instance created from it is alive, so the second instance
    // keeps working after the first is released.
    loader->release_plugin(first);
    EXPECT_TRUE(mapped(path));
    EXPECT_STREQ(second->name(), L"Test Synth");
    loader->release_plugin(second);
    EXPECT_FALSE(mapped(path));
}

TEST_F(PluginLoader, RefusesFailingLibrariesCleanly)
{
    // One library returns null, one throws, and one lacks the entry point. Each must be refused
    // with an error, leave the name unchanged, and leave no mapping behind.
    for (const char* which : {"null", "throws", "no_entry"}) {
        const fs::path path = library(which);
        std::wstring name = w(path);
        EXPECT_EQ(loader->create_plugin(name, &host), nullptr) << which;
        EXPECT_FALSE(loader->last_error().empty()) << which;
        EXPECT_EQ(name, w(path));
        EXPECT_FALSE(mapped(path)) << which;
    }
    std::wstring missing = w(root / "vst" / "gone.so");
    EXPECT_EQ(loader->create_plugin(missing, &host), nullptr);
    // A folder inside the plug-in folders passes the folder check but is not a library.
    std::wstring not_a_library = w(root / "vst" / "sub");
    EXPECT_EQ(loader->create_plugin(not_a_library, &host), nullptr);
}

TEST_F(PluginLoader, RefusesPathsOutsideThePluginFolders)
{
    const fs::path stray = root / "outside" / "stray.so";
    // These are refused: a direct outside path, one that escapes through "..", a bare relative
    // name, and a sibling folder whose name merely starts with "vst". Folder membership is
    // therefore decided per path component, not by string prefix.
    for (const fs::path& path : {stray, root / "vst" / ".." / "outside" / "stray.so", fs::path("stray.so"),
                                 root / "vstx" / "stray.so"}) {
        std::wstring name = w(path);
        EXPECT_EQ(loader->create_plugin(name, &host), nullptr) << path;
        EXPECT_EQ(name, w(path));
    }
    EXPECT_FALSE(mapped(stray));
    // The folder itself is not counted as inside, while a path that reaches inside after resolving
    // ".." is.
    EXPECT_FALSE(loader->in_plugin_folders(w(root / "vst")));
    EXPECT_TRUE(loader->in_plugin_folders(w(root / "vst" / "a" / ".." / "b.so")));

    // The "Plugins" folder counts as well.
    std::wstring native = w(root / "native" / "native_working.so");
    plugin_interface* p = loader->create_plugin(native, &host);
    ASSERT_NE(p, nullptr);
    loader->release_plugin(p);
}

TEST_F(PluginLoader, FindsALibraryOfAnotherMachineThroughTheRegistry)
{
    // The registry starts marked as changed. Resolving an unknown path scans it, which clears the
    // flag.
    EXPECT_TRUE(registry->imp->changed);
    // A foreign absolute path with an upper-case file name still resolves to the registered
    // library. The match is by file name, and case does not matter for it.
    std::wstring name = L"C:\\Program Files\\Plugins\\TEST_PLUGIN_WORKING.SO";
    plugin_interface* p = loader->create_plugin(name, &host);
    ASSERT_NE(p, nullptr) << to_utf8(loader->last_error());
    // The registry was scanned first, and the slot now names the library loaded.
    EXPECT_FALSE(registry->imp->changed);
    // The caller's name is rewritten in place to the local library that was loaded.
    EXPECT_EQ(name, w(library("working")));
    loader->release_plugin(p);

    // An outside path of a registered file name resolves to the registered library.
    std::wstring outside = w(root / "outside" / "test_plugin_working.so");
    p = loader->create_plugin(outside, &host);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(outside, w(library("working")));
    loader->release_plugin(p);

    // A file name that is not in the registry is refused, and the name is left exactly as given.
    std::wstring unknown = L"C:\\Plugins\\unknown.so";
    EXPECT_EQ(loader->create_plugin(unknown, &host), nullptr);
    EXPECT_EQ(unknown, L"C:\\Plugins\\unknown.so");
}
