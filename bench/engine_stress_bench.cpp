// The block engine under edits: an audio thread runs 64-frame blocks of the heavy project
// in real time while another thread, in a loop, saves the project, edits clips, stores and
// recalls programs, loads and unloads slots and toggles record; optionally notes are played into
// the engine as well (recorded while record is on). Reports the block time over
// the block's duration (mean, p99.9, max), the silent blocks (the engine could not run them) and
// the heap allocations made on the audio thread. A second pass on the same thread, at the same
// priority and pacing and under the same edits, runs a fixed synthetic workload as long as the
// engine's mean block instead of the engine: its figures are the machine's own jitter, against
// which the engine's are read. Memory is locked first (mlockall), as an audio program would.
//
//   ./build/release/bench/engine_stress_bench            (10 seconds)
//   TESSARO_STRESS_SECONDS=60 ./build/release/bench/engine_stress_bench
//   TESSARO_STRESS_NOTES=1 ./build/release/bench/engine_stress_bench   (a note every 8 blocks)
//   TESSARO_STRESS_EDITS=save,clip ./build/release/bench/engine_stress_bench   (only those edits;
//   the kinds are save, clip, program, slot and record)
#include "heavy_project.h"

#include "core/engine/engine_midi_input.h"
#include "core/engine/project_process.h"
#include "core/model/scene_imp.h"
#include "core/plugins/program_imp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

// Allocations are counted on the audio thread only: it sets its flag when it starts.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace
{
thread_local bool audio_thread = false;
std::atomic<long long> audio_allocations{0};
} // namespace

