/*
 * Tests of the settings store: its defaults, the default folder lists built under the data folder,
 * folder choice, option flags, and loading and saving through a text archive. Each fixture test
 * gets a fresh folder whose "reg" subfolder is the only registry root and a fresh instance on its
 * "data" subfolder, with the VST path variables cleared so the host environment cannot change the
 * folder lists. Round-trip tests save, load into a second instance, save again and compare bytes.
 * Hand-written archive bodies check older versions, bad lengths, truncation, newer versions and
 * out-of-range values. A last test covers posting changes.
 */
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "platform/registry.h"
#include "platform/utf.h"

#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace tessaro;
using test::read_file;
using test::write_file;
namespace fs = std::filesystem;

namespace
{

// Writes a vector in archive text form: the count, then that many copies of value, space
// separated. For example, ints(3, 5) gives "3 5 5 5" and ints(0, 0) gives just "0".
std::string ints(int count, int value)
{
    std::string out = std::to_string(count);
    for (int i = 0; i < count; ++i)
        out += " " + std::to_string(value);
    return out;
}

class settings_fixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = test::make_test_folder("tessaro_settings");
        fs::create_directories(dir / "reg");
        // Only this root is searched, so registry files exist only where a test writes them.
        set_registry_roots({(dir / "reg").string()});
        ::unsetenv("VST_PATH");
        ::unsetenv("LXVST_PATH");
        // The instance is built last, after the registry root is set and the environment cleared,
        // and its data folder lies inside dir.
        app = std::make_unique<instance>(from_utf8((dir / "data").string()));
    }
    void TearDown() override
    {
        // The instance goes first, before the registry roots are reset and the folder it lives in
        // is removed.
        app.reset();
        reset_registry_roots();
        fs::remove_all(dir);
    }

    // Both accessors assume app is set, so they hold only between SetUp and TearDown; imp()
    // reaches the fields directly to set or inspect them.
    settings& the_settings() { return *app->imp->settings; }
    settings_imp& imp() { return *app->imp->settings->imp; }
    std::wstring file(const char* name) { return from_utf8((dir / name).string()); }
    std::wstring data() { return from_utf8((dir / "data").string()); }

    fs::path dir;
    std::unique_ptr<instance> app;
};

} // namespace

TEST_F(settings_fixture, DefaultsFollowTheTable)
{
    const settings_imp& s = imp();
    EXPECT_EQ(s.options.to_ulong(), 0xA093u);
    EXPECT_EQ(s.skin_name, L"Default");
    EXPECT_EQ(s.sample_rate, 44100.0);
    EXPECT_EQ(s.block_size, 0);
    // The port vectors have fixed lengths: 32 for audio, 16 for MIDI.
    ASSERT_EQ(s.audio_inputs.size(), 32u);
    ASSERT_EQ(s.midi_outputs.size(), 16u);
    EXPECT_EQ(s.audio_inputs[0], 0);
    EXPECT_EQ(s.audio_inputs[1], 1);
    EXPECT_EQ(s.audio_inputs[2], -1);
    EXPECT_EQ(s.audio_outputs[1], 1);
    EXPECT_EQ(s.midi_inputs[0], 0);
    EXPECT_EQ(s.midi_inputs[1], -1);
    EXPECT_EQ(s.midi_outputs[0], -1);
    EXPECT_EQ(s.host_inputs, 16);
    EXPECT_EQ(s.host_outputs_next, 16);
    EXPECT_EQ(s.track_channel, -1);
    EXPECT_EQ(s.clip_bars, 1);
    EXPECT_EQ(s.clip_grid, 4);
    EXPECT_EQ(s.render_rate, 44100);
    EXPECT_EQ(s.songs->program_channel, 16);
    EXPECT_TRUE(s.songs->is_empty());
    // One chosen index per folder kind, 13 kinds, each choosing the first entry of its list.
    EXPECT_EQ(s.chosen_folders, std::vector<int>(13, 0));
}

