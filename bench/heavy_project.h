#pragma once
// The heavy project the engine benchmarks run: 64 active tracks, each a dense clip played
// through the arpeggiator into a built-in gain and a built-in filter, sends on every fourth
// track, a noise input and two outputs at 48 kHz.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform.h"
#include "app/settings_imp.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "platform/utf.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessaro::bench
{

constexpr int track_count = 64;
constexpr double rate = 48000.0;

// The driver's block size is the size the benchmark runs: the tracks prepare their buffers for it.
class bench_platform : public instance_platform
{
  public:
    explicit bench_platform(int frames_) : frames(frames_) {}
    double sample_rate() override { return rate; }
    int block_size() override { return frames; }
    // Driver channels 0 and 1 are buffers 0 and 1: a rebuilt run list keeps the tracks' pairs.
    int audio_buffer(bool, int channel) override { return channel; }

  private:
    int frames;
};

// A large clip's events: short notes, 37 ticks apart from the given tick.
inline event_map short_notes(int count, int first_tick)
{
    event_map events;
    for (int i = 0; i < count; ++i)
        events.emplace(first_tick + i * 37, midi_event(0x90, 36 + i % 60, 100, 100));
    return events;
}

struct heavy_project {
    std::filesystem::path folder;
    std::unique_ptr<instance> app;
    std::vector<float> in[2], out[2];

    // Tracks and buffers prepared for blocks of the given size.
    explicit heavy_project(int frames)
    {
        folder =
            std::filesystem::temp_directory_path() / ("tessaro_engine_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        instance_config config;
        config.data_folder = from_utf8(folder.string());
        config.platform = std::make_unique<bench_platform>(frames);
        app = std::make_unique<instance>(std::move(config));
        app->imp->settings->imp->audio_inputs = {0, 1};
        app->imp->settings->imp->audio_outputs = {0, 1};
        project_imp& p = *app->imp->project;
        for (int t = 0; t < track_count; ++t) {
            track_imp& track = p.track_at(t);
            track.audio_input_port = 0;
            track.slot(0).load_plugin(L"\\plugin_audio_gain", true);
            track.slot(1).load_plugin(L"\\plugin_audio_filter", true);
            track.slot(1).plugin->set_parameter(1, 0.6f);
            pattern_imp& clip = track.clip(0);
            clip.set_length(3840);
            clip.remote_mode = 3;
            // Set through the editing side's call, so that the engine sees the events however it
            // reads them.
            event_map events;
            for (int tick = 0; tick < 3840; tick += 60)
                events.emplace(tick, midi_event(0x90, 48 + (tick / 60) % 24, 100, 50));
            clip.set_events(std::move(events));
            track.groove->arp_snap = 6;
            track.groove->arp_octaves = 3;
            if (t % 4 == 0 && t + 1 < track_count) {
                track.send_targets[0] = t + 1;
                track.send_thru = true;
            }
            track.clips_changed();
            track.pending_launch = 0;
            track.pending_velocity = 100;
        }
        p.request_tempo(120);
        p.set_playing(true);
        p.rebuild_track_order_locked();
        std::mt19937 noise(7);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c) {
            in[c].resize(std::size_t(frames));
            for (float& x : in[c])
                x = d(noise);
            out[c].assign(std::size_t(frames), 0.0f);
        }
    }
    // The project as it stands open in the program with nothing happening: stopped, no clip
    // launched, silence at the inputs.
    void stand_still()
    {
        project_imp& p = *app->imp->project;
        for (int t = 0; t < track_count; ++t)
            p.track_at(t).pending_launch = -1;
        p.set_playing(false);
        for (auto& c : in)
            std::fill(c.begin(), c.end(), 0.0f);
    }
    ~heavy_project()
    {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void block(int frames)
    {
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        app->imp->project->process_block(ins, 2, outs, frames);
    }
};

} // namespace tessaro::bench
