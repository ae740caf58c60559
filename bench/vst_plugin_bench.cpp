// The plug-in library as a host meets it: VSTPluginMain plus effOpen for the first and the second
// instance in a process, the resident memory one and two instances (no editor) add, and
// processReplacing per 256-frame block for an empty rack and for one hosted synth against the same
// synth hosted directly. The library finds its data folder (with the skin the build drew) through
// the key file of a temporary configuration folder.
//
// Without timing, for a profiler (set-up and warm-up, then N blocks in vst_bench_measured_blocks):
//   ./build/release/bench/vst_plugin_bench --run=empty|rack|direct --voices=1 --warm-up=200 --blocks=2000
// With --checksum=1 it prints a hash of every output sample of the measured blocks.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "bench_options.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/vst2.h"
#include "platform/utf.h"
#include "vst_bench_host.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace vst2;
namespace fs = std::filesystem;

const char* const kars = "/usr/lib/vst/Kars-vst.so";
const std::string& library = tessaro::bench::vst_library;
using tessaro::bench::call;
constexpr auto host_callback = tessaro::bench::quiet_host;

// A data folder of its own, and no display.
struct data_place : tessaro::bench::vst_data_place {
    data_place() : vst_data_place("tessaro_vst_bench") { unsetenv("DISPLAY"); }
};

data_place& place()
{
    static data_place p;
    return p;
}

struct library_handle {
    void* lib = nullptr;
    VstPluginMainProc entry = nullptr;
    explicit library_handle(const std::string& path, const char* name = "VSTPluginMain")
    {
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib)
            entry = reinterpret_cast<VstPluginMainProc>(dlsym(lib, name));
    }
    ~library_handle()
    {
        if (lib)
            dlclose(lib);
    }
    AEffect* open(int block = 256)
    {
        AEffect* e = entry ? entry(host_callback) : nullptr;
        if (!e)
            return nullptr;
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        call(e, effSetBlockSize, 0, block);
        call(e, effMainsChanged, 0, 1);
        return e;
    }
};

void release(AEffect* e)
{
    call(e, effMainsChanged, 0, 0);
    call(e, effClose);
}

double resident_mb()
{
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

using clock_type = std::chrono::steady_clock;

// VSTPluginMain and effOpen of the first instance in the process (the library freshly loaded) and
// of a second one beside it.
void instantiate(benchmark::State& state)
{
    place();
    const bool second = state.range(0) == 1;
    for (auto _ : state) {
        library_handle lib(library);
        AEffect* first = nullptr;
        const auto t0 = clock_type::now();
        first = lib.open();
        const auto t1 = clock_type::now();
        AEffect* other = second ? lib.open() : nullptr;
        const auto t2 = clock_type::now();
        if (!first || (second && !other)) {
            state.SkipWithError("no instance");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(second ? t2 - t1 : t1 - t0).count());
        if (other)
            release(other);
        release(first);
    }
}
BENCHMARK(instantiate)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"second"})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The resident memory a host grows by with one and with two instances without an editor, measured
// in a fresh process of this program (one that ran other benchmarks keeps what they freed).
int measure_memory()
{
    double out[3] = {resident_mb(), 0.0, 0.0};
    library_handle lib(library);
    AEffect* a = lib.open();
    out[1] = resident_mb();
    AEffect* b = lib.open();
    out[2] = resident_mb();
    if (!a || !b)
        return 1;
    std::printf("%f %f %f\n", out[0], out[1], out[2]);
    release(b);
    release(a);
    return 0;
}

