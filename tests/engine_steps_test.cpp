// Steps of the block engine on their own and together: the note table, what the audio thread
// allocates in a block that takes it or recalls states, the input every block examines,
// merged MIDI input, and the song position a loaded project keeps.
#include "engine_test_support.h"

#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/engine/note_table.h"
#include "core/engine/project_process.h"
#include "core/engine/track_process.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"

#include "tests/allocation_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
std::atomic<long> counted{0};
} // namespace

namespace
{
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (counting)
                counted.fetch_add(1, std::memory_order_relaxed);
        },
    true);
} // namespace

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Heap allocations made by f on this thread.
template <class F> long allocations_in(F&& f)
{
    counted = 0;
    counting = true;
    f();
    counting = false;
    return counted.load();
}

std::vector<std::pair<bool, int>> listed(const note_table& table, int note)
{
    std::vector<std::pair<bool, int>> r;
    for (const note_table::entry* e = table.begin(note); e != table.end(note); ++e)
        r.emplace_back(e->is_state(), e->index());
    return r;
}

void remote_clip(track_imp& t, int c, int low, int high)
{
    pattern_imp& clip = t.clip(c);
    clip.remote_mode = 1;
    clip.remote_key_low = low;
    clip.remote_key_high = high;
    clip.events.emplace(0, midi_event(0x90, 60, 100, 10));
}

} // namespace

TEST(engine_note_table, states_come_first_then_clips_with_events_and_a_remote_mode)
{
    engine_fixture f;
    track_imp& t = f.track(0);
    remote_clip(t, 9, 60, 62);
    remote_clip(t, 2, 61, 61);
    remote_clip(t, 5, 0, 127);
    t.clip(5).remote_mode = 0; // Off: not listed
    t.clip(7).remote_mode = 1; // no events: not listed
    t.clip(7).remote_key_low = 0;
    t.clip(7).remote_key_high = 127;
    t.scene(30).remote_note = 61;
    t.scene(4).remote_note = 61;
    note_table table;
    table.rebuild(t);
    EXPECT_TRUE(table.used());
    using row = std::vector<std::pair<bool, int>>;
    EXPECT_EQ(listed(table, 60), (row{{false, 9}}));
    EXPECT_EQ(listed(table, 61), (row{{true, 4}, {true, 30}, {false, 2}, {false, 9}}));
    EXPECT_EQ(listed(table, 63), row{});

    // Every clip over the whole key range and a state on every note fill the table to capacity.
    for (int c = 0; c < track_imp::clip_count; ++c)
        remote_clip(t, c, 0, 127);
    for (int s = 0; s < track_imp::scene_count; ++s)
        t.scene(s).remote_note = s;
    table.rebuild(t);
    for (int n : {0, 64, 127}) {
        const auto r = listed(table, n);
        ASSERT_EQ(r.size(), 129u);
        EXPECT_EQ(r.front(), std::make_pair(true, n));
        EXPECT_EQ(r.back(), std::make_pair(false, 127));
    }
    for (int c = 0; c < track_imp::clip_count; ++c)
        t.clip(c).remote_mode = 0;
    for (int s = 0; s < track_imp::scene_count; ++s)
        t.scene(s).remote_note = -1;
    table.rebuild(t);
    EXPECT_FALSE(table.used());
}

TEST(engine_realtime, taking_the_note_table_after_clip_edits_allocates_nothing)
{
    engine_fixture f;
    track_imp& t = f.remote_track(0);
    f.rebuild();
    f.block(64);
    f.block(64);
    for (int c = 0; c < track_imp::clip_count; ++c)
        remote_clip(t, c, 0, 127);
    t.clips_changed();
    EXPECT_EQ(allocations_in([&] { f.block(64); }), 0);
    // The table took effect: a note starts every clip it lists.
    f.midi.add(0, 0x90, 64, 100);
    f.block(64);
    EXPECT_EQ(t.engine.get()->player.live_clips(), track_imp::clip_count);
}

// The editing thread builds the table and the next block takes it; a block never builds one,
// even when a recording marks it out of date: the GUI tick or the worker does.
TEST(engine_note_table, blocks_take_what_the_editing_thread_built_and_never_build_one)
{
    engine_fixture f;
    track_imp& t = f.remote_track(0);
    f.rebuild();
    const auto recalls = [&](int note) {
        t.current_scene = 0;
        f.midi.add(0, 0x90, note, 100);
        f.midi.add(1, 0x80, note, 0);
        f.block(64);
        return t.current_scene == 4;
    };
    t.scene(4).remote_note = 62;
    EXPECT_FALSE(recalls(62)); // nothing handed over yet
    t.update_note_table();
    EXPECT_TRUE(recalls(62));

    t.scene(4).remote_note = 64;
    t.note_table_dirty = true; // as a block marks it
    EXPECT_TRUE(recalls(62));
    EXPECT_FALSE(recalls(64));
    f.project.finish_recalls();
    EXPECT_FALSE(t.note_table_dirty);
    EXPECT_FALSE(recalls(62));
    EXPECT_TRUE(recalls(64));

    // A clip edit through the clip hands its range over at once.
    remote_clip(t, 3, 70, 72);
    t.clip(3).set_events(t.clip(3).copy_events());
    t.clips_changed();
    f.midi.add(0, 0x90, 71, 100);
    f.block(64);
    EXPECT_EQ(t.engine.get()->player.live_clips(), 1);
}

