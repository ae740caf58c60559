// The application object over the standalone platform, with scripted devices in place of JACK, ALSA
// and the sequencer: start-up runs the drivers, the buffer switch runs the project's block with the
// MIDI driver's queue, the settings' device choices are checked, and shutdown deletes the audio
// driver, then the MIDI driver, then the project.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/manager.h"
#include "app/manager_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/audio_fake.h"
#include "platform/midi_driver.h"
#include "platform/midi_fake.h"
#include "project_test_support.h"

#include <cstring>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// The scripted devices the platform builds; the drivers own them.
struct devices_probe {
    audio_fake_script script;
    audio_fake_list* audio = nullptr;
    midi_fake* midi = nullptr;
    std::vector<std::string> calls;
};

standalone_devices scripted(devices_probe& probe)
{
    standalone_devices d;
    d.audio_list = [&probe] {
        auto list = std::make_unique<audio_fake_list>(std::vector<std::string>{"Fake"});
        list->script = probe.script;
        probe.audio = list.get();
        return list;
    };
    d.midi_backends = [&probe] {
        auto fake = std::make_unique<midi_fake>(std::vector<std::string>{"Keys", "Pads"},
                                                std::vector<std::string>{"Synth"});
        probe.midi = fake.get();
        std::vector<std::unique_ptr<midi_backend>> list;
        list.push_back(std::move(fake));
        return list;
    };
    return d;
}

// Notes what the shutdown finds when it deletes each driver.
class watched_platform : public instance_platform_standalone
{
  public:
    watched_platform(devices_probe& probe) : instance_platform_standalone(scripted(probe)), probe(probe) {}

    void create_audio_driver(instance& app) override
    {
        owner = &app;
        instance_platform_standalone::create_audio_driver(app);
    }
    void delete_audio_driver() override
    {
        note("audio", probe.midi->input_open(0));
        instance_platform_standalone::delete_audio_driver();
    }
    void delete_midi_driver() override
    {
        note("midi", audio() == nullptr);
        instance_platform_standalone::delete_midi_driver();
    }

  private:
    void note(const std::string& what, bool flag)
    {
        const bool project = owner && owner->imp && owner->imp->project;
        probe.calls.push_back(what + (project ? " with project" : " without project") + (flag ? " +" : " -"));
    }
    devices_probe& probe;
    instance* owner = nullptr;
};

std::unique_ptr<instance> start_standalone(const data_folder& folder, devices_probe& probe,
                                           bool devices_after_window = false)
{
    instance_config config;
    config.data_folder = folder.path();
    config.platform = std::make_unique<watched_platform>(probe);
    config.devices_after_window = devices_after_window;
    return std::make_unique<instance>(std::move(config));
}

std::string log_text(const data_folder& folder)
{
    return read_bytes(folder.dir / "Logs" / "standalone.log");
}

instance_platform_standalone& platform_of(instance& app)
{
    return static_cast<instance_platform_standalone&>(*app.imp->platform);
}

void fill_float(audio_fake& device, int record, float value)
{
    for (int half = 0; half < 2; ++half) {
        auto* samples = static_cast<float*>(device.half_buffer(record, half));
        std::fill(samples, samples + device.frames, value);
    }
}

float last_float(audio_fake& device, int record, int half)
{
    return static_cast<float*>(device.half_buffer(record, half))[device.frames - 1];
}

// The built-in gain on the track, which takes input pair 0 and plays to output pair 0.
bool route_through_gain(project_imp& project, track_imp& t)
{
    if (!t.slot(0).load_plugin(L"\\plugin_audio_gain", true))
        return false;
    t.audio_input_port = 0;
    t.audio_output_port = 0;
    project.rebuild_track_order_locked();
    return true;
}

} // namespace

