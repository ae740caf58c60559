// What a track's archive keeps, and that writing it never keeps the player lock.
#include "project_test_support.h"

#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Each test gets a started app instance in a data folder of its own. The members are destroyed in
// reverse order, so the instance shuts down before its folder goes. `project` points into the
// instance and is valid only while `app` lives.
class track_archive_fixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = start(folder, std::make_shared<platform_record>());
        project = app->imp->project.get();
    }

    data_folder folder;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;
};

// An output stream that, at every write, has another thread try the lock: a write made while
// the writing thread holds it is counted.
class lock_probe : public std::streambuf
{
  public:
    // `prober` is declared last, so the mutex, the condition variable and the flags are built
    // before its thread first runs `run()`.
    explicit lock_probe(lock& l) : probed(l), prober([this] { run(); }) {}
    // `stop` is set under the mutex before the notify, so the prober cannot check the flag and
    // then miss the wake-up. `join` then waits until `run()` has returned.
    ~lock_probe() override
    {
        {
            std::lock_guard<std::mutex> g(m);
            stop = true;
        }
        cv.notify_all();
        prober.join();
    }

    // Only the writing thread touches these counters. The test reads them after the archive is
    // done, so they need no lock.
    int writes = 0;
    int writes_while_held = 0;

  protected:
    // No put area is ever set, so each single character comes here. The data is discarded.
    // `not_eof` keeps the stream from seeing a failure, even when `c` is EOF.
    int_type overflow(int_type c) override
    {
        probe();
        return traits_type::not_eof(c);
    }
    // Reporting all `n` characters as written keeps the stream good, so the archive goes on
    // writing through every field.
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        probe();
        return n;
    }

  private:
    // The writer sets `asked`, wakes the prober and blocks until the prober clears it. So the lock
    // is tried while this thread is still inside the write. `was_free` is read under the same
    // mutex that the prober wrote it under.
    void probe()
    {
        ++writes;
        std::unique_lock<std::mutex> g(m);
        asked = true;
        cv.notify_all();
        cv.wait(g, [this] { return !asked; });
        if (!was_free)
            ++writes_while_held;
    }
    // Each request gets one `try_enter`. A lock the prober gets is released at once, so the probe
    // itself never holds the player lock for the writer.
    void run()
    {
        std::unique_lock<std::mutex> g(m);
        for (;;) {
            cv.wait(g, [this] { return asked || stop; });
            if (stop)
                return;
            was_free = probed.try_enter();
            if (was_free)
                probed.leave();
            asked = false;
            cv.notify_all();
        }
    }

    lock& probed;
    std::mutex m;
    std::condition_variable cv;
    bool asked = false;
    bool was_free = true;
    bool stop = false;
    std::thread prober;
};

// Events of every kind a clip holds: notes of several lengths, controllers, pitch bends, program
// changes, pressure, muted and accented events, and events sharing a tick (their order is stored).
event_map rich_events(int clip, int count)
{
    event_map events;
    for (int i = 0; i < count; ++i) {
        // Every three events share a base tick in steps of 120, and the third is 7 ticks later.
        // For example, i=0 and i=1 both sit at tick 0, i=2 at tick 7, and i=3 and i=4 at tick 120.
        const int tick = (i / 3) * 120 + (i % 3 == 2 ? 7 : 0);
        // Keys stay within 24..119. For example, i=1 in clip 3 gives 24+(7+3)%96 = 34.
        const int key = 24 + (i * 7 + clip) % 96;
        midi_event e;
        // The standard MIDI status bytes: note on (velocity 1..127, length 30..929), controller,
        // pitch bend, program change and channel pressure.
        switch (i % 6) {
        case 0:
        case 1:
            e = midi_event(0x90 | (clip % 16), key, 1 + (i * 13) % 127, 30 + (i * 37) % 900);
            break;
        case 2:
            e = midi_event(0xB0 | (i % 16), i % 120, (i * 5) % 128);
            break;
        case 3:
            e = midi_event(0xE0, (i * 11) % 128, (i * 3) % 128);
            break;
        case 4:
            e = midi_event(0xC0 | (clip % 16), (i + clip) % 128, 0);
            break;
        default:
            e = midi_event(0xD0, (i * 17) % 128, 0);
            break;
        }
        // The mute check comes first, so i=35 is muted and not accented. i=0 is muted too.
        e.flags = i % 5 == 0 ? midi_event::flag_muted : (i % 7 == 0 ? midi_event::flag_accented : 0);
        events.emplace(tick, e);
    }
    return events;
}

