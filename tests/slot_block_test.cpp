// The slot's block: the MIDI filter and its transformations, controllers and
// programs, hanging notes, the audio mix and routing, and the event callbacks.
#include "slot_test_support.h"

#include "core/engine/event_pool.h"

#include "core/plugins/slot_event_queue.h"
#include "core/plugins/slot_hold.h"
#include "plugins/fake_host.h"
#include "tests/allocation_hook.h"
#include "tests/scoped_environment.h"
#include "tests/vstplugins/vst_test_support.h"

#include <cstring>
#include <thread>

using namespace slot_test;

std::atomic<bool> counting_allocations{false};
std::atomic<long> allocation_count{0};

namespace
{
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (counting_allocations)
                ++allocation_count;
        },
    true);
} // namespace

namespace
{

constexpr int frames = 16;

midi_event message(int status, int d1, int d2)
{
    midi_event e;
    e.message = status | (d1 << 8) | (d2 << 16);
    return e;
}

class SlotBlock : public slot_fixture
{
  protected:
    SlotBlock() : slot_fixture("slot_block") {}

    void load(const std::function<void(fake_plugin&)>& shape = {}, int block = frames)
    {
        services.shape = shape;
        ASSERT_TRUE(slot().load_plugin(L"fake", true));
        ASSERT_TRUE(slot().allocate_buffers(block));
    }

    // Runs one block with the given events and the track's stereo pairs (without an input pair when
    // the track has no input).
    void run(const event_map& in = {}, int n = frames, bool with_input = true)
    {
        in_left.assign(std::size_t(n), input_value);
        in_right.assign(std::size_t(n), input_value);
        out_left.assign(std::size_t(n), 0.0f);
        out_right.assign(std::size_t(n), 0.0f);
        out_events.clear();
        const audio_pair input = with_input ? audio_pair{in_left.data(), in_right.data()} : audio_pair{};
        slot().process_block(nullptr, -1, solo_active, nullptr, previous, input, {out_left.data(), out_right.data()},
                             n, in, out_events);
    }

    std::vector<slot_event> received_events() const
    {
        std::vector<slot_event> events;
        for (auto& [offset, e] : static_cast<fake_plugin*>(handle.imp->plugin)->received)
            events.push_back(e);
        return events;
    }

    float input_value = 0.0f;
    bool solo_active = false;
    plugin_imp* previous = nullptr;
    std::vector<float> in_left, in_right, out_left, out_right;
    event_map out_events;
};

// What a controller reset hands the instance for one channel, at offset 0.
std::vector<std::pair<int, slot_event>> slot_rest_state(int c)
{
    return {{0, {slot_event::pitch_wheel, c, 0, 64}}, {0, {slot_event::channel_pressure, c, 0, 0}},
            {0, {slot_event::controller, c, 1, 0}},   {0, {slot_event::controller, c, 11, 127}},
            {0, {slot_event::controller, c, 64, 0}},  {0, {slot_event::controller, c, 65, 0}},
            {0, {slot_event::controller, c, 66, 0}},  {0, {slot_event::controller, c, 67, 0}},
            {0, {slot_event::controller, c, 68, 0}},  {0, {slot_event::controller, c, 69, 0}}};
}

// A plug-in that reads its events (handing each back when asked), sends one note per block
// otherwise and allocates nothing itself.
class slot_quiet_instance : public plugin_interface
{
  public:
    slot_quiet_instance(host_interface* h, bool echo_) : host(h), echo(echo_) {}
    const wchar_t* id() override { return L"quiet"; }
    int output_count() override { return 1; }
    int output_channels(int) override { return 2; }
    int parameter_count() override { return 2; }
    bool sends_midi() override { return true; }
    bool uses_chunks() override { return true; }
    int get_chunk(void** data, bool) override
    {
        *data = stored;
        return 5;
    }
    void set_chunk(void* data, int size, bool) override
    {
        recalled = size == 5 && std::memcmp(data, "chunk", 5) == 0;
    }
    void process(transport_state*, float**, float** out, int n) override
    {
        for (int m = 0; m < n; ++m)
            out[0][m] = 0.5f;
        while (const slot_event* e = host->next_event()) {
            ++count;
            if (echo)
                host->send_event(host->event_offset(), e);
        }
        const slot_event note{slot_event::note_on, 0, 60, 100};
        if (!echo)
            host->send_event(1, &note);
    }
    host_interface* host;
    bool echo;
    int count = 0;
    char stored[6] = "chunk";
    bool recalled = false;
};

struct slot_quiet_services : test_services {
    bool echo = false;
    plugin_interface* create_plugin(std::wstring&, host_interface* host) override
    {
        return new slot_quiet_instance(host, echo);
    }
    void release_plugin(plugin_interface* p) override { delete p; }
};

struct midi_case {
    const char* what;
    int channel, low, high, root;
    bool transpose;
    midi_event in;
    std::vector<slot_event> expected;
};

} // namespace

