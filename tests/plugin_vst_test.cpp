// The VST 2 host adapter against the project's own test plug-ins: opening,
// pins, slots, event conversion both ways, the host callback and failures.
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/model/transport_state.h"
#include "core/plugins/plugin_loader.h"
#include "core/plugins/plugin_vst_environment.h"
#include "core/plugins/slot_hold.h"
#include "core/plugins/vst_files.h"
#include "core/plugins/vst_program_names.h"
#include "platform/archive.h"
#include "plugins/fake_host.h"
#include "tests/vstplugins/vst_test_support.h"

#include "tests/scoped_environment.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro_test;
using namespace vst2;
namespace fs = std::filesystem;

namespace
{

class routing_host : public fake_host
{
  public:
    std::vector<bool> connected;
    bool output_connected(int bus) override
    {
        return bus >= int(connected.size()) || connected[std::size_t(bus)];
    }
};

std::vector<int> opcodes(const test_vst::state& s)
{
    std::vector<int> result;
    for (const auto& d : s.log)
        result.push_back(d.opcode);
    return result;
}

VstIntPtr call_host(opened_vst& v, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                    void* ptr = nullptr, float opt = 0.0f)
{
    return v.state().host(v.imp().effect, opcode, index, value, ptr, opt);
}

struct buffers {
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    buffers(int count, int frames, float value = 0.0f)
        : channels(std::size_t(count), std::vector<float>(std::size_t(frames), value))
    {
        for (auto& c : channels)
            pointers.push_back(c.data());
    }
};

class PluginVst : public testing::Test
{
  protected:
    std::unique_ptr<opened_vst> open(const std::string& kind)
    {
        auto v = open_vst(test_vst_path(kind), &host);
        EXPECT_TRUE(v->opened) << kind;
        return v;
    }
    // One block of 64 frames with these events.
    void run_block(opened_vst& v, const std::vector<std::pair<int, slot_event>>& events = {})
    {
        buffers in(4, 64, 0.5f), out(4, 64);
        host.begin_block(events);
        v.vst->process(nullptr, in.pointers.data(), out.pointers.data(), 64);
    }

    routing_host host;
};

TEST_F(PluginVst, OpensInTheHostOrderAndAnswersWithoutAnAdapterDuringTheEntry)
{
    auto v = open("instrument");
    const test_vst::state& s = v->state();
    const std::vector<int> expected = {
        effOpen,         effSetSampleRate,       effSetBlockSize,        effGetVstVersion, effMainsChanged,
        effStartProcess, effGetOutputProperties, effGetOutputProperties, effSetProgram};
    // Then the program names are asked for: this effect gives each by index, with no switch.
    std::vector<int> log = opcodes(s);
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<int>(log.begin(), log.begin() + std::ptrdiff_t(expected.size())), expected);
    for (std::size_t i = expected.size(); i < log.size(); ++i)
        EXPECT_TRUE(log[i] == effGetProgram || log[i] == effGetProgramNameIndexed) << log[i];
    EXPECT_EQ(s.log[1].opt, 44100.0f);
    EXPECT_EQ(s.log[2].value, 256);
    EXPECT_EQ(s.log[4].value, 1);
    EXPECT_EQ(s.log[7].index, 2); // pin 1 pairs with the stereo pin 0
    EXPECT_EQ(s.log[8].value, 0);
    EXPECT_EQ(host.program_changes, 1);

    EXPECT_EQ(s.version_in_main, 2300);
    EXPECT_EQ(s.directory_in_main, 0);
    EXPECT_EQ(s.version_on_open, 2300);
    EXPECT_EQ(s.directory_on_open, test_vst_path("instrument").parent_path().string() + "/");
}

TEST_F(PluginVst, VendorAndProductStringsStayInsideTheirPublishedRoom)
{
    auto v = open("effect");
    const test_vst::state& s = v->state();
    for (auto [text, constant] : {std::pair{s.vendor_on_open, 0u}, std::pair{s.product_on_open, 1u}}) {
        const std::size_t end = text.find('\0');
        ASSERT_LT(end, std::size_t(kVstMaxVendorStrLen));
        EXPECT_EQ(from_utf8(text.substr(0, end)), get_constant(constant).substr(0, 63));
        EXPECT_EQ(text.find_first_not_of('x', kVstMaxVendorStrLen), std::string::npos);
    }
}

TEST_F(PluginVst, FolderOfAPathLongerThanTheOldFixedBufferIsKeptWhole)
{
    fs::path folder = fs::temp_directory_path() / ("tessaro_vst_" + std::to_string(::getpid()));
    for (int i = 0; i < 4; ++i)
        folder /= std::string(90, char('a' + i));
    fs::create_directories(folder);
    fs::copy_file(test_vst_path("effect"), folder / "long.so");
    {
        auto v = open_vst(folder / "long.so", &host);
        ASSERT_TRUE(v->opened);
        EXPECT_GT(folder.string().size(), 260u);
        EXPECT_EQ(v->state().directory_on_open, folder.string() + "/");
    }
    fs::remove_all(fs::temp_directory_path() / ("tessaro_vst_" + std::to_string(::getpid())));
}

