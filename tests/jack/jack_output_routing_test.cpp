// The VST page's routing list against a JACK server of the test's own (dummy backend with four
// playback ports): Kars in slot 1 of track 1 plays on track 1's output pair; routed on the page to
// track 5, which has an output pair of its own, it is heard there and track 1's pair falls silent.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/edit/plugin_parameter_list.h"
#include "gui/edit/plugin_vst_gui.h"
#include "gui/edit/plugin_vst_gui_imp.h"
#include "gui/toolkit/skin.h"
#include "platform/midi_driver.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"
#include "tests/process_state_guards.h"

#include "tests/jack/jack_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using namespace tessaro;
using test::jack_server;
using test::wait_for;
namespace fs = std::filesystem;

namespace
{

using test::kars;

struct routing_folder {
    fs::path dir = fs::temp_directory_path() / ("tessaro_output_routing_" + std::to_string(getpid()));
    routing_folder()
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~routing_folder() { fs::remove_all(dir); }
};

} // namespace

TEST(jack_output_routing, kars_routed_to_track_5_is_heard_on_track_5s_ports_and_not_on_track_1s)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    if (!fs::exists(kars))
        GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
    test::kept_page_makers kept_makers;
    load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
    plugin_vst_gui::install();
    jack_server server("tessaro_routing_" + std::to_string(getpid()), 48000, 256, false, 4);
    ASSERT_TRUE(server.started());
    test::jack_probe first, fifth;
    ASSERT_TRUE(first.open("tessaro_probe"));
    ASSERT_TRUE(fifth.open("tessaro_probe_5"));

    routing_folder folder;
    instance_config config;
    config.data_folder = from_utf8(folder.dir.string());
    config.platform = std::make_unique<instance_platform_standalone>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    settings_imp& s = *app.imp->settings->imp;
    s.folder_lists[10] = {{L"VST", L"/usr/lib/vst"}};
    // Output pairs 1 and 2 on the device's channels 1-2 and 3-4.
    s.audio_outputs[2] = 2;
    s.audio_outputs[3] = 3;
    app.imp->stop_audio();
    ASSERT_TRUE(app.imp->run_audio());
    const auto names = platform.midi()->get_input_names();
    const auto found = std::find(names.begin(), names.end(), L"tessaro_probe:midi_out");
    ASSERT_NE(found, names.end());
    s.midi_inputs[0] = int(found - names.begin());
    app.imp->open_midi();
    for (int c = 0; c < 2; ++c) {
        const std::string n = std::to_string(c + 1);
        ASSERT_TRUE(first.connect("Tessaro:out_" + n, first.name_of(first.sinks[c])));
        ASSERT_TRUE(fifth.connect("Tessaro:out_" + std::to_string(c + 3), fifth.name_of(fifth.sinks[c])));
    }

    project_imp& project = *app.imp->project;
    track_imp& one = project.track_at(0);
    track_imp& five = project.track_at(4);
    plugin_imp& slot = one.slot(0);
    ASSERT_TRUE(slot.load_plugin(from_utf8(kars.string()), true));
    ASSERT_TRUE(five.slot(0).load_plugin(L"\\plugin_audio_gain", true));
    one.audio_output_port = 0;
    five.audio_output_port = 1;
    {
        lock_scope hold(*project.project_lock);
        project.rebuild_track_order();
    }
    auto* page = dynamic_cast<plugin_vst_gui*>(slot.editor_page);
    ASSERT_NE(page, nullptr);

    // A note sent until Kars is heard: a new connection joins the running graph some cycles late.
    const auto heard = [](test::jack_probe& p) {
        return p.peak[0].load() > 0.01f || p.peak[1].load() > 0.01f;
    };
    const auto play = [&](test::jack_probe& at) {
        bool sounded = false;
        for (int attempt = 0; attempt < 10 && !sounded; ++attempt) {
            first.send(0x643C90); // note 60, velocity 100
            sounded = wait_for([&] { return heard(at); }, 1000);
            first.send(0x003C80);
        }
        return sounded;
    };
    EXPECT_TRUE(play(first)) << "Kars on track 1";
    EXPECT_FALSE(heard(fifth));

    page->page().lists->choose_routing(0, 4 + 2);
    EXPECT_EQ(slot.output_routing[0], 4);
    // Whatever still sounded from before dies away; then only track 5 may carry Kars.
    const std::int64_t after = app.imp->transport->sample_counter;
    ASSERT_TRUE(wait_for([&] { return app.imp->transport->sample_counter > after + 48000; }));
    for (test::jack_probe* p : {&first, &fifth})
        for (auto& peak : p->peak)
            peak.reset();
    EXPECT_TRUE(play(fifth)) << "Kars on track 5";
    const std::int64_t later = app.imp->transport->sample_counter;
    ASSERT_TRUE(wait_for([&] { return app.imp->transport->sample_counter > later + 48000 / 4; }));
    EXPECT_FALSE(heard(first)) << "track 1 is silent";

    slot.editor_page = nullptr;
    delete page;
}