TEST_F(SlotBlock, MidiFilterAndTransformations)
{
    const std::vector<midi_case> cases = {
        {"all channels", -1, 0, 127, 60, true, message(0x93, 60, 100), {{1, 3, 60, 100}}},
        {"other channel", 2, 0, 127, 60, true, message(0x93, 60, 100), {}},
        {"own channel", 3, 0, 127, 60, true, message(0x93, 60, 100), {{1, 3, 60, 100}}},
        {"root 48 raises 60 to 72", -1, 0, 127, 48, true, message(0x90, 60, 90), {{1, 0, 72, 90}}},
        {"range tested before transposition", -1, 50, 70, 48, true, message(0x90, 40, 90), {}},
        {"transpose off plays the root key", -1, 0, 127, 50, false, message(0x90, 90, 90), {{1, 0, 50, 90}}},
        {"clamped high", -1, 0, 127, 0, true, message(0x90, 100, 90), {{1, 0, 127, 90}}},
        {"clamped low", -1, 0, 127, 127, true, message(0x90, 10, 90), {{1, 0, 0, 90}}},
        {"velocity 0 is a note off", -1, 0, 127, 60, true, message(0x95, 61, 0), {{0, 5, 61, 0}}},
        {"note off drops its velocity", -1, 0, 127, 60, true, message(0x85, 61, 64), {{0, 5, 61, 0}}},
        {"controller", -1, 0, 127, 60, true, message(0xB2, 7, 100), {{5, 2, 7, 100}}},
        {"pitch wheel", -1, 0, 127, 60, true, message(0xE1, 23, 64), {{2, 1, 23, 64}}},
        {"channel pressure", -1, 0, 127, 60, true, message(0xD4, 90, 0), {{4, 4, 90, 0}}},
        {"polyphonic pressure dropped", -1, 0, 127, 60, true, message(0xA0, 60, 10), {}},
        {"system message dropped", -1, 0, 127, 60, true, message(0xF8, 0, 0), {}},
        {"controller filtered by channel", 1, 0, 127, 60, true, message(0xB2, 7, 100), {}},
        {"data bytes masked", -1, 0, 127, 60, true, message(0xB0, 0x87, 0xFF), {{5, 0, 7, 127}}},
    };
    load();
    for (const auto& c : cases) {
        slot().midi_channel = c.channel;
        slot().low_key = c.low;
        slot().high_key = c.high;
        slot().root_key = c.root;
        slot().transpose = c.transpose;
        fake().received.clear();
        run({{3, c.in}});
        EXPECT_EQ(received_events(), c.expected) << c.what;
        for (auto& [offset, e] : fake().received)
            EXPECT_EQ(offset, 3) << c.what;
    }
}

