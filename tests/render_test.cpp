// WAV encoding, the render run and the engine's render output, checked with Python's wave module.
#include "core/engine/render.h"
#include "core/engine/wav_writer.h"
#include "engine_test_support.h"
#include "song_render.h"

#include "app/instance_platform_standalone.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/groove.h"
#include "core/model/midi_event.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/transport_state.h"
#include "platform/audio_fake.h"
#include "platform/midi_fake.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/worker_thread.h"
#include "tests/vstplugins/vst_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <vector>
#include <sys/stat.h>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Runs a Python snippet with /usr/bin/python3 and returns what it printed.
std::string python(const std::string& script, const std::filesystem::path& dir)
{
    const auto file = dir / "check.py";
    std::ofstream(file) << script;
    std::string out;
    FILE* p = popen(("/usr/bin/python3 " + file.string() + " 2>&1").c_str(), "r");
    if (!p)
        return "popen failed";
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    pclose(p);
    return out;
}

std::vector<unsigned char> encode(int format, float l, float r)
{
    std::vector<unsigned char> b(std::size_t(wav_writer::frame_bytes(format)));
    wav_writer::encode_frame(format, l, r, b.data());
    return b;
}

} // namespace

TEST(wav_encoding, samples_are_clamped_scaled_and_truncated)
{
    EXPECT_EQ(encode(2, 1.5f, -1.0f), (std::vector<unsigned char>{0xFF, 0x7F, 0x01, 0x80})); // 32767, -32767
    EXPECT_EQ(encode(1, 0.0f, -1.0f), (std::vector<unsigned char>{128, 0}));
    EXPECT_EQ(encode(3, 1.0f, -0.5f), (std::vector<unsigned char>{0xFE, 0xFF, 0x7F, 0x01, 0x00, 0xC0}));
    EXPECT_EQ(encode(4, 0.0f, 1.0f), (std::vector<unsigned char>{0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0x7F}));
    const auto f = encode(0, 0.25f, 2.0f);
    float v[2];
    std::memcpy(v, f.data(), 8);
    EXPECT_FLOAT_EQ(v[0], 0.25f * 0.99999988f);
    EXPECT_FLOAT_EQ(v[1], 0.99999988f);

    unsigned char h[44];
    wav_writer::header(h, 2, 44100, 352800);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RIFF");
    EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | h[7] << 24, 352836);
    EXPECT_EQ(h[32], 4);
    EXPECT_EQ(h[34], 16);
}

TEST(render_run, clip_mode_renders_bars_into_the_noname_folder)
{
    engine_fixture f;
    f.builtin(0, 0, L"plugin_audio_gain");
    f.builtin(0, 1, L"plugin_audio_filter");
    f.rebuild();
    f.project.request_tempo(120);
    f.block(64);
    const auto out = f.folder.dir / "render";
    f.app->imp->settings->imp->render_bars = 1;
    f.app->imp->settings->imp->render_format = 1; // PCM 8
    f.app->imp->settings->imp->render_tracks = true;
    f.track(0).name = L"../Lead";
    render_options o = render::options_from_settings(*f.app);
    o.destination = from_utf8((out / "Noname").string());
    EXPECT_EQ(path_file_name(render::destination_folder(*f.app)), L"Noname");
    int progress_calls = 0;
    const render_result r = render::run(*f.app, o, [&](float) { ++progress_calls; });
    ASSERT_EQ(r.status, render_status::finished) << to_utf8(r.message);
    EXPECT_EQ(r.total_frames, 88200u);
    EXPECT_GT(progress_calls, 0);
    EXPECT_FALSE(f.transport.playing);
    EXPECT_DOUBLE_EQ(f.transport.song_position, 0.0);
    EXPECT_FALSE(f.project.rendering);

    const std::string check = python(R"(
import wave, sys
for name in ["Noname.wav", "..-Lead.wav"]:
    w = wave.open(sys.argv[0].rsplit("/", 1)[0] + "/render/Noname/" + name)
    data = w.readframes(w.getnframes())
    # Silence, give or take the filter's guard against denormal numbers.
    print(name, w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), set(data) <= {127, 128})
)",
                                     f.folder.dir);
    EXPECT_EQ(check, "Noname.wav 2 1 44100 88200 True\n..-Lead.wav 2 1 44100 88200 True\n");
}

TEST(render_run, refusals_and_a_failed_write)
{
    engine_fixture f;
    render_options o;
    o.destination = f.folder.file("out");
    EXPECT_EQ(render::run(*f.app, o).status, render_status::no_audio);

    f.builtin(0, 0, L"plugin_audio_gain");
    f.rebuild();
    f.project.clip_switch = false;
    EXPECT_EQ(render::run(*f.app, o).status, render_status::empty_playlist);

    f.project.clip_switch = true;
    std::ofstream(f.folder.dir / "out") << "a file";
    EXPECT_EQ(render::run(*f.app, o).status, render_status::file_in_place);
    EXPECT_TRUE(std::filesystem::is_regular_file(f.folder.dir / "out"));

    // A file size limit makes the writes fail part-way: the run reports the failure.
    o.replace_file = true;
    o.bars = 4;
    o.format = 4;
    f.project.request_tempo(120);
    f.block(64);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 200000;
    setrlimit(RLIMIT_FSIZE, &small);
    const render_result r = render::run(*f.app, o);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(r.status, render_status::failed);
    EXPECT_EQ(r.message, L"An error occured while rendering!");
    EXPECT_FALSE(f.project.rendering);
}

