// How long a save keeps the engine out of a playing track: the longest stretch during which a
// thread trying the track's player lock finds it taken while a track of 128 clips (or the
// project holding it) is written to a file. A block of 64 frames at 48 kHz lasts 1333 us; the
// engine only tries the lock, so a hold that spans a block start skips that block. The goal is
// a hold under a quarter of such a block (the "limit_us" counter).
#include "lock_hold_watcher.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace tessaro;
using namespace tessaro::bench;

struct saved_project {
    std::filesystem::path folder;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;

    saved_project(int clips, int notes)
    {
        folder =
            std::filesystem::temp_directory_path() / ("tessaro_save_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        instance_config config;
        config.data_folder = from_utf8(folder.string());
        config.platform = std::make_unique<instance_platform>();
        app = std::make_unique<instance>(std::move(config));
        project = app->imp->project.get();
        track_imp& t = project->track_at(0);
        t.set_name(L"Saved");
        for (int c = 0; c < clips; ++c) {
            pattern_imp& clip = t.clip(c);
            clip.name = L"Clip " + std::to_wstring(c);
            clip.set_length(4 * pattern_imp::ticks_per_bar);
            for (int n = 0; n < notes; ++n)
                clip.events.emplace(n * 38, midi_event(0x90, 36 + (n * 7 + c) % 60, 64 + n % 60, 30));
            t.playlist->add_part(c * 4 * pattern_imp::ticks_per_bar, c);
        }
    }
    ~saved_project()
    {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counters: the longest hold over every save (wall and the saver's CPU time), the median over
// the saves of each save's longest hold, the timed holds per save and the stretches the watcher
// could not time.
template <class Save> void measure(benchmark::State& state, Save save)
{
    if (const char* problem = watcher_needs_a_second_processor()) {
        state.SkipWithError(problem);
        return;
    }
    saved_project p(int(state.range(0)), int(state.range(1)));
    const std::wstring file = from_utf8((p.folder / "saved").string());
    lock& player = p.project->track_at(0).player_lock();
    std::vector<double> wall, cpu;
    long long holds = 0, untimed = 0;
    const bool realtime = raise_to_realtime(pthread_self(), holder_priority);
    for (auto _ : state) {
        hold_watcher watcher(player, pthread_self());
        const bool ok = bool(save(p, file));
        const hold_watcher::result r = watcher.finish();
        wall.push_back(r.wall_us);
        cpu.push_back(r.cpu_us);
        holds += r.holds;
        untimed += r.untimed;
        if (!ok)
            state.SkipWithError("save failed");
    }
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    state.counters["realtime"] = realtime ? 1.0 : 0.0;
    state.counters["longest_hold_us"] = wall.empty() ? 0.0 : *std::max_element(wall.begin(), wall.end());
    state.counters["longest_hold_cpu_us"] = cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end());
    state.counters["median_longest_us"] = median(wall);
    state.counters["median_longest_cpu_us"] = median(cpu);
    state.counters["holds"] = benchmark::Counter(double(holds), benchmark::Counter::kAvgIterations);
    state.counters["untimed"] = benchmark::Counter(double(untimed), benchmark::Counter::kAvgIterations);
    // A quarter of a 64-frame block at 48 kHz.
    state.counters["limit_us"] = 64.0 / 48000.0 * 1e6 / 4.0;
}

void track_save(benchmark::State& state)
{
    measure(state, [](saved_project& p, const std::wstring& file) {
        return p.project->track_at(0).save_file(file);
    });
}

void project_save(benchmark::State& state)
{
    measure(state, [](saved_project& p, const std::wstring& file) { return p.project->save_file(file); });
}

} // namespace

BENCHMARK(track_save)->Args({128, 64})->Args({128, 400})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(project_save)->Args({128, 400})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