TEST_F(SlotBlock, ProgramChangesSelectStoredProgramsOrPassThru)
{
    load();
    fake().values[0] = 0.7f;
    slot().program_at(5)->capture(false);
    fake().values[0] = 0.1f;
    run({{0, message(0xC0, 5, 0)}});
    EXPECT_EQ(slot().current_program_index, 5);
    EXPECT_EQ(fake().values[0], 0.7f);
    EXPECT_TRUE(received_events().empty());

    slot().program_changes_thru = true;
    run({{1, message(0xC2, 9, 0)}});
    EXPECT_EQ(slot().current_program_index, 5);
    EXPECT_EQ(received_events(), (std::vector<slot_event>{{3, 2, 9, 0}}));
}

TEST_F(SlotBlock, AssignedControllersSetContinuousParametersOnly)
{
    load();
    auto& table = slot().parameters;
    table[0].remote_controller = 7;
    table[0].learned_minimum = 0.2f;
    table[0].learned_maximum = 0.6f;
    table[1].remote_controller = parainfo::pitch_wheel;
    table[2].remote_controller = 11; // stepped: passed on instead
    slot().mark_remote_map_stale();

    run({{0, message(0xB0, 7, 127)}});
    EXPECT_FLOAT_EQ(fake().values[0], 0.6f);
    run({{0, message(0xB0, 7, 0)}});
    EXPECT_FLOAT_EQ(fake().values[0], 0.2f);
    EXPECT_TRUE(received_events().empty());
    EXPECT_EQ(services.parameter_flags, 2);

    run({{0, message(0xE0, 5, 127)}});
    EXPECT_FLOAT_EQ(fake().values[1], 1.0f);
    run({{0, message(0xB0, 11, 5)}});
    EXPECT_EQ(received_events(), (std::vector<slot_event>{{5, 0, 11, 5}}));
    EXPECT_EQ(fake().integers[2], 0);

    // Two parameters on one controller both follow it.
    table[1].remote_controller = 7;
    slot().mark_remote_map_stale();
    run({{0, message(0xB0, 7, 127)}});
    EXPECT_FLOAT_EQ(fake().values[0], 0.6f);
    EXPECT_FLOAT_EQ(fake().values[1], 1.0f);
}

TEST_F(SlotBlock, AllNotesOffReleasesEveryHangingNoteOnce)
{
    load();
    run({{0, message(0x91, 64, 100)},
         {1, message(0x91, 64, 100)},
         {2, message(0x91, 64, 100)},
         {3, message(0x90, 10, 100)},
         {4, message(0x90, 10, 0)}});
    fake().received.clear();
    slot().request_all_notes_off();
    run();
    const std::vector<std::pair<int, slot_event>> three(3, {0, slot_event{0, 1, 64, 0}});
    EXPECT_EQ(fake().received, three);
    fake().received.clear();
    slot().request_all_notes_off();
    run();
    EXPECT_TRUE(fake().received.empty());
}