void* operator new(std::size_t n)
{
    if (audio_thread)
        audio_allocations.fetch_add(1, std::memory_order_relaxed);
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
    if (audio_thread)
        audio_allocations.fetch_add(1, std::memory_order_relaxed);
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
using bench::heavy_project;
using bench::rate;
using bench::track_count;

namespace
{

constexpr int frames = 64;
constexpr double warm_up_seconds = 2.0;

double stress_seconds()
{
    const char* s = std::getenv("TESSARO_STRESS_SECONDS");
    const double v = s ? std::atof(s) : 0.0;
    return v > 0.0 ? v : 10.0;
}

// A keyboard playing into the engine: a note every eighth block, released four blocks later,
// through map nodes it keeps and takes back, as the MIDI driver does.
class playing_input : public engine_midi_input
{
  public:
    playing_input()
    {
        std::multimap<int, midi_input_event> seed;
        for (int i = 0; i < 16; ++i)
            seed.emplace(0, midi_input_event{});
        while (!seed.empty())
            spare.push_back(seed.extract(seed.begin()));
    }
    int get_time() override { return 0; }
    void take_events(std::multimap<int, midi_input_event>& out) override
    {
        const long n = block++;
        if (n % 8 == 0)
            send(out, 0x90 | (60 + n / 8 % 12) << 8 | 100 << 16);
        else if (n % 8 == 4)
            send(out, 0x80 | (60 + n / 8 % 12) << 8);
    }
    void give_back(std::multimap<int, midi_input_event>& used) override
    {
        while (!used.empty())
            spare.push_back(used.extract(used.begin()));
    }

  private:
    void send(std::multimap<int, midi_input_event>& out, std::uint32_t message)
    {
        if (spare.empty())
            return;
        auto node = std::move(spare.back());
        spare.pop_back();
        node.key() = 0;
        node.mapped() = midi_input_event{};
        node.mapped().message = message;
        out.insert(std::move(node));
    }
    std::vector<std::multimap<int, midi_input_event>::node_type> spare;
    long block = 0;
};

// The kinds of edit the editing thread makes: all, or those named in TESSARO_STRESS_EDITS.
bool edit_kind(const char* kind)
{
    const char* s = std::getenv("TESSARO_STRESS_EDITS");
    return !s || std::strstr(s, kind);
}

// What the editing thread did.
struct edit_counts {
    long saves = 0, clip_edits = 0, program_stores = 0, program_recalls = 0, slot_loads = 0,
         record_toggles = 0;
};

// One round of every kind of edit, on a track that moves on each round.
void edit_round(project_imp& project, const std::wstring& path, int round, edit_counts& n)
{
    track_imp& t = project.track_at(round % track_count);
    static const bool saves = edit_kind("save"), clips = edit_kind("clip"), programs = edit_kind("program"),
                      slots = edit_kind("slot"), record = edit_kind("record");
    if (saves && round % 8 == 0) {
        project.save_file(path);
        ++n.saves;
    }
    // A clip edit: a note added, then the oldest note removed, each under the player lock.
    if (clips) {
        pattern_imp& clip = t.clip(0);
        clip.insert_event(60 * (round % 64), midi_event(0x90, 48 + round % 24, 90, 50));
        clip.erase_events(clip.events.begin(), std::next(clip.events.begin()));
        t.clips_changed();
        ++n.clip_edits;
    }
    // A program stored in the filter's slot and recalled through a track state.
    if (programs) {
        plugin_imp& filter = t.slot(1);
        if (program_imp* p = filter.current_program()) {
            p->capture(false);
            ++n.program_stores;
        }
        scene_imp& s = t.scene(round % 4);
        if (!s.stored) {
            s.capture();
            s.recall_programs = true;
        }
        t.select_scene(round % 4, true);
        ++n.program_recalls;
    }
    // A slot loaded and unloaded behind the chain.
    if (slots) {
        plugin_imp& spare = t.slot(2);
        spare.load_plugin(L"\\plugin_audio_gain", true);
        spare.unload_plugin(false, true);
        ++n.slot_loads;
    }
    if (record && round % 16 == 0) {
        project.toggle_record();
        ++n.record_toggles;
    }
}

struct figures {
    double mean = 0, p999 = 0, max = 0;
};

// The baseline's work: a filter over 64 channels of 64 frames at a time, moving on through a
// fixed 2 MB buffer as the engine's blocks move through the tracks' state, so that it meets the
// cache like the engine does.
class synthetic_work
{
  public:
    synthetic_work()
    {
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = float(i % 97) * 0.01f;
    }
    void run(long rounds)
    {
        float z = state;
        for (long r = 0; r < rounds; ++r) {
            float* w = data.data() + position;
            for (std::size_t i = 0; i < window; ++i) {
                z = w[i] * 0.3f + z * 0.69f;
                w[i] = z + 1e-3f;
            }
            position = (position + window) % data.size();
        }
        state = z * 0.5f;
    }
    // Seconds per round, measured on the calling thread (the median of a few runs).
    double seconds_per_round()
    {
        std::vector<double> t;
        for (int i = 0; i < 21; ++i) {
            const auto a = std::chrono::steady_clock::now();
            run(8);
            const auto b = std::chrono::steady_clock::now();
            t.push_back(std::chrono::duration<double>(b - a).count() / 8.0);
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
    float state = 0.0f;

  private:
    static constexpr std::size_t window = 64 * 64;
    std::vector<float> data = std::vector<float>(window * 128);
    std::size_t position = 0;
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
    f.p999 = loads[std::min(loads.size() - 1, std::size_t(double(loads.size()) * 0.999))];
    f.max = loads.back();
    return f;
}

void engine_stress(benchmark::State& state)
{
    const double seconds = stress_seconds();
    const double block_seconds = frames / rate;
    const auto block_period = std::chrono::duration<double>(block_seconds);
    heavy_project project(frames);
    project_imp& p = *project.app->imp->project;
    playing_input keyboard;
    const char* notes = std::getenv("TESSARO_STRESS_NOTES");
    const bool playing_notes = notes && std::atoi(notes) != 0;
    if (playing_notes)
        p.engine.set_midi_input(&keyboard);
    const std::wstring path = from_utf8((project.folder / "stress.tessaro_project").string());

    // Locked memory: no page faults in a block, as in an audio program (when permitted). Future
    // mappings only without a limit, where they cannot make a later allocation fail.
    rlimit limit{};
    const bool unlimited = getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
    const bool memory_locked = mlockall(unlimited ? MCL_CURRENT | MCL_FUTURE : MCL_CURRENT) == 0;
    std::vector<double> loads, baseline;
    synthetic_work work;
    long rounds = 0;
    long long allocations = 0;
    long silent = 0;
    bool realtime = false;
    edit_counts edits;
    for (auto _ : state) {
        std::atomic<bool> measuring{false}, done{false};
        loads.clear();
        loads.reserve(std::size_t(seconds / block_seconds * 1.1) + 16);
        baseline.clear();
        baseline.reserve(loads.capacity());
        std::thread audio([&] {
            audio_thread = true;
            // Like a device's thread, when the system allows it.
            sched_param param{};
            param.sched_priority = 70;
            realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            const int warm_up = int(warm_up_seconds / block_seconds);
            const long measured = long(seconds / block_seconds);
            auto next = std::chrono::steady_clock::now();
            // Paced like a device: the next block starts one block period later.
            const auto wait = [&] {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(block_period);
                std::this_thread::sleep_until(next);
            };
            long long before = 0;
            for (long i = 0; i < warm_up + measured; ++i) {
                if (i == warm_up) {
                    before = audio_allocations.load();
                    measuring = true;
                }
                const auto a = std::chrono::steady_clock::now();
                project.block(frames);
                const auto b = std::chrono::steady_clock::now();
                if (i >= warm_up) {
                    loads.push_back(std::chrono::duration<double>(b - a).count() / block_seconds);
                    // The noise input always sounds through the tracks: a silent block is one the
                    // engine left out.
                    const auto quiet = [](const std::vector<float>& c) {
                        return std::all_of(c.begin(), c.end(), [](float x) { return x == 0.0f; });
                    };
                    if (quiet(project.out[0]) && quiet(project.out[1]))
                        ++silent;
                }
                wait();
            }
            allocations = audio_allocations.load() - before;
            // The baseline: as many blocks of the synthetic work, as long as the engine's mean.
            double mean = 0;
            for (double x : loads)
                mean += x;
            mean /= double(std::max<std::size_t>(loads.size(), 1));
            rounds = std::max(1L, long(mean * block_seconds / work.seconds_per_round() + 0.5));
            // Paced blocks run colder than a tight loop: the rounds are fitted to the engine's
            // mean on paced blocks, a quarter of a second at a time.
            const long fitting = std::max(1L, long(0.25 / block_seconds));
            for (int pass = 0; pass < 3; ++pass) {
                next = std::chrono::steady_clock::now();
                double taken = 0;
                for (long i = 0; i < fitting; ++i) {
                    const auto a = std::chrono::steady_clock::now();
                    work.run(rounds);
                    taken += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
                    wait();
                }
                const double load = taken / double(fitting) / block_seconds;
                if (load > 0)
                    rounds = std::max(1L, long(double(rounds) * mean / load + 0.5));
            }
            next = std::chrono::steady_clock::now();
            for (long i = 0; i < measured; ++i) {
                const auto a = std::chrono::steady_clock::now();
                work.run(rounds);
                const auto b = std::chrono::steady_clock::now();
                baseline.push_back(std::chrono::duration<double>(b - a).count() / block_seconds);
                wait();
            }
            done = true;
        });
        edits = {};
        silent = 0;
        int round = 0;
        while (!done) {
            if (measuring) {
                edit_round(p, path, round++, edits);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        audio.join();
        if (p.recording)
            p.toggle_record();
    }
    p.engine.set_midi_input(nullptr);
    const figures f = summarise(loads);
    const figures g = summarise(baseline);
    if (memory_locked)
        munlockall();
    state.counters["baseline_max"] = g.max;
    state.counters["baseline_p999"] = g.p999;
    state.counters["baseline_mean"] = g.mean;
    state.counters["max"] = f.max;
    state.counters["p999"] = f.p999;
    state.counters["mean"] = f.mean;
    state.counters["audio_thread_allocations"] = double(allocations);
    state.counters["silent_blocks"] = double(silent);
    std::printf("\n%d-frame blocks at 48 kHz for %.0f s (%zu blocks) while another thread edits;\n"
                "load = block time / block duration\n",
                frames, seconds, loads.size());
    std::printf("  notes played into the engine: %s\n", playing_notes ? "one every 8 blocks" : "none");
    std::printf("  audio thread priority: %s\n",
                realtime ? "real-time (SCHED_FIFO 70)" : "normal (no right to real-time scheduling here)");
    std::printf("  memory: %s\n", !memory_locked ? "not locked (not permitted here)"
                                  : unlimited    ? "locked (mlockall, current and future)"
                                                 : "locked (mlockall, current mappings)");
    std::printf("  block load: mean %.4f  p99.9 %.4f  max %.4f (goal: max below 0.25)\n", f.mean, f.p999,
                f.max);
    std::printf(
        "  baseline:   mean %.4f  p99.9 %.4f  max %.4f (a fixed synthetic work of the engine's mean,\n"
        "              %ld rounds, same thread, priority, pacing and edits: the machine's jitter)\n",
        g.mean, g.p999, g.max, rounds);
    std::printf("  silent blocks: %ld\n", silent);
    std::printf("  heap allocations on the audio thread: %lld (goal: 0)\n", allocations);
    std::printf("  edits: %ld saves, %ld clip edits, %ld program stores, %ld program recalls, %ld slot loads "
                "and unloads, %ld record toggles\n",
                edits.saves, edits.clip_edits, edits.program_stores, edits.program_recalls, edits.slot_loads,
                edits.record_toggles);
}

} // namespace

BENCHMARK(engine_stress)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
