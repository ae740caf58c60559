// The plug-in libraries as a host sees them, driven by the project's own host program.
#include "vst_plugin_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <sys/wait.h>

using namespace tessaro;
using namespace tessaro::test;
namespace fs = std::filesystem;

namespace
{

const std::string instrument = std::string(TESSARO_VST_DIR) + "/Tessaro.so";
const std::string effect = std::string(TESSARO_VST_DIR) + "/Tessaro FX.so";

// Runs a command line; its output goes into text. The exit status.
int run(const std::string& command, std::string& text)
{
    text.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 512> chunk;
    while (std::fgets(chunk.data(), int(chunk.size()), pipe))
        text += chunk.data();
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

int host(const std::string& args, std::string& text)
{
    return run(quoted(TESSARO_VST_HOST) + " " + args, text);
}

} // namespace

TEST(vst_library, exports_only_the_three_entry_points_and_needs_no_device_library)
{
    for (const std::string& lib : {instrument, effect}) {
        std::string text;
        ASSERT_EQ(run("nm -D --defined-only " + quoted(lib), text), 0) << text;
        std::vector<std::string> names;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
            names.push_back(line.substr(line.rfind(' ') + 1));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"VSTPluginMain", "main", "vst_main"})) << text;
        // The host is the device: loading the plug-in loads no audio or MIDI device library (whose
        // own start-up state would be left behind each time a host unloads the plug-in).
        ASSERT_EQ(run("readelf -d " + quoted(lib), text), 0) << text;
        EXPECT_EQ(text.find("libjack"), std::string::npos) << text;
        EXPECT_EQ(text.find("libasound"), std::string::npos) << text;
    }
}

TEST(vst_library, each_entry_gives_the_announced_effect_of_either_build)
{
    plugin_data data("gain");
    const std::string scanned[] = {
        "scan id=VMT1 category=2 inputs=16 outputs=16 midi-in=1 midi-out=1 editor=1 replacing=1 chunks=1 "
        "synth=1\n",
        "scan id=VMT! category=1 inputs=16 outputs=16 midi-in=1 midi-out=1 editor=1 replacing=1 chunks=1 "
        "synth=0\n"};
    for (const char* entry : {"VSTPluginMain", "main", "vst_main"}) {
        std::string text;
        EXPECT_EQ(host("check " + quoted(instrument) + " " + entry + " 0", text), 0) << entry << "\n" << text;
        EXPECT_NE(text.find(scanned[0]), std::string::npos) << text;
        EXPECT_EQ(host("check " + quoted(effect) + " " + entry + " 1", text), 0) << entry << "\n" << text;
        EXPECT_NE(text.find(scanned[1]), std::string::npos) << text;
    }
}

TEST(vst_library, the_effect_passes_audio_through_the_gain_in_place_and_with_separate_buffers)
{
    plugin_data data("gain");
    for (const char* in_place : {"0", "1"}) {
        std::string text;
        EXPECT_EQ(host("gain " + quoted(effect) + " " + in_place + " " + std::to_string(gain_level), text), 0)
            << in_place << "\n"
            << text;
    }
}

TEST(vst_library, a_fresh_effect_passes_its_input_and_a_fresh_instrument_stays_silent)
{
    plugin_data data("gain");
    std::string text;
    EXPECT_EQ(host("thru " + quoted(effect) + " pass", text), 0) << text;
    EXPECT_EQ(host("thru " + quoted(instrument) + " silent", text), 0) << text;
}

// Hosts give longer blocks than they announced: every block carries its audio, and every event
// sounds at its frame.
TEST(vst_library, blocks_longer_than_announced_keep_their_audio_and_their_events_frames)
{
    plugin_data data("gain");
    for (const char* sizes : {"32 64", "256 2048", "100 1000"}) {
        std::string text;
        EXPECT_EQ(host("thru " + quoted(effect) + " pass " + sizes, text), 0) << sizes << "\n" << text;
    }
    if (!fs::exists(kars_path))
        GTEST_SKIP() << "no " << kars_path;
    plugin_data kars("kars");
    std::string text;
    EXPECT_EQ(host("split " + quoted(instrument), text), 0) << text;
}