// A controller reset puts back at rest, first in the block (before the note offs and the block's
// events), each rest control the instance was handed a change of since the last reset or its load,
// whatever the value, on the channel it moved on; nothing else.
TEST_F(SlotBlock, AControllerResetPutsWhatMovedAtRestFirst)
{
    struct reset_case {
        const char* what;
        event_map played;
        std::vector<std::pair<int, slot_event>> expected;
    };
    const auto rest = [](int c, std::initializer_list<int> entries) {
        std::vector<std::pair<int, slot_event>> events;
        for (const int n : entries)
            events.push_back(slot_rest_state(c).at(std::size_t(n)));
        return events;
    };
    const std::vector<reset_case> cases = {
        {"notes and a program change move nothing",
         {{0, message(0x90, 60, 100)}, {1, message(0x80, 60, 0)}, {2, message(0xC3, 4, 0)}},
         {}},
        {"the wheel", {{0, message(0xE1, 0, 127)}}, rest(1, {0})},
        {"pressure", {{0, message(0xD2, 90, 0)}}, rest(2, {1})},
        {"each rest controller",
         {{0, message(0xB5, 69, 1)},
          {0, message(0xB5, 68, 1)},
          {0, message(0xB5, 67, 1)},
          {0, message(0xB5, 66, 1)},
          {0, message(0xB5, 65, 1)},
          {0, message(0xB5, 64, 1)},
          {0, message(0xB5, 11, 1)},
          {0, message(0xB5, 1, 1)}},
         rest(5, {2, 3, 4, 5, 6, 7, 8, 9})},
        {"a value at rest moves too",
         {{0, message(0xB0, 64, 0)}, {1, message(0xE0, 0, 64)}},
         rest(0, {0, 4})},
        {"volume, pan and other controllers are left alone",
         {{0, message(0xB0, 7, 20)},
          {0, message(0xB0, 10, 0)},
          {0, message(0xB0, 74, 9)},
          {0, message(0xB0, 0, 1)}},
         {}},
        {"channels in order, each once",
         {{0, message(0xB9, 1, 5)},
          {1, message(0xE2, 0, 0)},
          {2, message(0xB9, 1, 6)},
          {3, message(0xE2, 3, 9)}},
         [&] {
             auto events = rest(2, {0});
             for (const auto& e : rest(9, {2}))
                 events.push_back(e);
             return events;
         }()},
    };
    load();
    // The program change goes to the instance too.
    slot().program_changes_thru = true;
    for (const reset_case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.played);
        fake().received.clear();
        slot().request_controller_reset();
        run();
        EXPECT_EQ(fake().received, c.expected);
        // Once at rest, a second reset sends nothing.
        fake().received.clear();
        slot().request_controller_reset();
        run();
        EXPECT_TRUE(fake().received.empty());
    }
}

TEST_F(SlotBlock, AControllerResetComesBeforeTheNoteOffsAndTheBlocksEvents)
{
    load();
    // A controller assigned to a parameter does not reach the instance: it moved nothing there.
    slot().parameters[0].remote_controller = 1;
    slot().mark_remote_map_stale();
    run({{0, message(0xE1, 0, 127)},
         {1, message(0x94, 60, 100)},
         {2, message(0xB4, 66, 127)},
         {3, message(0xB1, 1, 127)}});
    fake().received.clear();
    slot().request_controller_reset();
    slot().request_all_notes_off();
    run({{3, message(0x91, 62, 90)}, {4, message(0xB1, 64, 127)}});
    std::vector<std::pair<int, slot_event>> expected = {slot_rest_state(1)[0], slot_rest_state(4)[6]};
    expected.push_back({0, {slot_event::note_off, 4, 60, 0}});
    expected.push_back({3, {slot_event::note_on, 1, 62, 90}});
    expected.push_back({4, {slot_event::controller, 1, 64, 127}});
    EXPECT_EQ(fake().received, expected);

    // What the block moved after the reset is reset by the next one.
    fake().received.clear();
    slot().request_controller_reset();
    run();
    EXPECT_EQ(fake().received, (std::vector<std::pair<int, slot_event>>{slot_rest_state(1)[4]}));

    // A new instance was never handed a change.
    run({{0, message(0x81, 62, 0)}, {1, message(0xB5, 64, 127)}});
    load();
    slot().request_controller_reset();
    run();
    EXPECT_TRUE(fake().received.empty());
}

// An instrument without audio inputs is handed silence while the track sends it none, also
// after a block that mixed the track's input into the pair it is handed.
TEST_F(SlotBlock, AnInstrumentIsHandedSilenceWhileTheTrackSendsNoInput)
{
    load();
    const std::vector<float> silence(frames, 0.0f);
    for (const float value : {0.0f, 0.5f, 0.0f, 0.25f}) {
        SCOPED_TRACE(value);
        input_value = value;
        run({}, frames, value != 0.0f);
        ASSERT_EQ(fake().seen_inputs.size(), 2u);
        EXPECT_EQ(fake().seen_inputs[0], std::vector<float>(frames, value));
        EXPECT_EQ(fake().seen_inputs[1], std::vector<float>(frames, value));
        run({}, frames, false);
        EXPECT_EQ(fake().seen_inputs[0], silence);
        EXPECT_EQ(fake().seen_inputs[1], silence);
    }
    // A longer block than the pair held silence for.
    ASSERT_TRUE(slot().allocate_buffers(2 * frames));
    input_value = 0.5f;
    run({}, 2 * frames);
    run({}, frames, false);
    run({}, 2 * frames, false);
    EXPECT_EQ(fake().seen_inputs[0], std::vector<float>(2 * frames, 0.0f));
}

