// How long the host's getChunk keeps the plug-in's audio call out of the project: a watcher tries
// the project lock as the audio call does every block and times each stretch in which another
// thread held it, while getChunk writes a rack of 8 tracks (a built-in gain and filter and 128
// clips of 64 notes each) into the host's session. A block of 64 frames at 48 kHz lasts 1333 us
// and a block that finds the lock held is silent; the goal is a hold under a tenth of such a
// block at the 99.9th percentile of the calls (the "limit_us" counter).
#include "lock_hold_watcher.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "platform/utf.h"
#include "vst_shell/vst.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace tessaro;
using namespace tessaro::bench;
using namespace vst2;

VstIntPtr host_callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct chunk_rack {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessaro_chunk_bench_" + std::to_string(::getpid()));
    std::unique_ptr<vst> plugin;

    chunk_rack()
    {
        std::filesystem::create_directories(folder);
        plugin = std::make_unique<vst>(host_callback, from_utf8(folder.string()), L"Tessaro");
        project_imp& p = *plugin->application->imp->project;
        lock_scope hold(*p.project_lock);
        for (int n = 0; n < 8; ++n) {
            track_imp& t = p.track_at(n);
            t.slot(0).load_plugin(L"\\plugin_audio_gain", true);
            t.slot(1).load_plugin(L"\\plugin_audio_filter", true);
            for (int c = 0; c < 128; ++c) {
                pattern_imp& clip = t.clip(c);
                clip.set_length(pattern_imp::ticks_per_bar);
                for (int i = 0; i < 64; ++i)
                    clip.events.emplace(i * 60, midi_event(0x90, 36 + (i * 7 + c) % 60, 100, 30));
            }
        }
        p.rebuild_track_order();
    }
    ~chunk_rack()
    {
        plugin.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// Counters: per call, the longest stretch the project lock was held (wall and the caller's CPU
// time): its 99.9th percentile, median and maximum over the calls; the timed holds per call, the
// stretches the watcher could not time and the chunk's size.
void get_chunk(benchmark::State& state)
{
    if (const char* problem = watcher_needs_a_second_processor()) {
        state.SkipWithError(problem);
        return;
    }
    chunk_rack rack;
    AEffect* effect = rack.plugin->get_effect();
    lock& project = *rack.plugin->application->imp->project->project_lock;
    std::vector<double> wall, cpu;
    long long holds = 0, untimed = 0;
    VstIntPtr bytes = 0;
    const bool realtime = raise_to_realtime(pthread_self(), holder_priority);
    for (auto _ : state) {
        hold_watcher watcher(project, pthread_self());
        void* data = nullptr;
        bytes = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
        const hold_watcher::result r = watcher.finish();
        wall.push_back(r.wall_us);
        cpu.push_back(r.cpu_us);
        holds += r.holds;
        untimed += r.untimed;
        if (!data || bytes <= 0)
            state.SkipWithError("no chunk");
    }
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    state.counters["realtime"] = realtime ? 1.0 : 0.0;
    state.counters["p99_9_hold_us"] = percentile(wall, 0.999);
    state.counters["p99_9_hold_cpu_us"] = percentile(cpu, 0.999);
    state.counters["median_hold_us"] = percentile(wall, 0.5);
    state.counters["longest_hold_us"] = percentile(wall, 1.0);
    state.counters["holds"] = benchmark::Counter(double(holds), benchmark::Counter::kAvgIterations);
    state.counters["untimed"] = benchmark::Counter(double(untimed), benchmark::Counter::kAvgIterations);
    state.counters["chunk_bytes"] = double(bytes);
    // A tenth of a 64-frame block at 48 kHz.
    state.counters["limit_us"] = 64.0 / 48000.0 * 1e6 / 10.0;
}

} // namespace

BENCHMARK(get_chunk)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
