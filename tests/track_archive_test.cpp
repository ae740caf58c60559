// What a track's archive keeps, and that writing it never keeps the player lock.
#include "project_test_support.h"

#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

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
    explicit lock_probe(lock& l) : probed(l), prober([this] { run(); }) {}
    ~lock_probe() override
    {
        {
            std::lock_guard<std::mutex> g(m);
            stop = true;
        }
        cv.notify_all();
        prober.join();
    }

    int writes = 0;
    int writes_while_held = 0;

  protected:
    int_type overflow(int_type c) override
    {
        probe();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        probe();
        return n;
    }

  private:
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

} // namespace

TEST_F(track_archive_fixture, a_track_is_written_without_holding_its_player_lock)
{
    track_imp& t = project->track_at(3);
    for (int c = 0; c < 4; ++c)
        for (int n = 0; n < 16; ++n)
            t.clip(c).insert_event(n * 240, midi_event(0x90, 60 + n, 100, 120));
    t.playlist->add_part(0, 1);
    const std::string expected = write_archive_text([&](oarchive& ar) { ar << t; });

    lock_probe probe(t.player_lock());
    std::ostream out(&probe);
    {
        oarchive ar(out);
        ar << t;
    }
    EXPECT_GT(probe.writes, 100);
    EXPECT_EQ(probe.writes_while_held, 0);
    // The copies are written as the clips themselves were.
    track_imp& back = project->track_at(4);
    ASSERT_TRUE(read_archive_text(expected, [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(back.clip(3).events.size(), 16u);
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << back; }), expected);
}

TEST_F(track_archive_fixture, a_track_without_content_keeps_every_value_that_differs_from_a_reset_track)
{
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
        t.reset(false, false);
        c.set(t);
        ASSERT_FALSE(t.is_used()) << c.what;
        const std::string text = write_archive_text([&](oarchive& ar) { ar << t; });
        t.reset(false, false);
        ASSERT_TRUE(read_archive_text(text, [&](iarchive& ar) { ar >> t; })) << c.what;
        EXPECT_TRUE(c.kept(t)) << c.what;
    }

    // A reset track is still the single value false, whatever channels the settings give new tracks.
    app->imp->settings->imp->track_channel = 4;
    app->imp->settings->imp->recall_channel = 6;
    t.reset(false, false);
    EXPECT_EQ(t.input_channel, 4);
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << t; }), "22 serialization::archive 3 0 27 0\n");
}