// A controller that never lets go of a key: the count stops at 255, and the note offs still
// bring it back to 0 and no lower.
TEST_F(SlotBlock, HangingNotesAreCountedUpTo255)
{
    load();
    for (int i = 0; i < 300; ++i)
        run({{0, message(0x92, 70, 90)}});
    EXPECT_EQ(slot().sounding(2, 70), 255);
    for (int i = 0; i < 256; ++i)
        run({{0, message(0x82, 70, 0)}});
    EXPECT_EQ(slot().sounding(2, 70), 0);
    for (int i = 0; i < 300; ++i)
        run({{0, message(0x92, 70, 90)}});
    fake().received.clear();
    slot().request_all_notes_off();
    run();
    EXPECT_EQ(fake().received, (std::vector<std::pair<int, slot_event>>(255, {0, slot_event{0, 2, 70, 0}})));
    EXPECT_EQ(slot().sounding(2, 70), 0);
}

TEST_F(SlotBlock, EventsComeOutInOffsetOrderAndEqualOffsetsInArrivalOrder)
{
    load();
    run({{5, message(0x90, 60, 1)}, {2, message(0x90, 61, 2)}, {5, message(0x90, 62, 3)}});
    const std::vector<std::pair<int, slot_event>> expected = {
        {2, {1, 0, 61, 2}}, {5, {1, 0, 60, 1}}, {5, {1, 0, 62, 3}}};
    EXPECT_EQ(fake().received, expected);
    fake().received.clear();

    // Offsets outside the block are taken to its edges.
    run({{-4, message(0x90, 60, 1)}, {99, message(0x90, 61, 1)}});
    EXPECT_EQ(fake().received.front().first, 0);
    EXPECT_EQ(fake().received.back().first, frames - 1);

    // Outside a block with no events: null at once, offset -1.
    run();
    EXPECT_EQ(slot().event_count(), 0);
    EXPECT_EQ(slot().next_event(), nullptr);
    EXPECT_EQ(slot().event_offset(), -1);

    slot_event_queue q(1);
    q.push(4, {1, 0, 1, 0});
    q.push(1, {1, 0, 2, 0});
    q.push(4, {1, 0, 3, 0});
    q.push(1, {1, 0, 4, 0});
    std::vector<int> keys;
    for (auto& e : q)
        keys.push_back(e.event.data1);
    EXPECT_EQ(keys, (std::vector<int>{2, 4, 1, 3}));
}

TEST_F(SlotBlock, InstanceMidiReachesTheTrackUnlessThru)
{
    load([](fake_plugin& p) {
        p.midi_out = true;
        p.to_send = {{4, {1, 2, 60, 0}}, {1, {0, 2, 61, 99}}, {1, {5, 3, 7, 200}}, {2, {2, 0, 1, 64}},
                     {2, {3, 0, 4, 0}},  {2, {4, 0, 50, 0}},  {3, {6, 0, 1, 1}}};
    });
    EXPECT_FALSE(slot().midi_thru);
    run();
    std::vector<std::pair<int, int>> got;
    for (auto& [offset, e] : out_events)
        got.emplace_back(offset, e.message);
    const std::vector<std::pair<int, int>> expected = {
        {1, 0x92 | 61 << 8},           {1, 0xB3 | 7 << 8 | (200 & 0x7F) << 16},
        {2, 0xE0 | 1 << 8 | 64 << 16}, {2, 0xC0 | 4 << 8},
        {2, 0xD0 | 50 << 8},           {4, 0x92 | 60 << 8}};
    EXPECT_EQ(got, expected);

    slot().midi_thru = true;
    run();
    EXPECT_TRUE(out_events.empty());
}