TEST(render_output, a_gain_path_renders_the_expected_samples)
{
    engine_fixture f;
    f.builtin(0, 0, L"plugin_audio_gain");
    track_imp& t = f.track(0);
    t.volume = 1.0f;
    t.volume_now = 1.0f;
    const int block = 512, blocks = 40;
    const std::uint64_t total = 20000;
    const auto path = f.folder.dir / "gain.wav";
    wav_writer w;
    ASSERT_TRUE(w.open(from_utf8(path.string()), 2, 48000));
    f.project.begin_render(w.file(), 2, block, 48000.0, total);
    f.rebuild({0});
    std::vector<float> in_l(block), in_r(block), out_l(block), out_r(block);
    float* ins[2] = {in_l.data(), in_r.data()};
    float* outs[2] = {out_l.data(), out_r.data()};
    int n = 0;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < block; ++i, ++n) {
            in_l[std::size_t(i)] = float(0.9 * std::sin(n * 0.01));
            in_r[std::size_t(i)] = float(0.3 * std::cos(n * 0.003));
        }
        f.project.process_block(ins, 2, outs, block);
    }
    EXPECT_EQ(f.project.render_frames_written, total);
    const std::uint64_t bytes = f.project.render_bytes_written;
    f.project.render_file = nullptr;
    ASSERT_TRUE(w.close(bytes));
    f.project.end_render();

    // Volume 1 at the centre pan halves the signal; the reader recomputes every sample.
    const std::string check = python(R"(
import wave, struct, math, sys
w = wave.open(sys.argv[0].rsplit("/", 1)[0] + "/gain.wav")
assert w.getnchannels() == 2 and w.getsampwidth() == 2 and w.getframerate() == 48000
n = w.getnframes()
data = struct.unpack("<%dh" % (2 * n), w.readframes(n))
f32 = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
worst = 0
for i in range(n):
    for c, x in enumerate((f32(0.9 * math.sin(i * 0.01)), f32(0.3 * math.cos(i * 0.003)))):
        want = int(32767.5 * max(-1.0, min(1.0, 0.5 * x)) * 0.99999988079071)
        worst = max(worst, abs(data[2 * i + c] - want))
# The smoothing filters' 2^-23 offsets may move a sample across one truncation step.
print(n, "ok" if worst <= 1 else worst)
)",
                                     f.folder.dir);
    EXPECT_EQ(check, "20000 ok\n");
}

