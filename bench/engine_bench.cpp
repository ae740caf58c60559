// The block engine under a heavy project: 64 tracks, each an arpeggiated dense clip
// through a built-in gain and a built-in filter, sends on every fourth track. At each block
// size the engine and a flat loop of the same gain and filter arithmetic run block by block in
// one interleaved run (an engine block, a flat block, and so on), so that both meet the same
// machine. Reports per size the load (block time over the block's duration: mean, median,
// p99.9, max) of each, the ratio of their medians and of their fastest tenths, the heap
// allocations per engine block in steady state and the engine blocks that came out silent.
//
//   ./build/release/bench/engine_bench                          (32, 64, 256 and 512 frames)
//   ./build/release/bench/engine_bench --benchmark_filter=/64/  (one size)
//
// Without timing, for a profiler or a cache simulator (set-up and warm-up, then N blocks):
//   ./build/release/bench/engine_bench --run=engine --frames=64 --warm-up=1500 --blocks=3000
//   ./build/release/bench/engine_bench --run=flat ...           (the flat loop alone)
// With --checksum=1 the untimed mode prints a hash of every output sample of the measured blocks,
// so that two builds can be compared bit for bit. With --stopped=1 the project stands as it does
// open in the program with nothing happening (stopped, no clip launched, silent inputs).
#include "bench_options.h"
#include "heavy_project.h"

#include "core/plugins/host_interface.h"
#include "core/plugins/plugin_audio_filter.h"
#include "core/plugins/plugin_audio_gain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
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

constexpr int engine_bench_sizes[] = {32, 64, 256, 512};
constexpr int measured_blocks = 10000;
// Steady state: past the first passes of the clips, so every pool has reached its size.
constexpr double warm_up_seconds = 12.0;

// The baseline: the same gain and filter arithmetic of 64 tracks over the project's input
// buffers, mixed into a stereo pair.
class flat_loop
{
  public:
    flat_loop(heavy_project& project_, int frames_)
        : project(project_), frames(frames_), host(int(rate), frames_)
    {
        for (int t = 0; t < track_count; ++t) {
            gains.push_back(std::make_unique<plugin_audio_gain>(&host, nullptr));
            filters.push_back(std::make_unique<plugin_audio_filter>(&host, nullptr));
            filters.back()->set_sample_rate(int(rate));
            filters.back()->set_parameter(1, 0.6f);
        }
        for (auto& w : work)
            w.assign(std::size_t(frames), 0.0f);
        for (auto& m : mix)
            m.assign(std::size_t(frames), 0.0f);
    }

    void block()
    {
        std::fill(mix[0].begin(), mix[0].end(), 0.0f);
        std::fill(mix[1].begin(), mix[1].end(), 0.0f);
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
        benchmark::DoNotOptimize(mix[1].data());
    }

  private:
    heavy_project& project;
    int frames;
    idle_host host;
    std::vector<std::unique_ptr<plugin_audio_gain>> gains;
    std::vector<std::unique_ptr<plugin_audio_filter>> filters;
    std::vector<float> work[4];
    std::vector<float> mix[2];
};

struct figures {
    double mean = 0, median = 0, p999 = 0, max = 0, fastest_tenth = 0;
};

figures summarise(std::vector<double>& loads)
{
    figures f;
    if (loads.empty())
        return f;
    for (double x : loads)
        f.mean += x;
    f.mean /= double(loads.size());
    std::sort(loads.begin(), loads.end());
    f.median = loads[loads.size() / 2];
    f.p999 = loads[std::min(loads.size() - 1, std::size_t(double(loads.size()) * 0.999))];
    f.max = loads.back();
    const std::size_t tenth = std::max<std::size_t>(loads.size() / 10, 1);
    for (std::size_t i = 0; i < tenth; ++i)
        f.fastest_tenth += loads[i];
    f.fastest_tenth /= double(tenth);
    return f;
}

bool silent_output(const heavy_project& project)
{
    const auto quiet = [](const std::vector<float>& c) {
        return std::all_of(c.begin(), c.end(), [](float x) { return x == 0.0f; });
    };
    return quiet(project.out[0]) && quiet(project.out[1]);
}

struct size_result {
    int frames = 0;
    figures engine, flat;
    double allocations_per_block = 0;
    long silent = 0;
};

std::vector<size_result>& engine_bench_results()
{
    static std::vector<size_result> results;
    return results;
}

void print_header()
{
    std::printf("%6s | %-31s | %-31s | %6s %6s | %6s %6s\n", "", "engine load", "flat loop load", "ratio",
                "ratio", "allocs", "silent");
    std::printf("%6s | %7s %7s %7s %7s | %7s %7s %7s %7s | %6s %6s | %6s %6s\n", "frames", "mean", "median",
                "p99.9", "max", "mean", "median", "p99.9", "max", "median", "10%", "/block", "blocks");
}

void print_line(const size_result& r)
{
    const figures& e = r.engine;
    const figures& f = r.flat;
    std::printf("%6d | %7.4f %7.4f %7.4f %7.4f | %7.4f %7.4f %7.4f %7.4f | %6.2f %6.2f | %6.3f %6ld\n",
                r.frames, e.mean, e.median, e.p999, e.max, f.mean, f.median, f.p999, f.max,
                e.median / f.median, e.fastest_tenth / f.fastest_tenth, r.allocations_per_block, r.silent);
}