TEST_F(SlotBlock, DefaultLevelAndPanAreExactUnity)
{
    load([](fake_plugin& p) { p.output_value = 0.3f; });
    for (int block = 0; block < 3; ++block) {
        run();
        for (int m = 0; m < frames; ++m) {
            ASSERT_EQ(out_left[std::size_t(m)], 0.3f);
            ASSERT_EQ(out_right[std::size_t(m)], 0.3f);
        }
    }
}

TEST_F(SlotBlock, MonoBusesFeedBothSidesAndUnusedInputsStaySilent)
{
    load([](fake_plugin& p) {
        p.inputs = {1, 2};
        p.outputs = {1};
        p.output_value = 0.25f;
    });
    input_value = 0.5f;
    run();
    const auto& seen = fake().seen_inputs;
    ASSERT_EQ(seen.size(), 3u);
    // Channel 0 carries the track's input; the second bus is never filled by the slot.
    EXPECT_EQ(seen[0][0], 0.5f);
    EXPECT_EQ(seen[1][0], 0.5f);
    EXPECT_EQ(seen[2], std::vector<float>(frames, 0.0f));
    // An effect: nothing of the dry input in the mix, the mono bus on both sides.
    EXPECT_EQ(out_left[5], 0.25f);
    EXPECT_EQ(out_right[5], 0.25f);
    EXPECT_EQ(slot().output_channel(1)[3], 0.25f);
}

TEST_F(SlotBlock, MonoInputIsCopiedToBothChannels)
{
    load([](fake_plugin& p) { p.inputs = {1}; });
    input_value = 0.5f;
    run();
    EXPECT_EQ(fake().seen_inputs.size(), 2u);
    EXPECT_EQ(fake().seen_inputs[1], fake().seen_inputs[0]);
}

TEST_F(SlotBlock, MuteSilencesTheDirectOutputButNotTheChain)
{
    load([](fake_plugin& p) { p.output_value = 0.5f; }, 4096);
    slot().mute = true;
    for (int i = 0; i < 3; ++i)
        run({}, 4096);
    EXPECT_EQ(out_left[4095], 0.0f);
    EXPECT_EQ(out_right[4095], 0.0f);
    EXPECT_EQ(slot().output_channel(0)[4095], 0.5f);

    // Soloed in a track with a solo active, it plays again.
    slot().solo = true;
    solo_active = true;
    for (int i = 0; i < 3; ++i)
        run({}, 4096);
    EXPECT_EQ(out_left[4095], 0.5f);
}

TEST_F(SlotBlock, OutputBusesAreRoutedIntoTheMixTracksOrNowhere)
{
    load([](fake_plugin& p) {
        p.outputs = {2, 2, 1};
        p.output_value = 0.25f;
        p.effect = true;
        p.inputs = {2};
    });
    services.track_inputs[5].assign(2 * frames, 0.0f);
    slot().output_routing = {-2, 5, -1};
    EXPECT_TRUE(slot().output_connected(0));
    EXPECT_TRUE(slot().output_connected(1));
    EXPECT_FALSE(slot().output_connected(2));
    EXPECT_TRUE(slot().output_connected(3));
    run();
    EXPECT_EQ(out_left[0], 0.25f);
    EXPECT_EQ(out_right[0], 0.25f);
    EXPECT_EQ(services.track_inputs[5][0], 0.25f);
    EXPECT_EQ(services.track_inputs[5][frames], 0.25f);

    // A bus beyond the routing table goes into the slot's own mix.
    slot().output_routing = {-1};
    run();
    EXPECT_EQ(out_left[0], 0.5f);
}

