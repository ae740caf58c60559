// The project page of the program itself, clicked with xdotool under a private X server, with a
// temporary data folder, on a private JACK server (dummy backend). The song, made by the program's
// own code, plays Kars on two tracks both named "Bass" from a two-bar playlist at 120 bpm; the
// test's JACK client sends the program MIDI notes and listens to its output. Where to click, and
// how a control looks, come from the same main window laid out off-screen in this process.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/main/gui_transport.h"
#include "gui/main/gui_transport_imp.h"
#include "gui/project/gui_project_main.h"
#include "gui/project/gui_project_main_imp.h"
#include "gui/project/gui_project_options.h"
#include "gui/project/gui_project_options_imp.h"
#include "gui/project/gui_project_render.h"
#include "gui/project/gui_project_render_imp.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sheet.h"
#include "platform/audio_driver.h"
#include "platform/midi_driver.h"
#include "platform/popup_menu.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"

#include "tests/jack/jack_probe.h"
#include "tests/options_window_twin.h"
#include "tests/program_process.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;
using namespace tessaro;
using test::centre_of;
using test::wait_for;

namespace
{


using test::kars;
constexpr int server_rate = 48000;
constexpr int server_period = 512;
// Note 60 (C3) on channel 1.
constexpr std::uint32_t start_stop_on = 0x643C90;
constexpr std::uint32_t start_stop_off = 0x003C90;

struct program : test::program_process {
    program() : program_process("project_page")
    {
        fs::create_directories(root / "songs");
        fs::create_directories(root / "render");
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }
    void answer(const fs::path& path) const { std::ofstream(root / "answer") << path.string() << "\n"; }
    fs::path settings_file() const { return root / "data" / "Config" / "standalone.ini"; }
    fs::path song() const { return root / "songs" / "Song.tessaro_project"; }
    fs::path note500() const { return root / "songs" / "Note500.tessaro_project"; }
    fs::path out() const { return root / "render" / "Song"; }
};

std::string project_page_read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Settings and song written by the program's own code on the same server: the probe's MIDI output
// feeds MIDI input port 1; render folder, tracks and one tail bar chosen. The song's clip holds a
// note in its second bar only, so that its first bar renders silence. A copy of the song whose
// Start/Stop note reads 500 is the damaged file.
void prepare(const program& p, test::device_names& names)
{
    instance_config config;
    config.data_folder = from_utf8((p.root / "data").string());
    config.platform = std::make_unique<instance_platform_standalone>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    names.audio_drivers = platform.audio()->get_driver_names();
    names.midi_inputs = platform.midi()->get_input_names();
    names.midi_outputs = platform.midi()->get_output_names();
    const int source = test::name_index(names.midi_inputs, L"tessaro_probe:midi_out");
    ASSERT_GE(source, 0);
    settings_imp& s = *app.imp->settings->imp;
    s.midi_inputs.assign(settings_imp::midi_port_count, -1);
    s.midi_outputs.assign(settings_imp::midi_port_count, -1);
    s.midi_inputs[std::size_t(source)] = 0;
    s.folder_lists[std::size_t(settings::render_folder)] = {
        {L"Render", from_utf8((p.root / "render").string())}};
    s.chosen_folders[std::size_t(settings::render_folder)] = 0;
    s.render_tracks = true;
    s.render_tail = 1;
    fs::create_directories(p.settings_file().parent_path());
    ASSERT_TRUE(app.imp->settings->save(from_utf8(p.settings_file().string())));

    project_imp& project = *app.imp->project;
    for (int t : {0, 1}) {
        track_imp& bass = project.track_at(t);
        ASSERT_TRUE(bass.slot(0).load_plugin(from_utf8(kars.string()), true)) << t;
        bass.set_name(L"Bass");
        bass.audio_output_port = 0;
        pattern_imp& clip = bass.clip(0);
        clip.set_length(2 * 3840);
        clip.insert_event(3840, midi_event(0x90, 36 + 12 * t, 110, 1920));
        bass.playlist->add_part(0, 0);
    }
    project.request_tempo(120);
    project.clip_switch = false;
    project.surface->remote_channel = 0;
    project.surface->note[project_surface::start_stop_note] = 60;
    project.update_song_length();
    project.rebuild_track_order_locked();
    ASSERT_EQ(project.song_end, 2 * 3840);
    ASSERT_TRUE(project.save_file(from_utf8(p.song().string())));

    std::string text = project_page_read(p.song());
    const std::string stored = " 0 -1 -1 60 -1";
    const auto at = text.find(stored);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, stored.size(), " 0 -1 -1 500 -1");
    std::ofstream(p.note500(), std::ios::binary) << text;
}

