// The slot model: loading and unloading plug-ins, programs, names, automation
// targets, the slot archive with its older versions and hostile input, and slot files.
#include "slot_test_support.h"

#include "app/manager.h"
#include "app/manager_imp.h"
#include "app/settings.h"
#include "core/plugins/gear_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/slot_hold.h"
#include "platform/text.h"
#include "tests/scoped_environment.h"
#include "tests/vstplugins/test_vst_state.h"
#include "tests/vstplugins/vst_test_support.h"

#include <boost/serialization/vector.hpp>

#include <chrono>
#include <fstream>
#include <thread>

using namespace slot_test;

namespace
{

// The built test plug-in libraries and the stored golden slot archives.
const fs::path built = fs::path(TESSARO_BINARY_DIR) / "tests" / "plugins";
const fs::path golden_dir = fs::path(TESSARO_TEST_DATA) / "slots";

class Slot : public testing::Test
{
  protected:
    // Copies the working test library into a scratch VST folder and points the instance's VST
    // folder list at it, so loads by path and by the plug-in loader find it. Then the registry,
    // the loader and the slot are built in that order, each from the ones before.
    void SetUp() override
    {
        dir = scratch("slot");
        fs::create_directories(dir / "vst");
        fs::copy_file(built / "test_plugin_working.so", dir / "vst" / "test_plugin_working.so");
        app = std::make_unique<instance>(w(dir / "data"));
        app->imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", w(dir / "vst")}};
        registry = std::make_unique<gear>(app.get());
        loader = plugin_loader::create(app.get(), registry.get());
        services.loader = loader.get();
        plugin_imp::create(app.get(), handle, &services);
    }
    // Tears down in reverse order of creation: the slot goes before the loader, registry and
    // instance it was created with, and the scratch folder is removed last.
    void TearDown() override
    {
        handle.delete_plugin_imp();
        loader.reset();
        registry.reset();
        app.reset();
        fs::remove_all(dir);
    }

    plugin_imp& slot() { return *handle.imp; }
    std::wstring working() const { return w(dir / "vst" / "test_plugin_working.so"); }

    // Writes the slot to a text archive as a string; read_into reports whether reading that text
    // back into a slot succeeded.
    std::string archive_of(plugin_imp& s)
    {
        return write_archive_text([&](oarchive& ar) { ar << s; });
    }
    bool read_into(plugin_imp& s, const std::string& text)
    {
        return read_archive_text(text, [&](iarchive& ar) { ar >> s; });
    }

    fs::path dir;
    std::unique_ptr<instance> app;
    std::unique_ptr<gear> registry;
    std::unique_ptr<plugin_loader> loader;
    test_services services;
    slot_handle handle;
};

} // namespace

struct builtin_case {
    std::wstring name;
    bool routing;
};

// Built-in names take a leading backslash, and the working library is named by its path. Each is
// loaded, given non-default values in every saved field, saved, loaded into a fresh slot, checked
// field by field and saved again; the two files must be byte-identical.
TEST_F(Slot, EachBuiltInAndTheWorkingLibrarySaveLoadAndSaveAgainIdentically)
{
    const std::vector<std::wstring> names = {L"\\plugin_audio_gain", L"\\plugin_audio_filter",
                                             L"\\plugin_midi_thru", L"\\plugin_chorder", working()};
    for (const auto& name : names) {
        SCOPED_TRACE(to_utf8(name));
        slot_handle first;
        plugin_imp::create(app.get(), first, &services);
        ASSERT_TRUE(first->load_plugin(name, true));
        plugin_imp& s = *first;
        EXPECT_EQ(s.error_text(), L"");
        s.level = 1.25f;
        s.pan = 0.75f;
        s.mute = true;
        s.midi_channel = 4;
        s.low_key = 20;
        s.root_key = 48;
        s.transpose = false;
        s.program_changes_thru = true;
        s.keywords = {L"warm", L"pad \u00e9"};
        s.editor_rect = rect(320, 200, 40, 50);
        s.editor_open = true;
        // Only plug-ins with outputs have a routing entry to change.
        if (!s.output_routing.empty())
            s.output_routing.back() = 9;
        // The remote-control and automation fields are only exercised when the plug-in has
        // parameters; the target is applied through rebuild_automation_slots.
        if (!s.parameters.empty()) {
            s.parameters[0].remote_controller = 74;
            s.parameters[0].learned_maximum = 0.5f;
            s.parameters[0].automation_target = 3;
            s.rebuild_automation_slots();
            s.plugin->set_parameter(0, 0.375f);
        }
        // Program 1 is captured and renamed, and program 4 is captured with the slot settings
        // included, then made current so the file records index 4.
        s.program_at(1)->capture(false);
        s.program_at(1)->set_name(L"One");
        s.program_at(4)->with_settings = true;
        s.program_at(4)->capture(false);
        s.select_program(4, false);

        const fs::path a = dir / "a.tessaro_slot", b = dir / "b.tessaro_slot";
        ASSERT_TRUE(s.save_file(w(a)));
        EXPECT_EQ(s.file_path, w(a));
        slot_handle second;
        plugin_imp::create(app.get(), second, &services);
        ASSERT_TRUE(second->load_file(w(a)));
        EXPECT_EQ(second->plugin_name, name);
        EXPECT_NE(second->plugin, nullptr);
        EXPECT_EQ(second->file_path, w(a));
        EXPECT_EQ(second->program_at(1)->name, L"One");
        EXPECT_EQ(second->keywords, s.keywords);
        EXPECT_EQ(second->current_program_index, 4);
        EXPECT_EQ(second->editor_rect, rect(320, 200, 40, 50));
        if (!s.parameters.empty()) {
            EXPECT_EQ(second->parameters[0].remote_controller, 74);
            EXPECT_EQ(second->parameters[0].automation_target, 3);
            EXPECT_EQ(second->automation[3].index, 0);
        }
        ASSERT_TRUE(second->save_file(w(b)));
        EXPECT_EQ(read_file(a), read_file(b));
        // After saving and loading, the project lock must be free again: try_enter succeeds and is
        // matched by leave.
        EXPECT_EQ(services.project.try_enter(), true);
        services.project.leave();
        second.delete_plugin_imp();
        first.delete_plugin_imp();
    }
    // Saved slots are registered with the librarian.
    EXPECT_FALSE(app->imp->manager->search(manager::slot, {L"warm"}).empty());
}