TEST(instance_platform, start_up_runs_the_project_from_the_buffer_switch)
{
    data_folder folder;
    devices_probe probe;
    // Float samples on both sides, so the test reads the engine's values as they are.
    probe.script.input_type = 19;
    probe.script.output_type = 19;
    auto app = start_standalone(folder, probe);
    ASSERT_NE(probe.audio, nullptr);
    audio_fake* device = probe.audio->fake();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->started);
    audio_driver& audio = *platform_of(*app).audio();
    EXPECT_TRUE(audio.imp().running());

    // The driver's report lines go to the run's log, after the banner.
    const std::string log = log_text(folder);
    EXPECT_EQ(log.find("Vandelmoor Tessaro Standalone"), 0u);
    EXPECT_NE(log.find("audio_driver_imp::run()\n 0:Fake\n load 0 : OK\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  start() : OK\n"), std::string::npos) << log;

    // The first run's defaults: device 0, the preferred block, channels 0 and 1 both ways, the
    // first MIDI input on port 0.
    project_imp& project = *app->imp->project;
    transport_state& transport = *app->imp->transport;
    EXPECT_EQ(app->imp->audio_block_size(), 256);
    EXPECT_EQ(app->imp->audio_sample_rate(), 44100.0);
    EXPECT_EQ(app->imp->audio_buffer(false, 1), 1);
    EXPECT_EQ(app->imp->audio_buffer(false, 2), -1);
    EXPECT_EQ(app->imp->audio_buffer(true, 40), -1);
    EXPECT_TRUE(probe.midi->input_open(0));

    const std::int64_t before = transport.sample_counter;
    device->run_blocks(4);
    EXPECT_EQ(transport.sample_counter - before, 4 * 256);
    EXPECT_EQ(transport.block_frames, 256);
    EXPECT_EQ(transport.sample_rate, 44100.0);

    // A controller change from the device reaches the engine in the next block (the engine looks
    // at its input while it follows MIDI transport).
    app->imp->settings->set_flag(option_transport_slave, true);
    std::vector<std::int32_t> heard;
    project.set_controller_listener([&heard](const midi_event& e) {
        heard.push_back(e.message);
        return true;
    });
    probe.midi->clock = 1000;
    ASSERT_TRUE(probe.midi->inject(0, {0xB2, 7, 99}, 1000));
    EXPECT_TRUE(heard.empty());
    device->run_blocks(1);
    EXPECT_EQ(heard, std::vector<std::int32_t>{0x6307B2});

    // A track with the built-in gain on input and output pair 0 carries the device's input.
    track_imp& t = project.track_at(0);
    ASSERT_TRUE(route_through_gain(project, t));
    ASSERT_TRUE(t.active);
    fill_float(*device, 0, 0.25f);
    fill_float(*device, 1, 0.25f);
    device->run_blocks(8);
    // Records 2 and 3 are the two outputs; the last block went to half 1.
    EXPECT_NEAR(last_float(*device, 2, 1), 0.25f, 1e-3);
    EXPECT_NEAR(last_float(*device, 3, 1), 0.25f, 1e-3);
}

TEST(instance_platform, a_start_up_for_a_window_leaves_the_engine_and_devices_until_it_is_finished)
{
    data_folder folder;
    devices_probe probe;
    probe.script.input_type = 19;
    probe.script.output_type = 19;
    auto app = start_standalone(folder, probe, true);
    project_imp& project = *app->imp->project;
    // The project is whole for the window's first frame, but nothing runs it yet.
    EXPECT_EQ(project.track_count, 64);
    EXPECT_EQ(project.engine.runtime(), nullptr);
    EXPECT_EQ(project.track_at(63).engine.get(), nullptr);
    EXPECT_FALSE(probe.midi && probe.midi->input_open(0));
    EXPECT_FALSE(probe.audio && probe.audio->fake() && probe.audio->fake()->started);

    app->finish_start_up();
    ASSERT_NE(project.engine.runtime(), nullptr);
    for (int t = 0; t < project_imp::track_count; ++t)
        ASSERT_NE(project.track_at(t).engine.get(), nullptr) << t;
    EXPECT_TRUE(probe.midi->input_open(0));
    ASSERT_NE(probe.audio, nullptr);
    audio_fake* device = probe.audio->fake();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->started);
    // A second call changes nothing: the engine state the blocks run is the one attached.
    project_runtime* attached = project.engine.runtime();
    app->finish_start_up();
    EXPECT_EQ(project.engine.runtime(), attached);

    // The blocks run the project through the engine the finish attached.
    track_imp& t = project.track_at(0);
    ASSERT_TRUE(route_through_gain(project, t));
    fill_float(*device, 0, 0.5f);
    fill_float(*device, 1, 0.5f);
    const std::int64_t before = app->imp->transport->sample_counter;
    device->run_blocks(8);
    EXPECT_EQ(app->imp->transport->sample_counter - before, 8 * 256);
    EXPECT_NEAR(last_float(*device, 2, 1), 0.5f, 1e-3);
    EXPECT_NEAR(last_float(*device, 3, 1), 0.5f, 1e-3);
}