// Runs a command and returns what it printed.
std::string project_page_run(const std::string& command, bool with_errors = true)
{
    std::string out;
    FILE* pipe = popen((command + (with_errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

// What soxi and sndfile-info read of a WAV file: "channels rate frames" from each.
std::string soxi_reads(const fs::path& f)
{
    const std::string q = "'" + f.string() + "'";
    // soxi warns of a float file without the fmt chunk's extension, which the format leaves out.
    std::string out = project_page_run("soxi -c " + q, false) + project_page_run("soxi -r " + q, false) +
                      project_page_run("soxi -s " + q, false);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

std::string sndfile_reads(const fs::path& f)
{
    const std::string text = project_page_run("sndfile-info '" + f.string() + "'");
    std::string out;
    for (const char* key : {"Channels    :", "Sample Rate :", "Frames      :"}) {
        const auto at = text.find(key);
        if (at == std::string::npos)
            return text;
        out += std::to_string(std::atoll(text.c_str() + at + std::strlen(key))) + " ";
    }
    return out;
}

// The loudest sample value sox finds in the file (0 for silence).
double loudest(const fs::path& f)
{
    const std::string text = project_page_run("sox '" + f.string() + "' -n stat");
    const auto at = text.find("Maximum amplitude:");
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 18);
}

// Files of the program's process open under the folder.
int open_files_under(pid_t pid, const fs::path& folder)
{
    int n = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        n += !ec && target.string().rfind(folder.string(), 0) == 0;
    }
    return n;
}

// The pixels of a window area in a capture.
test::expected_region captured(const std::string& window, rect area)
{
    const bitmap shot = test::capture_window(std::stoul(window));
    test::expected_region r{area, {}};
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            r.pixels.push_back(test::rgb_at(shot, x, y));
    return r;
}

} // namespace

TEST(ProjectPageWindow, RendersTheSongAndTakesTheTransportNotes)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    if (!fs::exists(kars))
        GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
    if (project_page_run("command -v soxi").empty() || project_page_run("command -v sndfile-info").empty())
        GTEST_SKIP() << "soxi (sox) and sndfile-info (sndfile-programs) are needed";
    program p;
    // Synchronous: on a busy machine the probe's MIDI of a cycle is otherwise lost.
    test::jack_server server("tessaro_project_page_" + std::to_string(getpid()), server_rate, server_period, true);
    ASSERT_TRUE(server.started());
    test::jack_probe probe;
    ASSERT_TRUE(probe.open());
    test::device_names names;
    ASSERT_NO_FATAL_FAILURE(prepare(p, names));

    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", 15000);
    ASSERT_FALSE(p.window.empty());
    test::window_driver w{p.window};
    p.answer(p.song());
    xvfb::xdotool("windowfocus --sync " + p.window);
    xvfb::xdotool("key ctrl+o");
    ASSERT_FALSE(xvfb::wait_for_window("'^Song - Tessaro$'", 15000).empty());
    ASSERT_TRUE(probe.connect("Tessaro:out_1", probe.name_of(probe.sinks[0])));
    ASSERT_TRUE(probe.connect("Tessaro:out_2", probe.name_of(probe.sinks[1])));

    const auto [width, height] = xvfb::window_size(p.window);
    test::twin t(size(width, height), names, server_rate, server_period);
    t.app->imp->project->clip_switch = false;
    t.app->show_page(11);
    t.frame();
    gui_project_main_imp& page = t.gui->root->imp_root().project_main->imp_main();
    gui_project_render_imp& render = page.render->imp_render();
    gui_transport_imp& transport = t.gui->root->imp_root().transport->imp_transport();
    page.select_tab(2);
    t.frame();
    w.click(centre_of(*t.gui->root->imp_root().page_heads[11]));
    w.click(centre_of(*page.tab_bar->child_at(2)));
    const point start = centre_of(*render.start);
    const auto run = [&](const std::string& shot) {
        w.click(start);
        const std::string box = xvfb::wait_for_window("'^Information$'", 30000);
        if (!shot.empty() && !box.empty())
            test::window_shot(box, shot);
        return !box.empty() && test::program_process::answer_box("Information", 0, 1);
    };

    // A file in the place of the song's folder: No leaves it, Yes replaces it and renders.
    std::ofstream(p.out()) << "a file";
    w.click(start);
    ASSERT_TRUE(test::program_process::answer_box("Information", 1, 2));
    EXPECT_TRUE(fs::is_regular_file(p.out()));
    w.click(start);
    ASSERT_TRUE(test::program_process::answer_box("Information", 0, 2));
    ASSERT_TRUE(test::program_process::answer_box("Information", 0, 1));
    ASSERT_TRUE(fs::is_directory(p.out()));
    test::window_shot(p.window, "project_window_render_tab");

    // Every format, two channels at 44100 Hz, (2 + 1 tail bar) x 4 x 22050 frames, in the master
    // file and one file per track although both tracks are named "Bass".
    const auto formats = build_item_menu(constant_items(54), -1);
    const std::string expected = "2 44100 264600 ";
    for (int format = 0; format < 5; ++format) {
        SCOPED_TRACE(format);
        if (format > 0) {
            w.click(centre_of(*render.format));
            ASSERT_TRUE(w.choose(*formats, format + 1));
            ASSERT_TRUE(run(""));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(p.out()), fs::directory_iterator()), 3);
        for (const char* name : {"Song.wav", "Bass.wav", "Bass (2).wav"}) {
            EXPECT_EQ(soxi_reads(p.out() / name), expected) << name;
            EXPECT_EQ(sndfile_reads(p.out() / name), expected) << name;
        }
        EXPECT_GT(loudest(p.out() / "Song.wav"), 0.01) << "the master is not silent";
        if (format == 1) {
            // The first bar is silent: its PCM 8 bytes are 128.
            const std::string bytes = project_page_read(p.out() / "Song.wav");
            ASSERT_GT(bytes.size(), 44u + 88200u * 2u);
            EXPECT_EQ(std::count(bytes.begin() + 44, bytes.begin() + 44 + 88200 * 2, char(128)), 88200 * 2);
        }
    }

    // A master file that is a link to the always-full device: the first failed write ends the
    // run, every file is closed, and each track file's header holds the data it got.
    fs::remove(p.out() / "Song.wav");
    fs::create_symlink("/dev/full", p.out() / "Song.wav");
    ASSERT_TRUE(run("project_window_render_failed"));
    EXPECT_EQ(open_files_under(p.pid, p.root / "render"), 0);
    for (const char* name : {"Bass.wav", "Bass (2).wav"}) {
        const std::string read = sndfile_reads(p.out() / name);
        const long long frames = std::atoll(read.c_str() + read.rfind(' ', read.size() - 2));
        EXPECT_GT(frames, 0) << read;
        EXPECT_EQ(fs::file_size(p.out() / name), std::uintmax_t(44 + frames * 8)) << name;
    }
    fs::remove(p.out() / "Song.wav");
    // The restarted driver's ports come back joined to the probe, as the test joined them.
    EXPECT_TRUE(wait_for([&] {
        return jack_port_connected_to(probe.sinks[0], "Tessaro:out_1") &&
               jack_port_connected_to(probe.sinks[1], "Tessaro:out_2");
    })) << "the audio ports keep their joins through the render";

    // Afterwards the engine runs and takes MIDI input: note 60 on channel 1 starts the transport
    // (the position display moves, Kars sounds), and again stops it.
    const rect display_area = test::place_of(*transport.position_display);
    const test::expected_region at_rest = captured(p.window, display_area);
    probe.peak[0].reset();
    // The restarted MIDI driver joins its input to the probe again, later on a busy machine.
    ASSERT_TRUE(probe.send(start_stop_on, 30000));
    ASSERT_TRUE(probe.send(start_stop_off));
    EXPECT_TRUE(wait_for([&] { return test::difference(captured(p.window, display_area), at_rest) > 0.0; }))
        << "the position display moves";
    EXPECT_TRUE(wait_for([&] { return probe.peak[0].load() > 0.01f; })) << "Kars is heard";
    test::window_shot(p.window, "project_window_playing");
    ASSERT_TRUE(probe.send(start_stop_on));
    ASSERT_TRUE(probe.send(start_stop_off));
    test::expected_region stopped = captured(p.window, display_area);
    EXPECT_TRUE(wait_for([&] {
        xvfb::pause_ms(300);
        const test::expected_region now = captured(p.window, display_area);
        const bool still = test::difference(now, stopped) == 0.0;
        stopped = now;
        return still;
    })) << "the position display stops";

    // CLIP mode on: "Bars on tail" is hidden, and "Bars to render" 1 gives 88200 frames.
    w.click(centre_of(*transport.clip_mode_button));
    t.app->imp->project->clip_switch = true;
    render.refresh();
    t.frame();
    EXPECT_LE(w.shows({t.expect(*render.bars_row)}, "project_window_render_clip_mode"), test::same_rendering);
    ASSERT_TRUE(run(""));
    EXPECT_EQ(soxi_reads(p.out() / "Song.wav"), "2 44100 88200 ");
    EXPECT_EQ(sndfile_reads(p.out() / "Bass (2).wav"), "2 44100 88200 ");
    w.click(centre_of(*transport.clip_mode_button));

    // The Surface tab: channel "Off" takes no transport note, and stays "Off" after a save and a
    // reload; a song whose Start/Stop note reads 500 shows "Off".
    gui_project_options_imp& surface = page.options->imp_options();
    page.select_tab(1);
    t.frame();
    w.click(centre_of(*page.tab_bar->child_at(1)));
    w.click(centre_of(*surface.channel));
    ASSERT_TRUE(w.choose(*build_item_menu(constant_items(42), -1), 18));
    const test::expected_region idle = captured(p.window, display_area);
    ASSERT_TRUE(probe.send(start_stop_on));
    ASSERT_TRUE(probe.send(start_stop_off));
    xvfb::pause_ms(500);
    EXPECT_EQ(test::difference(captured(p.window, display_area), idle), 0.0) << "the transport stays";
    const std::string before = project_page_read(p.song());
    xvfb::xdotool("windowfocus --sync " + p.window);
    xvfb::xdotool("key ctrl+s");
    ASSERT_TRUE(wait_for([&] { return project_page_read(p.song()) != before; }));

    project_surface& twin_surface = *t.app->imp->project->surface;
    twin_surface.remote_channel = 0;
    twin_surface.note[project_surface::start_stop_note] = -1;
    surface.refresh();
    t.frame();
    p.answer(p.note500());
    xvfb::xdotool("key ctrl+o");
    ASSERT_FALSE(xvfb::wait_for_window("'^Note500 - Tessaro$'", 15000).empty());
    EXPECT_LE(w.shows({t.expect(*surface.channel), t.expect(*surface.notes[0])}, "project_window_note_500"),
              test::same_rendering);

    twin_surface.remote_channel = 16;
    twin_surface.note[project_surface::start_stop_note] = 60;
    surface.refresh();
    t.frame();
    p.answer(p.song());
    xvfb::xdotool("windowfocus --sync " + p.window);
    xvfb::xdotool("key ctrl+o");
    ASSERT_FALSE(xvfb::wait_for_window("'^Song - Tessaro$'", 15000).empty());
    EXPECT_LE(
        w.shows({t.expect(*surface.channel), t.expect(*surface.notes[0])}, "project_window_surface_off"),
        test::same_rendering);

    // The Notes tab.
    w.click(centre_of(*page.tab_bar->child_at(0)));
    test::window_shot(p.window, "project_window_notes_tab");

    EXPECT_TRUE(p.close_without_saving());
}
