// The plug-in object in-process: its answers, the texts it writes into host buffers, the MIDI, audio
// and time bridge into the engine, and what it sends to the host.
#include "allocation_hook.h"
#include "process_state_guards.h"
#include "vst_plugin_fixture.h"

#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/scene_imp.h"
#include "core/model/transport_state.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_options_audio.h"
#include "gui/main/gui_options_audio_imp.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_transport.h"
#include "gui/main/gui_transport_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "platform/archive.h"
#include "platform/dialog_script.h"
#include "platform/lock.h"
#include "platform/midi_input_event.h"
#include "vst_shell/instance_platform_vst.h"
#include "vst_shell/vst.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;
using namespace vst2;
namespace fs = std::filesystem;

namespace
{

struct host_record {
    VstTimeInfo time{};
    bool give_time = true;
    int time_mask = 0;
    std::vector<VstMidiEvent> sent;
    int sent_lists = 0;
};
host_record* the_host = nullptr;

VstIntPtr host_callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr, float)
{
    if (opcode == audioMasterGetTime) {
        the_host->time_mask = int(value);
        return the_host->give_time ? reinterpret_cast<VstIntPtr>(&the_host->time) : 0;
    }
    if (opcode == audioMasterProcessEvents) {
        auto* list = static_cast<VstEvents*>(ptr);
        VstEvent* const* events = list->events;
        ++the_host->sent_lists;
        for (int i = 0; i < list->numEvents; ++i)
            the_host->sent.push_back(*reinterpret_cast<VstMidiEvent*>(events[i]));
        return 1;
    }
    return 0;
}

struct plugin_fixture : ::testing::Test {
    // The plug-in's window installs the pages' makers, and its editor reads the process skin.
    test::skin_set_aside skin_aside;
    test::kept_page_makers kept_makers;
    data_folder folder;
    host_record record;
    std::unique_ptr<vst> plugin;
    AEffect* effect = nullptr;