TEST_F(PluginVst, DescribesTheEffect)
{
    auto synth = open("instrument");
    auto fx = open("effect");

    EXPECT_STREQ(synth->vst->id(), L"VST TsIn");
    EXPECT_STREQ(fx->vst->id(), L"VST TsFx");
    EXPECT_STREQ(synth->vst->name(), L"");
    EXPECT_FALSE(synth->vst->is_effect());
    EXPECT_TRUE(fx->vst->is_effect());
    EXPECT_TRUE(synth->vst->has_editor());
    EXPECT_FALSE(fx->vst->has_editor());
    EXPECT_TRUE(synth->vst->receives_midi());
    EXPECT_TRUE(synth->vst->sends_midi());
    EXPECT_FALSE(fx->vst->receives_midi());
    EXPECT_TRUE(synth->vst->uses_chunks());
    EXPECT_FALSE(fx->vst->uses_chunks());
    EXPECT_EQ(synth->imp().editor_size(), size(300, 200));
    EXPECT_EQ(fx->imp().editor_size(), size(0, 0));
    EXPECT_EQ(synth->vst->create_editor(), nullptr);

    // Three inputs without properties pair up as a stereo and a mono bus.
    ASSERT_EQ(fx->vst->input_count(), 2);
    EXPECT_STREQ(fx->vst->input_name(0), L"In");
    EXPECT_EQ(fx->vst->input_channels(0), 2);
    EXPECT_EQ(fx->vst->input_channels(1), 1);
    ASSERT_EQ(fx->vst->output_count(), 1);
    EXPECT_STREQ(fx->vst->output_name(0), L"Out");
    // Pin properties: a stereo label, then a mono pin known by its short label.
    ASSERT_EQ(synth->vst->output_count(), 2);
    EXPECT_STREQ(synth->vst->output_name(0), L"Main L");
    EXPECT_EQ(synth->vst->output_channels(0), 2);
    EXPECT_STREQ(synth->vst->output_name(1), L"Aux");
    EXPECT_EQ(synth->vst->output_channels(1), 1);
    EXPECT_EQ(synth->vst->input_count(), 0);
    EXPECT_EQ(synth->vst->output_channels(5), 0);
}

TEST_F(PluginVst, ParametersAndPrograms)
{
    auto synth = open("instrument");
    plugin_vst& vst = *synth->vst;
    ASSERT_EQ(vst.parameter_count(), 3);
    EXPECT_STREQ(vst.parameter_name(0), L"Cutoff");
    EXPECT_STREQ(vst.parameter_name(2), L"Parameter 3");
    EXPECT_STREQ(vst.parameter_display(0), L"100 Hz");
    EXPECT_STREQ(vst.parameter_display(1), L"0.1100");
    vst.set_parameter(1, 0.75f);
    EXPECT_FLOAT_EQ(vst.get_parameter(1), 0.75f);
    EXPECT_EQ(vst.get_parameter(7), 0.0f);

    EXPECT_EQ(vst.program_name(1), L"Bright Lead");
    vst.set_program(2);
    EXPECT_EQ(synth->imp().current_program_name(), L"Warm Pad");
    synth->imp().set_program_name(L"Renamed Pad");
    EXPECT_EQ(vst.program_name(2), L"Renamed Pad");

    // An effect without indexed names names its programs without a switch: another instance of
    // its library, that no block reaches, is switched to read them.
    vst_program_names::forget_shared_tables();
    auto fx = open("effect");
    auto switches = [&fx] {
        std::vector<int> set;
        for (const auto& d : fx->state().log)
            if (d.opcode == effSetProgram)
                set.push_back(int(d.value));
        return set;
    };
    EXPECT_EQ(switches(), (std::vector<int>{0}));
    fx->state().log.clear();
    EXPECT_EQ(fx->vst->program_name(1), L"Loud");
    EXPECT_EQ(fx->vst->program_name(2), L"Quiet");
    EXPECT_EQ(fx->imp().dispatch(effGetProgram), 0);
    EXPECT_TRUE(switches().empty());
}

TEST_F(PluginVst, RateAndBlockSizeChangesStopAndRestartProcessing)
{
    auto v = open("instrument");
    v->state().log.clear();
    v->vst->set_sample_rate(48000);
    v->vst->set_block_size(512);
    const std::vector<int> expected = {effStopProcess,  effMainsChanged, effSetSampleRate, effMainsChanged,
                                       effStartProcess, effStopProcess,  effMainsChanged,  effSetBlockSize,
                                       effMainsChanged, effStartProcess};
    EXPECT_EQ(opcodes(v->state()), expected);
    EXPECT_EQ(v->state().log[2].opt, 48000.0f);
    EXPECT_EQ(v->state().log[7].value, 512);
}