// The working library is deleted after saving, so the reload cannot create an instance. The slot
// must still carry its name, id, programs and routing, report "Load error" on that slot only, and
// save back the same bytes.
TEST_F(Slot, SlotWithAMissingPluginKeepsItsSettingsAndShowsLoadError)
{
    ASSERT_TRUE(slot().load_plugin(working(), true));
    slot().plugin->set_parameter(1, 0.625f);
    slot().program_at(7)->capture(false);
    slot().program_at(7)->set_name(L"Seven");
    slot().output_routing = {-1, 3, -2};
    slot().bank_mode = true;
    const fs::path a = dir / "a.tessaro_slot", b = dir / "b.tessaro_slot";
    ASSERT_TRUE(slot().save_file(w(a)));
    slot().unload_plugin(false, true);
    fs::remove(dir / "vst" / "test_plugin_working.so");

    slot_handle other;
    plugin_imp::create(app.get(), other, &services);
    ASSERT_TRUE(other->load_file(w(a)));
    EXPECT_EQ(other->plugin, nullptr);
    EXPECT_EQ(other->error_text(), L"Load error");
    // The fixture's own slot, which loaded fine earlier, shows no error.
    EXPECT_EQ(handle.slot_error_text(), L"");
    EXPECT_EQ(other.slot_error_text(), L"Load error");
    EXPECT_EQ(other->plugin_name, working());
    EXPECT_EQ(other->plugin_id, L"test.working");
    EXPECT_EQ(other->program_at(7)->name, L"Seven");
    EXPECT_EQ(other->program_at(7)->values[1].real, 0.625f);
    // The three routing entries are kept without an instance.
    EXPECT_EQ(other.output_route_count(), 3);
    ASSERT_TRUE(other->save_file(w(b)));
    EXPECT_EQ(read_file(a), read_file(b));
}

