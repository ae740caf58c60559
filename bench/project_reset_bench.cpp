// A new project: the application's own (every track reset, each with its 128 clips, and the copy
// of the clips the players read made for each track), and one track's reset alone.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include <benchmark/benchmark.h>

using namespace tessaro;

namespace
{

void BM_new_project(benchmark::State& state)
{
    instance app{L""};
    for (auto _ : state)
        app.imp->create_project();
}
BENCHMARK(BM_new_project)->Unit(benchmark::kMillisecond);

void BM_track_reset(benchmark::State& state)
{
    instance app{L""};
    app.imp->create_project();
    track_imp& track = app.imp->project->track_at(0);
    for (auto _ : state)
        track.reset(false, false);
}
BENCHMARK(BM_track_reset)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