// Linux file names are bytes: a folder whose name is not UTF-8 still takes the rendered file.
TEST(render_output, a_wav_file_opens_in_a_folder_whose_name_is_not_utf8)
{
    engine_fixture f;
    const std::string folder = (f.folder.dir / "take\xff\xfe").string();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    wav_writer w;
    ASSERT_TRUE(w.open(from_native_path(folder + "/mix.wav"), 2, 48000));
    ASSERT_TRUE(w.close(0));
    struct stat info {
    };
    EXPECT_EQ(::stat((folder + "/mix.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 44);
}

// The stream gathers the engine's blocks in its buffer: what reaches the file is the header with
// its patched sizes and every byte handed over, in order, across many buffer fills.
TEST(render_output, a_buffered_file_holds_every_block_written)
{
    engine_fixture f;
    const auto path = f.folder.dir / "blocks.wav";
    wav_writer w;
    ASSERT_TRUE(w.open(from_utf8(path.string()), 3, 44100));
    std::vector<unsigned char> data;
    std::vector<unsigned char> block;
    for (std::size_t n = 0; data.size() < 2 * wav_writer::buffer_bytes + 1000; ++n) {
        // Sizes that do not divide the buffer, one larger than it.
        block.resize(n == 5 ? wav_writer::buffer_bytes + 6 : 1536 + 6 * (n % 7));
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(n * 31 + i * 7);
        ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), w.file()), block.size());
        data.insert(data.end(), block.begin(), block.end());
    }
    ASSERT_TRUE(w.close(data.size()));

    std::vector<unsigned char> want(44);
    wav_writer::header(want.data(), 3, 44100, data.size());
    want.insert(want.end(), data.begin(), data.end());
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

namespace
{

// A platform whose audio driver never ran: it reports no block size.
class render_no_driver_platform : public recording_platform
{
  public:
    using recording_platform::recording_platform;
    int block_size() override { return 0; }
};

std::uint64_t render_test_frames(const std::filesystem::path& wav)
{
    std::ifstream in(wav, std::ios::binary);
    unsigned char h[44] = {};
    in.read(reinterpret_cast<char*>(h), 44);
    const std::uint64_t data = std::uint64_t(h[40]) | std::uint64_t(h[41]) << 8 | std::uint64_t(h[42]) << 16 |
                               std::uint64_t(h[43]) << 24;
    const std::uint64_t frame = std::uint64_t(h[32]);
    return frame ? data / frame : 0;
}

} // namespace

// Tracks named alike, or like the master file, each get a file of their own.
TEST(render_run, tracks_of_one_name_render_into_distinct_files)
{
    engine_fixture f;
    for (int t : {0, 1, 2}) {
        f.builtin(t, 0, L"plugin_audio_gain");
        f.track(t).volume = 0.0f;
    }
    f.track(0).name = L"Bass";
    f.track(1).name = L"Bass";
    f.track(2).name = L"Song";
    f.rebuild();
    f.project.request_tempo(120);
    f.block(64);
    render_options o;
    o.bars = 1;
    o.format = 2;
    o.to_tracks = true;
    o.destination = f.folder.file("render/Song");
    const render_result r = render::run(*f.app, o);
    ASSERT_EQ(r.status, render_status::finished) << to_utf8(r.message);
    const auto dir = f.folder.dir / "render" / "Song";
    for (const char* name : {"Song.wav", "Bass.wav", "Bass (2).wav", "Song (2).wav"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(dir / name));
        EXPECT_EQ(std::filesystem::file_size(dir / name), 44u + 88200u * 4u);
        EXPECT_EQ(render_test_frames(dir / name), 88200u);
    }
    std::vector<std::wstring> taken{L"Mix"};
    EXPECT_EQ(render::unique_file_name(L"a/b", taken), L"a-b");
    EXPECT_EQ(render::unique_file_name(L"a:b", taken), L"a-b (2)");
    EXPECT_EQ(render::unique_file_name(L"Mix", taken), L"Mix (2)");
}

// Runs that are refused before any file or folder is written.
TEST(render_run, refusals_before_anything_is_written)
{
    engine_fixture f;
    f.builtin(0, 0, L"plugin_audio_gain");
    f.rebuild();
    f.project.request_tempo(120);
    f.block(64);

    // No render folder chosen: the destination is not the stem at the file system's root.
    settings_imp& s = *f.app->imp->settings->imp;
    s.chosen_folders[std::size_t(settings::render_folder)] = -1;
    EXPECT_EQ(render::destination_folder(*f.app), L"");
    render_options o = render::options_from_settings(*f.app);
    render_result r = render::run(*f.app, o);
    EXPECT_EQ(r.status, render_status::no_render_folder);
    EXPECT_NE(r.message.find(L"render folder"), std::wstring::npos);
    s.folder_lists[std::size_t(settings::render_folder)] = {{L"Out", f.folder.file("out")}};
    s.chosen_folders[std::size_t(settings::render_folder)] = 0;
    EXPECT_EQ(render::destination_folder(*f.app), f.folder.file("out") + L"/Noname");

    // 700 bars of PCM 32 at 384 kHz pass 4 GiB: refused with the longest length that fits
    // (0xFFFFFFDB / 8 frames, 192000 frames a quarter at 120 bpm: 2796 quarters, 699 bars).
    o = render::options_from_settings(*f.app);
    o.format = 4;
    o.sample_rate = 384000;
    o.bars = 700;
    // Should the refusal fail, the writes stop at the limit instead of filling the disk.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &small);
    r = render::run(*f.app, o);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(r.status, render_status::too_long);
    EXPECT_NE(r.message.find(L"at most 699 bars"), std::wstring::npos) << to_utf8(r.message);
    EXPECT_FALSE(std::filesystem::exists(f.folder.dir / "out"));
    EXPECT_FALSE(f.project.rendering);

    // 699 bars fit: the length check lets it pass (the run itself is not started here).
    EXPECT_LE(std::uint64_t(699 * 4) * 192000u, render::max_frames(4));
    EXPECT_GT(std::uint64_t(700 * 4) * 192000u, render::max_frames(4));
}

// An instance that no audio driver ever ran, with the built-in gain on track 1, in CLIP mode.
struct no_driver_gain_app {
    data_folder folder;
    instance app{config(folder)};
    project_imp& project = *app.imp->project;

    no_driver_gain_app()
    {
        project.track_at(0).slot(0).load_plugin(L"\\plugin_audio_gain", true);
        project.rebuild_track_order_locked();
        project.clip_switch = true;
    }

    static instance_config config(const data_folder& folder)
    {
        instance_config c;
        c.data_folder = folder.path();
        c.platform = std::make_unique<render_no_driver_platform>(std::make_shared<platform_record>());
        return c;
    }
};

// Before any driver ran the run uses the settings' block size, else 512 frames.
TEST(render_run, a_run_before_any_driver_ran_renders_whole_blocks)
{
    no_driver_gain_app gain_app;
    data_folder& folder = gain_app.folder;
    instance& app = gain_app.app;
    project_imp& project = gain_app.project;
    project.request_tempo(120);
    settings_imp& s = *app.imp->settings->imp;
    s.folder_lists[std::size_t(settings::render_folder)] = {{L"Out", folder.file("out")}};
    s.chosen_folders[std::size_t(settings::render_folder)] = 0;
    s.render_tracks = true;
    s.render_format = 3;

    struct block_case {
        int chosen;
        int expected;
    };
    for (const block_case c : {block_case{0, 512}, block_case{256, 256}}) {
        SCOPED_TRACE(c.chosen);
        s.block_size = c.chosen;
        const render_options o = render::options_from_settings(app);
        EXPECT_EQ(o.block_frames, c.expected);
        const render_result r = render::run(app, o);
        ASSERT_EQ(r.status, render_status::finished) << to_utf8(r.message);
        EXPECT_EQ(r.blocks, (88200u + unsigned(c.expected) - 1) / unsigned(c.expected));
        for (const char* name : {"Noname.wav", "Track 1.wav"})
            EXPECT_EQ(render_test_frames(folder.dir / "out" / "Noname" / name), 88200u) << name;
    }
}

// What sounded live before a render, and what an earlier render left in the plug-ins, never reaches
// the file: renders of an unchanged project are bit-identical, and from its restart on a plug-in
// receives the same calls and events in each.
TEST(render_run, renders_of_an_unchanged_project_are_bit_identical)
{
    song_render f;
    // Humanised lengths: the draws start over with each render.
    f.track(0).groove->human_length = 200;
    // A release: a note ended in the render's first block would sound on into the clip's rest.
    f.instrument().release_frames = 4096;
    const std::string first = f.render_once();
    const std::vector<std::string> received = f.received;
    ASSERT_GT(first.size(), 44u);
    EXPECT_NE(first.find_first_not_of('\0', 44), std::string::npos) << "the clip's notes sound";
    ASSERT_GT(received.size(), 100u);
    EXPECT_GT(f.play_live_note(72), 0.1f);
    EXPECT_EQ(f.render_once(), first) << "after a note held live";
    EXPECT_EQ(f.received, received) << "after a note held live";
    EXPECT_EQ(f.render_once(), first) << "after a render";
    EXPECT_EQ(f.received, received) << "after a render";
    EXPECT_GT(f.play_live_note(48), 0.1f);
    f.track(0).slot(0).request_all_notes_off();
    EXPECT_EQ(f.render_once(), first) << "after a note ended live";
    EXPECT_EQ(f.received, received) << "after a note ended live";
}

namespace
{

// The controllers that Reset All Controllers resets, as the test instrument's events left them on
// each channel by the end of its first `blocks` event calls: those not at rest, as "channel
// controller value" with 128 for the pitch wheel and 129 for channel pressure; empty when all are.
std::string render_controllers_off_rest(test_vst::state& st, std::size_t blocks)
{
    struct rest_value {
        int controller, value;
    };
    static constexpr rest_value rest[] = {{128, 8192}, {129, 0}, {1, 0},  {11, 127}, {64, 0},
                                          {65, 0},     {66, 0},  {67, 0}, {68, 0},   {69, 0}};
    int now[16][130];
    for (auto& channel : now)
        for (const rest_value& r : rest)
            channel[r.controller] = r.value;
    std::lock_guard<std::mutex> hold(st.log_mutex);
    for (std::size_t b = 0; b < std::min(blocks, st.event_blocks.size()); ++b)
        for (const test_vst::midi& m : st.event_blocks[b]) {
            int* channel = now[m.data[0] & 15];
            switch (m.data[0] & 0xF0) {
            case 0xB0:
                channel[m.data[1] & 127] = m.data[2];
                break;
            case 0xD0:
                channel[129] = m.data[1];
                break;
            case 0xE0:
                channel[128] = m.data[1] | m.data[2] << 7;
                break;
            }
        }
    std::string off;
    for (int c = 0; c < 16; ++c)
        for (const rest_value& r : rest)
            if (now[c][r.controller] != r.value)
                off += format_string("%d %d %d; ", c, r.controller, now[c][r.controller]);
    return off;
}

} // namespace

// Controllers moved by live play, or left by the song's end, are back at rest when a render's first
// block reaches the instrument, and again for live play after it: every render of an unchanged
// project is the same.
TEST(render_run, controllers_left_by_live_play_or_by_the_song_are_at_rest_in_every_render)
{
    struct carried_case {
        const char* name;
        // Changes the song before the first render.
        void (*song)(song_render&);
        // Plays live between the first render and the second.
        void (*live)(song_render&);
    };
    const auto no_change = [](song_render&) {};
    const carried_case cases[] = {
        {"a live bend", no_change, [](song_render& f) { f.play_live(0xE0, 0x7F, 0x7F); }},
        {"a live sustain, modulation and expression on two channels", no_change,
         [](song_render& f) {
             f.play_live(0xB0, 64, 127);
             f.play_live(0xB0, 1, 127);
             f.play_live(0xB3, 11, 20);
             f.play_live(0xB3, 66, 127);
             f.play_live(0xD3, 90, 0);
         }},
        {"a song whose clip ends with the wheel up",
         [](song_render& f) { f.track(0).clip(0).events.emplace(3000, midi_event(0xE0, 0, 0x7F)); },
         no_change},
    };
    for (const carried_case& c : cases) {
        SCOPED_TRACE(c.name);
        song_render f;
        f.instrument().release_frames = 4096;
        c.song(f);
        const std::string first = f.render_once();
        ASSERT_GT(first.size(), 44u);
        c.live(f);
        const std::string second = f.render_once();
        EXPECT_EQ(render_controllers_off_rest(f.instrument(), f.events_to_first_block), "")
            << "at the render's first block";
        EXPECT_TRUE(second == first) << "the second render differs from the first";
        // The render's end puts them back at rest for what is played after it.
        f.block(512);
        EXPECT_EQ(render_controllers_off_rest(f.instrument(), std::size_t(-1)), "") << "after the render";
    }
}

// A MIDI stage ahead of the instrument (a MIDI thru, or a chord generator that drops all but
// notes): each slot puts back at rest what it was handed, so the instrument gets the rest value
// once for each control that reached it, and the block's own events after it.
TEST(render_run, a_midi_stage_ahead_of_the_instrument_neither_doubles_nor_loses_the_rest_state)
{
    struct stage_case {
        const wchar_t* stage;
        std::map<std::string, int> rest;
    };
    const stage_case stages[] = {
        {L"plugin_midi_thru", {{"0: e0 0 64", 1}, {"0: b2 64 0", 1}}},
        // Only notes reach the instrument: nothing to put back.
        {L"plugin_chorder", {}},
    };
    for (const auto& [stage, once] : stages) {
        SCOPED_TRACE(to_utf8(stage));
        engine_fixture f;
        f.builtin(0, 0, stage);
        f.app->imp->settings->imp->folder_lists[settings::vst_folder] = {
            {L"VST", from_utf8(tessaro_test::test_vst_path("instrument").parent_path().string())}};
        plugin_imp& synth = f.track(0).slot(1);
        ASSERT_TRUE(synth.load_plugin(from_utf8(tessaro_test::test_vst_path("instrument").string()), true));
        synth.midi_from_track = false;
        f.rebuild();
        f.midi.add(0, 0x90, 60, 100);
        f.midi.add(1, 0xE0, 0, 0x7F);
        f.midi.add(2, 0x92, 48, 100);
        f.midi.add(3, 0xB2, 64, 127);
        f.block(64);
        auto* vst = static_cast<plugin_vst*>(synth.plugin);
        test_vst::state& st = *reinterpret_cast<test_vst::state*>(
            vst->imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
        const std::size_t before = st.event_blocks.size();

        f.track(0).reset_controllers();
        f.midi.add(5, 0x90, 64, 90);
        f.block(64);
        ASSERT_EQ(st.event_blocks.size(), before + 1);
        std::map<std::string, int> rest_events;
        std::vector<std::string> played;
        for (const test_vst::midi& m : st.event_blocks.back()) {
            const int status = m.data[0] & 0xF0;
            if (status == 0x90 && m.data[2] > 0)
                played.push_back(format_string("%d: %02x %d %d", m.delta, m.data[0], m.data[1], m.data[2]));
            else if (status != 0x90)
                ++rest_events[format_string("%d: %02x %d %d", m.delta, m.data[0], m.data[1], m.data[2])];
        }
        EXPECT_EQ(rest_events, once);
        EXPECT_EQ(played, (std::vector<std::string>{"5: 90 64 90"})) << "the block's note comes after";
        EXPECT_EQ(render_controllers_off_rest(st, st.event_blocks.size()), "");
    }
}

namespace
{

// The wheel, pressure and controller events the test instrument received from its event call
// number `from` on, as "status data1 data2", in the order received.
std::vector<std::string> render_controller_events(test_vst::state& st, std::size_t from)
{
    std::vector<std::string> events;
    std::lock_guard<std::mutex> hold(st.log_mutex);
    for (std::size_t b = from; b < st.event_blocks.size(); ++b)
        for (const test_vst::midi& m : st.event_blocks[b])
            if (const int status = m.data[0] & 0xF0; status == 0xB0 || status == 0xD0 || status == 0xE0)
                events.push_back(format_string("%02x %d %d", m.data[0], m.data[1], m.data[2]));
    return events;
}

} // namespace

// A render puts back at rest, at its start and at its end, only what the song or live play moved
// since the last time, each on its channel: what neither touched stays where the instrument's own
// patch has it (an instrument may map a controller onto a parameter of its sound).
TEST(render_run, a_render_resets_only_the_controllers_that_moved)
{
    song_render f;
    test_vst::state& st = f.instrument();
    const auto event_calls = [&] {
        std::lock_guard<std::mutex> hold(st.log_mutex);
        return st.event_blocks.size();
    };
    // Each render with the block after it, which serves the reset its end asked for.
    const auto render_and_after = [&] {
        const std::size_t from = event_calls();
        f.render_once();
        f.block(512);
        return render_controller_events(st, from);
    };
    using events = std::vector<std::string>;

    // A song of notes, rendered twice.
    EXPECT_EQ(render_and_after(), events{}) << "the first render";
    EXPECT_EQ(render_and_after(), events{}) << "the second render";

    // A bend played live: the wheel is centred at the render's start, and nothing else is sent.
    f.play_live(0xE0, 0x7F, 0x7F);
    EXPECT_EQ(render_and_after(), events{"e0 0 64"}) << "after a live bend";

    // A song that moves the modulation wheel and the sustain pedal on one channel: those two on that
    // channel, at its end, and the same again in the next render.
    f.track(0).clip(0).insert_event(240, midi_event(0xB0, 1, 90));
    f.track(0).clip(0).insert_event(1000, midi_event(0xB0, 64, 127));
    const events song_moves = {"b0 1 90", "b0 64 127", "b0 1 0", "b0 64 0"};
    EXPECT_EQ(render_and_after(), song_moves) << "a song that moves two controllers";
    EXPECT_EQ(render_and_after(), song_moves) << "rendered again";
}

// What the render start does to a plug-in: a note held live ends in a block of its own, and the
// plug-in restarts after it, so that neither the note nor its end reaches the first rendered block.
TEST(render_run, a_note_held_live_ends_and_the_plug_in_restarts_before_the_first_rendered_block)
{
    song_render f;
    test_vst::state& st = f.instrument();
    ASSERT_GT(f.play_live_note(72), 0.1f);
    std::size_t from = 0;
    {
        std::lock_guard<std::mutex> hold(st.log_mutex);
        from = st.log.size();
    }
    f.render_once();

    // In dispatch order from the render's start: each event call with what it carried, each restart.
    std::lock_guard<std::mutex> hold(st.log_mutex);
    std::size_t events = 0;
    for (std::size_t i = 0; i < from; ++i)
        events += st.log[i].opcode == vst2::effProcessEvents;
    int live_end = -1, first_clip_note = -1, restart_between = -1;
    for (std::size_t i = from; i < st.log.size() && first_clip_note < 0; ++i) {
        if (st.log[i].opcode == vst2::effMainsChanged && st.log[i].value == 1 && live_end >= 0)
            restart_between = int(i);
        if (st.log[i].opcode != vst2::effProcessEvents)
            continue;
        for (const test_vst::midi& m : st.event_blocks.at(events)) {
            const int status = m.data[0] & 0xF0;
            const bool off = status == 0x80 || (status == 0x90 && m.data[2] == 0);
            if (off && m.data[1] == 72 && live_end < 0)
                live_end = int(i);
            if (status == 0x90 && m.data[2] > 0 && m.data[1] == 60)
                first_clip_note = int(i);
        }
        ++events;
    }
    ASSERT_GE(live_end, 0) << "the live note ends";
    ASSERT_GE(first_clip_note, 0) << "the render plays the clip";
    EXPECT_LT(live_end, first_clip_note);
    EXPECT_GT(restart_between, live_end) << "a restart after the live note's end";
    EXPECT_LT(restart_between, first_clip_note) << "and before the first rendered block";
}

// A render keeps the loop as it was: the flag and both points, applied or still requested.
TEST(render_run, the_loop_is_as_it_was_after_a_render)
{
    song_render f;
    f.project().set_loop(true);
    f.project().request_loop_start(8);
    f.project().set_loop_length(16);
    f.block(64);
    ASSERT_TRUE(f.transport().loop_on);
    f.render_once();
    EXPECT_TRUE(f.transport().loop_on);
    EXPECT_DOUBLE_EQ(f.transport().loop_start, 8.0);
    EXPECT_DOUBLE_EQ(f.transport().loop_length, 16.0);

    // Requested and not yet applied when the render starts: applied by the next block after it.
    f.project().set_loop(false);
    f.project().request_loop_start(4);
    f.render_once();
    f.block(64);
    EXPECT_FALSE(f.transport().loop_on);
    EXPECT_DOUBLE_EQ(f.transport().loop_start, 4.0);
    EXPECT_DOUBLE_EQ(f.transport().loop_length, 16.0);

    // A save after a render keeps the loop.
    f.project().set_loop(true);
    f.block(64);
    f.render_once();
    const std::wstring path = f.folder.file("looped.tessaro_project");
    ASSERT_TRUE(f.project().save_file(path));
    f.project().set_loop(false);
    f.block(64);
    ASSERT_TRUE(f.project().load_file(path));
    f.block(64);
    EXPECT_TRUE(f.transport().loop_on);
    EXPECT_DOUBLE_EQ(f.transport().loop_start, 4.0);
    EXPECT_DOUBLE_EQ(f.transport().loop_length, 16.0);
}

// With no driver running, a tempo asked for after a render, or loaded with a project, is the next
// render's, and a save stores it.
TEST(render_run, a_requested_tempo_not_yet_applied_sets_the_length_and_is_saved)
{
    no_driver_gain_app gain_app;
    data_folder& folder = gain_app.folder;
    instance& app = gain_app.app;
    project_imp& project = gain_app.project;
    render_options o;
    o.bars = 1;
    o.format = 2;
    o.sample_rate = 44100;
    o.block_frames = 512;
    o.destination = folder.file("out");

    struct tempo_case {
        double tempo;
        std::uint64_t frames;
    };
    for (const tempo_case c : {tempo_case{120, 88200}, tempo_case{60, 176400}, tempo_case{90, 117600}}) {
        SCOPED_TRACE(c.tempo);
        project.request_tempo(c.tempo);
        const render_result r = render::run(app, o);
        ASSERT_EQ(r.status, render_status::finished) << to_utf8(r.message);
        EXPECT_EQ(r.total_frames, c.frames);
        EXPECT_EQ(render_test_frames(folder.dir / "out" / "out.wav"), c.frames);
    }

    project.request_tempo(75);
    const std::wstring path = folder.file("song.tessaro_project");
    ASSERT_TRUE(project.save_file(path));
    project.request_tempo(130);
    ASSERT_TRUE(project.load_file(path));
    EXPECT_EQ(double(project.tempo_request), 75.0);
    // The tempo loaded with the project is the next render's too.
    const render_result loaded = render::run(app, o);
    ASSERT_EQ(loaded.status, render_status::finished) << to_utf8(loaded.message);
    EXPECT_EQ(render_test_frames(folder.dir / "out" / "out.wav"), 141120u);
}

namespace
{

// The standalone program over the scripted audio device, running or failing to load (as with no
// JACK server), with no MIDI device: the test instrument into the filter on track 1 plays a clip of
// two notes from the playlist.
struct device_song {
    data_folder folder;
    std::unique_ptr<instance> app;

    explicit device_song(bool device)
    {
        standalone_devices d;
        d.audio_list = [device] {
            auto list = std::make_unique<audio_fake_list>(std::vector<std::string>{"Fake"});
            list->script.load_fails = !device;
            return list;
        };
        d.midi_backends = [] {
            std::vector<std::unique_ptr<midi_backend>> none;
            none.push_back(
                std::make_unique<midi_fake>(std::vector<std::string>{}, std::vector<std::string>{}));
            return none;
        };
        instance_config config;
        config.data_folder = folder.path();
        config.platform = std::make_unique<instance_platform_standalone>(std::move(d));
        app = std::make_unique<instance>(std::move(config));
        settings_imp& s = *app->imp->settings->imp;
        s.block_size = 256; // the device's own
        s.folder_lists[settings::vst_folder] = {
            {L"VST", from_utf8(tessaro_test::test_vst_path("instrument").parent_path().string())}};
        project_imp& project = *app->imp->project;
        track_imp& t = project.track_at(0);
        EXPECT_TRUE(
            t.slot(0).load_plugin(from_utf8(tessaro_test::test_vst_path("instrument").string()), true));
        EXPECT_TRUE(t.slot(1).load_plugin(L"\\plugin_audio_filter", true));
        t.slot(1).plugin->set_parameter(1, 0.3f);
        pattern_imp& c = t.clip(0);
        c.events.emplace(480, midi_event(0x90, 60, 100, 960));
        c.events.emplace(1920, midi_event(0x90, 67, 90, 480));
        t.playlist->add_part(0, 0);
        project.clip_switch = false;
        project.update_song_length();
        project.request_tempo(120);
        project.rebuild_track_order_locked();
    }
    test_vst::state& instrument()
    {
        auto* vst = static_cast<plugin_vst*>(app->imp->project->track_at(0).slot(0).plugin);
        return *reinterpret_cast<test_vst::state*>(
            vst->imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
    }
};

// The value of the last call of the opcode in the log before entry `end`; -1 for none.
double last_dispatched(const test_vst::state& st, int opcode, std::size_t end)
{
    for (std::size_t i = std::min(end, st.log.size()); i-- > 0;)
        if (st.log[i].opcode == opcode)
            return opcode == vst2::effSetSampleRate ? double(st.log[i].opt) : double(st.log[i].value);
    return -1;
}

} // namespace

// A render needs no audio device: a song renders to the same samples whether the device ran before
// or never started, and its plug-ins run at the render's block size and rate, also when they ask the
// host for the rate while they play; afterwards they are back at the device's.
TEST(render_run, a_song_renders_the_same_with_the_audio_device_running_or_none)
{
    std::string files[2];
    for (const bool device : {true, false}) {
        SCOPED_TRACE(device ? "device running" : "no device");
        device_song f(device);
        ASSERT_EQ(f.app->imp->platform->audio_running(), device);
        test_vst::state& st = f.instrument();
        st.during_process = [](vst2::AEffect* effect, vst2::audioMasterCallback host) {
            host(effect, vst2::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
        };
        render_options o = render::options_from_settings(*f.app);
        ASSERT_EQ(o.block_frames, 256);
        o.sample_rate = 48000;
        o.tail_bars = 1;
        o.format = 0;
        o.destination = f.folder.file("out");
        std::size_t before = 0;
        {
            std::lock_guard<std::mutex> hold(st.log_mutex);
            before = st.log.size();
        }
        const render_result r = render::run(*f.app, o);
        ASSERT_EQ(r.status, render_status::finished) << to_utf8(r.message);
        EXPECT_EQ(f.app->imp->platform->audio_running(), device);
        files[device ? 0 : 1] = read_bytes(f.folder.dir / "out" / "out.wav");

        std::lock_guard<std::mutex> hold(st.log_mutex);
        // From the plug-in's switch to the render's rate to its last rendered block.
        std::size_t restart = st.log.size(), last_block = before;
        for (std::size_t i = before; i < st.log.size(); ++i) {
            if (st.log[i].opcode == vst2::effSetSampleRate && st.log[i].opt == 48000.0f && restart > i)
                restart = i;
            if (st.log[i].opcode == vst2::effProcessEvents)
                last_block = i;
        }
        ASSERT_LT(restart, last_block) << "the render's rate reaches the plug-in";
        std::vector<int> rates;
        for (std::size_t i = restart; i < last_block; ++i)
            if (st.log[i].opcode == vst2::effSetSampleRate)
                rates.push_back(int(st.log[i].opt));
        EXPECT_GT(rates.size(), 2u) << "asked for in the blocks";
        EXPECT_EQ(rates, std::vector<int>(rates.size(), 48000));
        EXPECT_EQ(last_dispatched(st, vst2::effSetBlockSize, last_block), 256.0) << "in the render";
        EXPECT_EQ(last_dispatched(st, vst2::effSetSampleRate, st.log.size()), 44100.0) << "after it";
        EXPECT_EQ(last_dispatched(st, vst2::effSetBlockSize, st.log.size()), 256.0) << "after it";
        st.during_process = nullptr;
    }
    ASSERT_GT(files[0].size(), 44u);
    float loudest = 0.0f;
    for (std::size_t i = 44; i + 4 <= files[0].size(); i += 4) {
        float v = 0.0f;
        std::memcpy(&v, files[0].data() + i, 4);
        loudest = std::max(loudest, std::abs(v));
    }
    EXPECT_GT(loudest, 0.05f) << "the clip's notes sound";
    EXPECT_TRUE(files[1] == files[0]) << "the render without a device differs";
}

namespace
{

struct reopen_levels {
    double peak = 0.0;
    double rms = 0.0;
};

// Peak and RMS over both channels of a float WAV file's frames.
reopen_levels reopen_levels_of(const std::string& wav)
{
    reopen_levels l;
    std::size_t count = 0;
    for (std::size_t i = 44; i + 4 <= wav.size(); i += 4, ++count) {
        float v = 0.0f;
        std::memcpy(&v, wav.data() + i, 4);
        l.peak = std::max(l.peak, double(std::abs(v)));
        l.rms += double(v) * double(v);
    }
    l.rms = count ? std::sqrt(l.rms / double(count)) : 0.0;
    return l;
}

} // namespace

// A reopen gives back the mix that was saved: a fader and pan moved by hand after a track or global
// state was recalled are not undone by a recall of that state. The state stays the current one,
// with no recall waiting, and the song renders after the reopen as it did before the save.
TEST(render_run, a_reopen_renders_the_mix_saved_after_the_last_recall_as_before_the_save)
{
    enum class reopened { project, track_file, song };
    struct reopen_case {
        const char* name;
        // The states recalled are global states, else the track's own.
        bool global;
        reopened how;
    };
    const reopen_case cases[] = {
        {"track_state_project", false, reopened::project},
        {"global_state_project", true, reopened::project},
        {"track_state_track_file", false, reopened::track_file},
        {"global_state_song_by_program_change", true, reopened::song},
    };
    for (const reopen_case& c : cases) {
        SCOPED_TRACE(c.name);
        song_render f;
        track_imp& t = f.track(0);
        // State 1 with the fader up, state 2 with it down and panned left; 2 is recalled.
        const auto store = [&](int n) {
            if (c.global)
                f.project().snapshot_at(n).capture();
            else
                t.scene(n).capture();
        };
        t.volume = 2.0f;
        store(1);
        t.volume = 0.5f;
        t.pan = 0.2f;
        store(2);
        t.volume = 2.0f;
        t.pan = 0.5f;
        if (c.global)
            f.project().select_snapshot(2, true);
        else
            t.select_scene(2, true);
        f.block(512);
        ASSERT_EQ(t.volume, 0.5f) << "the recall while stopped";
        ASSERT_EQ(t.pan, 0.2f);
        // Raised and centred by hand after the recall. The track's gains glide to a new value over
        // a few thousand frames, in a render too: the render compared is one that starts settled.
        t.volume = 1.6f;
        t.pan = 0.5f;
        f.render_once();
        const std::string before = f.render_once();
        ASSERT_GT(before.size(), 44u);

        const bool track_file = c.how == reopened::track_file;
        const std::wstring file = f.folder.file(track_file ? "mix.tessaro_track" : "mix.tessaro_project");
        ASSERT_TRUE(track_file ? t.save_file(file) : f.project().save_file(file));
        if (c.how == reopened::project) {
            f.app->imp->load_project(file);
        } else if (track_file) {
            f.app->imp->load_track(file, false);
        } else {
            // A program change on the songlist's channel while the window is closed: the worker
            // loads the song, and stopping it waits for that load.
            f.app->imp->settings->imp->songs->program_channel = 0;
            f.app->imp->settings->imp->songs->set_entry(3, file);
            f.app->imp->gui_present = true;
            f.midi.add(0, 0xC0, 3, 0);
            f.block(512);
            for (int i = 0; i < 1000 && f.app->imp->feedback.pending_worker_song() >= 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            f.app->imp->worker->stop();
            ASSERT_EQ(f.project().file_path, file) << "the song is loaded";
        }
        EXPECT_EQ(t.volume, 1.6f);
        EXPECT_EQ(t.pan, 0.5f);
        if (c.global) {
            EXPECT_EQ(f.project().current_snapshot, 2) << "the state stays current";
            EXPECT_EQ(f.project().pending_snapshot, -1) << "and is not recalled";
        } else {
            EXPECT_EQ(t.current_scene, 2) << "the state stays current";
            EXPECT_EQ(t.pending_scene, -1) << "and is not recalled";
        }
        const std::string after = f.render_once();
        const reopen_levels a = reopen_levels_of(before), b = reopen_levels_of(after);
        RecordProperty(
            c.name, format_string("before the save peak %.6f rms %.6f, after the reopen peak %.6f rms %.6f",
                                  a.peak, a.rms, b.peak, b.rms));
        EXPECT_GT(a.peak, 0.05) << "the clip's notes sound";
        EXPECT_EQ(a.peak, b.peak);
        EXPECT_EQ(a.rms, b.rms);
        EXPECT_TRUE(after == before) << "the render after the reopen differs from the one before the save";
        // Saved again, the file holds the same mix.
        const std::wstring again =
            f.folder.file(track_file ? "again.tessaro_track" : "again.tessaro_project");
        ASSERT_TRUE(track_file ? t.save_file(again) : f.project().save_file(again));
        EXPECT_TRUE(read_bytes(std::filesystem::path(to_utf8(again))) ==
                    read_bytes(std::filesystem::path(to_utf8(file))))
            << "the file saved after the reopen differs";
    }
}