void resident_memory(benchmark::State& state)
{
    place();
    double figures[3] = {0.0, 0.0, 0.0};
    for (auto _ : state) {
        const std::string command = "TESSARO_VST_BENCH_MEMORY=1 /proc/" + std::to_string(getpid()) + "/exe";
        std::FILE* child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf %lf %lf", &figures[0], &figures[1], &figures[2]) != 3)
            state.SkipWithError("no instance");
        if (child)
            pclose(child);
    }
    state.counters["host_MB"] = figures[0];
    state.counters["one_instance_MB"] = figures[1] - figures[0];
    state.counters["two_instances_MB"] = figures[2] - figures[0];
}
BENCHMARK(resident_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same notes for every run: one every 16 blocks, held for 8.
struct note_feed {
    static constexpr int most = 8;
    // Notes struck together: 1 plays a line, more play chords of stacked thirds.
    int voices = 1;
    int n = 0;
    struct list {
        VstInt32 count = 0;
        VstIntPtr reserved = 0;
        VstEvent* pointers[most] = {};
        VstMidiEvent events[most] = {};
    } events;
    void next(AEffect* e)
    {
        events.count = 0;
        const int step = n % 16;
        if (step == 0 || step == 8) {
            static constexpr int intervals[most] = {0, 4, 7, 11, 14, 17, 21, 24};
            for (int v = 0; v < std::clamp(voices, 1, most); ++v) {
                VstMidiEvent& m = events.events[v];
                m = VstMidiEvent{};
                m.type = kVstMidiType;
                m.byteSize = sizeof(VstMidiEvent);
                m.deltaFrames = 17;
                m.midiData[0] = char(step == 0 ? 0x90 : 0x80);
                m.midiData[1] = char(48 + (n / 16) % 24 + intervals[v]);
                m.midiData[2] = char(step == 0 ? 100 : 0);
                events.pointers[v] = reinterpret_cast<VstEvent*>(&m);
                events.count = v + 1;
            }
            call(e, effProcessEvents, 0, 0, &events);
        }
        ++n;
    }
};

struct block_buffers {
    std::vector<std::vector<float>> in, out;
    std::vector<float*> in_ptr, out_ptr;
    block_buffers(int inputs, int outputs, int frames)
        : in(std::size_t(std::max(inputs, 1)), std::vector<float>(std::size_t(frames))),
          out(std::size_t(std::max(outputs, 1)), std::vector<float>(std::size_t(frames)))
    {
        for (auto& c : in)
            in_ptr.push_back(c.data());
        for (auto& c : out)
            out_ptr.push_back(c.data());
    }
};

// The project archive of a rack with the synth in track 1, taking MIDI from the host.
std::string synth_rack()
{
    tessaro::instance app(tessaro::from_utf8((place().dir / "maker").string()));
    app.imp->settings->imp->set_defaults();
    app.imp->create_project();
    tessaro::track_imp& t = app.imp->project->track_at(0);
    t.slot(0).load_plugin(tessaro::from_utf8(kars), true);
    t.midi_input_port = 0;
    t.input_channel = 0;
    t.audio_output_port = 0;
    return app.imp->project->archive_copy();
}

// An instance ready to play 256-frame blocks: 0 the empty rack, 1 the rack with the synth, 2 the
// synth hosted directly. Empty with the reason when it cannot be made.
struct block_run {
    std::unique_ptr<library_handle> lib;
    AEffect* e = nullptr;
    std::unique_ptr<block_buffers> b;
    std::string problem;
    note_feed feed;

    block_run(int kind, int voices)
    {
        place();
        if (kind > 0 && !fs::exists(kars)) {
            problem = "no synth";
            return;
        }
        lib = std::make_unique<library_handle>(kind == 2 ? std::string(kars) : library,
                                               kind == 2 ? "main" : "VSTPluginMain");
        e = lib->open(256);
        if (!e) {
            problem = "no instance";
            return;
        }
        b = std::make_unique<block_buffers>(e->numInputs, e->numOutputs, 256);
        if (kind == 1 && !load_synth_rack()) {
            problem = "the rack was not loaded";
            release(e);
            e = nullptr;
            return;
        }
        feed.voices = voices;
    }
    ~block_run()
    {
        if (e)
            release(e);
    }
    bool load_synth_rack()
    {
        std::string rack = synth_rack();
        call(e, effSetChunk, 0, VstIntPtr(rack.size()), rack.data());
        // The worker loads it: wait until a note sounds.
        note_feed warm;
        bool sounding = false;
        for (int i = 0; i < 4000 && !sounding; ++i) {
            warm.next(e);
            e->processReplacing(e, b->in_ptr.data(), b->out_ptr.data(), 256);
            for (float x : b->out[0])
                sounding = sounding || x != 0.0f;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The note that sounded is let go, so that the measured blocks start from the same state.
        while (sounding && warm.n % 16 != 0) {
            warm.next(e);
            e->processReplacing(e, b->in_ptr.data(), b->out_ptr.data(), 256);
        }
        return sounding;
    }
    void next()
    {
        feed.next(e);
        e->processReplacing(e, b->in_ptr.data(), b->out_ptr.data(), 256);
    }
};

// processReplacing per 256-frame block: 0 the empty rack, 1 the rack with the synth, 2 the synth
// hosted directly; the synth plays single notes or chords of the given number of voices.
void process_block(benchmark::State& state)
{
    block_run run(int(state.range(0)), int(state.range(1)));
    if (!run.e) {
        state.SkipWithError(run.problem.c_str());
        return;
    }
    for (auto _ : state) {
        run.next();
        benchmark::DoNotOptimize(run.b->out[0].data());
    }
}
BENCHMARK(process_block)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 8})
    ->Args({2, 8})
    ->ArgNames({"rack", "voices"})
    ->Unit(benchmark::kMicrosecond);

