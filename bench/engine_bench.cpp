// The block engine under a heavy project: 64 tracks, each an arpeggiated dense clip
// through a built-in gain and a built-in filter, sends on every fourth track. Reports
// process_block time over the block's duration (mean, p99.9, max over 10,000 blocks),
// the same gain and filter arithmetic in a plain loop as the baseline, and the heap
// allocations per block in steady state.
#include "heavy_project.h"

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

using bench::heavy_project;
using bench::rate;
using bench::track_count;

constexpr int measured_blocks = 10000;
// Steady state: past the first passes of the clips, so every pool has reached its size.
constexpr double warm_up_seconds = 12.0;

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
    double mean = 0, median = 0, p999 = 0, max = 0;
};

figures summarise(std::vector<double>& loads)
{
    figures f;
    for (double x : loads)
        f.mean += x;
    f.mean /= double(loads.size());
    std::sort(loads.begin(), loads.end());
    f.median = loads[loads.size() / 2];
    f.p999 = loads[std::min(loads.size() - 1, std::size_t(double(loads.size()) * 0.999))];
    f.max = loads.back();
    return f;
}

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
    state.counters["ratio_median"] = e.median / b.median;
    state.counters["allocs_per_block"] = per_block;
    std::printf("\n%d frames at 48 kHz, %d blocks, load = process_block time / block duration\n", frames,
                measured_blocks);
    std::printf("  engine:   mean %.4f  median %.4f  p99.9 %.4f  max %.4f\n", e.mean, e.median, e.p999,
                e.max);
    std::printf("  baseline: mean %.4f  median %.4f  p99.9 %.4f  max %.4f\n", b.mean, b.median, b.p999,
                b.max);
    std::printf("  ratio engine / baseline: mean %.2f  median %.2f  p99.9 %.2f\n", e.mean / b.mean,
                e.median / b.median, e.p999 / b.p999);
    std::printf("  heap allocations per block in steady state: %.3f\n", per_block);
    std::printf("  track events played in the measured blocks: %lld\n", events);
}

} // namespace

BENCHMARK(engine_block)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