TEST_F(settings_fixture, DefaultFoldersLieUnderTheDataFolder)
{
    // Six of the thirteen kinds are checked. Each default list has one entry under Userdata,
    // except Plugins, which lies under Plugins/Native; the MIDI entry's path ends in MIDIs.
    const std::wstring userdata = data() + L"/Userdata";
    const struct {
        int kind;
        std::wstring name, path;
    } cases[] = {
        {0, L"Projects", userdata + L"/Projects"},    {4, L"Clips", userdata + L"/Clips"},
        {8, L"Songlists", userdata + L"/Songlists"},  {12, L"Render", userdata + L"/Render"},
        {9, L"Plugins", data() + L"/Plugins/Native"}, {11, L"MIDI", userdata + L"/MIDIs"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(the_settings().folder_list(c.kind).size(), 1u) << c.kind;
        EXPECT_EQ(the_settings().folder_list(c.kind)[0].name, c.name);
        EXPECT_EQ(the_settings().get_folder(c.kind), c.path);
    }
    // These three lie directly in the data folder, not under Userdata.
    EXPECT_EQ(app->imp->get_config_folder(), data() + L"/Config");
    EXPECT_EQ(app->imp->get_logs_folder(), data() + L"/Logs");
    EXPECT_EQ(app->imp->get_temp_folder(), data() + L"/Temp");
}

TEST_F(settings_fixture, VstFolderComesFromTheKeyFileElseFromThePlatformFolders)
{
    const fs::path own = dir / "my vst";
    fs::create_directories(own);
    ::setenv("VST_PATH", (own.string() + ":" + (dir / "missing").string()).c_str(), 1);
    auto list = imp().make_default_folders(settings::vst_folder);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].name, L"VST");
    EXPECT_EQ(list[0].path, from_utf8(own.string()));
    for (const auto& d : list)
        EXPECT_NE(d.path, from_utf8((dir / "missing").string()));

    // Once a key file under the registry root has a pathvst line, that path alone makes the list,
    // with its space kept, even though VST_PATH still names an existing folder.
    fs::create_directories(dir / "reg" / "Vandelmoor");
    write_file(dir / "reg" / "Vandelmoor" / "Tessaro.conf", "pathvst=/opt/vst plugins\n");
    list = imp().make_default_folders(settings::vst_folder);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, L"VST");
    EXPECT_EQ(list[0].path, L"/opt/vst plugins");
}

TEST_F(settings_fixture, ChosenFolderOutsideTheListGivesNoFolder)
{
    imp().folder_lists[1] = {{L"a", L"/a"}, {L"b", L"/b"}};
    // The index comes first and the kind second, so this chooses "/b" for kind 1.
    imp().choose_folder(1, 1);
    EXPECT_EQ(the_settings().get_folder(1), L"/b");
    imp().choose_folder(2, 1); // not below the list size: ignored
    EXPECT_EQ(imp().chosen_folders[1], 1);
    // A stored choice past the list's end, or negative, makes get_folder return an empty string
    // instead of failing. For kind 13, get_folder also gives an empty string, but folder_list
    // throws.
    imp().chosen_folders[1] = 3;
    EXPECT_EQ(the_settings().get_folder(1), L"");
    imp().chosen_folders[1] = -1;
    EXPECT_EQ(the_settings().get_folder(1), L"");
    EXPECT_EQ(the_settings().get_folder(13), L"");
    EXPECT_THROW(the_settings().folder_list(13), std::out_of_range);
}

TEST_F(settings_fixture, SetFlagRejectsBitsAbove15)
{
    the_settings().set_flag(9, true);
    EXPECT_TRUE(the_settings().get_flag(9));
    the_settings().set_flag(0, false);
    EXPECT_FALSE(the_settings().get_flag(0));
    // options holds 16 bits. set_flag(16) throws and must leave every bit as it was.
    const auto before = imp().options;
    EXPECT_THROW(the_settings().set_flag(16, true), std::out_of_range);
    EXPECT_EQ(imp().options, before);
}