TEST_F(SlotBlock, ChainedSlotTakesThePreviousOutputThroughOutputBAndInputB)
{
    slot_handle first;
    plugin_imp::create(app.get(), first, &services);
    services.shape = [](fake_plugin& p) { p.output_value = 0.5f; };
    ASSERT_TRUE(first->load_plugin(L"fake", true));
    ASSERT_TRUE(first->allocate_buffers(frames));
    load([](fake_plugin& p) {
        p.inputs = {2};
        p.pass_input = true;
        p.effect = true;
    });
    std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
    event_map none, out;
    first->process_block(nullptr, -1, false, nullptr, nullptr, {l.data(), r.data()}, {ol.data(), orr.data()},
                         frames, none, out);
    previous = first.get();
    input_value = 0.125f;
    run();
    // Input A x track input + Input B x Output B x previous output, all at 1.0.
    EXPECT_EQ(fake().seen_inputs[0][0], 0.625f);
    EXPECT_EQ(out_left[0], 0.625f);
    first.delete_plugin_imp();
}

TEST_F(SlotBlock, SteadyStateBlocksDoNotAllocate)
{
    slot_quiet_services quiet_world;
    slot_handle h;
    plugin_imp::create(app.get(), h, &quiet_world);
    ASSERT_TRUE(h->load_plugin(L"quiet", false));
    ASSERT_TRUE(h->allocate_buffers(frames));
    h->parameters[0].remote_controller = 7;
    h->mark_remote_map_stale();
    event_map in, out;
    for (int i = 0; i < 200; ++i)
        in.emplace(i % frames, message(i % 2 ? 0x80 : 0x90, 40 + i % 50, 100));
    in.emplace(3, message(0xB0, 7, 64));
    in.emplace(4, message(0xE0, 0, 64));
    // A program change recalls a stored chunk.
    h->program_at(2)->capture(false);
    in.emplace(5, message(0xC0, 2, 0));
    std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
    auto block = [&] {
        // The track hands the slot's output events back to the pool once it has passed them on.
        event_pool::local().recycle(out);
        h->process_block(nullptr, -1, false, nullptr, nullptr, {l.data(), r.data()}, {ol.data(), orr.data()},
                         frames, in, out);
    };
    block();
    h->request_all_notes_off();
    h->request_controller_reset();
    // The counter sees allocations at all.
    counting_allocations = true;
    ::operator delete(::operator new(16));
    counting_allocations = false;
    ASSERT_EQ(allocation_count, 1);
    allocation_count = 0;
    counting_allocations = true;
    for (int i = 0; i < 10; ++i) {
        block();
        h->request_all_notes_off();
        h->request_controller_reset();
        h->mark_remote_map_stale();
    }
    counting_allocations = false;
    EXPECT_EQ(allocation_count, 0);
    EXPECT_EQ(out.size(), 1u); // the instance's note reached the track
    auto& instance = *static_cast<slot_quiet_instance*>(h->plugin);
    EXPECT_GT(instance.count, 2000);
    EXPECT_TRUE(instance.recalled);
    h.delete_plugin_imp();
}

