// The playlist page in the program itself, under a private X server on a JACK server of the test's
// own: tracks 1 and 2 play Kars in slot 1 and the built-in MIDI Thru in slot 2, and their MIDI
// outputs go to the test's probe port. Parts placed by clicks on the lanes play in order once CLIP
// mode is off; the ruler moves the song position and the loop; lane gestures and a clip label
// dragged from the clips page are read back from the saved project.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "platform/midi_driver.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"

#include "tests/jack/jack_server.h"
#include "tests/jack/output_probe.h"
#include "tests/program_process.h"
#include "tests/xvfb_display.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{


using test::kars;

struct program : test::program_process {
    program() : program_process("xvfb_playlist")
    {
        fs::create_directories(root / "songs");
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }
    void answer(const fs::path& path) { std::ofstream(root / "answer") << path.string() << "\n"; }
};

// Tracks 1 and 2 play Kars and MIDI Thru into the probe; clip 1 of track 1 is a bar of key 60,
// of track 2 a bar of key 64, clip 2 of track 1 a bar of key 67.
void prepare(const program& p, const fs::path& song)
{
    instance_config config;
    config.data_folder = from_utf8((p.root / "data").string());
    config.platform = std::make_unique<instance_platform_standalone>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    settings_imp& s = *app.imp->settings->imp;
    s.midi_outputs[0] = test::name_index(platform.midi()->get_output_names(), L"tessaro_probe:midi_in");
    ASSERT_GE(s.midi_outputs[0], 0);
    project_imp& project = *app.imp->project;
    for (int i = 0; i < 2; ++i) {
        track_imp& t = project.track_at(i);
        ASSERT_TRUE(t.slot(0).load_plugin(from_utf8(kars.string()), true));
        ASSERT_TRUE(t.slot(1).load_plugin(L"\\plugin_midi_thru", true));
        t.audio_output_port = 0;
        t.midi_output_port = 0;
        t.clip(0).insert_event(0, midi_event(0x90, i == 0 ? 60 : 64, 100, 480));
    }
    project.track_at(0).clip(1).insert_event(0, midi_event(0x90, 67, 100, 480));
    project.clip_switch = true;
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(song.string())));
}

using parts_list = std::vector<std::tuple<int, int>>;

// (start, clip) of the parts of tracks 1 and 2 in a saved project.
std::pair<parts_list, parts_list> saved_parts(const program& p, const fs::path& song)
{
    instance app(from_utf8((p.root / "reader").string()));
    app.imp->create_project();
    project_imp& project = *app.imp->project;
    if (!project.load_file(from_utf8(song.string())))
        return {{{-1, -1}}, {}};
    std::pair<parts_list, parts_list> found;
    for (const auto& [start, part] : project.track_at(0).playlist->parts)
        found.first.emplace_back(start, part.clip);
    for (const auto& [start, part] : project.track_at(1).playlist->parts)
        found.second.emplace_back(start, part.clip);
    return found;
}

// Velocity and transposition of track 1's part at tick 0 in a saved project.
std::pair<int, int> saved_values(const program& p, const fs::path& song)
{
    instance app(from_utf8((p.root / "reader").string()));
    app.imp->create_project();
    project_imp& project = *app.imp->project;
    if (!project.load_file(from_utf8(song.string())))
        return {-1, -1};
    const auto& parts = project.track_at(0).playlist->parts;
    const auto found = parts.find(0);
    return found == parts.end() ? std::pair{-1, -1}
                                : std::pair{found->second.velocity, found->second.transpose};
}

// The page at zoom 16 and scroll 0 (window coordinates): lanes from x 235, 16 pixels a quarter,
// rows 36 pixels apart from y 145; the ruler above them from y 109, 36 pixels high.
constexpr int lane_x = 235, first_row_y = 162, row_pitch = 36;
point lane_at(int track, int quarter)
{
    return {lane_x + quarter * 16 + 4, first_row_y + track * row_pitch};
}
point ruler_at(int quarter, bool upper)
{
    return {lane_x + quarter * 16 + 4, upper ? 115 : 138};
}
const point clip_mode_button{243, 603}, loop_button{189, 603}, playlist_button{803, 27};
const point select_mode_button{171, 365}, copy_button{455, 98}, paste_button{492, 98};
const point clip_label_2{905, 117}, velocity_dragger{572, 98}, transpose_dragger{615, 98};

