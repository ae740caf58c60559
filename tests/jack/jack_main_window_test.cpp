// The program itself under a private X server, on a JACK server of the test's own (dummy backend):
// a project made with the program's own functions (Kars in slot 1 of track 1, track 2 passing its
// MIDI input to the test's MIDI port) is opened through the file dialog, a computer-keyboard key
// held past the X server's auto-repeat plays exactly one note that reaches the engine at frame 0,
// Kars sounds on the program's output, and the project saved through the save dialog loads back
// equal.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "platform/midi_driver.h"
#include "platform/race_check.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"

#include "tests/jack/jack_server.h"
#include "tests/jack/output_probe.h"
#include "tests/program_process.h"
#include "tests/xvfb_display.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{


using test::kars;

// The program's folders: data folder with the skin, the key file naming it, a zenity that logs
// its arguments and answers with the path the test left in "answer".
struct program : test::program_process {
    program() : program_process("jack_main_window")
    {
        fs::create_directories(root / "songs");
        // The file dialogs log their arguments and answer with what the test left in "answer".
        set_dialogs("printf '%s\\n' \"$@\" >> " + (root / "zenity_args").string() + "\ncat " +
                    (root / "answer").string() + "\n");
    }

    void answer(const fs::path& path) { std::ofstream(root / "answer") << path.string() << "\n"; }

    std::string dialog_arguments() const
    {
        std::ifstream in(root / "zenity_args");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Settings and project made by the program's own code in this process, on the same server: MIDI
// output port 1 goes to the probe; track 1 plays Kars into output 1, track 2 passes its MIDI
// input to MIDI output port 1. The instance writes its settings as it ends.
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
    track_imp& instrument = project.track_at(0);
    ASSERT_TRUE(instrument.slot(0).load_plugin(from_utf8(kars.string()), true));
    instrument.audio_output_port = 0;
    project.track_at(1).midi_output_port = 0;
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(song.string())));
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(JackMainWindow, PianoKeyPlaysKarsAndTheProjectIsOpenedAndSavedThroughTheDialogs)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    if (!fs::exists(kars))
        GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
    // Synchronous: on a busy machine a late program's MIDI of a cycle is otherwise lost.
    test::jack_server server("tessaro_main_window_" + std::to_string(getpid()), 48000, 256, true);
    ASSERT_TRUE(server.started());
    test::output_probe probe;
    ASSERT_TRUE(probe.open());
    program p;
    const fs::path song = p.root / "songs" / "kars.tessaro_project";
    ASSERT_NO_FATAL_FAILURE(prepare(p, song));

    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", 10000);
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(test::connect_ports(probe.client, "Tessaro:out_1", jack_port_name(probe.audio[0])));
    ASSERT_TRUE(test::connect_ports(probe.client, "Tessaro:out_2", jack_port_name(probe.audio[1])));

    // Ctrl+O: the open dialog answers with the prepared project.
    xvfb::xdotool("windowfocus --sync " + p.window);
    p.answer(song);
    xvfb::xdotool("key ctrl+o");
    ASSERT_FALSE(xvfb::wait_for_window("'^kars - Tessaro$'", 15000).empty()) << p.dialog_arguments();
    EXPECT_NE(p.dialog_arguments().find("Open Project"), std::string::npos);
    // The audio started after the window's first frame without an error: no box came since.
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty()) << "JACK runs";
    xvfb::pause_ms(300);
    probe.peak.reset();
    const int before = probe.event_count;

    // "z" held for well over the auto-repeat delay: one note on, one release, both at frame 0.
    xvfb::xdotool("windowfocus --sync " + p.window);
    xvfb::xdotool("keydown z");
    xvfb::pause_ms(1500);
    xvfb::xdotool("keyup z");
    // Any repeat would come before the release: once the release is in, the count is final.
    auto released = [&] {
        const auto now = probe.received();
        for (std::size_t i = std::size_t(before); i < now.size(); ++i)
            if ((now[i].bytes[0] == 0x90 && now[i].bytes[2] == 0) || now[i].bytes[0] == 0x80)
                return true;
        return false;
    };
    EXPECT_TRUE(xvfb::wait_until(released)) << "the release reaches the probe";
    const auto all = probe.received();
    const std::vector<test::output_probe::event> played(all.begin() + before, all.end());
    ASSERT_EQ(played.size(), 2u) << "auto-repeat must not repeat the note";
    // Octave 4, velocity step 10; the release is a note on with velocity 0 (or a note off).
    EXPECT_EQ(played[0].bytes, (std::array<unsigned char, 3>{0x90, 48, 100}));
    EXPECT_EQ(played[1].bytes[1], 48);
    EXPECT_TRUE((played[1].bytes[0] == 0x90 && played[1].bytes[2] == 0) || played[1].bytes[0] == 0x80);
    EXPECT_EQ(played[0].frame, 0);
    EXPECT_EQ(played[1].frame, 0);
    EXPECT_GT(probe.peak.load(), 0.01f) << "Kars is heard";

    // The file is gone: Ctrl+S asks for a name, and the saved project equals the one opened.
    const std::string opened = read_file(song);
    fs::rename(song, p.root / "songs" / "moved.tessaro_project");
    const fs::path copy = p.root / "songs" / "copy.tessaro_project";
    p.answer(copy);
    xvfb::xdotool("windowfocus --sync " + p.window);
    xvfb::xdotool("key ctrl+s");
    ASSERT_FALSE(xvfb::wait_for_window("'^copy - Tessaro$'", 10000).empty()) << p.dialog_arguments();
    EXPECT_NE(p.dialog_arguments().find("Save Project As"), std::string::npos);
    EXPECT_EQ(read_file(copy), opened);

    EXPECT_TRUE(p.close_without_saving());
}
