// A hosted instrument that names only its current program and reloads a program it is switched to
// (as amsynth does), in a running project beside another track that plays. Its programs are switched
// through only where no block of its slot can meet the switch: a block that comes at that moment, on
// another thread, carrying a program change and a learned controller for it, plays the other track,
// leaves the slot silent and both events to the next block, which applies them. Nothing is undone
// and no name is wrong afterwards.
#include "engine_test_support.h"

#include "app/settings_imp.h"
#include "core/model/scene_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/program_imp.h"
#include "tests/scoped_environment.h"
#include "tests/vstplugins/vst_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using namespace tessaro;
namespace fs = std::filesystem;

namespace
{

struct switching_action {
    const char* name;
    bool switches_nothing;
    std::function<bool(plugin_vst&, const std::wstring& bank_file)> run;
};

test_vst::state& switched_state(plugin_vst& vst)
{
    return *reinterpret_cast<test_vst::state*>(
        vst.imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
}

struct plugin_kind {
    const char* kind;
    std::vector<std::wstring> names;
};

// Loads the test plug-in of that kind (from the folder the settings list) into the slot.
bool load_test_vst(tessaro::test::engine_fixture& f, plugin_imp& slot, const char* kind)
{
    const fs::path library = tessaro_test::test_vst_path(kind);
    f.app->imp->settings->imp->folder_lists[settings::vst_folder] = {
        {L"Test", from_utf8(library.parent_path().string())}};
    return slot.load_plugin(from_utf8(library.string()), true);
}

// Runs the action on a slot of a running project that holds the plug-in; a block on another
// thread comes at the first switch the action makes (or after the action, without one), with a
// recall of stored program 2 (a program change, or a track state that recalls it) and a learned
// controller for the slot.
void check_switching_action(const plugin_kind& plugin, bool bank_mode, bool by_state,
                            const switching_action& action)
{
    SCOPED_TRACE(std::string(plugin.kind) + ", " + action.name + (bank_mode ? ", bank mode" : "") +
                 (by_state ? ", recalled by a track state" : ""));
    tessaro::test::engine_fixture f;
    plugin_imp& slot = f.track(0).slot(0);
    ASSERT_TRUE(load_test_vst(f, slot, plugin.kind));
    // Track 2 plays a note of the test instrument throughout, on a channel of its own.
    ASSERT_TRUE(load_test_vst(f, f.track(1).slot(0), "instrument"));
    f.track(0).input_channel = 0;
    f.track(1).input_channel = 1;
    f.project.current_track_index = 0;
    f.rebuild();
    f.midi.add(0, 0x91, 60, 100);
    auto& vst = *static_cast<plugin_vst*>(slot.plugin);
    ASSERT_EQ(vst.program_count(), int(plugin.names.size()));
    slot.bank_mode = bank_mode;
    // Stored program 2 is the plug-in's last program, stored program 0 its first; a controller is
    // learned for parameter 1.
    const int last = vst.program_count() - 1;
    vst.set_program(last);
    slot.program_at(2)->capture(false);
    vst.set_program(0);
    slot.program_at(0)->capture(false);
    slot.current_program_index = 0;
    slot.parameters[1].remote_controller = 74;
    slot.mark_remote_map_stale();
    // Renamed as it was named, as a Rename or a project loaded outside bank mode leaves it.
    vst.set_program_name(plugin.names[0]);
    f.block(256);
    const auto other_track_sounds = [&f] {
        float peak = 0.0f;
        for (const auto& channel : f.outputs)
            for (const float x : channel)
                peak = std::max(peak, std::abs(x));
        return peak > 0.0f;
    };
    ASSERT_TRUE(other_track_sounds());
    const std::wstring bank_file = f.folder.file("bank.fxb");
    ASSERT_TRUE(vst.save_bank_file(bank_file));
    ASSERT_FLOAT_EQ(vst.get_parameter(0), 0.1f);

    if (by_state) {
        scene_imp& state = f.track(0).scene(0);
        state.stored = true;
        state.recall_programs = true;
        state.programs[0] = 2;
        state.launch_mode = 2;
    }
    auto send_recall = [&f, by_state] {
        if (by_state)
            f.track(0).pending_scene = 0;
        else
            f.midi.add(0, 0xC0, 2, 0);
        f.midi.add(1, 0xB0, 74, 100);
    };
    std::atomic<int> switches{0};
    bool sounded_at_switch = false;
    const std::thread::id gui = std::this_thread::get_id();
    switched_state(vst).on_program_switch = [&](int) {
        if (std::this_thread::get_id() != gui || switches++ > 0)
            return;
        send_recall();
        std::thread audio([&f] { f.block(256); });
        audio.join();
        sounded_at_switch = other_track_sounds();
    };
    ASSERT_TRUE(action.run(vst, bank_file));
    switched_state(vst).on_program_switch = nullptr;
    if (switches == 0)
        send_recall();
    f.block(256);
    f.block(256);

    EXPECT_EQ(slot.current_program_index, 2);
    // The plug-ins' programs are made with parameter 0 at a tenth of their number plus one.
    EXPECT_FLOAT_EQ(vst.get_parameter(0), 0.1f * float(last + 1)) << "the recalled patch";
    EXPECT_FLOAT_EQ(vst.get_parameter(1), 100.0f / 127.0f) << "the learned controller";
    if (bank_mode) {
        EXPECT_EQ(vst.current_program(), last);
    }
    // Outside bank mode the instrument's recall gives its current program the stored one's chunk,
    // name included.
    std::vector<std::wstring> names = plugin.names;
    if (!bank_mode && vst.uses_chunks())
        names[0] = names[std::size_t(last)];
    for (int n = 0; n < vst.program_count(); ++n) {
        EXPECT_EQ(vst.program_name(n), names[std::size_t(n)]) << n;
    }
    // Names are read without a switch; a plug-in that keeps chunks has its bank given and taken
    // whole.
    if (action.switches_nothing || vst.uses_chunks()) {
        EXPECT_EQ(switches, 0) << "the plug-in was switched through its programs";
    } else {
        EXPECT_GT(switches, 0);
        EXPECT_TRUE(sounded_at_switch) << "the other track fell silent at the switch";
    }
}

} // namespace

TEST(VstProgramSwitch, ABlockAtTheMomentOfASwitchHasItsRecallAndControllerAppliedAfterIt)
{
    const switching_action actions[] = {
        {"every program name read", true,
         [](plugin_vst& vst, const std::wstring&) {
             for (int n = 0; n < vst.program_count(); ++n)
                 vst.program_name(n);
             return true;
         }},
        {"bank exported", false,
         [](plugin_vst& vst, const std::wstring& file) { return vst.save_bank_file(file).written(); }},
        {"bank loaded", false,
         [](plugin_vst& vst, const std::wstring& file) { return vst.load_bank_file(file); }},
    };
    tessaro::test::scoped_environment like_amsynth("TEST_VST_LIKE_AMSYNTH", "1");
    // The instrument keeps its programs as chunks (its bank is saved without a switch), the effect
    // as parameters (each program is switched to for a bank's save and load).
    const plugin_kind kinds[] = {{"instrument", {L"Init", L"Bright Lead", L"Warm Pad", L"Bass"}},
                                 {"effect", {L"Clean", L"Loud", L"Quiet"}}};
    for (const plugin_kind& plugin : kinds)
        for (const bool bank_mode : {true, false})
            for (const bool by_state : {false, true})
                for (const switching_action& action : actions)
                    check_switching_action(plugin, bank_mode, by_state, action);
}

TEST(VstProgramSwitch, ARecallOfABypassedSlotInABlockWaitsForTheSwitchAndLastsPastIt)
{
    // A track state recalls stored program 2 of a bypassed effect in a block that comes while the
    // effect is switched through its programs for a bank export: the recall neither meets the
    // switch nor is undone by it, and the slot plays the recalled patch once it is switched on.
    tessaro::test::engine_fixture f;
    plugin_imp& slot = f.track(0).slot(0);
    ASSERT_TRUE(load_test_vst(f, slot, "effect"));
    // The track runs in blocks for the instrument after the effect.
    ASSERT_TRUE(load_test_vst(f, f.track(0).slot(1), "instrument"));
    f.rebuild();
    auto& vst = *static_cast<plugin_vst*>(slot.plugin);
    vst.set_program(2);
    slot.program_at(2)->capture(false);
    vst.set_program(0);
    slot.program_at(0)->capture(false);
    slot.current_program_index = 0;
    slot.active = false;
    f.rebuild();
    f.block(256);
    scene_imp& state = f.track(0).scene(0);
    state.stored = true;
    state.recall_programs = true;
    state.programs[0] = 2;
    state.launch_mode = 2;

    std::atomic<int> switches{0};
    const std::thread::id gui = std::this_thread::get_id();
    switched_state(vst).on_program_switch = [&](int) {
        if (std::this_thread::get_id() != gui || switches++ > 0)
            return;
        f.track(0).pending_scene = 0;
        std::thread audio([&f] { f.block(256); });
        audio.join();
    };
    ASSERT_TRUE(vst.save_bank_file(f.folder.file("bank.fxb")).written());
    switched_state(vst).on_program_switch = nullptr;
    ASSERT_GT(switches, 0);
    EXPECT_EQ(slot.current_program_index, 2);

    slot.active = true;
    f.rebuild();
    f.block(256);
    // The effect's programs are made with parameter 0 at a tenth of their number plus one.
    EXPECT_FLOAT_EQ(vst.get_parameter(0), 0.3f) << "the recalled patch";
}

TEST(VstProgramSwitch, ANoteHeldFromAnInstrumentBypassedBeforeItCouldTakeItIsNotPlayedWhenSwitchedOn)
{
    // A note on comes while the instrument is held on the GUI thread; the slot is bypassed before
    // a block reaches the instrument again and its note off comes meanwhile. Switched on again,
    // the instrument is not given the note on alone, which nothing would end.
    tessaro::test::engine_fixture f;
    plugin_imp& slot = f.track(0).slot(0);
    ASSERT_TRUE(load_test_vst(f, slot, "instrument"));
    ASSERT_TRUE(load_test_vst(f, f.track(0).slot(1), "instrument"));
    f.track(0).input_channel = 0;
    f.rebuild();
    f.block(256);
    auto& vst = *static_cast<plugin_vst*>(slot.plugin);
    {
        plugin_vst_imp::effect_hold held(*vst.imp);
        f.midi.add(0, 0x90, 60, 100);
        std::thread audio([&f] { f.block(256); });
        audio.join();
    }
    slot.active = false;
    f.rebuild();
    f.midi.add(0, 0x80, 60, 0);
    f.block(256);
    slot.active = true;
    f.rebuild();
    switched_state(vst).event_blocks.clear();
    f.block(256);
    f.block(256);
    EXPECT_EQ(slot.sounding(0, 60), 0);
    for (const auto& events : switched_state(vst).event_blocks)
        for (const auto& e : events)
            EXPECT_NE(e.data[0] & 0xF0, 0x90) << "a note on reached the instrument after it was switched on";
}