// A block reads whether a table holds anything only when another table is handed over: a table
// without remote notes, taken by a block, does not keep the next table's notes from acting.
TEST(engine_note_table, a_table_with_notes_acts_after_blocks_took_one_without)
{
    engine_fixture f;
    track_imp& t = f.remote_track(0);
    f.rebuild();
    const auto recalls = [&](int note) {
        t.current_scene = 0;
        f.midi.add(0, 0x90, note, 100);
        f.midi.add(1, 0x80, note, 0);
        f.block(64);
        return t.current_scene == 4;
    };
    // Two tables before any block: the one it takes holds no remote note.
    t.scene(4).remote_note = 62;
    t.update_note_table();
    t.scene(4).remote_note = -1;
    t.update_note_table();
    EXPECT_FALSE(recalls(62));
    EXPECT_FALSE(recalls(62));
    t.scene(4).remote_note = 62;
    t.update_note_table();
    EXPECT_TRUE(recalls(62));
    EXPECT_TRUE(recalls(62));
}

TEST(engine_realtime, state_recalls_in_a_block_allocate_nothing_and_the_groove_names_follow)
{
    engine_fixture f;
    track_imp& t = f.track(0);
    t.midi_output_port = 0; // the track runs
    f.rebuild();
    f.block(64);
    t.groove->name = L"A groove whose name is longer than any short string";
    t.groove->info = L"and information text of the same kind, long enough to need the heap";
    t.groove->out_transpose = 5;
    scene_imp& s = t.scene(3);
    s.capture();
    s.recall_tracks = false;
    s.recall_groove = true;
    snapshot_imp& g = f.project.snapshot_at(2);
    g.capture();
    g.set_recall_tracks(false);
    g.set_recall_grooves(true);
    // Short texts with their storage given back: a copy of the long ones would need the heap.
    const auto clear_groove = [&] {
        std::wstring(L"-").swap(t.groove->name);
        std::wstring().swap(t.groove->info);
        t.groove->out_transpose = 0;
    };

    struct recall_case {
        const char* name;
        std::function<void()> request;
    };
    const recall_case cases[] = {
        {"track state", [&] { t.select_scene(3, true); }},
        {"global state", [&] { f.project.select_snapshot(2, true); }},
    };
    for (const auto& c : cases) {
        clear_groove();
        c.request();
        EXPECT_EQ(allocations_in([&] { f.block(64); }), 0) << c.name;
        EXPECT_EQ(t.pending_scene, -1) << c.name;
        EXPECT_EQ(f.project.pending_snapshot, -1) << c.name;
        EXPECT_EQ(t.groove->out_transpose, 5) << c.name;
        EXPECT_EQ(t.groove->name, L"-") << c.name;
        // The GUI tick copies the texts.
        f.project.finish_recalls();
        EXPECT_EQ(t.groove->name, L"A groove whose name is longer than any short string") << c.name;
        EXPECT_EQ(t.groove->info, L"and information text of the same kind, long enough to need the heap")
            << c.name;
    }

    // A recall on the GUI thread (a project load) copies everything at once.
    clear_groove();
    s.apply();
    EXPECT_EQ(t.groove->name, L"A groove whose name is longer than any short string");
    f.project.finish_recalls();
    EXPECT_EQ(t.groove->out_transpose, 5);
}

// A track state never made was never stored: its recall in a block clears the request, changes
// nothing and makes nothing.
TEST(engine_realtime, recalling_a_track_state_never_made_clears_the_request_and_makes_nothing)
{
    engine_fixture f;
    track_imp& t = f.track(0);
    t.midi_output_port = 0; // the track runs
    f.rebuild();
    f.block(64);
    t.volume = 0.25f;
    ASSERT_EQ(t.scenes.find(9), nullptr);
    t.select_scene(9, true);
    EXPECT_EQ(allocations_in([&] { f.block(64); }), 0);
    EXPECT_EQ(t.pending_scene, -1);
    EXPECT_EQ(t.current_scene, 9);
    EXPECT_EQ(t.volume, 0.25f);
    EXPECT_EQ(t.scenes.find(9), nullptr);
}

// What the pages leave pending in a track waits for the next block, however many quiet blocks
// came before: a state recall and a clip launch, the first state and the first clip among them.
TEST(engine_pending, state_recalls_and_clip_launches_are_taken_after_quiet_blocks)
{
    engine_fixture f;
    track_imp& t = f.track(0);
    t.midi_output_port = 0; // the track runs
    f.rebuild();
    for (int n : {0, 5}) {
        for (int i = 0; i < 3; ++i)
            f.block(64);
        t.scene(n).capture();
        t.select_scene(n, true);
        t.pending_velocity = 100;
        t.pending_launch = n;
        f.block(64);
        EXPECT_EQ(t.pending_scene, -1) << n;
        EXPECT_EQ(t.pending_launch, -1) << n;
        EXPECT_EQ(t.last_launched, n) << n;
    }
}