void engine_block(benchmark::State& state)
{
    const int frames = int(state.range(0));
    const double block_seconds = frames / rate;
    heavy_project project(frames);
    flat_loop flat(project, frames);
    const int warm_up = int(warm_up_seconds * rate / frames);
    for (int i = 0; i < warm_up; ++i) {
        project.block(frames);
        if (i % 8 == 0)
            flat.block();
    }

    std::vector<double> engine_loads, flat_loads;
    engine_loads.reserve(measured_blocks);
    flat_loads.reserve(measured_blocks);
    size_result r;
    r.frames = frames;
    long long allocated = 0;
    for (auto _ : state) {
        engine_loads.clear();
        flat_loads.clear();
        r.silent = 0;
        allocated = 0;
        for (int i = 0; i < measured_blocks; ++i) {
            const long long before = allocations.load(std::memory_order_relaxed);
            const auto a = std::chrono::steady_clock::now();
            project.block(frames);
            const auto b = std::chrono::steady_clock::now();
            allocated += allocations.load(std::memory_order_relaxed) - before;
            flat.block();
            const auto c = std::chrono::steady_clock::now();
            engine_loads.push_back(std::chrono::duration<double>(b - a).count() / block_seconds);
            flat_loads.push_back(std::chrono::duration<double>(c - b).count() / block_seconds);
            if (silent_output(project))
                ++r.silent;
        }
    }
    r.engine = summarise(engine_loads);
    r.flat = summarise(flat_loads);
    r.allocations_per_block = double(allocated) / measured_blocks;
    state.counters["engine_mean"] = r.engine.mean;
    state.counters["engine_median"] = r.engine.median;
    state.counters["engine_p999"] = r.engine.p999;
    state.counters["engine_max"] = r.engine.max;
    state.counters["flat_median"] = r.flat.median;
    state.counters["ratio_median"] = r.engine.median / r.flat.median;
    state.counters["ratio_fastest_10pc"] = r.engine.fastest_tenth / r.flat.fastest_tenth;
    state.counters["allocs_per_block"] = r.allocations_per_block;
    state.counters["silent_blocks"] = double(r.silent);
    std::printf("\n%d frames at 48 kHz, %d interleaved blocks each after %d warm-up blocks\n", frames,
                measured_blocks, warm_up);
    print_header();
    print_line(r);
    std::fflush(stdout);
    engine_bench_results().push_back(r);
}

// The untimed mode: the project (or the flat loop) set up, warmed up, then a fixed number of
// blocks, for a profiler or a cache simulator to difference two runs.
int run_blocks(bool engine, int frames, int warm_up, int blocks, bool checksum, bool stopped)
{
    heavy_project project(frames);
    if (stopped)
        project.stand_still();
    flat_loop flat(project, frames);
    const auto one = [&] {
        if (engine)
            project.block(frames);
        else
            flat.block();
    };
    for (int i = 0; i < warm_up; ++i)
        one();
    std::uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < blocks; ++i) {
        one();
        if (checksum)
            for (const auto& channel : project.out)
                for (float x : channel) {
                    std::uint32_t bits;
                    std::memcpy(&bits, &x, sizeof bits);
                    hash = (hash ^ bits) * 1099511628211ull;
                }
    }
    if (checksum)
        std::printf("checksum %016llx\n", static_cast<unsigned long long>(hash));
    const bool silent = engine && !stopped && warm_up + blocks > 0 && silent_output(project);
    std::printf("%s: %d warm-up and %d blocks of %d frames%s\n", engine ? "engine" : "flat loop", warm_up,
                blocks, frames, silent ? " (the last block was silent)" : "");
    return silent ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The heavy project as a file, for the measurements of the program with it open.
    if (const char* save = tessaro::bench::option(argc, argv, "--save")) {
        heavy_project project(256);
        return project.app->imp->project->save_file(tessaro::from_utf8(save)) ? 0 : 1;
    }
    if (const char* run = tessaro::bench::option(argc, argv, "--run")) {
        const char* f = tessaro::bench::option(argc, argv, "--frames");
        const char* w = tessaro::bench::option(argc, argv, "--warm-up");
        const char* b = tessaro::bench::option(argc, argv, "--blocks");
        const char* sum = tessaro::bench::option(argc, argv, "--checksum");
        const char* still = tessaro::bench::option(argc, argv, "--stopped");
        const int frames = f ? std::atoi(f) : 64;
        const int warm_up = w ? std::atoi(w) : 0;
        const int blocks = b ? std::atoi(b) : 1000;
        const bool engine = std::strcmp(run, "flat") != 0;
        if (frames <= 0 || frames > 8192 || warm_up < 0 || blocks < 0 ||
            (engine && std::strcmp(run, "engine") != 0)) {
            std::fprintf(
                stderr,
                "usage: %s --run=engine|flat [--frames=64] [--warm-up=0] [--blocks=1000] [--checksum=0|1] "
                "[--stopped=0|1]\n",
                argv[0]);
            return 2;
        }
        return run_blocks(engine, frames, warm_up, blocks, sum && std::atoi(sum) != 0,
                          still && std::atoi(still) != 0);
    }
    for (int frames : engine_bench_sizes)
        benchmark::RegisterBenchmark("engine_block", engine_block)
            ->Arg(frames)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!engine_bench_results().empty()) {
        std::printf("\nSummary (load = block time / block duration; ratios engine / flat loop: of the "
                    "medians and of the means of the fastest 10 %%)\n");
        print_header();
        for (const size_result& r : engine_bench_results())
            print_line(r);
    }
    return 0;
}