TEST_F(settings_fixture, SetDirectoriesPostsTheFolderChangeOnlyWithAMainWindow)
{
    std::vector<settings::folder_list_type> lists(13, {{L"x", L"/x"}});
    // Cleared first so the test can see set_directories mark the gear as changed.
    app->imp->gear->imp->changed = false;
    imp().set_directories(lists);
    EXPECT_FALSE(app->imp->changes.take().any());
    EXPECT_TRUE(app->imp->gear->imp->changed);
    app->imp->gui_present = true;
    // Only five lists are given this time, yet folder_lists stays at 13. Kinds 0 to 4 take "/x",
    // and kind 5 goes back to its default Grooves folder rather than keeping the "/x" from the
    // first call.
    lists.resize(5);
    imp().set_directories(lists);
    EXPECT_TRUE(app->imp->changes.take().test(change_folders));
    ASSERT_EQ(imp().folder_lists.size(), 13u);
    EXPECT_EQ(the_settings().get_folder(4), L"/x");
    EXPECT_EQ(the_settings().get_folder(5), data() + L"/Userdata/Grooves");
}

TEST_F(settings_fixture, SaveLoadSaveIsByteIdentical)
{
    settings_imp& s = imp();
    // The name holds a non-ASCII letter and a character outside the Basic Multilingual Plane, and
    // the path a space and a newline, so the wide-string encoding must round-trip. Index 1 chooses
    // this added second entry.
    s.folder_lists[3].push_back({L"Zw\u00f6lf \U0001F3B5", L"/a b/\nc"});
    s.chosen_folders[3] = 1;
    // Every field gets a non-default value, so a field that is written but not read, or read but
    // not written, changes the second file.
    s.options = 0x1234;
    s.skin_name = L"Night";
    s.font_style = 5;
    s.spare_text = L"x y";
    s.audio_driver = 2;
    s.sample_rate = 48000.0;
    s.block_size = 256;
    s.audio_outputs[5] = 7;
    s.midi_outputs[15] = 3;
    s.host_inputs_next = 4;
    s.track_channel = -2;
    s.recall_channel = 16;
    s.midi_delay = 12;
    s.clip_bars = 8;
    s.render_tracks = true;
    s.render_format = 3;
    s.render_rate = 96000;
    s.render_bars = 16;
    s.render_tail = 2;
    s.record_bars = 4;
    s.clip_grid = 7;
    s.songs->program_channel = 3;
    s.songs->set_entry(64, L"/songs/x.tessaro_project");
    s.songs->path = L"/was/here.tessaro_songlist";

    ASSERT_TRUE(the_settings().save(file("a.ini")));
    EXPECT_EQ(s.songs->path, L""); // the archive body forgets the songlist's file

    // A separate instance does the loading, so nothing kept in memory can make the comparison
    // pass.
    instance other(data());
    ASSERT_TRUE(other.imp->settings->load(file("a.ini")));
    const settings_imp& t = *other.imp->settings->imp;
    EXPECT_EQ(t.folder_lists, s.folder_lists);
    EXPECT_EQ(t.chosen_folders, s.chosen_folders);
    EXPECT_EQ(t.options, s.options);
    // host_inputs_next was set to 4 before saving; on load, host_inputs takes that value.
    EXPECT_EQ(t.host_inputs, 4); // the configured number takes effect on load
    EXPECT_EQ(t.sample_rate, 48000.0);
    EXPECT_EQ(t.songs->get_entry(64), L"/songs/x.tessaro_project");
    EXPECT_EQ(t.songs->program_channel, 3);
    ASSERT_TRUE(other.imp->settings->save(file("b.ini")));
    // Equal bytes show every field is read in the same order and at the same precision as it is
    // written.
    EXPECT_EQ(read_file(dir / "a.ini"), read_file(dir / "b.ini"));
}