// Notes played in an editor join the track's input in the next block only, after quiet blocks too.
TEST(engine_pending, editor_notes_are_taken_after_quiet_blocks)
{
    engine_fixture f;
    track_imp& t = f.track(1);
    t.midi_output_port = 2;
    f.rebuild();
    for (int i = 0; i < 3; ++i) {
        f.block(64);
        EXPECT_TRUE(f.project.port_events[1].empty()) << i;
    }
    t.queue_live_event(midi_event(0x91, 64, 90));
    f.block(64);
    ASSERT_EQ(f.project.port_events[1].size(), 1u);
    EXPECT_EQ(f.project.port_events[1].begin()->second.data1(), 64);
    EXPECT_EQ(f.project.port_events[1].begin()->second.port, 2);
    f.block(64);
    EXPECT_TRUE(f.project.port_events[1].empty());
}

// A global state recall reaches each track under its slot lock: a track that a slot load holds
// gets its part in the first block after, the others at once.
TEST(engine_realtime, a_global_recall_waits_only_for_the_track_a_slot_load_holds)
{
    engine_fixture f;
    f.rebuild();
    snapshot_imp& s = f.project.snapshot_at(2);
    s.capture();
    s.indirect = false;
    s.set_recall_tracks(true);
    for (int t : {0, 1})
        f.track(t).volume = 0.5f;
    held_slots held(*f.track(1).slot_lock);
    f.project.pending_snapshot = 2;
    f.block(64);
    EXPECT_EQ(float(f.track(0).volume), 2.0f);
    EXPECT_EQ(float(f.track(1).volume), 0.5f);
    EXPECT_EQ(f.project.pending_snapshot, 2);
    held.release();
    f.block(64);
    EXPECT_EQ(float(f.track(1).volume), 2.0f);
    EXPECT_EQ(f.project.pending_snapshot, -1);
}

TEST(engine_examine, learn_and_program_changes_work_without_any_remote_setting)
{
    engine_fixture f;
    track_imp& t = f.track(0);
    t.midi_output_port = 0;
    f.rebuild();
    f.app->imp->settings->imp->songs->program_channel = 0;
    f.project.indexing = true; // the song request itself is not wanted here
    int calls = 0;
    f.project.set_controller_listener([&](const midi_event& e) {
        ++calls;
        return e.data1() == 7;
    });
    f.midi.add(0, 0xB0, 7, 10);
    f.midi.add(1, 0xC0, 5, 0); // the songlist's channel: consumed
    f.midi.add(2, 0xC1, 6, 0); // another channel: reaches the track
    f.block(64);
    EXPECT_FALSE(f.project.remote_in_use);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(bool(f.project.controller_listener));
    std::vector<int> statuses;
    for (const auto& [frame, e] : f.project.port_events[0])
        statuses.push_back(e.status());
    EXPECT_EQ(statuses, (std::vector<int>{0xB0, 0xC1}));
}

TEST(engine_merge, a_track_hears_only_what_its_source_wrote_in_this_block)
{
    engine_fixture f;
    track_imp& source = f.track(0);
    track_imp& merged = f.track(1);
    source.midi_output_port = 0;
    source.input_channel = 0;
    merged.midi_output_port = 1;
    merged.input_channel = -1;
    merged.merge_track = 0;
    f.rebuild();
    f.midi.add(5, 0x90, 60, 100);
    f.block(64);
    // The block input and the source's copy of it.
    EXPECT_EQ(f.project.port_events[1].size(), 2u);
    f.block(64);
    EXPECT_TRUE(f.project.port_events[1].empty());

    f.midi.add(5, 0x90, 62, 100);
    f.block(64);
    EXPECT_EQ(f.project.port_events[1].size(), 2u);
    // The source leaves the run list: the merged track hears nothing more from it.
    source.midi_output_port = -1;
    f.rebuild();
    for (int i = 0; i < 3; ++i) {
        f.block(64);
        EXPECT_TRUE(f.project.port_events[1].empty()) << "block " << i;
    }
}

TEST(engine_load, a_stopped_project_keeps_its_stored_song_position)
{
    engine_fixture f;
    const std::wstring path = f.folder.file("position.tessaro_project");
    struct load_case {
        double stored;
        bool playing;
        double expected;
    };
    for (const load_case c :
         {load_case{8.0, false, 8.0}, load_case{2.5, false, 2.5}, load_case{8.0, true, 0.0}}) {
        f.project.request_position(c.stored);
        f.project.set_playing(c.playing);
        f.block(1);
        ASSERT_TRUE(f.project.save_file(path));
        f.project.set_playing(false);
        f.project.request_position(1.0);
        f.block(1);
        ASSERT_TRUE(f.project.load_file(path));
        f.block(1);
        EXPECT_NEAR(f.transport.song_position, c.expected, 1e-3) << c.stored << (c.playing ? " playing" : "");
    }
}