// The measured blocks of the untimed run, apart for a profiler (callgrind --toggle-collect).
__attribute__((noinline)) std::uint64_t vst_bench_measured_blocks(block_run& run, int blocks, bool checksum)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < blocks; ++i) {
        run.next();
        if (checksum)
            for (const auto& channel : run.b->out)
                for (float x : channel) {
                    std::uint32_t bits;
                    std::memcpy(&bits, &x, sizeof bits);
                    hash = (hash ^ bits) * 1099511628211ull;
                }
    }
    return hash;
}

int run_untimed(int argc, char** argv, const char* what)
{
    const char* v = tessaro::bench::option(argc, argv, "--voices");
    const char* w = tessaro::bench::option(argc, argv, "--warm-up");
    const char* n = tessaro::bench::option(argc, argv, "--blocks");
    const char* sum = tessaro::bench::option(argc, argv, "--checksum");
    const int voices = v ? std::atoi(v) : 1;
    const int warm_up = w ? std::atoi(w) : 0;
    const int blocks = n ? std::atoi(n) : 1000;
    const std::string kinds[3] = {"empty", "rack", "direct"};
    const int kind = int(std::find(kinds, kinds + 3, std::string(what)) - kinds);
    if (kind == 3 || voices < 1 || voices > note_feed::most || warm_up < 0 || blocks < 0) {
        std::fprintf(stderr,
                     "usage: %s --run=empty|rack|direct [--voices=1] [--warm-up=0] [--blocks=1000] "
                     "[--checksum=0|1]\n",
                     argv[0]);
        return 2;
    }
    block_run run(kind, voices);
    if (!run.e) {
        std::fprintf(stderr, "%s\n", run.problem.c_str());
        return 1;
    }
    // The synth draws noise from the C library's generator: every run starts it alike.
    std::srand(1);
    vst_bench_measured_blocks(run, warm_up, false);
    const std::uint64_t hash = vst_bench_measured_blocks(run, blocks, sum && std::atoi(sum) != 0);
    if (sum && std::atoi(sum) != 0)
        std::printf("checksum %016llx\n", static_cast<unsigned long long>(hash));
    std::printf("%s: %d warm-up and %d blocks of 256 frames, %d voices\n", what, warm_up, blocks, voices);
    return 0;
}

} // namespace
int main(int argc, char** argv)
{
    if (std::getenv("TESSARO_VST_BENCH_MEMORY")) {
        place();
        return measure_memory();
    }
    if (const char* run = tessaro::bench::option(argc, argv, "--run"))
        return run_untimed(argc, argv, run);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