int note_on_key(const test::output_probe::event& e)
{
    return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0 ? e.bytes[1] : -1;
}

class XvfbPlaylist : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (test::find_jackd().empty())
            GTEST_SKIP() << "jackd is not installed";
        if (!fs::exists(kars))
            GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
        // Synchronous: on a busy machine a late program's MIDI of a cycle is otherwise lost, and
        // the test hears every note of the song.
        server = std::make_unique<test::jack_server>("tessaro_playlist_" + std::to_string(getpid()), 48000, 256,
                                                     true);
        ASSERT_TRUE(server->started());
        ASSERT_TRUE(probe.open());
    }

    void open()
    {
        ASSERT_NO_FATAL_FAILURE(prepare(p, song));
        p.start();
        p.window = xvfb::wait_for_window("'^Tessaro$'", 10000);
        ASSERT_FALSE(p.window.empty());
        ASSERT_TRUE(test::connect_ports(probe.client, "Tessaro:out_1", jack_port_name(probe.audio[0])));
        ASSERT_TRUE(test::connect_ports(probe.client, "Tessaro:out_2", jack_port_name(probe.audio[1])));
        p.answer(song);
        ASSERT_TRUE(p.open_by_keys("'^playlist - Tessaro$'"));
        ASSERT_TRUE(p.show_page(playlist_button)) << "the playlist shows";
    }

    bool save()
    {
        const auto before_save = fs::last_write_time(song);
        xvfb::pause_ms(20);
        p.key("ctrl+s");
        return xvfb::wait_until([&] { return fs::last_write_time(song) != before_save; }, 10000);
    }

    // The keys of the notes the probe hears from event n on, waiting until there are count.
    std::vector<int> heard(int from, std::size_t count)
    {
        std::vector<int> keys;
        xvfb::wait_until(
            [&] {
                keys.clear();
                for (const auto& e : probe.received(from))
                    if (note_on_key(e) >= 0)
                        keys.push_back(note_on_key(e));
                return keys.size() >= count;
            },
            15000);
        return keys;
    }
    std::vector<long> on_frames(int from)
    {
        std::vector<long> frames;
        for (const auto& e : note_ons(from))
            frames.push_back(long(e.time));
        return frames;
    }
    std::vector<test::output_probe::event> note_ons(int from)
    {
        std::vector<test::output_probe::event> ons;
        for (const auto& e : probe.received(from))
            if (note_on_key(e) >= 0)
                ons.push_back(e);
        return ons;
    }

    void drag(point from, point to, const std::string& modifier = "", int button = 1)
    {
        const std::string w = "mousemove --window " + p.window + " ";
        auto xy = [](point at) { return std::to_string(at.x) + " " + std::to_string(at.y); };
        const point middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
        const std::string b = std::to_string(button);
        xvfb::xdotool("windowfocus --sync " + p.window);
        if (!modifier.empty())
            xvfb::xdotool("keydown " + modifier);
        xvfb::xdotool(w + xy(from) + " mousedown " + b);
        xvfb::pause_ms(100);
        xvfb::xdotool(w + xy(middle));
        xvfb::pause_ms(100);
        xvfb::xdotool(w + xy(to) + " mouseup " + b);
        xvfb::pause_ms(150);
        if (!modifier.empty())
            xvfb::xdotool("keyup " + modifier);
        xvfb::pause_ms(100);
    }

    std::unique_ptr<test::jack_server> server;
    test::output_probe probe;
    program p;
    const fs::path song = p.root / "songs" / "playlist.tessaro_project";
};

} // namespace