TEST_F(PluginVst, EveryBlockSendsItsEventsConvertedToMidi)
{
    auto v = open("instrument");
    run_block(*v);
    run_block(*v, {{0, note_on(60, 100, 2)},
                   {3, note_off(60, 2)},
                   {5, {slot_event::pitch_wheel, 1, 23, 64}},
                   {7, {slot_event::program_change, 0, 5, 0}},
                   {9, {slot_event::channel_pressure, 15, 77, 0}},
                   {11, {slot_event::controller, 4, 7, 99}}});
    const test_vst::state& s = v->state();
    ASSERT_EQ(s.event_blocks.size(), 2u);
    EXPECT_TRUE(s.event_blocks[0].empty());
    const std::vector<std::array<int, 4>> expected = {{0, 0x92, 60, 100}, {3, 0x92, 60, 0},
                                                      {5, 0xE1, 0, 64},   {7, 0xC0, 5, 0},
                                                      {9, 0xDF, 77, 0},   {11, 0xB4, 7, 99}};
    ASSERT_EQ(s.event_blocks[1].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const test_vst::midi& m = s.event_blocks[1][i];
        EXPECT_EQ(m.type, kVstMidiType);
        EXPECT_EQ(m.byte_size, 24);
        EXPECT_EQ((std::array<int, 4>{m.delta, m.data[0], m.data[1], m.data[2]}), expected[i]) << i;
        EXPECT_EQ(m.data[3], 0);
    }
    EXPECT_EQ(s.process_replacing_calls, 2);
    EXPECT_EQ(s.process_calls, 0);
}

TEST_F(PluginVst, AnEffectWithoutReplacingGetsTheAccumulatingCall)
{
    auto v = open("effect");
    buffers in(3, 64, 0.5f), out(2, 64, 0.25f);
    host.begin_block();
    v->vst->process(nullptr, in.pointers.data(), out.pointers.data(), 64);
    EXPECT_EQ(v->state().process_calls, 1);
    EXPECT_EQ(v->state().event_blocks.size(), 1u);
    // Program 0 has gain parameter 0.1: 0.25 + 0.5 * 1.1.
    EXPECT_FLOAT_EQ(out.channels[0][10], 0.8f);
}

TEST_F(PluginVst, EventsFromTheEffectReachTheSlotAfterTheBlockInOrder)
{
    auto v = open("instrument");
    v->state().to_send = {{kVstMidiType, 32, 9, {0x91, 64, 0, 0}},   // note on, velocity 0
                          {kVstMidiType, 32, 2, {0x90, 60, 90, 0}},  // note on
                          {kVstMidiType, 32, 2, {0x83, 61, 50, 0}},  // note off: velocity dropped
                          {kVstMidiType, 32, 4, {0xE2, 23, 64, 0}},  // pitch wheel, both bytes
                          {kVstMidiType, 32, 4, {0xC1, 9, 0, 0}},    // program
                          {kVstMidiType, 32, 5, {0xD0, 33, 0, 0}},   // pressure
                          {kVstMidiType, 32, 6, {0xB5, 74, 127, 0}}, // controller
                          {kVstMidiType, 32, 1, {0xA0, 60, 10, 0}},  // poly pressure: no kind
                          {kVstMidiType, 32, 1, {0xF8, 0, 0, 0}},    {kVstSysExType, 32, 1, {0xF0, 1, 2, 0}},
                          {kVstMidiType, 32, 900, {0x90, 70, 1, 0}}}; // beyond the block
    run_block(*v);
    const std::vector<std::pair<int, slot_event>> expected = {
        {2, {slot_event::note_on, 0, 60, 90}},         {2, {slot_event::note_off, 3, 61, 0}},
        {4, {slot_event::pitch_wheel, 2, 23, 64}},     {4, {slot_event::program_change, 1, 9, 0}},
        {5, {slot_event::channel_pressure, 0, 33, 0}}, {6, {slot_event::controller, 5, 74, 127}},
        {9, {slot_event::note_off, 1, 64, 0}},         {63, {slot_event::note_on, 0, 70, 1}}};
    EXPECT_EQ(host.sent(), expected);

    // The next block starts empty.
    run_block(*v);
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(PluginVst, EventsSentFromAnotherThreadOutsideABlockAreDropped)
{
    auto v = open("instrument");
    test_vst::midi m{kVstMidiType, 32, 0, {0x90, 60, 100, 0}};
    VstMidiEvent event{};
    event.type = m.type;
    event.midiData[0] = char(0x90);
    event.midiData[1] = 60;
    event.midiData[2] = 100;
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&event);
    std::thread other([&] { call_host(*v, audioMasterProcessEvents, 0, 0, &list); });
    other.join();
    run_block(*v);
    EXPECT_TRUE(host.sent().empty());

    // From another thread while a block runs: delivered after that block.
    v->state().during_process = [&](AEffect* e, audioMasterCallback cb) {
        std::thread t([&] { cb(e, audioMasterProcessEvents, 0, 0, &list, 0.0f); });
        t.join();
    };
    run_block(*v);
    EXPECT_EQ(host.sent(), (std::vector<std::pair<int, slot_event>>{{0, note_on(60, 100)}}));
}