// services.shape gives each fake instance created for these reads one stereo input. The version 1
// and version 12 golden archives must load, filling the fields the old format lacks with their
// defaults.
TEST_F(Slot, OlderArchivesLoadWithTheirDefaults)
{
    services.shape = [](fake_plugin& p) { p.inputs = {2}; };
    std::string v1, v12;
    ASSERT_TRUE(read_whole_file(w(golden_dir / "slot_v1.txt"), v1));
    ASSERT_TRUE(read_whole_file(w(golden_dir / "slot_v12.txt"), v12));

    ASSERT_TRUE(read_into(slot(), v1));
    plugin_imp& s = slot();
    ASSERT_NE(s.plugin, nullptr);
    EXPECT_EQ(s.slot_name, L"Old Slot");
    EXPECT_EQ(s.level, 1.5f);
    EXPECT_EQ(s.midi_channel, 3);
    EXPECT_EQ(s.root_key, 48);
    EXPECT_FALSE(s.transpose);
    // Version 1 has no Output B: it follows the chained switch.
    EXPECT_TRUE(s.chained);
    EXPECT_EQ(s.output_b, 1.0f);
    EXPECT_EQ(s.input_routing, std::vector<int>(1, -2));
    EXPECT_EQ(s.output_routing, std::vector<int>(1, -2));
    EXPECT_FALSE(s.program_changes_thru);
    EXPECT_FALSE(s.bank_mode);
    EXPECT_TRUE(s.keywords.empty());
    EXPECT_EQ(s.editor_rect, rect(300, 200, 57005, 57005));
    EXPECT_TRUE(s.editor_open);
    // Assignments of the parameters the instance has; the fourth entry is skipped.
    ASSERT_EQ(s.parameters.size(), 3u);
    EXPECT_EQ(s.parameters[0].remote_controller, 7);
    EXPECT_EQ(s.parameters[0].learned_maximum, 0.6f);
    EXPECT_EQ(s.parameters[2].remote_controller, 11);
    EXPECT_EQ(s.parameters[1].automation_target, 0);
    EXPECT_EQ(s.automation[0].name, L"P1");
    // The current program is recalled.
    const fake_plugin& p = *static_cast<fake_plugin*>(s.plugin);
    EXPECT_EQ(s.current_program_index, 2);
    EXPECT_EQ(p.values[0], 0.125f);
    EXPECT_EQ(p.integers[2], 7);
    const program_imp& two = *s.program_at(2);
    EXPECT_EQ(two.name, L"Two");
    // Fields added after version 1 take their empty or default values in each program.
    EXPECT_TRUE(two.plugin_stem.empty());
    EXPECT_EQ(two.vst_program, -1);
    EXPECT_EQ(two.output_b, 0.0f);
    EXPECT_FALSE(two.locked);
    EXPECT_FALSE(s.program_at(3)->stored);

    slot_handle other;
    plugin_imp::create(app.get(), other, &services);
    ASSERT_TRUE(read_into(*other, v12));
    EXPECT_FALSE(other->chained);
    EXPECT_EQ(other->output_b, 0.25f);
    EXPECT_EQ(other->input_routing, std::vector<int>{7});
    EXPECT_EQ(other->output_routing, (std::vector<int>{-1, 63}));
    EXPECT_TRUE(other->bank_mode);
    // The bank chunk is read past but given only to a VST 2 instance.
    EXPECT_TRUE(static_cast<fake_plugin*>(other->plugin)->last_chunk.empty());
    EXPECT_EQ(other->program_at(2)->output_b, 0.5f);

    // Written in the current version, both read back and write the same again.
    for (plugin_imp* loaded : {&slot(), other.get()}) {
        const std::string text = archive_of(*loaded);
        slot_handle again;
        plugin_imp::create(app.get(), again, &services);
        ASSERT_TRUE(read_into(*again, text));
        EXPECT_EQ(archive_of(*again), text);
    }
}

// Each mutation edits the first occurrence of a known fragment of the version 12 text, and every
// result must fail to read: counts out of range, indexes beyond their lists, routing beyond the
// tracks, a class version newer than supported, and so on.
TEST_F(Slot, HostileArchivesFailCleanly)
{
    services.shape = [](fake_plugin& p) { p.inputs = {2}; };
    std::string v12;
    ASSERT_TRUE(read_whole_file(w(golden_dir / "slot_v12.txt"), v12));
    ASSERT_TRUE(read_into(slot(), v12));
    struct mutation {
        const char* what;
        std::string from, to;
    };
    const std::vector<mutation> mutations = {
        {"129 programs", " 2 128 0 3", " 2 129 0 3"},
        {"127 programs", " 2 128 0 3", " 2 127 0 3"},
        {"huge program count", " 2 128 0 3", " 2 4000000000 0 3"},
        {"current program beyond the list", " 2 128 0 3", " 129 128 0 3"},
        {"negative current program", " 2 128 0 3", " -1 128 0 3"},
        {"negative bank chunk", " 1 3\n\n", " 1 -3\n\n"},
        {"oversized bank chunk", " 1 3\n\n", " 1 2000000000\n\n"},
        {"output routing beyond the tracks", " 2 -1 63", " 2 -1 64"},
        {"input routing below -2", " 1 7 2 -1 63", " 1 -3 2 -1 63"},
        {"huge routing count", " 1 7 2 -1 63", " 99999999 7 2 -1 63"},
        {"nine automation targets", " 0 0 8 0 0 1 2 P", " 0 0 9 0 0 1 2 P"},
        {"huge parameter vector", " 0 0 4 0 0 0 1 7", " 0 0 4000000000000 0 0 0 1 7"},
        {"program values beyond the table", " 3 1.250000000e-01", " 4 1.250000000e-01"},
        {"negative program value count", " 3 1.250000000e-01", " -1 1.250000000e-01"},
        {"wrong automation value count", " 8 2.500000000e-01", " 7 2.500000000e-01"},
        {"newer class version", "archive 3 0 12", "archive 3 0 28"},
    };
    for (const auto& m : mutations) {
        const auto at = v12.find(m.from);
        ASSERT_NE(at, std::string::npos) << m.what;
        std::string text = v12;
        text.replace(at, m.from.size(), m.to);
        slot_handle victim;
        plugin_imp::create(app.get(), victim, &services);
        EXPECT_FALSE(read_into(*victim, text)) << m.what;
    }
    // Every truncation fails as well.
    for (std::size_t n = 0; n + 1 < v12.size(); n += 7) {
        slot_handle victim;
        plugin_imp::create(app.get(), victim, &services);
        EXPECT_FALSE(read_into(*victim, v12.substr(0, n))) << n;
    }
}