// A track with every kind of content its clips and its playlist store.
void fill_rich(track_imp& t)
{
    // The name holds a character outside the Basic Multilingual Plane, and the info text holds a
    // line break and a double blank. Both must come back unchanged.
    t.set_name(L"B\u00e4sse \U0001F3B9");
    t.set_info(L"two\nlines and  blanks");
    t.keywords = {L"bass", L"live"};
    t.volume = 1.5f;
    t.pan = 0.25f;
    t.send_targets[0] = 5;
    t.send_levels[0] = 0.5f;
    t.groove->swing_delay = 30;
    t.drum_map->names[36] = L"Kick";
    t.current_clip = 7;
    // Clips 0..11 cycle through lengths of 1 to 4 bars and hold 10 to 109 events (10+9c). Clip 127
    // adds one large clip of 400 events.
    for (int c = 0; c < 12; ++c) {
        pattern_imp& clip = t.clip(c);
        clip.name = L"Clip " + std::to_wstring(c);
        clip.set_length((1 + c % 4) * pattern_imp::ticks_per_bar);
        clip.channel = c % 16;
        clip.grid = c % pattern_imp::grid_count;
        clip.set_events(rich_events(c, 10 + c * 9));
    }
    t.clip(127).set_events(rich_events(127, 400));
    // Clips 20 and 21 hold no events, only a name or remote settings.
    t.clip(20).name = L"Name \u00fcnly";
    pattern_imp& remote = t.clip(21);
    remote.remote_mode = 2;
    remote.remote_key_low = 36;
    remote.remote_key_high = 47;
    remote.remote_hold = true;
    remote.remote_thru = true;
    remote.switched_on = true;
    remote.keywords = {L"hit"};
    // Two parts per bar, each using one of clips 0..11. For example, i=3 starts at bar 1 on clip 3
    // with velocity 43 and transpose -3.
    for (int i = 0; i < 40; ++i) {
        auto part = t.playlist->add_part((i / 2) * pattern_imp::ticks_per_bar, (i * 5) % 12);
        part->second.velocity = 40 + i;
        part->second.transpose = i % 2 ? -i : i;
    }
    // This part shares tick 0 with the first two parts.
    t.playlist->add_part(0, 127);
}

std::string golden_track(const std::string& name)
{
    return read_bytes(std::filesystem::path(TESSARO_TEST_DATA) / "project" / name);
}

} // namespace

// The golden files were written while a save took the track's player lock once for all its
// clips and its playlist: copying clip by clip must not change a byte of what is stored, in a
// track file or in a project file.
TEST_F(track_archive_fixture, a_rich_track_is_stored_byte_for_byte_as_before)
{
    track_imp& t = project->track_at(2);
    fill_rich(t);
    const std::string track_golden = golden_track("track_rich.tessaro_track");
    const std::string project_golden = golden_track("project_rich.tessaro_project");
    // A missing golden file would read as empty. This check fails the test there, before any
    // comparison with empty text.
    ASSERT_FALSE(track_golden.empty());
    ASSERT_FALSE(project_golden.empty());
    ASSERT_TRUE(t.save_file(folder.file("rich.tessaro_track")));
    EXPECT_EQ(read_bytes(folder.dir / "rich.tessaro_track"), track_golden);
    ASSERT_TRUE(project->save_file(folder.file("rich.tessaro_project")));
    EXPECT_EQ(read_bytes(folder.dir / "rich.tessaro_project"), project_golden);

    // The golden text is read into a different track and written again. Only a lossless
    // load-then-save gives the same bytes.
    track_imp& back = project->track_at(3);
    ASSERT_TRUE(read_archive_text(track_golden, [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(back.clip(127).events, t.clip(127).events);
    EXPECT_EQ(back.playlist->parts, t.playlist->parts);
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << back; }), track_golden);
}

// A clip edited by another thread while the track is written is stored either as it was before
// the edit or as it is after it, never as a mix of both.
TEST_F(track_archive_fixture, a_clip_edited_during_a_save_is_stored_wholly_before_or_after_the_edit)
{
    track_imp& t = project->track_at(5);
    const event_map first = rich_events(1, 300);
    const event_map second = rich_events(2, 200);
    t.clip(64).set_events(first);
    t.clip(0).set_events(rich_events(0, 50));
    t.playlist->add_part(0, 64);

    // The editor thread swaps clip 64 between the two event sets as fast as it can. Its first edit
    // stores `second`, because `edits` is still 0.
    std::atomic<bool> saving{true};
    std::atomic<int> edits{0};
    std::thread editor([&] {
        while (saving) {
            t.clip(64).set_events(edits % 2 ? first : second);
            ++edits;
        }
    });
    // The saves wait for the first edit, up to ten seconds, so that they overlap the editing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (edits == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    track_imp& back = project->track_at(6);
    // A copy taken halfway through an edit would match neither set. Each of the 40 saves is
    // therefore read back and compared with both.
    for (int i = 0; i < 40; ++i) {
        const std::string text = write_archive_text([&](oarchive& ar) { ar << t; });
        ASSERT_TRUE(read_archive_text(text, [&](iarchive& ar) { ar >> back; }));
        const event_map& stored = back.clip(64).events;
        EXPECT_TRUE(stored == first || stored == second) << "save " << i << " stored " << stored.size();
    }
    saving = false;
    editor.join();
    // At least two edits show that the editor was still running while the saves were made.
    EXPECT_GT(edits, 1);
}