TEST_F(PluginVst, EveryEventReachesTheEffectAlsoBeyondTheRoomOfOneBlock)
{
    auto v = open("instrument");
    std::vector<std::pair<int, slot_event>> many;
    std::vector<int> keys;
    for (int i = 0; i < 700; ++i) {
        many.push_back({i / 11, i % 2 ? note_off(i % 128) : note_on(i % 128, 1 + i % 100)});
        keys.push_back(i % 128);
    }
    const auto& blocks = v->state().event_blocks;
    auto& environment = plugin_vst_environment::of(nullptr);
    environment.take_idle_request();
    run_block(*v, many);
    ASSERT_EQ(blocks.back().size(), std::size_t(v->imp().event_room()));
    // The block asks the GUI tick for the pass that grows the room.
    EXPECT_TRUE(environment.take_idle_request());
    // The rest come first in the next block, at its start, before that block's own.
    run_block(*v, {{3, note_on(1, 1)}});
    const std::vector<test_vst::midi>& second = blocks.back();
    ASSERT_EQ(blocks[blocks.size() - 2].size() + second.size(), 701u);
    std::vector<int> delivered;
    for (const auto* block : {&blocks[blocks.size() - 2], &second})
        for (const test_vst::midi& m : *block)
            delivered.push_back(m.data[1]);
    delivered.pop_back();
    EXPECT_EQ(delivered, keys);
    for (std::size_t i = 0; i + 1 < second.size(); ++i)
        EXPECT_EQ(second[i].delta, 0) << i;
    EXPECT_EQ(second.back().delta, 3);

    // Outside the block the room grows to the busiest block, which then goes in one.
    v->imp().idle();
    run_block(*v, many);
    EXPECT_EQ(blocks.back().size(), 700u);
    // The block that took the new room asks for the pass that frees the old.
    EXPECT_TRUE(environment.take_idle_request());
    v->imp().idle();
    EXPECT_FALSE(environment.take_idle_request());
}

TEST_F(PluginVst, ABlockNeverWaitsForTheAdaptersLock)
{
    auto v = open("instrument");
    buffers in(4, 64, 0.5f), out(4, 64, 1.0f);
    host.begin_block({{5, note_on(60, 100)}, {9, note_off(60)}});
    // The GUI thread holds the lock, as while it switches programs for a name.
    v->imp().processing.enter();
    auto block = std::async(std::launch::async,
                            [&] { v->vst->process(nullptr, in.pointers.data(), out.pointers.data(), 64); });
    const bool returned = block.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    v->imp().processing.leave();
    block.wait();
    ASSERT_TRUE(returned) << "the block waited for the lock";
    EXPECT_EQ(v->state().process_replacing_calls, 0);
    EXPECT_TRUE(v->state().event_blocks.empty());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(out.channels[std::size_t(c)], std::vector<float>(64, 0.0f)) << c;

    // The block's events reach the effect at the start of the next block.
    run_block(*v);
    ASSERT_EQ(v->state().event_blocks.size(), 1u);
    const std::vector<test_vst::midi>& events = v->state().event_blocks[0];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ((std::array<int, 4>{events[0].delta, events[0].data[0], events[0].data[1], events[0].data[2]}),
              (std::array<int, 4>{0, 0x90, 60, 100}));
    EXPECT_EQ((std::array<int, 4>{events[1].delta, events[1].data[0], events[1].data[1], events[1].data[2]}),
              (std::array<int, 4>{0, 0x90, 60, 0}));
}

int program_switch_count(const test_vst::state& s)
{
    int n = 0;
    for (const auto& d : s.log)
        n += d.opcode == effSetProgram;
    return n;
}

TEST_F(PluginVst, ProgramNamesAreReadWithoutSwitchingTheEffect)
{
    // As amsynth does: no names by index, and a program switch reloads the bank's program over the
    // live one. The instrument keeps its state as chunks, the effect as parameters. Their names were
    // read by a reader of their own; the current program is named as it stands.
    tessaro::test::scoped_environment like_amsynth("TEST_VST_LIKE_AMSYNTH", "1");
    struct effect_case {
        const char* kind;
        std::vector<std::wstring> names;
    };
    for (const effect_case& c : {effect_case{"instrument", {L"Init", L"Live", L"Warm Pad", L"Bass"}},
                                 effect_case{"effect", {L"Clean", L"Live", L"Quiet"}}}) {
        SCOPED_TRACE(c.kind);
        auto v = open(c.kind);
        plugin_vst& vst = *v->vst;
        if (vst.uses_chunks()) {
            // Program 2 edited and left: its edits stay in the bank chunk, which a project keeps.
            vst.set_program(2);
            vst.set_parameter(0, 0.77f);
        }
        // Live edits of the current program, name and parameters.
        vst.set_program(1);
        vst.set_program_name(L"Live");
        vst.set_parameter(0, 0.9f);
        vst.set_parameter(1, 0.35f);
        const vst_live_state before = live_state_of(vst);
        v->state().log.clear();
        for (int round = 0; round < 2; ++round) {
            std::vector<std::wstring> names;
            for (int n = 0; n < vst.program_count(); ++n)
                names.push_back(vst.program_name(n));
            EXPECT_EQ(names, c.names) << round;
        }
        EXPECT_EQ(program_switch_count(v->state()), 0);
        EXPECT_EQ(live_state_of(vst), before);
    }
}