TEST(instance_platform, shutdown_deletes_the_audio_driver_then_the_midi_driver_then_the_project)
{
    data_folder folder;
    devices_probe probe;
    {
        auto app = start_standalone(folder, probe);
        ASSERT_TRUE(probe.audio->fake()->started);
    }
    // The audio driver goes while the MIDI input is still open and the project still exists;
    // the MIDI driver goes after the audio driver and before the project.
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"audio with project +", "midi with project +"}));
    const std::string log = log_text(folder);
    EXPECT_NE(log.find(" stop()\n  Fake stop : OK\n  Fake dispose buffers : OK\n exit()\n  Fake exit : 1\n "
                       "remove() : OK\n"),
              std::string::npos)
        << log;
}

TEST(instance_platform, device_choices_from_the_settings_file_are_checked)
{
    struct choice_case {
        int audio_driver;
        int midi_input;
        int midi_output;
    };
    for (const choice_case c : {choice_case{3, 7, 9}, choice_case{-7, -5, 1}}) {
        data_folder folder;
        {
            devices_probe probe;
            auto app = start_standalone(folder, probe);
            settings_imp& s = *app->imp->settings->imp;
            s.audio_driver = c.audio_driver;
            s.midi_inputs[0] = c.midi_input;
            s.midi_inputs[1] = 1;
            s.midi_outputs[2] = c.midi_output;
        }
        devices_probe probe;
        auto app = start_standalone(folder, probe);
        ASSERT_TRUE(app->settings_loaded);
        settings_imp& s = *app->imp->settings->imp;
        EXPECT_EQ(probe.audio->fake(), nullptr);
        EXPECT_FALSE(platform_of(*app).audio()->imp().running());
        EXPECT_EQ(s.audio_driver, -1) << c.audio_driver;
        EXPECT_NE(log_text(folder).find(" load " + std::to_string(c.audio_driver) + " : FAILED\n"),
                  std::string::npos);
        EXPECT_EQ(s.midi_inputs[0], -1) << c.midi_input;
        EXPECT_EQ(s.midi_outputs[2], -1) << c.midi_output;
        // The valid choice stays and its device is open.
        EXPECT_EQ(s.midi_inputs[1], 1);
        EXPECT_TRUE(probe.midi->input_open(1));
    }
}

TEST(instance_platform, the_librarian_rebuild_restarts_both_drivers)
{
    data_folder folder;
    devices_probe probe;
    auto app = start_standalone(folder, probe);
    const int opens = probe.midi->input_opens;
    const std::size_t log_before = log_text(folder).size();

    app->imp->manager->imp->rebuild(manager::clip);

    const std::string log = log_text(folder).substr(log_before);
    const std::size_t stop = log.find(" stop()\n");
    const std::size_t run = log.find("audio_driver_imp::run()\n");
    ASSERT_NE(stop, std::string::npos) << log;
    ASSERT_NE(run, std::string::npos) << log;
    EXPECT_LT(stop, run);
    EXPECT_NE(log.find("  start() : OK\n", run), std::string::npos) << log;
    EXPECT_TRUE(probe.audio->fake()->started);
    EXPECT_EQ(probe.midi->input_opens, opens + 1);
    EXPECT_TRUE(probe.midi->input_open(0));

    const std::int64_t before = app->imp->transport->sample_counter;
    probe.audio->fake()->run_blocks(2);
    EXPECT_EQ(app->imp->transport->sample_counter - before, 2 * 256);
}

TEST(instance_platform, a_device_started_later_prepares_the_project_for_its_block_size)
{
    data_folder folder;
    {
        devices_probe probe;
        auto app = start_standalone(folder, probe);
        app->imp->settings->imp->audio_driver = 4;
    }
    devices_probe probe;
    probe.script.input_type = 19;
    probe.script.output_type = 19;
    auto app = start_standalone(folder, probe);
    project_imp& project = *app->imp->project;
    ASSERT_FALSE(platform_of(*app).audio()->imp().running());

    // Without a device there is no block size: the track has nothing to run with.
    track_imp& t = project.track_at(0);
    ASSERT_TRUE(route_through_gain(project, t));
    EXPECT_FALSE(t.active);

    // The device chosen again and run (as the audio options page does): the track runs at once.
    app->imp->settings->imp->audio_driver = 0;
    ASSERT_TRUE(app->imp->run_audio());
    EXPECT_TRUE(t.active);
    audio_fake& device = *probe.audio->fake();
    fill_float(device, 0, 0.5f);
    fill_float(device, 1, 0.5f);
    device.run_blocks(4);
    EXPECT_NEAR(last_float(device, 2, 1), 0.5f, 1e-3);
}