// The shaped fake is an effect with no MIDI out, two input buses, three output buses and an empty
// name.
TEST_F(Slot, LoadingAndUnloadingFollowTheStepOrder)
{
    bool deleted = false;
    services.deleted_flag = &deleted;
    services.shape = [](fake_plugin& p) {
        p.effect = true;
        p.midi_out = false;
        p.inputs = {2, 1};
        p.outputs = {2, 2, 1};
        p.name_text = L"";
    };
    slot().input_a = 0.5f;
    // With no name from the plug-in, the slot name comes from the file stem, "My Effect". A load
    // resets input_a to 1, makes one routing entry per bus, set to −2, and rebuilds once.
    ASSERT_TRUE(slot().load_plugin(L"fake/Path/My Effect.so", true));
    EXPECT_EQ(slot().slot_name, L"My Effect");
    EXPECT_EQ(slot().plugin_id, L"fake");
    EXPECT_TRUE(slot().is_effect);
    EXPECT_EQ(slot().input_a, 1.0f);
    EXPECT_TRUE(slot().midi_thru);
    EXPECT_TRUE(slot().active);
    EXPECT_EQ(slot().input_routing, std::vector<int>(2, -2));
    EXPECT_EQ(slot().output_routing, std::vector<int>(3, -2));
    EXPECT_EQ(slot().parameters.size(), 3u);
    EXPECT_EQ(slot().parameters[2].kind, parainfo::stepped);
    // The third parameter is stepped, and its learned maximum is 10.
    EXPECT_EQ(slot().parameters[2].learned_maximum, 10.0f);
    EXPECT_EQ(services.rebuilds, 1);

    slot().level = 0.1f;
    // Unloading with the first argument true keeps the slot settings such as level; with false, as
    // in the next unload, they return to defaults, so level becomes 2.0. Each load or unload
    // counts one rebuild.
    slot().unload_plugin(true, true);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(slot().level, 0.1f);
    EXPECT_EQ(slot().plugin, nullptr);
    EXPECT_TRUE(slot().output_routing.empty());
    EXPECT_EQ(services.rebuilds, 2);
    slot().unload_plugin(false, true);
    EXPECT_EQ(slot().level, 2.0f);

    // A plug-in that cannot be created keeps its name and shows the error.
    EXPECT_FALSE(slot().load_plugin(L"nothing.so", true));
    EXPECT_EQ(slot().error_text(), L"Load error");
    EXPECT_EQ(slot().plugin_name, L"nothing.so");
    // While the librarian indexes, no instance is created.
    services.indexing_flag = true;
    EXPECT_FALSE(slot().load_plugin(L"fake", true));
    EXPECT_EQ(slot().error_text(), L"Load error");
    EXPECT_TRUE(slot().load_plugin(L"fake", true) == false);
}

TEST_F(Slot, NamesProgramsAndAutomation)
{
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    slot().file_path = L"/songs/slots/old.tessaro_slot";
    // An empty name leaves the file path alone. A name containing "../" is kept as the slot name,
    // but the file stays in the old folder and its file name has no "..".
    slot().set_name(L"");
    EXPECT_EQ(slot().file_path, L"/songs/slots/old.tessaro_slot");
    slot().set_name(L"../Lead/One");
    EXPECT_EQ(slot().slot_name, L"../Lead/One");
    EXPECT_EQ(path_folder(slot().file_path), L"/songs/slots");
    EXPECT_EQ(path_file_name(slot().file_path).find(L".."), std::wstring::npos);

    fake_plugin& p = *static_cast<fake_plugin*>(slot().plugin);
    p.values[0] = 0.9f;
    slot().program_at(2)->capture(false);
    p.values[0] = 0.1f;
    slot().program_at(5)->capture(false);
    // Program 2 held 0.9 and program 5 held 0.1. After the swap, 5 is current and the instance
    // carries the 0.9 that came over from 2.
    slot().swap_programs(2, 5);
    EXPECT_EQ(slot().current_program_index, 5);
    EXPECT_EQ(p.values[0], 0.9f);

    slot().parameters[1].automation_target = 6;
    slot().parameters[2].automation_target = 0;
    slot().rebuild_automation_slots();
    EXPECT_EQ(slot().automation[6].index, 1);
    EXPECT_EQ(slot().automation[6].name, L"P1");
    // Target 6 drives parameter 1, so it gets 0.25 as given. Target 0 drives the stepped parameter
    // 2, so 4.75 becomes 4. Target 3 has no parameter and 8 lies beyond the eight targets; neither
    // may change these values.
    slot().set_automation_value(6, 0.25f);
    slot().set_automation_value(0, 4.75f);
    slot().set_automation_value(3, 1.0f);
    slot().set_automation_value(8, 1.0f);
    EXPECT_EQ(p.values[1], 0.25f);
    EXPECT_EQ(p.integers[2], 4);
}