    void make(const std::wstring& stem = L"Tessaro")
    {
        the_host = &record;
        plugin = std::make_unique<vst>(host_callback, folder.path(), stem);
        effect = plugin->get_effect();
    }
    void SetUp() override { make(); }
    void TearDown() override { plugin.reset(); }
    VstIntPtr call(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    project_imp& project() { return *plugin->application->imp->project; }
    transport_state& transport() { return *plugin->application->imp->transport; }
    instance_platform_vst& platform()
    {
        return static_cast<instance_platform_vst&>(*plugin->application->imp->platform);
    }
    // The built-in gain on track 0, from the host's first input pair to its first output pair.
    void gain_on_first_pair()
    {
        lock_scope hold(*project().project_lock);
        track_imp& t = project().track_at(0);
        t.slot(0).load_plugin(L"\\plugin_audio_gain", true);
        t.audio_input_port = 0;
        t.audio_output_port = 0;
        project().rebuild_track_order();
    }
    // The host's session of this rack, as getChunk hands it.
    std::string get_chunk()
    {
        void* data = nullptr;
        const VstIntPtr size = call(effGetChunk, 0, 0, &data);
        return data && size > 0 ? std::string(static_cast<const char*>(data), std::size_t(size))
                                : std::string();
    }
    // Runs blocks, as a host does, until the worker has read the session whose project has that
    // name; the name is read under the worker gate, as the window reads the project.
    bool wait_for_session(const std::wstring& name)
    {
        for (int i = 0; i < 2000; ++i) {
            {
                lock_scope gate(plugin->application->imp->worker_gate);
                if (project().name == name)
                    return true;
            }
            block();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // One block of two-channel host buffers.
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(16, std::vector<float>(64, 0.0f));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(16, std::vector<float>(64, 0.0f));
    void block(bool in_place = false)
    {
        std::vector<float*> i, o;
        for (int c = 0; c < 16; ++c) {
            i.push_back(in[std::size_t(c)].data());
            o.push_back(in_place ? in[std::size_t(c)].data() : out[std::size_t(c)].data());
        }
        effect->processReplacing(effect, i.data(), o.data(), 64);
    }
};

// A host buffer of the published size followed by guard bytes that must stay untouched.
struct guarded {
    std::vector<char> bytes;
    std::size_t size;
    explicit guarded(std::size_t size) : bytes(size + 32, 'x'), size(size) {}
    char* data() { return bytes.data(); }
    bool guard_intact() const
    {
        return std::all_of(bytes.begin() + std::ptrdiff_t(size), bytes.end(),
                           [](char c) { return c == 'x'; });
    }
};

} // namespace

TEST_F(plugin_fixture, texts_are_cut_to_the_published_size_of_each_host_buffer)
{
    const struct {
        int opcode;
        int index;
        std::size_t size;
        const char* text;
    } cases[] = {
        {effGetParamName, 5, kVstMaxParamStrLen, "Par 5"},
        {effGetParamName, 127, kVstMaxParamStrLen, "Par 127"},
        {effGetParamDisplay, 0, kVstMaxParamStrLen, "0.000"},
        {effGetParamLabel, 0, kVstMaxParamStrLen, ""},
        {effGetProgramName, 0, kVstMaxProgNameLen, "Tessaro"},
        {effGetEffectName, 0, kVstMaxEffectNameLen, "Tessaro"},
        {effGetProductString, 0, kVstMaxProductStrLen, "Tessaro"},
        {effGetProgramNameIndexed, 7, kVstMaxProgNameLen, "Tessaro"},
    };
    for (const auto& c : cases) {
        guarded buffer(c.size);
        call(c.opcode, c.index, 0, buffer.data());
        EXPECT_STREQ(buffer.data(), c.text) << c.opcode;
        EXPECT_TRUE(buffer.guard_intact()) << c.opcode;
    }
    guarded vendor(kVstMaxVendorStrLen);
    EXPECT_EQ(call(effGetVendorString, 0, 0, vendor.data()), 1);
    EXPECT_TRUE(vendor.guard_intact());
    EXPECT_GT(std::strlen(vendor.data()), 0u);

    // A name longer than a buffer is cut, terminated, and never split inside a UTF-8 character.
    guarded small(6);
    vst_effect_base::write_text(small.data(), small.size, "Parameter 12");
    EXPECT_STREQ(small.data(), "Param");
    vst_effect_base::write_text(small.data(), small.size, "abcd\xc3\xa9z");
    EXPECT_STREQ(small.data(), "abcd");
    EXPECT_TRUE(small.guard_intact());
}

TEST_F(plugin_fixture, answers_pins_and_can_do_of_the_instrument)
{
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->uniqueID, make_magic('V', 'M', 'T', '1'));
    EXPECT_EQ(effect->flags & (effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks),
              effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(call(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(call(effGetVendorVersion), 1000);
    EXPECT_EQ(effect->numInputs, 16);
    EXPECT_EQ(effect->numOutputs, 16);
    VstPinProperties pin{};
    for (int i : {0, 1}) {
        ASSERT_EQ(call(effGetInputProperties, i, 0, &pin), 1);
        EXPECT_STREQ(pin.label, "Tessaro LR1");
        EXPECT_STREQ(pin.shortLabel, "LR1");
        EXPECT_EQ(pin.flags, 3);
    }
    ASSERT_EQ(call(effGetOutputProperties, 15, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Tessaro LR8");
    EXPECT_EQ(call(effGetInputProperties, 16, 0, &pin), 0);
    EXPECT_EQ(call(effGetOutputProperties, -1, 0, &pin), 0);

    const std::pair<const char*, int> can_do[] = {
        {"receiveVstMidiEvent", 1}, {"sendVstMidiEvent", 1},  {"receiveVstTimeInfo", 1},
        {"plugAsChannelInsert", 1}, {"plugAsSend", 1},        {"receiveVstMidiEvents", -1},
        {"plugAsSen", -1},          {"receiveVstEvents", -1}, {"", -1},
    };
    for (const auto& [text, answer] : can_do)
        EXPECT_EQ(call(effCanDo, 0, 0, const_cast<char*>(text)), answer) << text;

    // The host's session keeps the project archive; what is not one is refused at once.
    void* data = nullptr;
    const VstIntPtr size = call(effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(is_archive_text(std::string(static_cast<const char*>(data), std::size_t(size))));
    char chunk[16] = {};
    EXPECT_EQ(call(effSetChunk, 0, sizeof chunk, chunk), 0);
    effect->setParameter(effect, 3, 0.7f);
    EXPECT_EQ(effect->getParameter(effect, 3), 0.0f);
}

TEST_F(plugin_fixture, the_file_name_tells_the_effect_build)
{
    const std::pair<const wchar_t*, bool> stems[] = {{L"Tessaro FX", true},
                                                     {L"tessaro fx", true},
                                                     {L"TeSSaro Fx", true},
                                                     {L"Tessaro", false},
                                                     {L"Tessaro FX2", false}};
    for (const auto& [stem, fx] : stems) {
        plugin.reset();
        make(stem);
        EXPECT_EQ(call(effGetPlugCategory), fx ? kPlugCategEffect : kPlugCategSynth);
        EXPECT_EQ(effect->uniqueID, make_magic('V', 'M', 'T', fx ? '!' : '1'));
        EXPECT_EQ((effect->flags & effFlagsIsSynth) != 0, !fx);
        EXPECT_NE(effect->flags & effFlagsCanReplacing, 0);
        char name[kVstMaxEffectNameLen] = {};
        call(effGetEffectName, 0, 0, name);
        EXPECT_STREQ(name, fx ? "Tessaro FX" : "Tessaro");
    }
}

TEST_F(plugin_fixture, host_midi_bytes_reach_the_queue_unsigned_and_other_events_are_skipped)
{
    struct {
        VstInt32 count = 3;
        VstIntPtr reserved = 0;
        VstEvent* list[3];
    } events;
    VstMidiEvent note{}, sysex{}, bend{};
    note.type = kVstMidiType;
    note.deltaFrames = 100;
    note.midiData[0] = char(0x90);
    note.midiData[1] = char(60);
    note.midiData[2] = char(100);
    sysex.type = kVstSysExType;
    bend.type = kVstMidiType;
    bend.deltaFrames = 3;
    bend.midiData[0] = char(0xE1);
    bend.midiData[1] = char(0x7F);
    bend.midiData[2] = char(0xFF);
    events.list[0] = reinterpret_cast<VstEvent*>(&note);
    events.list[1] = reinterpret_cast<VstEvent*>(&sysex);
    events.list[2] = reinterpret_cast<VstEvent*>(&bend);
    EXPECT_EQ(call(effProcessEvents, 0, 0, &events), 1);
    std::multimap<int, midi_input_event> queue;
    platform().take_events(queue);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.begin()->first, 3);
    EXPECT_EQ(queue.begin()->second.message, 0xFF7FE1u);
    EXPECT_EQ(queue.rbegin()->first, 100);
    EXPECT_EQ(queue.rbegin()->second.message, 0x643C90u);

    // During a render the host's events are dropped and its buffers hear silence.
    project().rendering = true;
    EXPECT_EQ(call(effProcessEvents, 0, 0, &events), 1);
    queue.clear();
    platform().take_events(queue);
    EXPECT_TRUE(queue.empty());
    for (auto& c : out)
        std::fill(c.begin(), c.end(), 1.0f);
    block();
    for (auto& c : out)
        EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float x) { return x == 0.0f; }));
    project().rendering = false;
}

namespace
{

thread_local bool counting = false;
thread_local int allocations = 0;

// A host's event list of n notes at frames 0 to n - 1 (modulo the block).
struct many_events {
    std::vector<VstMidiEvent> midi;
    std::vector<unsigned char> memory;
    explicit many_events(int n) : midi(std::size_t(n)), memory(sizeof(VstEvents) + sizeof(VstEvent*) * std::size_t(n))
    {
        auto* list = reinterpret_cast<VstEvents*>(memory.data());
        list->numEvents = n;
        auto** slots = reinterpret_cast<VstEvent**>(memory.data() + offsetof(VstEvents, events));
        for (int i = 0; i < n; ++i) {
            VstMidiEvent& m = midi[std::size_t(i)];
            m.type = kVstMidiType;
            m.deltaFrames = i % 64;
            m.midiData[0] = char(0x90);
            m.midiData[1] = char(i % 128);
            m.midiData[2] = char(1 + i % 100);
            slots[i] = reinterpret_cast<VstEvent*>(&m);
        }
    }
    VstEvents* list() { return reinterpret_cast<VstEvents*>(memory.data()); }
};

} // namespace

// The host's event call runs on its audio thread: thousands of events in one call allocate nothing;
// beyond the room made ahead they are dropped and counted, never queued with new storage.
TEST_F(plugin_fixture, thousands_of_host_events_in_one_call_allocate_nothing)
{
    allocation_hook = [] {
        if (counting)
            ++allocations;
    };
    many_events two_thousand(2000), too_many(instance_platform_vst::queue_capacity + 100);
    counting = true;
    allocations = 0;
    EXPECT_EQ(call(effProcessEvents, 0, 0, two_thousand.list()), 1);
    counting = false;
    EXPECT_EQ(allocations, 0);
    std::multimap<int, midi_input_event> queue;
    platform().take_events(queue);
    EXPECT_EQ(queue.size(), 2000u);
    platform().give_back(queue);
    EXPECT_EQ(platform().take_dropped(), 0);

    counting = true;
    allocations = 0;
    call(effProcessEvents, 0, 0, too_many.list());
    counting = false;
    EXPECT_EQ(allocations, 0);
    platform().take_events(queue);
    EXPECT_EQ(int(queue.size()), instance_platform_vst::queue_capacity);
    platform().give_back(queue);
    EXPECT_EQ(platform().take_dropped(), 100);
    allocation_hook = nullptr;
}

TEST_F(plugin_fixture, in_place_hosts_keep_their_input_through_the_gain)
{
    gain_on_first_pair();
    for (bool in_place : {false, true}) {
        for (int n = 0; n < 4; ++n) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    in[std::size_t(c)][std::size_t(i)] = 0.25f + 0.001f * float(i);
            block(in_place);
        }
        const std::vector<float>& result = in_place ? in[0] : out[0];
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(result[std::size_t(i)], 0.25f + 0.001f * float(i), 1e-4) << "in place " << in_place;
    }
}

// The master meter's and the strips' holds are fed while the host shows the editor, and only then:
// an editor opened later shows the levels of its own time, not a peak kept from while it was closed.
TEST_F(plugin_fixture, the_meters_are_fed_only_while_the_editor_shows)
{
    gain_on_first_pair();
    engine_feedback& feedback = plugin->application->imp->feedback;
    for (const bool shown : {false, true, false}) {
        platform().set_window_shown(shown);
        feedback.take_master_peak();
        feedback.take_track_peak(0);
        for (int n = 0; n < 4; ++n) {
            for (int c = 0; c < 2; ++c)
                std::fill(in[std::size_t(c)].begin(), in[std::size_t(c)].end(), 0.5f - 0.25f * float(c));
            block();
        }
        ASSERT_NEAR(out[0][63], 0.5f, 1e-4);
        const peak_levels held = feedback.take_master_peak();
        EXPECT_NEAR(held.left, shown ? 0.5f : 0.0f, 1e-4) << "editor shown " << shown;
        EXPECT_NEAR(held.right, shown ? 0.25f : 0.0f, 1e-4) << "editor shown " << shown;
        const peak_levels strip = feedback.take_track_peak(0);
        EXPECT_NEAR(strip.left, shown ? 0.5f : 0.0f, 1e-4) << "editor shown " << shown;
        EXPECT_NEAR(strip.right, shown ? 0.25f : 0.0f, 1e-4) << "editor shown " << shown;
    }
}

// Host inputs are read where they are unless they share memory with an output, which the engine
// clears first: each piece of a long block reads its own frames, from the host's buffers or from
// the copy.
TEST_F(plugin_fixture, inputs_are_read_in_place_unless_an_output_shares_their_memory)
{
    call(effSetBlockSize, 0, 64);
    gain_on_first_pair();
    constexpr int frames = 256;
    const auto sample = [](int c, int i) { return 0.1f * float(c + 1) + 0.001f * float(i); };
    for (const int shift : {-1, 0}) {
        // Channel c's input at c * 2 * frames; its output elsewhere (-1) or the same buffer (0).
        std::vector<float> arena(std::size_t(16 * 2 * frames + 2 * frames), 0.0f);
        std::vector<float> apart(std::size_t(16 * frames), 0.0f);
        std::vector<float*> inputs, outputs;
        for (int c = 0; c < 16; ++c) {
            inputs.push_back(arena.data() + c * 2 * frames);
            outputs.push_back(shift < 0 ? apart.data() + c * frames : inputs.back() + shift);
        }
        for (int n = 0; n < 4; ++n) {
            for (int c = 0; c < 16; ++c)
                for (int i = 0; i < frames; ++i)
                    inputs[std::size_t(c)][i] = sample(c, i);
            effect->processReplacing(effect, inputs.data(), outputs.data(), frames);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                ASSERT_NEAR(outputs[std::size_t(c)][i], sample(c, i), 1e-4)
                    << "shift " << shift << ", channel " << c << ", frame " << i;
    }
}

// Track pair p is the host's channels 2p and 2p + 1, inputs and outputs alike, with fresh settings
// (whose standalone channel lists map only the first pair).
TEST_F(plugin_fixture, each_stereo_pair_of_a_track_is_two_host_channels)
{
    const struct {
        int input_pair, output_pair;
    } cases[] = {{0, 1}, {1, 1}, {1, 0}, {7, 7}, {3, 5}};
    for (const auto& c : cases) {
        {
            lock_scope hold(*project().project_lock);
            track_imp& t = project().track_at(0);
            if (!t.slot(0).plugin)
                t.slot(0).load_plugin(L"\\plugin_audio_gain", true);
            t.audio_input_port = c.input_pair;
            t.audio_output_port = c.output_pair;
            project().rebuild_track_order();
        }
        for (int n = 0; n < 4; ++n) {
            for (int ch = 0; ch < 16; ++ch)
                std::fill(in[std::size_t(ch)].begin(), in[std::size_t(ch)].end(), 0.01f * float(ch + 1));
            block();
        }
        for (int ch = 0; ch < 16; ++ch) {
            const int side = ch - 2 * c.output_pair;
            const float expected = side == 0 || side == 1 ? 0.01f * float(2 * c.input_pair + side + 1) : 0.0f;
            EXPECT_NEAR(out[std::size_t(ch)][63], expected, 1e-4)
                << "input pair " << c.input_pair + 1 << ", output pair " << c.output_pair + 1 << ", channel "
                << ch;
        }
    }
}

// A pair past the host's pairs (pair 12 of 8) reads and writes nothing; the other tracks still reach
// the host. Under the address sanitizer a write past the host's buffers would end the test.
TEST_F(plugin_fixture, a_pair_past_the_hosts_channels_stays_off_for_a_thousand_blocks)
{
    ASSERT_EQ(effect->numOutputs, 16);
    {
        lock_scope hold(*project().project_lock);
        for (int i : {0, 1}) {
            track_imp& t = project().track_at(i);
            t.slot(0).load_plugin(L"\\plugin_audio_gain", true);
            t.audio_input_port = i == 0 ? 11 : 0;
            t.audio_output_port = i == 0 ? 11 : 0;
        }
        project().track_at(2).slot(0).load_plugin(L"\\plugin_audio_gain", true);
        project().track_at(2).audio_input_port = 0;
        project().track_at(2).audio_output_port = 11;
        project().rebuild_track_order();
    }
    float worst = 0.0f, elsewhere = 0.0f;
    for (int n = 0; n < 1000; ++n) {
        for (int ch = 0; ch < 16; ++ch)
            std::fill(in[std::size_t(ch)].begin(), in[std::size_t(ch)].end(), 0.25f);
        block();
        if (n < 4)
            continue;
        for (int ch = 0; ch < 16; ++ch)
            for (float x : out[std::size_t(ch)]) {
                if (ch < 2)
                    worst = std::max(worst, std::fabs(x - 0.25f));
                else
                    elsewhere = std::max(elsewhere, std::fabs(x));
            }
    }
    EXPECT_LT(worst, 1e-4f) << "the track on pair 1 carries its input alone";
    EXPECT_EQ(elsewhere, 0.0f);
}

TEST_F(plugin_fixture, the_host_transport_reaches_the_record_only_while_host_sync_is_on)
{
    record.time.tempo = 140.0;
    record.time.ppqPos = 6.5;
    record.time.sampleRate = 48000.0;
    record.time.samplePos = 12345.9;
    record.time.cycleStartPos = 4.0;
    record.time.cycleEndPos = 12.0;
    record.time.flags = kVstTransportPlaying | kVstTransportCycleActive;
    block();
    EXPECT_NE(transport().tempo, 140.0);
    EXPECT_NE(transport().song_position, 6.5);

    project().request_host_sync(true);
    block();
    ASSERT_TRUE(project().host_sync);
    block();
    EXPECT_EQ(record.time_mask, 0x1E01);
    EXPECT_EQ(transport().tempo, 140.0);
    EXPECT_TRUE(transport().playing);
    EXPECT_EQ(transport().song_position, 6.5);
    EXPECT_EQ(transport().loop_start, 4.0);
    EXPECT_EQ(transport().loop_length, 8.0);
    EXPECT_TRUE(transport().loop_on);
    EXPECT_EQ(transport().sample_counter, 12345);

    project().request_host_sync(false);
    block();
    record.time.tempo = 90.0;
    record.time.ppqPos = 20.0;
    block();
    EXPECT_NE(transport().tempo, 90.0);
    EXPECT_NE(transport().song_position, 20.0);
}

// The session holds the bytes a project file of the rack holds, the same for an unchanged rack
// each time, and taking it leaves the project's own file as it was.
TEST_F(plugin_fixture, the_session_holds_the_bytes_of_the_project_file_and_leaves_its_path)
{
    gain_on_first_pair();
    project().track_at(0).clip(3).events.emplace(960, midi_event(0x90, 60, 100, 480));
    project().file_path = L"/songs/live.tessaro_project";
    const std::string first = get_chunk();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(project().file_path, L"/songs/live.tessaro_project");
    block();
    EXPECT_EQ(get_chunk(), first) << "an unchanged rack";
    ASSERT_TRUE(project().save_file(folder.file("same.tessaro_project")));
    EXPECT_EQ(read_bytes(folder.dir / "same.tessaro_project"), first);
}

// Hosts take the session on every save and on their timed backups, from a thread of their own, with
// the editor closed and while the rack plays. Taking it changes nothing in the rack: the project, its
// track, groove, drum map, slot, program and clip keep their files, which Save writes again without
// asking, and the clip's Undo still takes back the edit made before.
TEST_F(plugin_fixture, taking_the_session_keeps_every_file_and_the_clips_undo)
{
    struct take {
        const wchar_t* stem;
        bool playing;
    };
    for (const take c : {take{L"Tessaro", false}, take{L"Tessaro", true}, take{L"Tessaro FX", true}}) {
        SCOPED_TRACE(::testing::Message() << to_utf8(c.stem) << (c.playing ? ", playing" : ", stopped"));
        plugin.reset();
        make(c.stem);
        gain_on_first_pair();
        project_imp& p = project();
        track_imp& t = p.track_at(0);
        plugin_imp& slot = t.slot(0);
        pattern_imp& clip = t.clip(0);
        clip.insert_event(0, midi_event(0x90, 60, 100, 480));
        slot.current_program()->capture(false);
        // The files as the saves leave them; the project's first, as writing it empties the paths of
        // what it holds.
        ASSERT_TRUE(p.save_file(folder.file("song.tessaro_project")));
        ASSERT_TRUE(t.save_file(folder.file("lead.tessaro_track")));
        ASSERT_TRUE(t.groove->save_file(folder.file("swing.tessaro_groove")));
        ASSERT_TRUE(t.drum_map->save_file(folder.file("kit.tessaro_drummap")));
        ASSERT_TRUE(slot.save_file(folder.file("gain.tessaro_slot")));
        ASSERT_TRUE(slot.current_program()->save_file(folder.file("quiet")));
        ASSERT_TRUE(clip.save_file(folder.file("riff.tessaro_clip")));
        const auto files = [&] {
            return std::vector<std::wstring>{p.file_path,
                                             t.file_path,
                                             t.groove->file_path,
                                             t.drum_map->file_path,
                                             slot.file_path,
                                             slot.current_program()->path,
                                             clip.path};
        };
        const std::vector<std::wstring> saved = files();
        for (const std::wstring& file : saved)
            ASSERT_FALSE(file.empty());
        // One edit as the clip editor makes it: its undo step, then the new note.
        clip.push_undo();
        clip.insert_event(960, midi_event(0x90, 64, 100, 480));
        p.set_playing(c.playing);

        std::atomic<bool> running{true};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            while (running.load()) {
                block();
                ++blocks;
            }
        });
        while (blocks.load() < 4)
            std::this_thread::yield();
        std::string session;
        std::thread host([&] { session = get_chunk(); });
        host.join();
        running = false;
        audio.join();

        EXPECT_TRUE(project_imp::reads_as_project(session));
        EXPECT_EQ(transport().playing, c.playing);
        EXPECT_EQ(files(), saved);
        EXPECT_EQ(p.current_file_path(4), folder.file("riff.tessaro_clip"));
        clip.undo();
        EXPECT_EQ(clip.events.size(), 1u) << "Undo took no step back";
        EXPECT_EQ(clip.events.count(960), 0u);
        clip.redo();
        EXPECT_EQ(clip.events.count(960), 1u) << "Redo brought the edit back";
    }
}

// Hosts save their session from a thread of their own while the audio thread plays, and while a
// session they set is read: every chunk is whole, and the race check runs this.
TEST_F(plugin_fixture, the_session_is_taken_while_the_rack_plays_and_while_a_session_is_read)
{
    gain_on_first_pair();
    {
        lock_scope hold(*project().project_lock);
        track_imp& t = project().track_at(0);
        for (int i = 0; i < 64; ++i)
            t.clip(0).events.emplace(i * 60, midi_event(0x90, 48 + i % 24, 100, 30));
        t.midi_output_port = 0;
    }
    project().name = L"Set by the host";
    const std::string session = get_chunk();
    project().name = L"Playing";
    project().set_playing(true);

    std::atomic<bool> running{true};
    std::atomic<int> taken{0}, broken{0};
    std::thread audio([&] {
        while (running.load()) {
            block();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread saver([&] {
        while (running.load()) {
            const std::string bytes = get_chunk();
            broken += bytes.empty() || !project_imp::reads_as_project(bytes) ? 1 : 0;
            ++taken;
        }
    });
    while (taken.load() < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(call(effSetChunk, 0, VstIntPtr(session.size()), const_cast<char*>(session.data())), 1);
    bool loaded = false;
    for (int i = 0; i < 2000 && !loaded; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock_scope gate(plugin->application->imp->worker_gate);
        loaded = project().name == L"Set by the host";
    }
    const int before = taken.load();
    while (taken.load() < before + 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running = false;
    audio.join();
    saver.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(broken.load(), 0) << "of " << taken.load() << " chunks";
}

// The host's session comes back as it was saved: host sync as it was, the position following the
// host's transport from then on, and no clock of its own for a rack saved while playing, which the
// host (or the user) starts. The standalone program reads the same bytes as a project file: host
// sync off, and a song saved while playing starts from the top.
TEST_F(plugin_fixture, a_session_comes_back_with_its_host_sync_and_starts_no_clock_of_its_own)
{
    struct saved {
        bool sync, playing;
    };
    for (const saved c : {saved{true, true}, saved{true, false}, saved{false, true}, saved{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "host sync " << c.sync << ", playing " << c.playing);
        make();
        const std::wstring name = L"Session " + std::to_wstring(c.sync) + std::to_wstring(c.playing);
        project().name = name;
        record.time = VstTimeInfo{};
        record.time.tempo = 120.0;
        record.time.sampleRate = 48000.0;
        record.time.ppqPos = 8.0;
        record.time.flags = c.playing ? kVstTransportPlaying : 0;
        project().request_host_sync(c.sync);
        // Without host sync the rack plays by its own clock.
        project().set_playing(!c.sync && c.playing);
        block();
        block();
        ASSERT_EQ(project().host_sync, c.sync);
        ASSERT_EQ(transport().playing, c.playing);
        const std::string bytes = get_chunk();
        ASSERT_FALSE(bytes.empty());

        // The host opens its session again, stopped at another position.
        make();
        record.time.flags = 0;
        record.time.ppqPos = 24.0;
        ASSERT_EQ(call(effSetChunk, 0, VstIntPtr(bytes.size()), const_cast<char*>(bytes.data())), 1);
        ASSERT_TRUE(wait_for_session(name));
        for (int n = 0; n < 20; ++n)
            block();
        EXPECT_EQ(project().host_sync, c.sync);
        EXPECT_FALSE(transport().playing) << "the rack started a clock of its own";
        if (c.sync) {
            record.time.flags = kVstTransportPlaying;
            record.time.ppqPos = 30.0;
            block();
            EXPECT_TRUE(transport().playing);
            EXPECT_EQ(transport().song_position, 30.0);
        }

        // The standalone program: the same bytes as a project.
        data_folder other;
        instance standalone(other.path());
        standalone.imp->create_project();
        project_imp& p = *standalone.imp->project;
        ASSERT_TRUE(standalone.imp->load_project_bytes(L"", bytes));
        EXPECT_EQ(p.name, name);
        EXPECT_FALSE(p.host_sync_request);
        EXPECT_NE(p.pending_transport_requests() & project_imp::bit_host_sync, 0u);
        EXPECT_EQ(bool(p.play_request), c.playing);
    }
}

// The host's session reopens as it was saved: at its position, "Rewind on Stop" on, and with the
// fader raised by hand after the last recall of a track state, which stays the current one with no
// recall waiting. Taken again, the session holds the same bytes.
TEST_F(plugin_fixture, a_session_reopens_at_its_position_with_the_mix_saved_after_the_last_recall)
{
    const auto rewind_on_stop = [this] {
        plugin->application->imp->settings->set_flag(option_rewind_on_stop, true);
    };
    rewind_on_stop();
    project().name = L"Mix";
    // A track that runs: its states are recalled in its blocks.
    gain_on_first_pair();
    track_imp& t = project().track_at(0);
    t.volume = 0.5f;
    t.scene(2).capture();
    t.volume = 2.0f;
    t.select_scene(2, true);
    block();
    ASSERT_EQ(t.volume, 0.5f) << "the recall";
    t.volume = 1.6f;
    project().set_playing(true);
    block();
    project().set_playing(false);
    block();
    project().request_position(8.0);
    block();
    block();
    ASSERT_EQ(transport().song_position, 8.0);
    const std::string bytes = get_chunk();
    ASSERT_FALSE(bytes.empty());

    make();
    rewind_on_stop();
    ASSERT_EQ(call(effSetChunk, 0, VstIntPtr(bytes.size()), const_cast<char*>(bytes.data())), 1);
    ASSERT_TRUE(wait_for_session(L"Mix"));
    for (int n = 0; n < 20; ++n)
        block();
    track_imp& reopened = project().track_at(0);
    EXPECT_EQ(transport().song_position, 8.0);
    EXPECT_EQ(reopened.volume, 1.6f);
    EXPECT_EQ(reopened.current_scene, 2);
    EXPECT_EQ(reopened.pending_scene, -1);
    EXPECT_TRUE(get_chunk() == bytes) << "the session taken again differs";
}

// A session a newer version of the plug-in saved, as a whole or in a track it holds: the worker
// refuses it and says why, and the rack plays on as it was.
TEST_F(plugin_fixture, a_session_of_a_newer_version_is_refused_and_leaves_the_rack_as_it_was)
{
    gain_on_first_pair();
    project().name = L"Newer";
    const std::string saved = get_chunk();
    project().name = L"Playing";
    for (const auto& [from, to] :
         {std::pair{"archive 3 0 27 ", "archive 3 0 28 "}, std::pair{" 64 0 27 ", " 64 0 28 "}}) {
        std::string bytes = saved;
        const auto at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, std::strlen(from), to);
        plugin->take_notices();
        ASSERT_EQ(call(effSetChunk, 0, VstIntPtr(bytes.size()), bytes.data()), 1) << from;
        std::vector<std::pair<std::wstring, std::wstring>> told;
        for (int i = 0; i < 2000 && told.empty(); ++i) {
            block();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            told = plugin->take_notices();
        }
        ASSERT_EQ(told.size(), 1u) << from;
        EXPECT_EQ(told[0].first, L"Session");
        EXPECT_NE(told[0].second.find(L"saved by a newer version of Tessaro"), std::wstring::npos)
            << to_utf8(told[0].second);
        lock_scope gate(plugin->application->imp->worker_gate);
        EXPECT_EQ(project().name, L"Playing") << from;
        EXPECT_NE(project().track_at(0).slot(0).plugin, nullptr) << from;
    }
    const std::string log = read_bytes(folder.dir / "Logs" / "plugin_vst.log");
    EXPECT_NE(
        log.find("Session: The project in the host's session could not be loaded. It was saved by a newer"),
        std::string::npos)
        << log;

    // The same project as a songlist entry that a program change asks for: the worker refuses it
    // and tells the editor, as it tells every song that does not load.
    std::string bytes = saved;
    bytes.replace(bytes.find("archive 3 0 27 "), 15, "archive 3 0 28 ");
    const fs::path song = folder.dir / "Newer.tessaro_project";
    write_bytes(song, bytes);
    plugin->application->imp->settings->imp->songs->set_entry(3, from_utf8(song.string()));
    plugin->take_notices();
    std::thread([&] { plugin->application->imp->request_song(3); }).join();
    std::vector<std::pair<std::wstring, std::wstring>> told;
    for (int i = 0; i < 2000 && told.empty(); ++i) {
        block();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        told = plugin->take_notices();
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, L"Error");
    EXPECT_NE(told[0].second.find(from_utf8(song.string())), std::wstring::npos) << to_utf8(told[0].second);
    EXPECT_NE(told[0].second.find(L"saved by a newer version of Tessaro"), std::wstring::npos)
        << to_utf8(told[0].second);
    lock_scope gate(plugin->application->imp->worker_gate);
    EXPECT_EQ(project().name, L"Playing");
    EXPECT_TRUE(project().file_path.empty());
}

// A session the plug-in did not load (a newer version's project, a damaged one, bytes that are no
// project) is what the host's session keeps, and the notice says so: the chunk handed back is those
// same bytes while the host plays on and the window opens. Once the rack is changed here, the
// session holds the rack from then on, even when the change is undone.
TEST_F(plugin_fixture, a_session_that_did_not_load_is_kept_until_the_rack_is_changed)
{
    gain_on_first_pair();
    project().name = L"Elsewhere";
    const std::string saved = get_chunk();
    project().name = L"Here";
    std::string newer = saved;
    newer.replace(newer.find("archive 3 0 27 "), 15, "archive 3 0 28 ");
    // The host plays and drives the transport: position, tempo and loop move block by block.
    record.time = VstTimeInfo{};
    record.time.sampleRate = 48000.0;
    record.time.tempo = 120.0;
    record.time.cycleEndPos = 8.0;
    record.time.flags = kVstTransportPlaying;
    project().request_host_sync(true);
    auto host_plays = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            record.time.ppqPos += 0.25;
            record.time.tempo += 1.0;
            record.time.flags ^= kVstTransportCycleActive;
            block();
        }
    };
    host_plays(2);
    ASSERT_TRUE(project().host_sync);
    instance_imp& app = *plugin->application->imp;
    const struct {
        const char* name;
        std::string bytes;
        const wchar_t* told;
        const char* edit;
        std::function<void()> change, undo;
    } cases[] = {
        {"newer", newer, L"It was saved by a newer version of Tessaro", "a track renamed",
         [&] { project().track_at(0).set_name(L"Bass"); }, [&] { project().track_at(0).set_name(L""); }},
        {"damaged", saved.substr(0, saved.size() * 2 / 3), L"it is damaged or incomplete", "a note added",
         [&] { project().track_at(1).clip(0).insert_event(0, midi_event(0x90, 60, 100, 480)); },
         [&] { project().track_at(1).clip(0).reset(); }},
        {"no project", "not a project", L"holds no project for this plug-in", "another track selected",
         [&] { project().select_track(5); }, [&] { project().select_track(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugin->take_notices();
        call(effSetChunk, 0, VstIntPtr(c.bytes.size()), const_cast<char*>(c.bytes.data()));
        std::vector<std::pair<std::wstring, std::wstring>> told;
        for (int i = 0; i < 2000 && told.empty(); ++i) {
            host_plays(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            told = plugin->take_notices();
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, L"Session");
        EXPECT_NE(told[0].second.find(c.told), std::wstring::npos) << to_utf8(told[0].second);
        EXPECT_NE(told[0].second.find(L"host's session keeps"), std::wstring::npos)
            << to_utf8(told[0].second);
        EXPECT_NE(told[0].second.find(L"until the rack is changed in this plug-in."), std::wstring::npos)
            << to_utf8(told[0].second);
        EXPECT_TRUE(get_chunk() == c.bytes) << "the session gave the rack in place of what it held";
        host_plays(20);
        EXPECT_TRUE(get_chunk() == c.bytes) << "the host's transport counted as a change of the rack";
        {
            // The window opens on the rack, as the editor's first frame shows it.
            lock_scope gate(app.worker_gate);
            dialog& main = *plugin->main_window().main;
            app.post_change(change_project);
            main.imp().deliver_changes();
            main.imp().run_frame();
        }
        EXPECT_TRUE(get_chunk() == c.bytes) << "opening the window counted as a change of the rack";
        {
            lock_scope gate(app.worker_gate);
            EXPECT_EQ(project().name, L"Here");
            EXPECT_NE(project().track_at(0).slot(0).plugin, nullptr);
            c.change();
        }
        const std::string session = get_chunk();
        EXPECT_FALSE(session == c.bytes) << c.edit << " left the session on the bytes that did not load";
        EXPECT_TRUE(project_imp::reads_as_project(session));
        {
            lock_scope gate(app.worker_gate);
            EXPECT_TRUE(project().archive_copy() == session) << "the session is not the rack";
            c.undo();
        }
        EXPECT_FALSE(get_chunk() == c.bytes) << c.edit << " undone brought the bytes back";
    }
}

// The transport bar's sync control asks for the opposite of the host sync it shows; the engine
// takes it at its next block, and from the block after it the host's time fills the record.
TEST_F(plugin_fixture, the_sync_control_toggles_host_sync_and_two_clicks_return_it)
{
    gui_transport_imp& t = plugin->main_window().root->imp_root().transport->imp_transport();
    ASSERT_TRUE(t.sync_button->is_enabled());
    auto click = [&] {
        t.sync_button->on_mouse(mouse_left_press, point());
        t.sync_button->on_mouse(mouse_left_click, point());
    };
    record.time.tempo = 150.0;
    record.time.ppqPos = 10.25;
    record.time.sampleRate = 44100.0;
    record.time.flags = kVstTransportPlaying;
    block();
    const bool first = project().host_sync;
    ASSERT_FALSE(first);

    click();
    EXPECT_TRUE(t.sync_button->is_selected()) << "the control shows the state asked for";
    EXPECT_FALSE(t.start_button->is_enabled()) << "the host drives the transport";
    EXPECT_FALSE(t.tempo_box->is_enabled());
    EXPECT_EQ(project().host_sync, first) << "nothing changes before the block";
    block();
    EXPECT_NE(project().host_sync, first);
    block();
    EXPECT_EQ(transport().tempo, 150.0);
    EXPECT_EQ(transport().song_position, 10.25);
    EXPECT_TRUE(transport().playing);
    plugin->application->on_tick();
    EXPECT_TRUE(t.sync_button->is_selected());
    EXPECT_EQ(t.position_display->text(), L"3 : 3 : 240") << "the host's position shows";

    click();
    block();
    EXPECT_EQ(project().host_sync, first);
    plugin->application->on_tick();
    EXPECT_FALSE(t.sync_button->is_selected());
    EXPECT_TRUE(t.start_button->is_enabled());
    EXPECT_TRUE(t.tempo_box->is_enabled());

    // Two clicks before the engine's block cancel out.
    click();
    click();
    block();
    EXPECT_EQ(project().host_sync, first);
    plugin->application->on_tick();
    EXPECT_FALSE(t.sync_button->is_selected());
}

// The audio options page sets the host's pairs for the next start: the host keeps the pins it was
// given until it creates the plug-in again.
TEST_F(plugin_fixture, pairs_chosen_on_the_audio_page_reach_the_host_when_it_makes_the_plugin_again)
{
    auto page = [&]() -> gui_options_audio_imp& {
        return plugin->main_window().root->imp_root().options_main->imp_options().audio->imp_audio();
    };
    ASSERT_TRUE(page().host_form);
    EXPECT_EQ(page().inputs_value->text(), L"8");
    EXPECT_EQ(page().outputs_value->text(), L"8");
    dialog_script::begin();
    dialog_script::add_answer(3);
    page().choose_input_pairs();
    ASSERT_EQ(dialog_script::records().size(), 1u);
    const std::vector<std::wstring>& items = dialog_script::records()[0].items;
    ASSERT_EQ(items.size(), 16u);
    EXPECT_EQ(items.front(), L"1");
    EXPECT_EQ(items.back(), L"16");
    dialog_script::end();
    EXPECT_EQ(page().inputs_value->text(), L"8 (4 after restart)");
    EXPECT_EQ(page().outputs_value->text(), L"8");
    EXPECT_EQ(effect->numInputs, 16);
    EXPECT_EQ(effect->numOutputs, 16);

    plugin.reset();
    make();
    EXPECT_EQ(effect->numInputs, 8);
    EXPECT_EQ(effect->numOutputs, 16);
    EXPECT_EQ(page().inputs_value->text(), L"4");
    EXPECT_EQ(page().outputs_value->text(), L"8");
    // The host's pairs are what the tracks reach: input pair 4 is channels 6 and 7, pair 5 is off.
    {
        lock_scope hold(*project().project_lock);
        track_imp& t = project().track_at(0);
        t.slot(0).load_plugin(L"\\plugin_audio_gain", true);
        t.audio_output_port = 0;
        for (int pair : {3, 4}) {
            t.audio_input_port = pair;
            project().rebuild_track_order();
            EXPECT_EQ(t.input_left, pair == 3 ? 6 : -1);
            EXPECT_EQ(t.input_right, pair == 3 ? 7 : -1);
        }
    }
}

TEST_F(plugin_fixture, host_positions_set_the_beat_and_bar_crossings)
{
    project().host_sync = true;
    const struct {
        double position;
        bool playing;
        bool beat;
        bool bar;
    } steps[] = {
        {0.0, true, false, false}, {3.7, true, true, false},  {3.9, true, true, true},
        {4.1, true, false, false}, {5.7, true, true, false},  {5.9, true, true, false},
        {8.0, true, true, false},  {2.0, true, false, false}, {9.0, false, false, false},
    };
    for (const auto& s : steps) {
        record.time.ppqPos = s.position;
        record.time.tempo = 120.0;
        record.time.flags = s.playing ? kVstTransportPlaying : 0;
        plugin->sync_host_time();
        EXPECT_EQ(bool(transport().beat_ahead), s.beat) << s.position;
        EXPECT_EQ(bool(transport().bar_ahead), s.bar) << s.position;
        EXPECT_EQ(transport().song_position, s.playing ? s.position : 2.0) << s.position;
    }
    record.time.cycleStartPos = 8.0;
    record.time.cycleEndPos = 4.0;
    plugin->sync_host_time();
    EXPECT_EQ(transport().loop_length, 0.0);

    // A host without time information leaves the record alone.
    record.give_time = false;
    transport().tempo = 77.0;
    plugin->sync_host_time();
    EXPECT_EQ(transport().tempo, 77.0);
}

// A host block longer than the announced size runs in pieces; under host sync each piece plays
// from its own position, so the last one of 256 frames in pieces of 64 starts 192 frames in.
TEST_F(plugin_fixture, under_host_sync_each_piece_of_a_long_block_plays_from_its_own_position)
{
    call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    call(effSetBlockSize, 0, 64);
    project().host_sync = true;
    record.time.sampleRate = 48000.0;
    record.time.samplePos = 96000.0;
    record.time.tempo = 120.0;
    record.time.ppqPos = 4.0;
    record.time.flags = kVstTransportPlaying;
    std::vector<std::vector<float>> buffers(16, std::vector<float>(256, 0.0f));
    std::vector<float*> pointers;
    for (auto& c : buffers)
        pointers.push_back(c.data());
    effect->processReplacing(effect, pointers.data(), pointers.data(), 256);
    // 120 quarters a minute at 48 kHz: 24000 frames a quarter.
    EXPECT_NEAR(transport().song_position, 4.0 + 192.0 / 24000.0, 1e-9);
    EXPECT_EQ(transport().sample_counter, 96000 + 192);
    // The next host block starts where the host says.
    record.time.ppqPos = 4.5;
    record.time.samplePos = 108000.0;
    effect->processReplacing(effect, pointers.data(), pointers.data(), 64);
    EXPECT_EQ(transport().song_position, 4.5);
    EXPECT_EQ(transport().sample_counter, 108000);
}

TEST_F(plugin_fixture, semisync_takes_only_the_host_tempo)
{
    plugin->application->imp->settings->set_flag(12, true);
    record.time.tempo = 133.0;
    record.time.ppqPos = 17.0;
    record.time.flags = kVstTransportPlaying;
    plugin->sync_host_time();
    EXPECT_EQ(record.time_mask, kVstTempoValid);
    EXPECT_EQ(transport().tempo, 133.0);
    EXPECT_NE(transport().song_position, 17.0);
}

TEST_F(plugin_fixture, sample_rate_and_block_size_reach_the_engine_and_wait_for_the_project_lock)
{
    call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    call(effSetBlockSize, 0, 64);
    EXPECT_EQ(platform().sample_rate(), 48000.0);
    EXPECT_EQ(platform().block_size(), 64);
    block();
    EXPECT_EQ(transport().sample_rate, 48000.0);

    std::atomic<bool> done{false};
    std::thread other;
    {
        lock_scope hold(*project().project_lock);
        other = std::thread([&] {
            call(effSetBlockSize, 0, 128);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done);
    }
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(platform().block_size(), 128);
}

// A host that announces larger blocks from its own thread while blocks run: the input copy grows
// under the project lock and a block writes it only while holding that lock (a use after free or a
// data race otherwise; run under the sanitizers).
TEST_F(plugin_fixture, block_sizes_announced_during_blocks_leave_the_input_copy_alone)
{
    gain_on_first_pair();
    std::atomic<bool> stop{false};
    // Each size beyond the ones before (the plug-in starts at 1024) makes the copy grow.
    std::thread host([&] {
        for (int frames = 1025; frames < 4096 && !stop; ++frames)
            call(effSetBlockSize, 0, frames);
    });
    for (int n = 0; n < 1500; ++n) {
        for (int c = 0; c < 2; ++c)
            std::fill(in[std::size_t(c)].begin(), in[std::size_t(c)].end(), 0.5f);
        block();
        // A block passes the input through the gain or, when the lock was taken, is silent.
        const float first = out[0][0];
        ASSERT_TRUE(std::isfinite(first) && std::fabs(first) <= 0.5001f) << first;
    }
    stop = true;
    host.join();
    for (int n = 0; n < 4; ++n)
        block();
    EXPECT_NEAR(out[0][63], 0.5f, 1e-4f) << "with no announcement under way the input passes again";
}

TEST_F(plugin_fixture, midi_for_the_host_goes_out_in_one_list_of_any_length)
{
    std::multimap<int, midi_event> events;
    for (int i = 0; i < 40; ++i)
        events.emplace(i, midi_event(0x90, 0x80 | i, 0xFF));
    plugin->send_midi_events(events);
    ASSERT_EQ(record.sent_lists, 1);
    ASSERT_EQ(record.sent.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        const VstMidiEvent& m = record.sent[std::size_t(i)];
        EXPECT_EQ(m.type, kVstMidiType);
        EXPECT_EQ(m.byteSize, 24);
        EXPECT_EQ(m.deltaFrames, i);
        EXPECT_EQ(static_cast<unsigned char>(m.midiData[0]), 0x90);
        EXPECT_EQ(m.midiData[1], i);
        EXPECT_EQ(m.midiData[2], 0x7F);
    }
    plugin->send_midi_events({});
    EXPECT_EQ(record.sent_lists, 2);
}

TEST_F(plugin_fixture, construction_and_release_leave_the_temporary_folder_alone)
{
    EXPECT_FALSE(plugin->application->settings_loaded);
    plugin.reset();
    write_bytes(folder.dir / "Temp" / "running.tmp", "x");
    make();
    // The settings the first instance saved are read: no first-run set-up this time.
    EXPECT_TRUE(plugin->application->settings_loaded);
    plugin.reset();
    EXPECT_TRUE(fs::exists(folder.dir / "Temp" / "running.tmp"));
    make();
}

TEST_F(plugin_fixture, without_a_display_the_editor_reports_its_size_and_does_not_open)
{
    unsetenv("DISPLAY");
    EXPECT_NE(effect->flags & effFlagsHasEditor, 0);
    ERect* r = nullptr;
    ASSERT_EQ(call(effEditGetRect, 0, 0, &r), 1);
    ASSERT_NE(r, nullptr);
    const size built = plugin->main_window().root->get_size();
    EXPECT_EQ(r->right - r->left, built.width);
    EXPECT_EQ(r->bottom - r->top, built.height);
    EXPECT_GT(built.width, 0);
    EXPECT_EQ(call(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(0x400001))), 0);
    call(effEditIdle);
    call(effEditClose);
    EXPECT_FALSE(plugin->application->imp->main_window_visible());
}