// A host may hand its output buffers over holding anything (another plug-in's sound, its own last
// block): every output, every frame, is written in every call, whether a track plays into it or
// not, in blocks of the announced size and in longer ones between them.
TEST(vst_library, every_output_is_written_in_every_block_whatever_the_host_left_there)
{
    struct run_case {
        const std::string* library;
        const char* song;
        int announced, block;
    };
    const run_case fresh[] = {{&instrument, "fresh", 64, 64},    {&instrument, "fresh", 256, 256},
                              {&effect, "fresh", 64, 64},        {&effect, "fresh", 256, 256},
                              {&instrument, "fresh", 256, 1317}, {&effect, "fresh", 64, 1000}};
    const run_case synth[] = {
        {&instrument, "synth", 64, 64}, {&instrument, "synth", 256, 256}, {&instrument, "synth", 256, 1317}};
    const auto check = [](const run_case& c) {
        std::string text;
        const std::string args =
            std::string(c.song) + " " + std::to_string(c.announced) + " " + std::to_string(c.block);
        EXPECT_EQ(host("fill " + quoted(*c.library) + " " + args, text), 0)
            << *c.library << " " << args << "\n"
            << text;
    };
    {
        plugin_data data("gain");
        for (const run_case& c : fresh)
            check(c);
    }
    if (!fs::exists(kars_path))
        GTEST_SKIP() << "no " << kars_path;
    plugin_data data("kars");
    for (const run_case& c : synth)
        check(c);
}

TEST(vst_library, a_clip_routed_to_the_host_reaches_it_note_by_note_at_its_frames)
{
    plugin_data data("clip");
    // Host blocks of the announced size and longer ones, which run in pieces: the same frames.
    std::string notes[2];
    for (int i : {0, 1}) {
        std::string text;
        EXPECT_EQ(host("midi-out " + quoted(instrument) + (i ? " 2048" : " 256"), text), 0) << text;
        const std::size_t at = text.find("notes ");
        ASSERT_NE(at, std::string::npos) << text;
        notes[i] = text.substr(at, text.find('\n', at) - at);
    }
    EXPECT_EQ(notes[0], notes[1]);
}

TEST(vst_library, the_hosts_session_keeps_each_instances_rack_and_bad_chunks_change_nothing)
{
    if (!fs::exists(kars_path))
        GTEST_SKIP() << "no " << kars_path;
    plugin_data data("kars");
    std::string text;
    EXPECT_EQ(host("chunk " + quoted(instrument), text), 0) << text;
    // Each refusal is told (in the log and on the error output, and in the editor once it opens).
    for (const char* told : {"an empty chunk", "more than any project", "could not be loaded"})
        EXPECT_NE(text.find(told), std::string::npos) << told << "\n" << text;
}

// A chunk the plug-in does not load, of a newer version or damaged, is what the host's session
// keeps while the host plays on, and the notice says so; once the rack is changed, the session holds
// the rack.
TEST(vst_library, the_hosts_session_keeps_a_chunk_that_did_not_load_until_the_rack_is_changed)
{
    plugin_data data("gain");
    std::string text;
    EXPECT_EQ(host("refused " + quoted(instrument), text), 0) << text;
    for (const char* kind : {"refused newer ", "refused damaged "})
        EXPECT_NE(text.find(kind), std::string::npos) << kind << "\n" << text;
    for (const char* told : {"It was saved by a newer version of Tessaro", "it is damaged or incomplete"})
        EXPECT_NE(text.find(told), std::string::npos) << told << "\n" << text;
    EXPECT_NE(text.find("until the rack is changed in this plug-in."), std::string::npos) << text;
}

// Hosts save their session on a timer while the user plays: no block drops out meanwhile.
TEST(vst_library, a_host_saving_its_session_every_10_ms_while_it_plays_silences_no_block)
{
    plugin_data data("gain");
    std::string text;
    EXPECT_EQ(host("saves " + quoted(instrument) + " 64 10", text), 0) << text;
    EXPECT_NE(text.find("silent=0 "), std::string::npos) << text;
}

TEST(vst_library, the_instrument_plays_host_notes_at_their_frames)
{
    if (!fs::exists(kars_path))
        GTEST_SKIP() << "no " << kars_path;
    plugin_data data("kars");
    std::string text;
    EXPECT_EQ(host("kars " + quoted(instrument), text), 0) << text;
}

TEST(vst_library, two_instances_run_side_by_side_and_are_released_in_either_order)
{
    plugin_data data("gain");
    for (const char* order : {"1", "0"}) {
        std::string text;
        // The instrument: its fresh project is silent, the gain project passes the input.
        EXPECT_EQ(host("two " + quoted(instrument) + " " + order + " " + std::to_string(gain_level), text), 0)
            << order << "\n"
            << text;
    }
}

TEST(vst_library, a_scan_loop_without_a_display_deletes_no_file)
{
    plugin_data data("gain");
    fs::create_directories(data.folder.dir / "Temp");
    write_bytes(data.folder.dir / "Temp" / "running.tmp", "another instance's file");
    std::string text;
    EXPECT_EQ(host("scan " + quoted(instrument) + " 50", text), 0) << text;
    EXPECT_TRUE(fs::exists(data.folder.dir / "Temp" / "running.tmp"));
    EXPECT_TRUE(fs::exists(data.folder.dir / "Config" / "plugin_vst.ini"));
}