TEST_F(Slot, ProgramsAreMadeWhenWrittenAndArchiveAsIfAllExisted)
{
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    fake_plugin& p = *static_cast<fake_plugin*>(slot().plugin);
    // Lists the program indexes that have been made, without making any, because find does not
    // create.
    const auto made = [](const plugin_imp& s) {
        std::vector<int> list;
        for (int i = 0; i < plugin_imp::program_count; ++i)
            if (s.programs.find(i))
                list.push_back(i);
        return list;
    };
    EXPECT_TRUE(made(slot()).empty());
    // A program written where none was made, and the one that is never archived.
    p.values[0] = 0.75f;
    slot().program_at(9)->capture(false);
    slot().program_at(9)->set_name(L"Nine");
    // Index 128 lies past the 128 programs the archive holds, so it is made but never written.
    slot().program_at(128)->capture(false);
    slot().select_program(9, false);
    EXPECT_EQ(made(slot()), (std::vector<int>{9, 128}));
    const std::string text = archive_of(slot());

    // The same slot with every program made writes the same bytes.
    slot_handle full;
    plugin_imp::create(app.get(), full, &services);
    ASSERT_TRUE(read_into(*full, text));
    // Making every program must not change the archive, since programs not yet made are written as
    // if they existed in their reset state.
    for (int i = 0; i < plugin_imp::program_count; ++i)
        full->program_at(i);
    EXPECT_EQ(archive_of(*full), text);

    // Read into a new slot, only the stored program is made, and it holds what was stored.
    slot_handle again;
    plugin_imp::create(app.get(), again, &services);
    ASSERT_TRUE(read_into(*again, text));
    // Only stored programs are made on reading, and the current one, 9, is recalled into the
    // instance.
    EXPECT_EQ(made(*again), std::vector<int>{9});
    const program_imp* nine = again->programs.find(9);
    ASSERT_NE(nine, nullptr);
    EXPECT_TRUE(nine->stored);
    EXPECT_EQ(nine->name, L"Nine");
    EXPECT_EQ(nine->values.at(0).real, 0.75f);
    EXPECT_EQ(static_cast<fake_plugin*>(again->plugin)->values[0], 0.75f)
        << "the current program is recalled";
    EXPECT_EQ(archive_of(*again), text);

    // A slot whose programs were made reads the programs the archive holds as not stored as reset.
    ASSERT_TRUE(read_into(*full, text));
    EXPECT_FALSE(full->program_at(3)->stored);
    EXPECT_TRUE(full->program_at(9)->stored);
    EXPECT_EQ(archive_of(*full), text);

    // A recall of a program never made (a program change, a state recall) changes nothing and
    // makes nothing.
    p.values[0] = 0.5f;
    // The current index moves to 40, but nothing is applied and nothing is made; selecting the
    // stored program 9 does apply its values.
    slot().select_program(40, true);
    EXPECT_EQ(slot().current_program_index, 40);
    EXPECT_EQ(p.values[0], 0.5f);
    EXPECT_EQ(slot().programs.find(40), nullptr);
    slot().select_program(9, true);
    EXPECT_EQ(p.values[0], 0.75f);
    // Unloading resets the programs made.
    slot().unload_plugin(false, true);
    EXPECT_FALSE(slot().program_at(9)->stored);
}

TEST_F(Slot, ImportsTheProgramsOfAVstInstance)
{
    // The "vst" fake exposes VST 2 programs. An import copies names, values and preset numbers
    // into the slot programs, and presets beyond those the fake offers stay unstored.
    ASSERT_TRUE(slot().load_plugin(L"vst", true));
    fake_vst& v = *static_cast<fake_vst*>(slot().plugin);
    ASSERT_NE(slot().vst_programs(), nullptr);
    slot().current_program_index = 1;
    slot().import_plugin_programs();
    EXPECT_EQ(slot().program_at(0)->name, L"Alpha");
    EXPECT_EQ(slot().program_at(1)->values[1].real, 0.4f);
    EXPECT_EQ(slot().program_at(2)->vst_program, 2);
    // A hostile program name does not climb out of the folder.
    EXPECT_EQ(slot().program_at(2)->name, L"../../etc/x");
    EXPECT_EQ(slot().program_at(2)->path.find(L'/'), std::wstring::npos);
    EXPECT_EQ(slot().program_at(2)->path.find(L".."), std::wstring::npos);
    EXPECT_FALSE(slot().program_at(3)->stored);
    // The import leaves the instance on the slot's current program, 1.
    EXPECT_EQ(v.current, 1);

    // Bank mode recalls the preset number.
    slot().bank_mode = true;
    slot().select_program(2, true);
    EXPECT_EQ(v.current, 2);
    // Outside bank mode the stored values come back.
    slot().bank_mode = false;
    v.values = {0, 0, 0};
    slot().select_program(0, true);
    EXPECT_EQ(v.values[1], 0.2f);
    // Not a VST 2 instance: nothing to import.
    slot().unload_plugin(false, true);
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    EXPECT_EQ(slot().vst_programs(), nullptr);
    slot().import_plugin_programs();
    EXPECT_FALSE(slot().program_at(0)->stored);
}

TEST_F(Slot, BankChunkGoesOnlyToVstInstances)
{
    // The bank bytes hold a zero, a newline, a space and 0xff, so the archive has to carry
    // arbitrary binary bytes unchanged.
    services.shape = [](fake_plugin& p) {
        p.chunks = true;
        p.bank_data = std::string("bank\0\n \xff", 8);
    };
    ASSERT_TRUE(slot().load_plugin(L"vst", true));
    slot().bank_mode = true;
    const std::string text = archive_of(slot());
    slot_handle other;
    plugin_imp::create(app.get(), other, &services);
    ASSERT_TRUE(read_into(*other, text));
    EXPECT_EQ(static_cast<fake_plugin*>(other->plugin)->last_chunk, std::string("bank\0\n \xff", 8));
    EXPECT_EQ(archive_of(*other), text);
}