TEST_F(PluginVst, ProgramNamesAreReadAgainWhenTheBankIsReplaced)
{
    tessaro::test::scoped_environment unindexed("TEST_VST_UNINDEXED_NAMES", "1");
    auto v = open("instrument");
    plugin_vst& vst = *v->vst;
    EXPECT_EQ(vst.program_name(1), L"Bright Lead");
    // Renamed while current.
    vst.set_program(1);
    vst.set_program_name(L"Renamed");
    vst.set_program(0);
    EXPECT_EQ(vst.program_name(1), L"Renamed");
    // A bank chunk given back, as a project load does.
    void* data = nullptr;
    const int size = vst.get_chunk(&data, false);
    const std::string bank(static_cast<const char*>(data), std::size_t(size));
    vst.set_program(1);
    vst.set_program_name(L"Other");
    vst.set_program(0);
    EXPECT_EQ(vst.program_name(1), L"Other");
    vst.set_chunk(const_cast<char*>(bank.data()), size, false);
    EXPECT_EQ(vst.program_name(1), L"Renamed");
    // A bank file loaded.
    const fs::path file = tessaro::test::make_test_folder("tessaro_names") / "names.fxb";
    ASSERT_TRUE(vst.save_bank_file(from_utf8(file.string())));
    vst.set_program(1);
    vst.set_program_name(L"Third");
    vst.set_program(0);
    EXPECT_EQ(vst.program_name(1), L"Third");
    ASSERT_TRUE(vst.load_bank_file(from_utf8(file.string())));
    EXPECT_EQ(vst.program_name(1), L"Renamed");
    // A preset loaded into the current program names it.
    const fs::path preset = file.parent_path() / "third.fxp";
    vst.set_program(1);
    vst.set_program_name(L"Third");
    ASSERT_TRUE(vst.save_preset_file(from_utf8(preset.string())));
    vst.set_program(2);
    ASSERT_TRUE(vst.load_preset_file(from_utf8(preset.string())));
    vst.set_program(0);
    EXPECT_EQ(vst.program_name(2), L"Third");

    // A bank file of records for the first two of the effect's three programs: the third keeps
    // the name it was renamed to, and nothing is read by switching the effect.
    auto fx = open("effect");
    plugin_vst& effect = *fx->vst;
    const fs::path full = file.parent_path() / "full.fxb";
    ASSERT_TRUE(effect.save_bank_file(from_utf8(full.string())));
    std::string two;
    ASSERT_TRUE(read_whole_file(from_utf8(full.string()), two));
    const std::size_t record = vst_program_header_size + 2 * 4;
    two.resize(vst_bank_header_size + 2 * record);
    two[27] = 2;
    const fs::path partial = file.parent_path() / "two.fxb";
    ASSERT_TRUE(write_file_atomically(from_utf8(partial.string()), two));
    for (const int p : {1, 2}) {
        effect.set_program(p);
        effect.set_program_name(p == 1 ? L"One" : L"Two");
    }
    effect.set_program(0);
    ASSERT_TRUE(effect.load_bank_file(from_utf8(partial.string())));
    fx->state().log.clear();
    EXPECT_EQ(effect.program_name(1), L"Loud");
    EXPECT_EQ(effect.program_name(2), L"Two");
    EXPECT_EQ(program_switch_count(fx->state()), 0);
    fs::remove_all(file.parent_path());
}

TEST_F(PluginVst, AProgramChunkGivenToTheCurrentProgramKeepsItsNameOnceAnotherIsCurrent)
{
    // An instrument that names only its current program; the chunk of its program "Bass" given to
    // program 0, by the GUI or by a block recalling a stored program.
    tessaro::test::scoped_environment unindexed("TEST_VST_UNINDEXED_NAMES", "1");
    for (const bool in_block : {false, true}) {
        SCOPED_TRACE(in_block ? "given in a block on another thread" : "given on this thread");
        auto v = open("instrument");
        plugin_vst& vst = *v->vst;
        std::string bass = tessaro_test::program_chunk(vst, 3);
        vst.set_program(0);
        auto give = [&] { vst.set_chunk(bass.data(), int(bass.size()), true); };
        if (in_block) {
            std::thread([&] {
                block_gate gate;
                block_gate::scope block(gate);
                give();
            }).join();
        } else {
            give();
        }
        vst.set_program(1);
        EXPECT_EQ(vst.program_name(0), L"Bass");
        EXPECT_EQ(vst.program_name(2), L"Warm Pad");
        EXPECT_EQ(vst.program_name(3), L"Bass");
    }
}