TEST_F(settings_fixture, GoldenVersion12LoadsWithDefaultsForWhatItLacks)
{
    ASSERT_TRUE(the_settings().load(from_utf8(TESSARO_TEST_DATA "/settings/settings_v12.txt")));
    const settings_imp& s = imp();
    ASSERT_EQ(s.folder_lists.size(), 13u);
    ASSERT_EQ(s.folder_lists[0].size(), 2u);
    // The non-ASCII path checks that the old file's text decodes to the same wide string.
    EXPECT_EQ(s.folder_lists[0][0].path, L"/home/m\u00fcller/Projekte");
    EXPECT_EQ(s.folder_lists[0][1].name, L"Old");
    // Kind 10, stored as an empty list, stays empty; kind 12, absent from the file, gets its
    // default instead.
    EXPECT_TRUE(s.folder_lists[10].empty());
    EXPECT_EQ(the_settings().get_folder(11), L"/music/MIDIs");
    // The twelfth kind is missing from the file: Render takes its default list.
    ASSERT_EQ(s.folder_lists[12].size(), 1u);
    EXPECT_EQ(s.folder_lists[12][0].path, data() + L"/Userdata/Render");
    EXPECT_EQ(s.options.to_ulong(), 0x5u);
    EXPECT_EQ(s.skin_name, L"Dark");
    EXPECT_EQ(s.font_style, 3);
    EXPECT_EQ(s.spare_text, L"spare\ntext");
    // Everything from version 13 on keeps its default.
    EXPECT_EQ(s.chosen_folders, std::vector<int>(13, 0));
    EXPECT_EQ(s.audio_driver, 0);
    EXPECT_EQ(s.sample_rate, 44100.0);
    EXPECT_EQ(s.audio_inputs[1], 1);
    EXPECT_EQ(s.midi_inputs[0], 0);
    EXPECT_EQ(s.host_inputs, 16);
    EXPECT_EQ(s.track_channel, -1);
    EXPECT_EQ(s.recall_channel, -1);
    EXPECT_EQ(s.midi_delay, 0);
    EXPECT_EQ(s.clip_bars, 1);
    EXPECT_EQ(s.record_bars, 0);
    EXPECT_EQ(s.clip_grid, 4);
    EXPECT_FALSE(s.render_tracks);
    EXPECT_EQ(s.render_rate, 44100);
    EXPECT_EQ(s.render_bars, 1);
    EXPECT_EQ(s.songs->program_channel, 16);

    // Written back at the current version, it round-trips byte for byte.
    ASSERT_TRUE(the_settings().save(file("a.ini")));
    // Saving and reloading the upgraded settings must again give identical bytes.
    instance other(data());
    ASSERT_TRUE(other.imp->settings->load(file("a.ini")));
    ASSERT_TRUE(other.imp->settings->save(file("b.ini")));
    EXPECT_EQ(read_file(dir / "a.ini"), read_file(dir / "b.ini"));
}

namespace
{

// A version 13 body: no folder lists stored, then the device fields with the given port vectors.
std::string v13(const std::string& audio_in, const std::string& rest = "16 16")
{
    // Mirrors the field order the other tests assert: after the header come the options, skin
    // name, font style and spare text, then the rate 4.8e+04 and block size 64. Next come the
    // given audio inputs, 32 zero outputs, 16 MIDI inputs of 2 and 16 MIDI outputs of -1, then
    // rest.
    return "22 serialization::archive 3 0 13 0 0 0 7 " + test::wide_token("Default") + " 0 " + test::wide_token("") + " 1 4.8e+04 64 " +
           audio_in + " " + ints(32, 0) + " " + ints(16, 2) + " " + ints(16, -1) + " " + rest + "\n";
}

} // namespace