TEST_F(Slot, HostedVstInstanceImportsProgramsAndKeepsItsBankChunk)
{
    // A real VST 2 library is hosted. Its imported programs, bank-mode recall and parameter change
    // must survive a save and load, and the two files must be byte-identical.
    const fs::path vst_built =
        fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so";
    fs::copy_file(vst_built, dir / "vst" / "test_vst_instrument.so");
    const std::wstring name = w(dir / "vst" / "test_vst_instrument.so");
    ASSERT_TRUE(slot().load_plugin(name, true));
    ASSERT_NE(slot().vst_programs(), nullptr);
    slot().current_program_index = 2;
    slot().import_plugin_programs();
    EXPECT_EQ(slot().program_at(0)->name, L"Init");
    EXPECT_EQ(slot().program_at(3)->name, L"Bass");
    EXPECT_EQ(slot().program_at(3)->vst_program, 3);
    EXPECT_FALSE(slot().program_at(4)->stored);
    EXPECT_EQ(slot().vst_programs()->current_program(), 2);

    // Bank mode: recall by preset number, and the bank chunk travels with the slot.
    slot().bank_mode = true;
    slot().select_program(1, true);
    EXPECT_EQ(slot().vst_programs()->current_program(), 1);
    slot().plugin->set_parameter(0, 0.875f);
    const fs::path a = dir / "a.tessaro_slot", b = dir / "b.tessaro_slot";
    ASSERT_TRUE(slot().save_file(w(a)));
    slot_handle other;
    plugin_imp::create(app.get(), other, &services);
    ASSERT_TRUE(other->load_file(w(a)));
    EXPECT_EQ(other->plugin->get_parameter(0), 0.875f);
    ASSERT_TRUE(other->save_file(w(b)));
    EXPECT_EQ(read_file(a), read_file(b));
}

TEST_F(Slot, AFailedSlotSavesBackAsLoadedWhenTheCurrentProgramIsStoredOnSave)
{
    ASSERT_TRUE(slot().load_plugin(working(), true));
    slot().plugin->set_parameter(1, 0.625f);
    slot().program_at(7)->capture(false);
    slot().current_program_index = 3;
    // Flag 0 is "Store current Program when saving", per the comment below; it is off for the
    // first save.
    app->imp->settings->set_flag(0, false);
    const fs::path a = dir / "a.tessaro_slot", b = dir / "b.tessaro_slot";
    ASSERT_TRUE(slot().save_file(w(a)));
    slot().unload_plugin(false, true);
    fs::remove(dir / "vst" / "test_plugin_working.so");

    // "Store current Program when saving": a failed slot has no state to store.
    app->imp->settings->set_flag(0, true);
    slot_handle other;
    plugin_imp::create(app.get(), other, &services);
    ASSERT_TRUE(other->load_file(w(a)));
    ASSERT_EQ(other->error_text(), L"Load error");
    ASSERT_TRUE(other->save_file(w(b)));
    // With the flag on, the failed slot still stores nothing on save, so program 3 stays unstored
    // and the bytes match the file that was loaded.
    EXPECT_FALSE(other->program_at(3)->stored);
    EXPECT_EQ(read_file(a), read_file(b));
}

TEST_F(Slot, AutomationTargetsStayInsideTheParameterTable)
{
    // The fake's parameter calls throw for an index beyond its three parameters.
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    // The target indexes are 50 and −7, outside the three parameters, and 1, inside them.
    slot().automation[2] = {50, L"Far"};
    slot().automation[3] = {1, L"P1"};
    slot().automation[5] = {-7, L"Below"};
    const std::string text = archive_of(slot());
    slot_handle other;
    plugin_imp::create(app.get(), other, &services);
    ASSERT_TRUE(read_into(*other, text));
    // On reading, the targets outside the table become −1; the valid one keeps index 1.
    EXPECT_EQ(other->automation[2].index, -1);
    EXPECT_EQ(other->automation[3].index, 1);
    EXPECT_EQ(other->automation[5].index, -1);

    fake_plugin& f = *static_cast<fake_plugin*>(other->plugin);
    // One set later beside the table is not passed on either.
    other->automation[4] = {3, L"Beyond"};
    f.values = {0.0f, 0.5f, 0.0f};
    program_imp& p = *other->program_at(0);
    ASSERT_NO_THROW(p.capture(false));
    EXPECT_EQ(p.automation_values[3], 0.5f);
    EXPECT_EQ(p.automation_values[4], 0.0f);
    p.with_parameters = false;
    f.values = {0.0f, 0.0f, 0.0f};
    ASSERT_NO_THROW(p.apply());
    EXPECT_EQ(f.values, (std::vector<float>{0.0f, 0.5f, 0.0f}));
}