TEST_F(PluginVst, TheNewestProgramChunkGivenInBlocksNamesTheProgramHoweverManyCameBefore)
{
    // A host's program changes recall stored programs in blocks while no idle pass takes their
    // names (the plug-in build with its editor closed): the last chunk given names the program.
    tessaro::test::scoped_environment unindexed("TEST_VST_UNINDEXED_NAMES", "1");
    for (const int earlier : {0, 15, 16, 40}) {
        SCOPED_TRACE(std::to_string(earlier) + " chunks of Warm Pad before Bass");
        auto v = open("instrument");
        plugin_vst& vst = *v->vst;
        std::string warm_pad = tessaro_test::program_chunk(vst, 2);
        std::string bass = tessaro_test::program_chunk(vst, 3);
        vst.set_program(0);
        std::thread([&] {
            block_gate gate;
            for (int i = 0; i < earlier; ++i) {
                block_gate::scope block(gate);
                vst.set_chunk(warm_pad.data(), int(warm_pad.size()), true);
            }
            block_gate::scope block(gate);
            vst.set_chunk(bass.data(), int(bass.size()), true);
        }).join();
        vst.set_program(1);
        EXPECT_EQ(vst.program_name(0), L"Bass");
        EXPECT_EQ(vst.program_name(2), L"Warm Pad");
    }
}

TEST(PluginVstBlockRenames, EveryProgramASlotCanRecallFindsRoomBeforeAnyIsTaken)
{
    // A host's program changes may walk through all 128 stored programs, each naming another
    // program of the effect, while no idle pass takes the names.
    auto names = std::make_unique<vst_program_names>();
    for (int n = 0; n < 128; ++n)
        EXPECT_TRUE(names->renamed_in_block(n, ("Program " + std::to_string(n)).c_str())) << "program " << n;
}

TEST_F(PluginVst, ProgramNamesAreReadOnceForTheInstancesOfALibraryWithTheSameBank)
{
    // Names only of the current program, as amsynth gives them.
    tessaro::test::scoped_environment unindexed("TEST_VST_UNINDEXED_NAMES", "1");
    vst_program_names::forget_shared_tables();
    const unsigned read_before = vst_program_names::tables_read();
    auto tables_read = [read_before] { return vst_program_names::tables_read() - read_before; };
    const std::vector<std::wstring> made = {L"Init", L"Bright Lead", L"Warm Pad", L"Bass"};
    auto names_of = [](plugin_vst& vst) {
        std::vector<std::wstring> names;
        for (int n = 0; n < vst.program_count(); ++n)
            names.push_back(vst.program_name(n));
        return names;
    };
    auto first = open("instrument");
    auto second = open("instrument");
    EXPECT_EQ(tables_read(), 0u) << "nothing is read at the open";
    EXPECT_EQ(names_of(*first->vst), made);
    EXPECT_EQ(names_of(*second->vst), made);
    EXPECT_EQ(tables_read(), 1u);
    // The instances themselves were switched only by their open, to program 0.
    EXPECT_EQ(program_switch_count(first->state()), 1);
    EXPECT_EQ(program_switch_count(second->state()), 1);

    // A rename is the renaming instance's alone.
    plugin_vst& a = *first->vst;
    a.set_program(1);
    a.set_program_name(L"Renamed");
    a.set_program(0);
    EXPECT_EQ(a.program_name(1), L"Renamed");
    EXPECT_EQ(second->vst->program_name(1), L"Bright Lead");

    // One bank given to two fresh instances: one table read for both, neither switched.
    void* data = nullptr;
    const int size = a.get_chunk(&data, false);
    std::string bank(static_cast<const char*>(data), std::size_t(size));
    auto third = open("instrument");
    auto fourth = open("instrument");
    for (auto* v : {third.get(), fourth.get()}) {
        v->state().log.clear();
        v->vst->set_chunk(bank.data(), size, false);
    }
    const std::vector<std::wstring> renamed = {L"Init", L"Renamed", L"Warm Pad", L"Bass"};
    EXPECT_EQ(names_of(*third->vst), renamed);
    EXPECT_EQ(names_of(*fourth->vst), renamed);
    EXPECT_EQ(tables_read(), 2u);
    EXPECT_EQ(program_switch_count(third->state()) + program_switch_count(fourth->state()), 0);

    // An instance that renamed a program since it was opened and is then given the bank names the
    // programs the bank replaced as the others do: the table read for them, its own not switched.
    plugin_vst& b = *second->vst;
    b.set_program(2);
    b.set_program_name(L"Other");
    b.set_program(0);
    second->state().log.clear();
    b.set_chunk(bank.data(), size, false);
    EXPECT_EQ(names_of(b), renamed);
    EXPECT_EQ(tables_read(), 2u);
    EXPECT_EQ(program_switch_count(second->state()), 0);
    EXPECT_EQ(names_of(a), renamed);
}