TEST_F(track_archive_fixture, a_track_is_written_without_holding_its_player_lock)
{
    track_imp& t = project->track_at(3);
    for (int c = 0; c < 4; ++c)
        for (int n = 0; n < 16; ++n)
            t.clip(c).insert_event(n * 240, midi_event(0x90, 60 + n, 100, 120));
    t.playlist->add_part(0, 1);
    // The probe discards what is written, so the text to compare with is taken first with a normal
    // write.
    const std::string expected = write_archive_text([&](oarchive& ar) { ar << t; });

    lock_probe probe(t.player_lock());
    std::ostream out(&probe);
    {
        // The archive's scope ends inside the probe's lifetime, so every write it makes on closing
        // is still probed.
        oarchive ar(out);
        ar << t;
    }
    // More than 100 writes mean the lock was sampled at many points, not only once or twice.
    EXPECT_GT(probe.writes, 100);
    EXPECT_EQ(probe.writes_while_held, 0);
    // The copies are written as the clips themselves were.
    track_imp& back = project->track_at(4);
    // Reading the reference text back and writing it again must give the same bytes. For example,
    // clip 3 keeps all 16 of its notes.
    ASSERT_TRUE(read_archive_text(expected, [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(back.clip(3).events.size(), 16u);
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << back; }), expected);
}

TEST_F(track_archive_fixture, a_track_without_content_keeps_every_value_that_differs_from_a_reset_track)
{
    // `what` labels a failing case, `set` makes one change and `kept` checks that the change came
    // back after a reload.
    struct change {
        const char* what;
        std::function<void(track_imp&)> set;
        std::function<bool(track_imp&)> kept;
    };
    const change changes[] = {
        {"volume", [](track_imp& t) { t.volume = 1.25f; }, [](track_imp& t) { return t.volume == 1.25f; }},
        {"pan", [](track_imp& t) { t.pan = 0.25f; }, [](track_imp& t) { return t.pan == 0.25f; }},
        {"merge source", [](track_imp& t) { t.merge_track = 3; },
         [](track_imp& t) { return t.merge_track == 3; }},
        {"input channel", [](track_imp& t) { t.input_channel = 5; },
         [](track_imp& t) { return t.input_channel == 5; }},
        {"groove", [](track_imp& t) { t.groove->swing_delay = 30; },
         [](track_imp& t) { return t.groove->swing_delay == 30; }},
        {"drum map", [](track_imp& t) { t.drum_map->names[36] = L"Kick"; },
         [](track_imp& t) { return t.drum_map->names[36] == L"Kick"; }},
        {"clip name", [](track_imp& t) { t.clip(5).name = L"Verse"; },
         [](track_imp& t) { return t.clip(5).name == L"Verse"; }},
        {"clip length", [](track_imp& t) { t.clip(6).length = 7680; },
         [](track_imp& t) { return t.clip(6).length == 7680; }},
        {"current clip", [](track_imp& t) { t.current_clip = 7; },
         [](track_imp& t) { return t.current_clip == 7; }},
        {"sends", [](track_imp& t) { t.send_levels[1] = 0.5f; },
         [](track_imp& t) { return t.send_levels[1] == 0.5f; }},
        {"keywords", [](track_imp& t) { t.keywords = {L"bass"}; },
         [](track_imp& t) { return t.keywords == wide_set{L"bass"}; }},
        {"fade inertia", [](track_imp& t) { t.set_fade_inertia(0.5f); },
         [](track_imp& t) { return t.fade_inertia == 0.5f; }},
    };
    track_imp& t = project->track_at(20);
    for (const change& c : changes) {
        // The reset before each change leaves that one change as the only difference from a reset
        // track.
        t.reset(false, false);
        c.set(t);
        // None of these changes may count as content, so each case writes a track that is not in
        // use.
        ASSERT_FALSE(t.is_used()) << c.what;
        const std::string text = write_archive_text([&](oarchive& ar) { ar << t; });
        // A second reset before reading means `kept` can pass only if the value came from the
        // text.
        t.reset(false, false);
        ASSERT_TRUE(read_archive_text(text, [&](iarchive& ar) { ar >> t; })) << c.what;
        EXPECT_TRUE(c.kept(t)) << c.what;
    }

    // A reset track is still the single value false, whatever channels the settings give new tracks.
    app->imp->settings->imp->track_channel = 4;
    app->imp->settings->imp->recall_channel = 6;
    // A reset takes the input channel from the track-channel setting. The text written stays the
    // same for any such setting.
    t.reset(false, false);
    EXPECT_EQ(t.input_channel, 4);
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << t; }), "22 serialization::archive 3 0 27 0\n");
}