// Stored audio-input vectors of any length load into the fixed 32. Three fives become 3 fives then
// 29 entries of -1; forty fives are cut to the first 32; values below -1 come back as -1. A count
// far beyond the data fails the load but still leaves every vector at its fixed length.
TEST_F(settings_fixture, PortVectorsOfAnyStoredLengthComeBackAtTheirFixedLengths)
{
    const struct {
        std::string name, body;
        bool ok;
        std::size_t first_minus;
    } cases[] = {
        {"short", v13(ints(3, 5)), true, 3},
        {"long", v13(ints(40, 5)), true, 32},
        {"empty", v13("0"), true, 0},
        {"hostile count", v13("999999999 5 5"), false, 0},
        {"below none", v13(ints(32, -9)), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh instance for each case, so one case's partial load cannot leak into the next.
        instance fresh(data());
        write_file(dir / "p.ini", c.body);
        EXPECT_EQ(fresh.imp->settings->load(file("p.ini")), c.ok);
        const settings_imp& s = *fresh.imp->settings->imp;
        ASSERT_EQ(s.audio_inputs.size(), 32u);
        ASSERT_EQ(s.audio_outputs.size(), 32u);
        ASSERT_EQ(s.midi_inputs.size(), 16u);
        ASSERT_EQ(s.midi_outputs.size(), 16u);
        ASSERT_EQ(s.folder_lists.size(), 13u);
        ASSERT_EQ(s.chosen_folders.size(), 13u);
        for (std::size_t i = 0; i < 32; ++i)
            EXPECT_GE(s.audio_inputs[i], -1);
        if (c.ok) {
            for (std::size_t i = 0; i < c.first_minus; ++i)
                EXPECT_EQ(s.audio_inputs[i], 5) << i;
            for (std::size_t i = c.first_minus; i < 32; ++i)
                EXPECT_EQ(s.audio_inputs[i], -1) << i;
            EXPECT_EQ(s.midi_inputs[15], 2);
            EXPECT_EQ(s.block_size, 64);
        }
    }
}

TEST_F(settings_fixture, TruncatedFilesFailAndLeaveConsistentFields)
{
    // The defaults saved here give a complete current-version file to cut.
    ASSERT_TRUE(the_settings().save(file("full.ini")));
    const std::string full = read_file(dir / "full.ini");
    // Cut at many points, including inside vectors, strings and the songlist.
    for (std::size_t cut = 0; cut + 1 < full.size(); cut += 37) {
        write_file(dir / "cut.ini", full.substr(0, cut));
        instance fresh(data());
        EXPECT_FALSE(fresh.imp->settings->load(file("cut.ini"))) << cut;
        const settings_imp& s = *fresh.imp->settings->imp;
        ASSERT_EQ(s.audio_inputs.size(), 32u) << cut;
        ASSERT_EQ(s.audio_outputs.size(), 32u) << cut;
        ASSERT_EQ(s.midi_inputs.size(), 16u) << cut;
        ASSERT_EQ(s.midi_outputs.size(), 16u) << cut;
        ASSERT_EQ(s.folder_lists.size(), 13u) << cut;
        ASSERT_EQ(s.chosen_folders.size(), 13u) << cut;
        // The songlist keeps its 128 entries even when the load stops inside it.
        ASSERT_EQ(s.songs->entries.size(), 128u) << cut;
        // A failed load leaves kind 4 with a non-empty default folder.
        EXPECT_EQ(fresh.imp->settings->get_folder(4).empty(), false) << cut;
    }
    EXPECT_FALSE(the_settings().load(file("missing.ini")));
}

TEST_F(settings_fixture, AFileOfANewerVersionIsRefused)
{
    ASSERT_TRUE(the_settings().save(file("full.ini")));
    const std::string full = read_file(dir / "full.ini");
    // The settings' own class, and the songlist they hold.
    for (const auto& [from, to] : {std::pair{"archive 3 0 27 ", "archive 3 0 28 "},
                                   std::pair{" 0 27 0  0  16 0 0 128 ", " 0 28 0  0  16 0 0 128 "}}) {
        // Only the first match is replaced, bumping the version from 27 to 28 for the settings or
        // for the songlist they hold.
        std::string text = full;
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::strlen(from), to);
        write_file(dir / "newer.ini", text);
        instance fresh(data());
        bool newer = false;
        // The optional out-parameter reports that the load failed because the file is newer.
        EXPECT_FALSE(fresh.imp->settings->load(file("newer.ini"), &newer)) << from;
        EXPECT_TRUE(newer) << from;
    }
}