TEST_F(PluginVst, HostCallbackAnswers)
{
    auto v = open("instrument");
    auto ask = [&](const char* text) {
        std::vector<char> q(text, text + std::strlen(text) + 1);
        return call_host(*v, audioMasterCanDo, 0, 0, q.data());
    };
    for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "receiveVstMidiEvent", "supplyIdle",
                            "sizeWindow", "conformsToWindowRules"})
        EXPECT_EQ(ask(yes), 1) << yes;
    for (const char* no : {"sendVstEventsX", "sendVst", "supplyIdle ", "", "openFileSelector"})
        EXPECT_EQ(ask(no), 0) << no;
    EXPECT_EQ(call_host(*v, audioMasterCanDo), 0);

    EXPECT_EQ(call_host(*v, audioMasterVersion), 2300);
    EXPECT_EQ(call_host(*v, audioMasterGetVendorVersion), 1000);
    EXPECT_EQ(call_host(*v, audioMasterGetLanguage), 1);
    EXPECT_EQ(call_host(*v, audioMasterWantMidi), 0);
    EXPECT_EQ(call_host(*v, 9999), 0);

    EXPECT_EQ(call_host(*v, audioMasterAutomate, 2, 0, nullptr, 0.25f), 1);
    EXPECT_EQ(host.parameter_changes, (std::vector<std::pair<int, float>>{{2, 0.25f}}));
    EXPECT_EQ(call_host(*v, audioMasterUpdateDisplay), 1);
    EXPECT_EQ(host.display_updates, 1);

    v->state().log.clear();
    EXPECT_EQ(call_host(*v, audioMasterGetSampleRate), 0);
    EXPECT_EQ(call_host(*v, audioMasterGetBlockSize), 0);
    ASSERT_EQ(opcodes(v->state()), (std::vector<int>{effSetSampleRate, effSetBlockSize}));
    EXPECT_EQ(v->state().log[0].opt, 44100.0f);
    EXPECT_EQ(v->state().log[1].value, 256);

    const char* folder = reinterpret_cast<const char*>(call_host(*v, audioMasterGetDirectory));
    EXPECT_EQ(std::string(folder), test_vst_path("instrument").parent_path().string() + "/");
}