// The block that serves a reset of every rest control on all 16 channels and a note off for every
// key of every channel, with events of its own, allocates nothing, also where the instance hands
// all of it back (a MIDI stage). Keys struck more often than that leave their other note offs to
// the next blocks, which allocate nothing either.
TEST_F(SlotBlock, ABlockServingAFullRestStateAndEveryHangingNoteDoesNotAllocate)
{
    slot_quiet_services quiet_world;
    quiet_world.echo = true;
    slot_handle h;
    plugin_imp::create(app.get(), h, &quiet_world);
    ASSERT_TRUE(h->load_plugin(L"quiet", false));
    ASSERT_TRUE(h->allocate_buffers(frames));
    auto& instance = *static_cast<slot_quiet_instance*>(h->plugin);
    event_map out;
    std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
    auto block = [&](const event_map& in) {
        event_pool::local().recycle(out);
        instance.count = 0;
        h->process_block(nullptr, -1, false, nullptr, nullptr, {l.data(), r.data()}, {ol.data(), orr.data()},
                         frames, in, out);
    };
    // Blocks of a few hundred events: every key of every channel struck `strikes` times, every rest
    // control moved on every channel.
    const auto hold_every_key = [&](int strikes) {
        for (int c = 0; c < 16; ++c) {
            event_map in;
            for (int k = 0; k < 128; ++k)
                for (int n = 0; n < strikes; ++n)
                    in.emplace(k % frames, message(0x90 + c, k, 100));
            in.emplace(0, message(0xE0 + c, 0, 0));
            in.emplace(0, message(0xD0 + c, 9, 0));
            for (const int cc : {1, 11, 64, 65, 66, 67, 68, 69})
                in.emplace(0, message(0xB0 + c, cc, 100));
            block(in);
        }
    };
    // As many events of the block's own as a slot keeps room for besides.
    event_map own;
    const int own_count = int(slot_event_queue::block_capacity);
    for (int i = 0; i < own_count; ++i)
        own.emplace(i % frames, message(0xBF, 7, i % 128));
    const event_map none;

    hold_every_key(1);
    h->request_controller_reset();
    h->request_all_notes_off();
    counting_allocations = true;
    block(own);
    counting_allocations = false;
    EXPECT_EQ(allocation_count, 0);
    EXPECT_EQ(instance.count, 16 * 10 + 16 * 128 + own_count);
    EXPECT_EQ(out.size(), std::size_t(16 * 128 + own_count))
        << "the echoed note offs and events are passed on";
    for (const auto& [c, k] : {std::pair{0, 0}, {7, 64}, {15, 127}})
        EXPECT_EQ(h->sounding(c, k), 0);

    // Twice as many: the rest come in the next block.
    hold_every_key(2);
    h->request_all_notes_off();
    allocation_count = 0;
    counting_allocations = true;
    block(none);
    const int first = instance.count;
    block(none);
    const int second = instance.count;
    block(none);
    const int third = instance.count;
    counting_allocations = false;
    EXPECT_EQ(allocation_count, 0);
    EXPECT_EQ(first, 16 * 128);
    EXPECT_EQ(second, 16 * 128);
    EXPECT_EQ(third, 0);
    for (const auto& [c, k] : {std::pair{0, 0}, {7, 64}, {15, 127}})
        EXPECT_EQ(h->sounding(c, k), 0);
    h.delete_plugin_imp();
}

// A block that recalls a stored program of a hosted synth naming only its current program gives
// the program's chunk to the current program: the kept name of that program follows it without an
// allocation in the block, and shows once another program is current.
TEST(SlotBlockVst, AProgramChunkGivenInABlockRenamesItsProgramWithoutAllocating)
{
    tessaro::test::scoped_environment unindexed("TEST_VST_UNINDEXED_NAMES", "1");
    tessaro_test::fake_host host;
    auto v = tessaro_test::open_vst(tessaro_test::test_vst_path("instrument"), &host);
    ASSERT_TRUE(v->opened);
    plugin_vst& vst = *v->vst;
    std::string bass = tessaro_test::program_chunk(vst, 3);
    vst.set_program(0);
    // The test instrument's own records of the calls have room already.
    v->state().log.reserve(v->state().log.size() + 64);
    v->state().chunks_terminated.reserve(64);
    long allocations = -1;
    std::thread([&] {
        block_gate gate;
        block_gate::scope block(gate);
        allocation_count = 0;
        counting_allocations = true;
        vst.set_chunk(bass.data(), int(bass.size()), true);
        counting_allocations = false;
        allocations = allocation_count;
    }).join();
    EXPECT_EQ(allocations, 0);
    vst.set_program(1);
    EXPECT_EQ(vst.program_name(0), L"Bass");
}
