// The block engine under a heavy project: 64 tracks, each an arpeggiated dense clip
// through a built-in gain and a built-in filter, sends on every fourth track. Reports
// process_block time over the block's duration (mean, p99.9, max over 10,000 blocks),
// the same gain and filter arithmetic in a plain loop as the baseline, and the heap
// allocations per block in steady state.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/engine/project_process.h"
#include "core/engine/track_process.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/host_interface.h"
#include "core/plugins/plugin_audio_filter.h"
#include "core/plugins/plugin_audio_gain.h"
#include "core/plugins/plugin_imp.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <unistd.h>
#include <vector>

// Counting allocator: every global allocation of the process is counted. The replacements
// pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace
{
std::atomic<long long> allocations{0};
}

void* operator new(std::size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept
{
    return operator new(n, t);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace tessaro;

namespace
{

constexpr int track_count = 64;
constexpr int measured_blocks = 10000;
// Steady state: past the first passes of the clips, so every pool has reached its size.
constexpr double warm_up_seconds = 12.0;
constexpr double rate = 48000.0;

class bench_platform : public instance_platform
{
  public:
    double sample_rate() override { return rate; }
    int block_size() override { return 256; }
};

class null_host : public host_interface
{
  public:
    int sample_rate() override { return int(rate); }
    int block_size() override { return 256; }
    bool output_connected(int) override { return true; }
    int event_count() override { return 0; }
    const slot_event* next_event() override { return nullptr; }
    int event_offset() override { return -1; }
    void send_event(int, const slot_event*) override {}
    void request_all_notes_off() override {}
    void program_changed() override {}
    void update_display() override {}
    void parameter_changed(int, float) override {}
};

struct figures {
    double mean = 0, p999 = 0, max = 0;
};

figures summarise(std::vector<double>& loads)
{
    figures f;
    for (double x : loads)
        f.mean += x;
    f.mean /= double(loads.size());
    std::sort(loads.begin(), loads.end());
    f.p999 = loads[std::min(loads.size() - 1, std::size_t(double(loads.size()) * 0.999))];
    f.max = loads.back();
    return f;
}

struct heavy_project {
    std::filesystem::path folder;
    std::unique_ptr<instance> app;
    std::vector<float> in[2], out[2];

    explicit heavy_project(int frames)
    {
        folder =
            std::filesystem::temp_directory_path() / ("tessaro_engine_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        instance_config config;
        config.data_folder = from_utf8(folder.string());
        config.platform = std::make_unique<bench_platform>();
        app = std::make_unique<instance>(std::move(config));
        project_imp& p = *app->imp->project;
        for (int t = 0; t < track_count; ++t) {
            track_imp& track = p.track_at(t);
            track.slot(0).load_plugin(L"\\plugin_audio_gain", true);
            track.slot(1).load_plugin(L"\\plugin_audio_filter", true);
            track.slot(1).plugin->set_parameter(1, 0.6f);
            pattern_imp& clip = track.clip(0);
            clip.set_length(3840);
            clip.remote_mode = 3;
            for (int tick = 0; tick < 3840; tick += 60)
                clip.events.emplace(tick, midi_event(0x90, 48 + (tick / 60) % 24, 100, 50));
            track.groove->arp_snap = 6;
            track.groove->arp_octaves = 3;
            if (t % 4 == 0 && t + 1 < track_count) {
                track.send_targets[0] = t + 1;
                track.send_thru = true;
            }
            track.note_table_dirty = true;
            track.pending_launch = 0;
            track.pending_velocity = 100;
        }
        p.request_tempo(120);
        p.set_playing(true);
        p.rebuild_track_order_locked();
        for (int t = 0; t < track_count; ++t) {
            track_imp& track = p.track_at(t);
            track.input_left = 0;
            track.input_right = 1;
            track.output_left = 0;
            track.output_right = 1;
        }
        std::mt19937 noise(7);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c) {
            in[c].resize(std::size_t(frames));
            for (float& x : in[c])
                x = d(noise);
            out[c].assign(std::size_t(frames), 0.0f);
        }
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

void engine_block(benchmark::State& state)
{
    const int frames = int(state.range(0));
    const double block_seconds = frames / rate;
    heavy_project project(frames);
    for (int i = 0; i < int(warm_up_seconds * rate / frames); ++i)
        project.block(frames);

    // The baseline: the same gain and filter arithmetic of 64 tracks over the same buffers.
    null_host host;
    std::vector<std::unique_ptr<plugin_audio_gain>> gains;
    std::vector<std::unique_ptr<plugin_audio_filter>> filters;
    for (int t = 0; t < track_count; ++t) {
        gains.push_back(std::make_unique<plugin_audio_gain>(&host, nullptr));
        filters.push_back(std::make_unique<plugin_audio_filter>(&host, nullptr));
        filters.back()->set_sample_rate(int(rate));
        filters.back()->set_parameter(1, 0.6f);
    }
    std::vector<float> work[4];
    for (auto& w : work)
        w.assign(std::size_t(frames), 0.0f);
    std::vector<float> mix[2];
    for (auto& m : mix)
        m.assign(std::size_t(frames), 0.0f);
    const auto baseline_block = [&] {
        for (int t = 0; t < track_count; ++t) {
            float* gin[2] = {project.in[0].data(), project.in[1].data()};
            float* gout[2] = {work[0].data(), work[1].data()};
            float* fout[2] = {work[2].data(), work[3].data()};
            gains[std::size_t(t)]->process(nullptr, gin, gout, frames);
            filters[std::size_t(t)]->process(nullptr, gout, fout, frames);
            for (int i = 0; i < frames; ++i) {
                mix[0][std::size_t(i)] += fout[0][i];
                mix[1][std::size_t(i)] += fout[1][i];
            }
        }
        benchmark::DoNotOptimize(mix[0].data());
    };

    std::vector<double> engine_loads, baseline_loads;
    engine_loads.reserve(measured_blocks);
    baseline_loads.reserve(measured_blocks);
    long long allocated = 0;
    // The events the tracks played in a block: the input they took and what their players made.
    auto track_events = [&] {
        long long n = 0;
        for (int t = 0; t < track_count; ++t)
            n += (long long)project.app->imp->project->track_at(t).engine.get()->track_input.size();
        return n;
    };
    long long events = 0;
    for (auto _ : state) {
        engine_loads.clear();
        baseline_loads.clear();
        events = 0;
        const long long before = allocations.load();
        for (int i = 0; i < measured_blocks; ++i) {
            const auto a = std::chrono::steady_clock::now();
            project.block(frames);
            const auto b = std::chrono::steady_clock::now();
            engine_loads.push_back(std::chrono::duration<double>(b - a).count() / block_seconds);
            events += track_events();
        }
        allocated = allocations.load() - before;
        for (int i = 0; i < measured_blocks; ++i) {
            const auto a = std::chrono::steady_clock::now();
            baseline_block();
            const auto b = std::chrono::steady_clock::now();
            baseline_loads.push_back(std::chrono::duration<double>(b - a).count() / block_seconds);
        }
    }
    const figures e = summarise(engine_loads);
    const figures b = summarise(baseline_loads);
    const double per_block = double(allocated) / measured_blocks;
    state.counters["engine_mean"] = e.mean;
    state.counters["engine_p999"] = e.p999;
    state.counters["engine_max"] = e.max;
    state.counters["baseline_mean"] = b.mean;
    state.counters["baseline_p999"] = b.p999;
    state.counters["ratio_mean"] = e.mean / b.mean;
    state.counters["allocs_per_block"] = per_block;
    std::printf("\n%d frames at 48 kHz, %d blocks, load = process_block time / block duration\n", frames,
                measured_blocks);
    std::printf("  engine:   mean %.4f  p99.9 %.4f  max %.4f\n", e.mean, e.p999, e.max);
    std::printf("  baseline: mean %.4f  p99.9 %.4f  max %.4f\n", b.mean, b.p999, b.max);
    std::printf("  ratio engine / baseline: mean %.2f  p99.9 %.2f\n", e.mean / b.mean, e.p999 / b.p999);
    std::printf("  heap allocations per block in steady state: %.3f\n", per_block);
    std::printf("  track events played in the measured blocks: %lld\n", events);
}

} // namespace

BENCHMARK(engine_block)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