TEST_F(PluginVst, PinConnectedWalksTheOutputChannels)
{
    host.connected = {false, true}; // bus 0 (stereo "Main L") not routed, bus 1 ("Aux") routed
    auto v = open("instrument");
    EXPECT_EQ(call_host(*v, audioMasterPinConnected, 0, 0), 1);
    EXPECT_EQ(call_host(*v, audioMasterPinConnected, 1, 1), 1);
    EXPECT_EQ(call_host(*v, audioMasterPinConnected, 2, 0), 0);
    EXPECT_EQ(call_host(*v, audioMasterPinConnected, 3, 0), 0); // beyond every channel
    // Without an adapter: the first two pins count as connected.
    auto cb = v->state().host;
    EXPECT_EQ(cb(nullptr, audioMasterPinConnected, 1, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(cb(nullptr, audioMasterPinConnected, 2, 0, nullptr, 0.0f), 1);
}

TEST_F(PluginVst, TimeInfoAndTempoComeFromTheApplicationsTransport)
{
    const fs::path root = tessaro::test::make_test_folder("tessaro_vst_time");
    instance app(from_utf8((root / "data").string()));
    transport_state& t0 = *app.imp->transport;
    t0.sample_counter = 4410;
    t0.sample_rate = 44100.0;
    t0.tempo = 120.0;
    t0.song_position = 9.5;
    t0.loop_start = 8.0;
    t0.loop_length = 16.0;
    t0.playing = true;
    t0.loop_on = true;

    {
        auto v = open_vst(test_vst_path("instrument"), &host, &app);
        ASSERT_TRUE(v->opened);
        EXPECT_EQ(call_host(*v, audioMasterTempoAt), 1200000);
        run_block(*v);
        ASSERT_TRUE(v->state().got_time);
        const VstTimeInfo& t = v->state().last_time;
        EXPECT_EQ(t.samplePos, 4410.0);
        EXPECT_EQ(t.sampleRate, 44100.0);
        EXPECT_EQ(t.ppqPos, 9.5);
        EXPECT_EQ(t.tempo, 120.0);
        EXPECT_EQ(t.barStartPos, 8.0); // the start of the third 4/4 bar, not 9
        EXPECT_EQ(t.cycleStartPos, 8.0);
        EXPECT_EQ(t.cycleEndPos, 24.0);
        EXPECT_EQ(t.timeSigNumerator, 4);
        EXPECT_EQ(t.timeSigDenominator, 4);
        EXPECT_EQ(t.flags, 0x3E00 | kVstTransportPlaying | kVstTransportCycleActive);
        EXPECT_EQ(t.nanoSeconds, 0.0);

        // The engine's later writes are what the effect reads next.
        t0.tempo = 97.123456;
        EXPECT_EQ(call_host(*v, audioMasterTempoAt), 971234);

        // A tempo of 0 (nothing set it yet) is never called valid, and what an effect
        // that divides by it anyway reads is usable.
        for (double unusable : {0.0, -5.0, std::nan("")}) {
            t0.tempo = unusable;
            run_block(*v);
            EXPECT_EQ(v->state().last_time.flags & kVstTempoValid, 0) << unusable;
            EXPECT_GT(v->state().last_time.tempo, 0.0) << unusable;
            EXPECT_GT(call_host(*v, audioMasterTempoAt), 0) << unusable;
        }
    }
    fs::remove_all(root);
}

TEST_F(PluginVst, IdleRequestsAreLeftToTheGuiThread)
{
    auto v = open("instrument");
    auto& environment = plugin_vst_environment::of(nullptr);
    environment.take_editor_idle_request();
    v->state().log.clear();
    std::thread audio([&] { EXPECT_EQ(call_host(*v, audioMasterIdle), 0); });
    audio.join();
    EXPECT_TRUE(v->state().log.empty()); // no editor was called from that thread
    EXPECT_TRUE(environment.take_editor_idle_request());
    EXPECT_FALSE(environment.take_editor_idle_request());

    // NeedIdle: effIdle from the idle pass while the effect answers 1 (the test effect answers 0).
    // The request asks the GUI tick for the pass, which asks for no other once it is answered.
    environment.take_idle_request();
    EXPECT_EQ(call_host(*v, audioMasterNeedIdle), 1);
    EXPECT_TRUE(v->imp().needs_idle);
    EXPECT_TRUE(environment.take_idle_request());
    v->imp().idle();
    EXPECT_EQ(opcodes(v->state()), (std::vector<int>{effIdle}));
    EXPECT_FALSE(v->imp().needs_idle);
    EXPECT_FALSE(environment.take_idle_request());
    v->imp().idle();
    EXPECT_EQ(v->state().log.size(), 1u);
}

TEST_F(PluginVst, EffectExceptionsFailTheOpenAndAreCaughtLater)
{
    for (int opcode : {int(effOpen), int(effSetProgram), int(effGetOutputProperties)}) {
        ::setenv("TEST_VST_THROW_ON", std::to_string(opcode).c_str(), 1);
        auto v = open_vst(test_vst_path("instrument"), &host);
        ::unsetenv("TEST_VST_THROW_ON");
        EXPECT_FALSE(v->opened) << opcode;
        EXPECT_TRUE(v->imp().failed);
    }

    auto v = open("instrument");
    v->state().throw_in_get_parameter = true;
    EXPECT_EQ(v->vst->get_parameter(0), 0.0f);
    EXPECT_TRUE(v->imp().failed);
    v->state().throw_on_opcode = effProcessEvents;
    run_block(*v); // the block goes on without the events
    EXPECT_EQ(v->state().process_replacing_calls, 1);
}

TEST_F(PluginVst, ALibraryWithoutAnEffectIsRefused)
{
    auto bad = open_vst(test_vst_path("bad_magic"), &host);
    EXPECT_FALSE(bad->opened);
    EXPECT_EQ(bad->imp().effect, nullptr);
}

TEST(PluginVstLoader, OpensVstLibrariesThroughTheAdapter)
{
    const fs::path root = fs::temp_directory_path() / ("tessaro_vst_loader_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "vst");
    for (const char* kind : {"instrument", "effect", "bad_magic"})
        fs::copy_file(test_vst_path(kind), root / "vst" / (std::string(kind) + ".so"));
    {
        instance app(from_utf8((root / "data").string()));
        app.imp->settings->imp->folder_lists[settings::vst_folder] = {
            {L"VST", from_utf8((root / "vst").string())}};
        auto loader = plugin_loader::create(&app, nullptr);
        fake_host host;
        for (const char* kind : {"instrument", "effect"}) {
            std::wstring name = from_utf8((root / "vst" / (std::string(kind) + ".so")).string());
            plugin_interface* plugin = loader->create_plugin(name, &host);
            ASSERT_NE(dynamic_cast<plugin_vst*>(plugin), nullptr) << kind;
            loader->release_plugin(plugin);
        }
        std::wstring bad = from_utf8((root / "vst" / "bad_magic.so").string());
        EXPECT_EQ(loader->create_plugin(bad, &host), nullptr);
        EXPECT_FALSE(loader->last_error().empty());
    }
    fs::remove_all(root);
}

} // namespace