TEST_F(settings_fixture, ValuesOutsideTheirRangesAreClamped)
{
    // Version 24: every field, with values out of every range.
    const std::string body = "22 serialization::archive 3 0 24 0 0 0 " + std::to_string(0x7FFFFFFF) + " " +
                             test::wide_token("S") + " 99 " + test::wide_token("") + " 0 -5.0e+00 -3 " + ints(32, 0) + " " + ints(32, 0) +
                             " " + ints(16, 0) + " " + ints(16, 0) + " 1000 -4 " + ints(13, 7) +
                             " -50 50 99999 -3 1 9 0 0 -1 -7 0 27 " + test::wide_token("") + " " + test::wide_token("") + " 99 0 0 " +
                             ints(0, 0) + " 99\n";
    write_file(dir / "r.ini", body);
    ASSERT_TRUE(the_settings().load(file("r.ini")));
    const settings_imp& s = imp();
    // Out-of-range values land at a limit: options keep the low 16 bits, font style stops at 12,
    // track channel at -2, recall channel at 16 and MIDI delay at 1000. Sample rate and render
    // rate fall back to 44100 instead.
    EXPECT_EQ(s.options.to_ulong(), 0xFFFFu);
    EXPECT_EQ(s.font_style, 12);
    EXPECT_EQ(s.sample_rate, 44100.0);
    EXPECT_EQ(s.block_size, 0);
    EXPECT_EQ(s.host_inputs, 32);
    EXPECT_EQ(s.host_outputs_next, 2);
    EXPECT_EQ(s.chosen_folders, std::vector<int>(13, 7)); // kept: they mean "none"
    EXPECT_EQ(s.track_channel, -2);
    EXPECT_EQ(s.recall_channel, 16);
    EXPECT_EQ(s.midi_delay, 1000);
    EXPECT_EQ(s.clip_bars, 1);
    EXPECT_EQ(s.render_format, 4);
    EXPECT_EQ(s.render_rate, 44100);
    EXPECT_EQ(s.render_bars, 1);
    EXPECT_EQ(s.render_tail, 0);
    EXPECT_EQ(s.record_bars, 0);
    EXPECT_EQ(s.clip_grid, 13);
    EXPECT_EQ(s.songs->program_channel, 16);
    EXPECT_EQ(s.songs->entries.size(), 128u);
    // With each default list holding one entry, the kept choice of 7 gives kind 0 an empty folder.
    EXPECT_EQ(the_settings().get_folder(0), L"");
}

TEST(instance_test, PostChangeNeedsAMainWindowAndPostsGroups)
{
    instance app(L"/nowhere");
    // With gui_present false, post_change posts nothing.
    app.imp->post_change(change_project);
    EXPECT_FALSE(app.imp->changes.take().any());
    app.imp->gui_present = true;
    app.imp->post_change(change_project);
    // A change_project post sets a whole group of flags (2 to 7, 22 and 23) but not flag 0.
    const change_flags f = app.imp->changes.take();
    for (int k : {2, 3, 4, 5, 6, 7, 22, 23})
        EXPECT_TRUE(f.test(k)) << k;
    EXPECT_FALSE(f.test(0));
    EXPECT_FALSE(app.settings_loaded);
    EXPECT_FALSE(app.fx_build);
    EXPECT_EQ(app.imp->owner, &app);
    // The userdata folder is derived from the path given to the instance, even though that path
    // does not exist.
    EXPECT_EQ(app.imp->get_userdata_folder(), L"/nowhere/Userdata");
}