TEST_F(Slot, ChunksReachTheEffectWithAZeroByteAfterThem)
{
    const fs::path vst_built =
        fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so";
    fs::copy_file(vst_built, dir / "vst" / "test_vst_instrument.so");
    ASSERT_TRUE(slot().load_plugin(w(dir / "vst" / "test_vst_instrument.so"), true));
    // Reads the test instrument's own record of the chunks it was given, through a vendor-specific
    // dispatch call.
    const auto state = [](plugin_imp& s) -> test_vst::state& {
        return *reinterpret_cast<test_vst::state*>(static_cast<plugin_vst*>(s.plugin)->imp->dispatch(
            vst2::effVendorSpecific, test_vst::state_request));
    };
    // A stored program's chunk, recalled.
    slot().program_at(1)->capture(false);
    slot().select_program(1, true);
    // A bank chunk from the slot's archive.
    slot().bank_mode = true;
    const std::string text = archive_of(slot());
    slot_handle other;
    plugin_imp::create(app.get(), other, &services);
    ASSERT_TRUE(read_into(*other, text));
    // Each slot's instance got one chunk, and its record shows the chunk was terminated by a zero
    // byte.
    EXPECT_EQ(state(slot()).chunks_terminated, std::vector<bool>{true});
    EXPECT_EQ(state(*other).chunks_terminated, std::vector<bool>{true});
}

namespace
{

struct slot_reload_case {
    const char* name;
    bool bank_mode;
    bool store_on_save;
    // The slot's current program was stored on the plug-in's program before the patch changed.
    bool stored_before_edit;
    // The patch is another program's chunk given to it, else the program's own patch edited.
    bool other_patch;
};

} // namespace

// A plug-in that reloads a program from its own bank when it is switched to it, as amsynth does,
// saved with a patch of its own: another program's chunk given to it, or its own program's, and a
// parameter edited. The slot read back holds that patch on the program it was on, under that
// program's name, and stores it there again; in bank mode also the bank.
TEST_F(Slot, AnInstrumentThatReloadsOnSwitchingComesBackWithTheSavedPatch)
{
    // Each case combines bank mode, store-on-save and stored-before-edit with the two ways the
    // patch can change.
    const slot_reload_case cases[] = {
        {"bank mode, stored on save", true, true, false, true},
        {"bank mode, stored before the edit", true, false, true, true},
        {"outside bank mode, stored on save", false, true, false, true},
        {"outside bank mode, its own program edited", false, true, false, false},
    };
    // Makes the test instrument reload a program from its bank when switched to it, for the whole
    // loop.
    tessaro::test::scoped_environment like_amsynth("TEST_VST_LIKE_AMSYNTH", "1");
    fs::copy_file(fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so",
                  dir / "vst" / "test_vst_instrument.so");
    const std::wstring instrument = w(dir / "vst" / "test_vst_instrument.so");
    for (const slot_reload_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(slot().load_plugin(instrument, true));
        auto& vst = *static_cast<plugin_vst*>(slot().plugin);
        slot().bank_mode = c.bank_mode;
        void* data = nullptr;
        const int size = vst.get_chunk(&data, true);
        const std::string patch(static_cast<const char*>(data), std::size_t(size));
        // The instrument moves to preset 3 while the slot's current program is 5. The patch then
        // changes, by a chunk taken before the switch or by editing preset 3 itself, and parameter
        // 0 is edited in both cases.
        vst.set_program(3);
        slot().current_program_index = 5;
        if (c.stored_before_edit)
            slot().current_program()->capture(false);
        if (c.other_patch)
            vst.set_chunk(const_cast<char*>(patch.data()), size, true);
        vst.set_parameter(0, 0.15f);
        app->imp->settings->set_flag(0, c.store_on_save);
        const tessaro_test::vst_live_state saved = tessaro_test::live_state_of(vst);
        const std::wstring saved_name = vst.program_name(3);
        const std::string text = archive_of(slot());

        slot_handle other;
        plugin_imp::create(app.get(), other, &services);
        ASSERT_TRUE(read_into(*other, text));
        auto& read = *static_cast<plugin_vst*>(other->plugin);
        const tessaro_test::vst_live_state loaded = tessaro_test::live_state_of(read);
        // The slot read back must come up on preset 3 with the saved preset data, parameters and
        // preset name. In bank mode the bank must match as well.
        EXPECT_EQ(loaded.preset, saved.preset);
        EXPECT_EQ(loaded.parameters, saved.parameters);
        EXPECT_EQ(loaded.program, 3);
        EXPECT_EQ(read.program_name(read.current_program()), saved_name);
        if (c.bank_mode) {
            EXPECT_EQ(loaded.bank, saved.bank);
        }
        // Saved again, the slot's program keeps the number it was stored under.
        other->current_program()->capture(false);
        EXPECT_EQ(other->current_program()->vst_program, 3);
        other.delete_plugin_imp();
        slot().unload_plugin(false, true);
    }
}

