// Opening a project of 8 amsynth slots (a synth that names only its current program, 3712 of them,
// and costs a program switch to name any other): in a fresh process, as the program's first open
// does, and again in the same process, as a songlist switch does; outside and in bank mode. The
// counter then_every_name_ms is what asking every program name of every slot costs afterwards, as
// the Editor page of each slot does. Skipped where amsynth is not installed.
//
// One open without the benchmark harness, for a profiler or a whole-process timer (with
// TESSARO_NAMES_BENCH_NAMES=1 also every name afterwards):
//   TESSARO_NAMES_BENCH_OPEN=PROJECT ./build/release/bench/vst_program_names_bench
// (the project is written by the benchmark into its temporary folder; TESSARO_NAMES_BENCH_KEEP=DIR
// writes the two projects into DIR and keeps them).
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

using namespace tessaro;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

const fs::path amsynth = "/usr/lib/vst/amsynth_vst.so";
constexpr int slots = 8;

// A data folder and a home of its own (amsynth keeps its banks under the home).
struct bench_place {
    fs::path dir = fs::temp_directory_path() / ("tessaro_names_bench_" + std::to_string(::getpid()));
    bool keep = false;
    bench_place()
    {
        if (const char* kept = std::getenv("TESSARO_NAMES_BENCH_KEEP")) {
            dir = kept;
            keep = true;
        }
        fs::create_directories(dir / "home" / ".local" / "share");
        fs::create_directories(dir / "data");
        setenv("HOME", (dir / "home").string().c_str(), 1);
        unsetenv("DISPLAY");
    }
    ~bench_place()
    {
        std::error_code ec;
        if (!keep)
            fs::remove_all(dir, ec);
    }
    fs::path project(bool bank_mode) const
    {
        return dir / (bank_mode ? "amsynth_bank_mode.tessaro_project" : "amsynth.tessaro_project");
    }
};

std::unique_ptr<instance> make_instance(const fs::path& data)
{
    instance_config config;
    config.data_folder = from_utf8(data.string());
    config.platform = std::make_unique<instance_platform>();
    auto app = std::make_unique<instance>(std::move(config));
    app->imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", L"/usr/lib/vst"}};
    return app;
}

// One amsynth in slot 0 of each of the first 8 tracks, each on a program of its own.
bool write_project(const bench_place& place, bool bank_mode)
{
    auto app = make_instance(place.dir / "data");
    project_imp& project = *app->imp->project;
    for (int t = 0; t < slots; ++t) {
        plugin_imp& slot = project.track_at(t).slot(0);
        if (!slot.load_plugin(from_utf8(amsynth.string()), true))
            return false;
        slot.bank_mode = bank_mode;
        slot.select_program(0, false);
        slot.current_program()->capture(false);
    }
    return project.save_file(from_utf8(place.project(bank_mode).string())).written();
}

bench_place& place()
{
    static bench_place p;
    return p;
}

bool projects_written()
{
    static const bool written =
        fs::exists(amsynth) && write_project(place(), false) && write_project(place(), true);
    return written;
}

struct open_times {
    double open = -1.0;
    // Every program name of every slot asked for afterwards, as the Editor page of each shows them.
    double names = -1.0;
};

// One open of the project in a new instance of this process, and the names after it.
open_times open_once(const fs::path& project, const fs::path& data, bool names)
{
    auto app = make_instance(data);
    open_times times;
    const auto t0 = clock_type::now();
    if (!app->imp->project->load_file(from_utf8(project.string())))
        return times;
    const auto t1 = clock_type::now();
    times.open = std::chrono::duration<double>(t1 - t0).count();
    if (names) {
        std::size_t characters = 0;
        for (int t = 0; t < slots; ++t)
            if (auto* vst = dynamic_cast<plugin_vst*>(app->imp->project->track_at(t).slot(0).plugin))
                for (int n = 0; n < vst->program_count(); ++n)
                    characters += vst->program_name(n).size();
        benchmark::DoNotOptimize(characters);
        times.names = std::chrono::duration<double>(clock_type::now() - t1).count();
    }
    return times;
}

// Each open outside and in bank mode, five times, by the open's own clock.
void in_both_bank_modes(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->ArgNames({"bank_mode"})->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}

// Times each open that open_project gives for the project of the run's bank mode, and the names
// read after it.
template <class F> void time_opens(benchmark::State& state, F open_project)
{
    if (!projects_written()) {
        state.SkipWithError("amsynth is not installed or the project could not be written");
        return;
    }
    const fs::path project = place().project(state.range(0) == 1);
    double names_total = 0.0;
    for (auto _ : state) {
        const open_times times = open_project(project);
        if (times.open < 0.0)
            state.SkipWithError("the open failed");
        state.SetIterationTime(times.open);
        names_total += times.names;
    }
    state.counters["then_every_name_ms"] = 1000.0 * names_total / double(state.iterations());
}

// The first open of a fresh process.
void first_open(benchmark::State& state)
{
    time_opens(state, [](const fs::path& project) {
        const std::string command = "TESSARO_NAMES_BENCH_OPEN='" + project.string() +
                                    "' TESSARO_NAMES_BENCH_DATA='" + (place().dir / "data").string() +
                                    "' TESSARO_NAMES_BENCH_NAMES=1 /proc/" + std::to_string(getpid()) +
                                    "/exe";
        open_times times;
        std::FILE* child = popen(command.c_str(), "r");
        char line[512];
        while (child && std::fgets(line, sizeof line, child))
            std::sscanf(line, "open_seconds %lf names_seconds %lf", &times.open, &times.names);
        if (child)
            pclose(child);
        return times;
    });
}
BENCHMARK(first_open)->Apply(in_both_bank_modes);

// Opened again in the same process, as a songlist switch opens its next project.
void open_again(benchmark::State& state)
{
    bool warmed = false;
    time_opens(state, [&](const fs::path& project) {
        if (!warmed) {
            open_once(project, place().dir / "data", true);
            warmed = true;
        }
        return open_once(project, place().dir / "data", true);
    });
}
BENCHMARK(open_again)->Apply(in_both_bank_modes);

} // namespace

int main(int argc, char** argv)
{
    if (const char* project = std::getenv("TESSARO_NAMES_BENCH_OPEN")) {
        const char* data = std::getenv("TESSARO_NAMES_BENCH_DATA");
        const fs::path data_folder = data ? fs::path(data) : place().dir / "data";
        const open_times times =
            open_once(project, data_folder, std::getenv("TESSARO_NAMES_BENCH_NAMES") != nullptr);
        std::printf("open_seconds %f names_seconds %f\n", times.open, times.names);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