TEST_F(XvfbPlaylist, PlacedPartsPlayInOrderTheRulerMovesPositionAndLoopAndEditsAreSaved)
{
    ASSERT_NO_FATAL_FAILURE(open());

    // Clicks on the lanes place the current clip: track 1 at bars 1 and 3, track 2 at bar 2.
    p.click(lane_at(0, 0));
    p.click(lane_at(0, 8));
    p.click(lane_at(1, 4));
    ASSERT_TRUE(save());
    EXPECT_EQ(saved_parts(p, song), (std::pair{parts_list{{0, 0}, {7680, 0}}, parts_list{{3840, 0}}}));
    test::window_shot(p.window, "xvfb_playlist_placed");

    // CLIP mode off and play: bar 1 of track 1, bar 2 of track 2, bar 3 of track 1, a bar apart
    // (96,000 frames at 120 beats per minute and 48 kHz, to a 16th note).
    p.click(clip_mode_button);
    int from = probe.event_count;
    p.key("space");
    const std::vector<int> played = heard(from, 3);
    p.key("space");
    ASSERT_GE(played.size(), 3u) << "heard " << ::testing::PrintToString(played) << " at frames "
                                 << ::testing::PrintToString(on_frames(from));
    EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + 3), (std::vector<int>{60, 64, 60}));
    {
        const auto ons = note_ons(from);
        ASSERT_GE(ons.size(), 3u);
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_TRUE(test::output_probe::apart(ons[i - 1], ons[i], 96000.0, 6000.0))
                << i << ": " << ons[i].time - ons[i - 1].time << " frames by the clock, "
                << ons[i].run - ons[i - 1].run << " by the cycles";
    }

    // A lower-half click at quarter 4 moves the song position there: play starts with track 2.
    p.click(ruler_at(4, false));
    xvfb::pause_ms(200);
    from = probe.event_count;
    p.key("space");
    const std::vector<int> from_bar_2 = heard(from, 2);
    p.key("space");
    ASSERT_GE(from_bar_2.size(), 2u);
    EXPECT_EQ(std::vector<int>(from_bar_2.begin(), from_bar_2.begin() + 2), (std::vector<int>{64, 60}));

    // The loop over bar 2: a right drag in the upper half sets its end (the default loop is the
    // first bar), a left drag its start with the end in place. With the loop on only track 2 plays.
    drag(ruler_at(5, true), ruler_at(7, true), "", 3);
    xvfb::pause_ms(200);
    drag(ruler_at(2, true), ruler_at(4, true));
    xvfb::pause_ms(200);
    test::window_shot(p.window, "xvfb_playlist_loop");
    p.click(loop_button);
    p.click(ruler_at(4, false));
    xvfb::pause_ms(200);
    from = probe.event_count;
    p.key("space");
    const std::vector<int> looped = heard(from, 3);
    p.key("space");
    EXPECT_EQ(looped, (std::vector<int>{64, 64, 64}));
    p.click(loop_button);

    // In CLIP mode the ruler does nothing: a position click at bar 3 there leaves the song at
    // bar 2.
    p.click(ruler_at(4, false));
    p.click(clip_mode_button);
    p.click(ruler_at(8, false));
    p.click(clip_mode_button);
    xvfb::pause_ms(200);
    from = probe.event_count;
    p.key("space");
    const std::vector<int> after_clip_mode = heard(from, 1);
    p.key("space");
    ASSERT_FALSE(after_clip_mode.empty());
    EXPECT_EQ(after_clip_mode[0], 64) << "the position stayed at bar 2";

    // Edits: drag track 1's part at bar 3 by two bars, Ctrl+wheel it to another clip, right-press
    // track 2's part away.
    drag(lane_at(0, 8), lane_at(0, 16));
    xvfb::xdotool("windowfocus --sync " + p.window);
    xvfb::xdotool("keydown ctrl");
    xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string(lane_at(0, 16).x) + " " +
                  std::to_string(lane_at(0, 16).y) + " click 5");
    xvfb::pause_ms(150);
    xvfb::xdotool("keyup ctrl");
    p.click(lane_at(1, 4), "click 3");
    ASSERT_TRUE(save());
    const auto edited = saved_parts(p, song);
    ASSERT_EQ(edited.first.size(), 2u);
    EXPECT_EQ(edited.first[0], (std::tuple{0, 0}));
    EXPECT_EQ(std::get<0>(edited.first[1]), 4 * 3840);
    EXPECT_TRUE(std::get<1>(edited.first[1]) == 127 || std::get<1>(edited.first[1]) == 1) << "Ctrl+wheel";
    EXPECT_TRUE(edited.second.empty()) << "right press";

    // Clip 2 of track 1 dragged from the clips page: refused on track 2's lane, placed on track
    // 1's where it is dropped. The second drag starts further along the label: two presses on one
    // spot within the double-click time would open the clip editor instead.
    p.click(lane_at(0, 0));
    drag(clip_label_2, lane_at(1, 24));
    drag({clip_label_2.x + 24, clip_label_2.y}, lane_at(0, 24));
    test::window_shot(p.window, "xvfb_playlist_clip_dropped");
    ASSERT_TRUE(save());
    const auto dropped = saved_parts(p, song);
    EXPECT_TRUE(dropped.second.empty()) << "refused on another track";
    EXPECT_TRUE(std::find(dropped.first.begin(), dropped.first.end(), std::tuple{24 * 960, 1}) !=
                dropped.first.end())
        << "placed where it was dropped";

    // "Velo." and "Trans." dragged over the part at bar 1 alone: the saved values and the note the
    // probe hears follow them.
    p.click(lane_at(0, 0));
    drag(velocity_dragger, {velocity_dragger.x, velocity_dragger.y + 30});
    drag(transpose_dragger, {transpose_dragger.x, transpose_dragger.y - 7});
    test::window_shot(p.window, "xvfb_playlist_transpositions");
    ASSERT_TRUE(save());
    const auto [velocity, transpose] = saved_values(p, song);
    EXPECT_NE(velocity, 100);
    EXPECT_NE(transpose, 0);
    ASSERT_GT(velocity, 0);
    p.click(ruler_at(0, false));
    xvfb::pause_ms(200);
    from = probe.event_count;
    p.key("space");
    ASSERT_FALSE(heard(from, 1).empty());
    p.key("space");
    const auto first = note_ons(from).front();
    EXPECT_EQ(int(first.bytes[1]), 60 + transpose);
    EXPECT_EQ(int(first.bytes[2]), std::min(127, 100 * velocity / 100));

    // Ctrl-drag copies the part at bar 5 to bar 9; Copy, scroll to quarter 32, Paste puts a copy
    // of the part at bar 1 at quarter 32; a band from the empty quarter 22 to 32 in select mode and a right
    // press on one of the selected parts delete the three parts from quarter 24 on.
    p.click(lane_at(0, 16));
    xvfb::pause_ms(600); // no double click, which would open the clip editor
    drag(lane_at(0, 16), lane_at(0, 32), "ctrl");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved_parts(p, song).first,
              (parts_list{{0, 0}, {16 * 960, 127}, {24 * 960, 1}, {32 * 960, 127}}));
    p.click(lane_at(0, 0));
    p.click(copy_button);
    const std::string at_lane = "mousemove --window " + p.window + " " + std::to_string(lane_at(0, 1).x) +
                                " " + std::to_string(lane_at(0, 1).y);
    xvfb::xdotool("windowfocus --sync " + p.window);
    xvfb::xdotool("keydown shift");
    xvfb::xdotool(at_lane + " click --repeat 32 --delay 20 5");
    xvfb::pause_ms(150);
    xvfb::xdotool("keyup shift");
    p.click(paste_button);
    test::window_shot(p.window, "xvfb_playlist_pasted_at_32");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved_parts(p, song).first,
              (parts_list{{0, 0}, {16 * 960, 127}, {24 * 960, 1}, {32 * 960, 127}, {32 * 960, 0}}));
    xvfb::xdotool("keydown shift");
    xvfb::xdotool(at_lane + " click --repeat 32 --delay 20 4");
    xvfb::pause_ms(150);
    xvfb::xdotool("keyup shift");
    p.click(select_mode_button);
    drag(lane_at(0, 22), lane_at(0, 32));
    p.click(select_mode_button);
    p.click(lane_at(0, 24), "click 3");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved_parts(p, song).first, (parts_list{{0, 0}, {16 * 960, 127}}));

    EXPECT_TRUE(p.close_without_saving());
}
