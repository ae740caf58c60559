// The program itself under a private X server, on a private JACK server (dummy backend) that goes
// away under it, killed or stopped cleanly: the main window tells of the loss once, the program
// goes on (a project loads and a page shows without a second box), and it ends normally when
// closed. Its audio runs on JACK and a JACK MIDI input of its
// settings is joined to the test's client.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "platform/midi_driver.h"
#include "platform/utf.h"

#include "tests/jack/jack_probe.h"
#include "tests/program_process.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{

// The project the test opens after the loss.
std::filesystem::path other_song(const test::program_process& p)
{
    return p.root / "other.tessaro_project";
}

// Settings written by the program's own code on the same server: audio on JACK, MIDI input
// port 1 from the probe's MIDI output; and a project to open, which the file dialog answers with.
void prepare(const test::program_process& p)
{
    setenv("HOME", p.root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (p.root / "config").c_str(), 1);
    instance_config config;
    config.data_folder = from_utf8((p.root / "data").string());
    config.platform = std::make_unique<instance_platform_standalone>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    const auto inputs = platform.midi()->get_input_names();
    const auto found = std::find(inputs.begin(), inputs.end(), L"tessaro_probe:midi_out");
    ASSERT_NE(found, inputs.end());
    settings_imp& s = *app.imp->settings->imp;
    s.audio_driver = 0; // JACK
    s.midi_inputs.assign(settings_imp::midi_port_count, -1);
    s.midi_inputs[0] = int(found - inputs.begin());
    const fs::path file = p.root / "data" / "Config" / "standalone.ini";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(app.imp->settings->save(from_utf8(file.string())));
    ASSERT_TRUE(app.imp->project->save_file(from_utf8(other_song(p).string())));
    p.set_dialogs("echo " + other_song(p).string() + "\n");
}

class JackLossWindow : public ::testing::TestWithParam<int>
{
};

std::string signal_name(const ::testing::TestParamInfo<int>& info)
{
    return info.param == SIGKILL ? "Killed" : "Stopped";
}

} // namespace

TEST_P(JackLossWindow, TheWindowTellsOfTheLossAndTheProgramEndsNormally)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    const std::string how = signal_name({GetParam(), 0});
    test::jack_server server("tessaro_loss_window_" + how + "_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    auto probe = std::make_unique<test::jack_probe>();
    ASSERT_TRUE(probe->open());
    test::program_process p("jack_loss_" + how);
    ASSERT_NO_FATAL_FAILURE(prepare(p));

    // /proc in the test's process namespace is the machine's: a sanitizer build's leak check
    // cannot find the program's threads there and would fail the program's exit.
    if (const char* options = getenv("ASAN_OPTIONS"))
        setenv("ASAN_OPTIONS", (std::string(options) + ":detect_leaks=0").c_str(), 1);
    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", 30000);
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(test::wait_for([&] { return jack_port_connected(probe->midi_out) > 0; }, 60000))
        << "the program's MIDI input is joined to the probe";
    ASSERT_TRUE(test::wait_for([&] { return probe->has_port("Tessaro:out_1"); }, 60000));
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty()) << "JACK runs";

    server.stop(GetParam());
    probe->abandon();
    const std::string box = xvfb::wait_for_window("'^Audio Error$'", 20000);
    ASSERT_FALSE(box.empty()) << "the loss is told";
    xvfb::pause_ms(300);
    test::save_window_shot(std::stoul(box), "jack_loss_box_" + how);
    test::window_shot(p.window, "jack_loss_window_" + how);
    EXPECT_TRUE(p.answer_box("Audio Error", 0, 1));
    EXPECT_FALSE(p.ended(500)) << "the program goes on";
    // Told once: no second box for the same loss.
    xvfb::pause_ms(500);
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty());

    // The start-up's audio check is not made again: a project opened and a page shown after the loss
    // bring no box, and the window takes the clicks.
    p.key("ctrl+o");
    EXPECT_FALSE(xvfb::wait_for_window("'^other - Tessaro$'", 15000).empty()) << "the project loads";
    EXPECT_TRUE(p.show_page({743, 27}, 15000)) << "the clip editor shows";
    test::window_shot(p.window, "jack_loss_after_load_" + how);
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty())
        << "no audio error box after the load or the page switch";

    // Closing stops the audio and closes the MIDI ports on the dead client.
    ASSERT_TRUE(p.close_without_saving());
    EXPECT_TRUE(WIFEXITED(p.exit_status) && WEXITSTATUS(p.exit_status) == 0)
        << "exit status " << p.exit_status;
}

INSTANTIATE_TEST_SUITE_P(Signals, JackLossWindow, ::testing::Values(SIGKILL, SIGTERM), signal_name);