TEST_F(Slot, LockedUnloadAndLoadChangeNothingABlockReadsBeforeTheyHoldTheLock)
{
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    slot().parameters[0].remote_controller = 7;
    // A running block holds the project lock.
    services.project.enter();
    std::thread gui([&] { slot().unload_plugin(false, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(slot().parameters.size(), 3u);
    EXPECT_NE(slot().plugin, nullptr);
    services.project.leave();
    gui.join();
    EXPECT_TRUE(slot().parameters.empty());

    services.project.enter();
    std::thread load([&] { slot().load_plugin(L"fake", true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(slot().parameters.empty());
    EXPECT_EQ(slot().plugin, nullptr);
    services.project.leave();
    load.join();
    EXPECT_EQ(slot().parameters.size(), 3u);
}

TEST_F(Slot, AReplacingLoadChangesNothingABlockReadsBeforeItHoldsTheLock)
{
    bool deleted = false;
    services.deleted_flag = &deleted;
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    // Only the first instance's deletion is watched, because the flag is detached before the
    // replacing load.
    services.deleted_flag = nullptr;
    plugin_interface* first = slot().plugin;
    slot().level = 0.5f;
    slot().parameters[1].automation_target = 2;
    slot().rebuild_automation_slots();
    slot().program_at(1)->capture(false);
    // The replacing instance has two output buses, so a changed routing size would show that the
    // new load had taken effect.
    services.shape = [](fake_plugin& p) { p.outputs = {2, 2}; };

    // A running block holds the project lock: until the load holds it too, a block still finds
    // the first instance with its settings, routing, automation targets and programs.
    services.project.enter();
    std::thread load([&] { slot().load_plugin(L"fake", true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(slot().plugin, first);
    EXPECT_EQ(slot().level, 0.5f);
    EXPECT_EQ(slot().output_routing.size(), 1u);
    EXPECT_EQ(slot().automation[2].index, 1);
    EXPECT_TRUE(slot().programs.find(1)->stored);
    EXPECT_FALSE(deleted);
    services.project.leave();
    load.join();

    // Once the lock is free, the old instance is deleted and replaced. The level returns to 2.0,
    // routing has two entries, the automation target is cleared and program 1 is reset.
    EXPECT_NE(slot().plugin, nullptr);
    EXPECT_NE(slot().plugin, first);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(slot().level, 2.0f);
    EXPECT_EQ(slot().output_routing, std::vector<int>(2, -2));
    EXPECT_EQ(slot().automation[2].index, -1);
    EXPECT_FALSE(slot().programs.find(1)->stored);
}

namespace
{

// A slot in a track, as the project serves it: the track's slot lock, and the running slots
// updated under it for the engine's block size, which may differ from the one a load saw.
class track_services : public test_services
{
  public:
    // Every slot of the track shares this one lock.
    slot_hold hold;
    plugin_imp* slot = nullptr;
    int engine_frames = 512;
    bool ran_update = false;

    slot_hold* track_lock(const host_interface*) override { return &hold; }
    // Allocates the slot's buffers for the engine block size, which may differ from the 512 frames
    // the load itself reports.
    bool update_track_slots(const host_interface*) override
    {
        ran_update = true;
        return slot->allocate_buffers(engine_frames);
    }
};

} // namespace

// Each engine size is tried on a new slot, loaded twice, once into the empty slot and once over
// the instance it holds. Each time the update must run, and the buffers must fit a full
// engine-size block, which must come out with sound in its last frame.
TEST(SlotBuffers, ALoadRunsWithBuffersOfTheEngineBlockSize)
{
    const fs::path dir = scratch("slot_buffers");
    auto app = std::make_unique<instance>(w(dir / "data"));
    // The services report 512 frames, the size the load makes its buffers for.
    for (const int engine_frames : {512, 256, 1024}) {
        SCOPED_TRACE(engine_frames);
        track_services services;
        services.engine_frames = engine_frames;
        services.shape = [](fake_plugin& p) {
            p.inputs = {2};
            p.output_value = 0.25f;
        };
        slot_handle handle;
        plugin_imp::create(app.get(), handle, &services);
        plugin_imp& slot = *handle.imp;
        services.slot = &slot;
        // Into the empty slot, then over the instance it holds.
        for (int load = 0; load < 2; ++load) {
            ASSERT_TRUE(slot.load_plugin(L"fake", true));
            EXPECT_TRUE(services.ran_update);
            EXPECT_TRUE(slot.buffers_fit(engine_frames));

            const std::size_t n = std::size_t(engine_frames);
            std::vector<float> in_left(n, 0.5f), in_right(n, 0.5f), out_left(n, 0.0f), out_right(n, 0.0f);
            event_map events_in, events_out;
            // A full engine-size block of input at 0.5 must return all its frames, with sound
            // still present in the last one.
            const int written = slot.process_block(nullptr, -1, false, nullptr, nullptr,
                                                   {in_left.data(), in_right.data()},
                                                   {out_left.data(), out_right.data()}, engine_frames,
                                                   events_in, events_out);
            EXPECT_EQ(written, engine_frames);
            EXPECT_GT(out_left[n - 1], 0.0f);
        }
        handle.delete_plugin_imp();
    }
    app.reset();
    fs::remove_all(dir);
}
