// The block engine under edits: an audio thread runs 64-frame blocks of the heavy project in
// real time while another thread makes edits the way the window does, through the calls the pages
// make: saves of the project, clip edits, program stores and recalls through track states, slot
// loads and unloads, record toggles, and notes played in (from a keyboard on the MIDI input, and
// from the editors through the track's live queue; recorded while record is on). A pass without
// edits comes first, then each kind of edit alone, then all together, each on a fresh project.
// A last pass runs the clip editor's whole-clip commands on a clip of 100,000 events beside the
// one the first track plays.
// Reports per pass the block time over the block's duration (mean, p99.9, max), the silent
// blocks (blocks the engine left out or left silent because an edit held it: the noise input
// always sounds through the tracks), the partial blocks (a track left out of the block, or played
// twice), the track blocks that found an edit holding the track's clips (late: owed to a later
// block; copy: played on time from the copy the last edit published) and the heap allocations
// made on the audio thread. Before each pass is measured, a fixed synthetic workload as long as
// the engine's mean block in the warm-up runs on the same thread, at the same priority and pacing
// and under the same edits: its figures are the machine's own jitter at that time, against which
// the pass's are read. Memory is locked first (mlockall), as an audio program would.
//
//   ./build/release/bench/engine_stress_bench            (10 seconds per pass and as long for its
//                                                         baseline, about 4 minutes)
//   TESSARO_STRESS_SECONDS=60 ./build/release/bench/engine_stress_bench
//   ./build/release/bench/engine_stress_bench --benchmark_filter='/(clip|record)/'   (some passes;
//   they are none, save, clip, program, slot, record, notes, all and bigclip)
#include "heavy_project.h"

#include "core/engine/engine_midi_input.h"
#include "core/engine/project_process.h"
#include "core/model/scene_imp.h"
#include "core/plugins/program_imp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <string>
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

// The kinds of edit: each runs alone, then all together.
enum stress_kind_bit : unsigned {
    stress_save = 1,
    stress_clip = 2,
    stress_program = 4,
    stress_slot = 8,
    stress_record = 16,
    stress_notes = 32,
    stress_all = 63,
    // Not in all: each round of it takes the editing thread about a tenth of a second.
    stress_big_clip = 64
};

struct stress_kind {
    const char* name;
    unsigned bits;
};

constexpr stress_kind stress_kinds[] = {{"none", 0},
                                        {"save", stress_save},
                                        {"clip", stress_clip},
                                        {"program", stress_program},
                                        {"slot", stress_slot},
                                        {"record", stress_record},
                                        {"notes", stress_notes},
                                        {"all", stress_all},
                                        {"bigclip", stress_big_clip}};

// What the editing thread did.
struct edit_counts {
    long saves = 0, clip_edits = 0, program_stores = 0, program_recalls = 0, slot_loads = 0,
         record_toggles = 0, live_notes = 0, big_clip_commands = 0;
};

// Notes played in the editors (the clip editor, the drum map) reach the engine through the
// track's live queue: a note on every 5 ms on the edited track, its note off 5 ms later, at a
// player's pace whatever else the thread does.
struct live_player {
    std::chrono::steady_clock::time_point next{};
    track_imp* held = nullptr;
    int key = 0;

    void play(track_imp& t, int round, edit_counts& n)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < next)
            return;
        next = now + std::chrono::milliseconds(5);
        if (held) {
            held->queue_live_event(midi_event(0x90, key, 0));
            held = nullptr;
        } else {
            key = 60 + round % 12;
            t.queue_live_event(midi_event(0x90, key, 100));
            held = &t;
            ++n.live_notes;
        }
    }
};

// One round of the chosen kinds of edit, on a track that moves on each round, through the calls
// the pages make.
void edit_round(project_imp& project, unsigned kinds, const std::wstring& path, int round, edit_counts& n,
                live_player& live)
{
    track_imp& t = project.track_at(round % track_count);
    if ((kinds & stress_save) && round % 8 == 0) {
        project.save_file(path);
        ++n.saves;
    }
    // A clip edit: a note added, then the oldest note removed, each under the player lock.
    if (kinds & stress_clip) {
        pattern_imp& clip = t.clip(0);
        clip.insert_event(60 * (round % 64), midi_event(0x90, 48 + round % 24, 90, 50));
        clip.erase_events(clip.events.begin(), std::next(clip.events.begin()));
        t.clips_changed();
        ++n.clip_edits;
    }
    // A program stored in the filter's slot and recalled through a track state.
    if (kinds & stress_program) {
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
    if (kinds & stress_slot) {
        plugin_imp& spare = t.slot(2);
        spare.load_plugin(L"\\plugin_audio_gain", true);
        spare.unload_plugin(false, true);
        ++n.slot_loads;
    }
    if ((kinds & stress_record) && round % 16 == 0) {
        project.toggle_record();
        ++n.record_toggles;
    }
    if (kinds & stress_notes)
        live.play(t, round, n);
    // Select All, Quantize and Delete Doubles on the first track's large clip.
    if (kinds & stress_big_clip) {
        pattern_imp& big = project.track_at(0).clip(1);
        big.select_all(true);
        big.quantize_selected_notes();
        big.delete_doubles();
        // The bench keeps no undo history: each step is a copy of the whole clip.
        big.undo_steps.clear();
        big.undo_index = 0;
        n.big_clip_commands += 3;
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

// The same input every block through linear, time-invariant tracks (a gain, a filter, sends and
// the mix; the notes do not reach the audio): once settled, every block's output is the same. A
// block the engine left silent is all zeros; a block that left a track out is short of the
// settled output by that track's share (an 80th: 64 tracks and 16 sends), and a block that played
// a track's output twice is over it by as much.
class stress_output_check
{
  public:
    void settle(const heavy_project& project)
    {
        energy = 0;
        for (int c = 0; c < 2; ++c) {
            settled[c] = project.out[c];
            for (float x : settled[c])
                energy += double(x) * double(x);
        }
    }
    bool silent(const heavy_project& project) const
    {
        const auto quiet = [](const std::vector<float>& c) {
            return std::all_of(c.begin(), c.end(), [](float x) { return x == 0.0f; });
        };
        return quiet(project.out[0]) && quiet(project.out[1]);
    }
    // The block's output as a share of the settled output: 1 when whole.
    double share(const heavy_project& project) const
    {
        double dot = 0;
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < settled[c].size(); ++i)
                dot += double(project.out[c][i]) * double(settled[c][i]);
        return energy > 0 ? dot / energy : 0.0;
    }
    // Off by more than half a track's share, either way.
    bool partial(const heavy_project& project) const { return std::abs(share(project) - 1.0) > 0.5 / 80.0; }

  private:
    std::vector<float> settled[2];
    double energy = 0;
};

// What a pass measured.
struct stress_result {
    const char* kind = "";
    std::size_t blocks = 0;
    figures load, baseline;
    long silent = 0, partial_blocks = 0;
    // Track blocks that found an edit holding the track's clips: owed to a later block (their
    // events late), or played on time from the copy the last edit published.
    long long late = 0, from_copy = 0;
    long long allocations = 0;
    long rounds = 0;
    edit_counts edits;
};

std::vector<stress_result>& stress_results()
{
    static std::vector<stress_result> results;
    return results;
}

bool realtime_granted = false;
bool memory_locked = false, memory_unlimited = false;

std::string edits_made(unsigned kinds, const edit_counts& e)
{
    std::string s;
    const auto add = [&s](bool on, long n, const char* what) {
        if (!on)
            return;
        if (!s.empty())
            s += ", ";
        s += std::to_string(n) + " " + what;
    };
    add(kinds & stress_save, e.saves, "saves");
    add(kinds & stress_clip, e.clip_edits, "clip edits");
    add(kinds & stress_program, e.program_stores, "program stores");
    add(kinds & stress_program, e.program_recalls, "recalls");
    add(kinds & stress_slot, e.slot_loads, "slot loads and unloads");
    add(kinds & stress_record, e.record_toggles, "record toggles");
    add(kinds & stress_notes, e.live_notes, "live notes (and a keyboard note every 8 blocks)");
    add(kinds & stress_big_clip, e.big_clip_commands, "commands on a clip of 100,000 events");
    return s;
}

void print_stress_header()
{
    std::printf("%-8s %7s | %7s %7s %7s | %6s %7s %6s %6s %6s\n", "edits", "blocks", "mean", "p99.9", "max",
                "silent", "partial", "late", "copy", "allocs");
}

void print_stress_line(const stress_result& r)
{
    std::printf("%-8s %7zu | %7.4f %7.4f %7.4f | %6ld %7ld %6lld %6lld %6lld\n", r.kind, r.blocks,
                r.load.mean, r.load.p999, r.load.max, r.silent, r.partial_blocks, r.late, r.from_copy,
                r.allocations);
}

// One pass: a fresh heavy project whose 64-frame blocks run in real time on an audio thread
// while this thread makes the pass's kinds of edit, after the baseline under the same edits.
void engine_stress(benchmark::State& state, stress_kind kind)
{
    const double seconds = stress_seconds();
    const double block_seconds = frames / rate;
    const auto block_period = std::chrono::duration<double>(block_seconds);
    heavy_project project(frames);
    project_imp& p = *project.app->imp->project;
    playing_input keyboard;
    const bool playing_notes = kind.bits & stress_notes;
    if (playing_notes)
        p.engine.set_midi_input(&keyboard);
    const std::wstring path = from_utf8((project.folder / "stress.tessaro_project").string());
    if (kind.bits & stress_big_clip) {
        pattern_imp& big = p.track_at(0).clip(1);
        big.set_length(pattern_imp::ticks_per_bar * 1000);
        big.set_events(bench::short_notes(100000, 0));
    }

    std::vector<double> loads, baseline;
    synthetic_work work;
    stress_result r;
    r.kind = kind.name;
    for (auto _ : state) {
        std::atomic<bool> measuring{false}, done{false};
        loads.clear();
        loads.reserve(std::size_t(seconds / block_seconds * 1.1) + 16);
        baseline.clear();
        baseline.reserve(loads.capacity());
        r.silent = 0;
        r.partial_blocks = 0;
        std::thread audio([&] {
            audio_thread = true;
            // Like a device's thread, when the system allows it.
            sched_param param{};
            param.sched_priority = 70;
            realtime_granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            const int warm_up = int(warm_up_seconds / block_seconds);
            const long measured = long(seconds / block_seconds);
            auto next = std::chrono::steady_clock::now();
            // Paced like a device: the next block starts one block period later.
            const auto wait = [&] {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(block_period);
                std::this_thread::sleep_until(next);
            };
            long long before = 0;
            stress_output_check check;
            // The players' counts, read on this thread, which writes them.
            const auto held_blocks = [&](bool owed) {
                long long n = 0;
                for (int t = 0; t < track_count; ++t) {
                    const clip_player& player = p.track_at(t).engine.get()->player;
                    n += (long long)(owed ? player.owed_block_count() : player.published_block_count());
                }
                return n;
            };
            long long late_before = 0, copy_before = 0;
            // The warm-up's second half gives the engine's mean for the baseline.
            double mean = 0;
            long meant = 0;
            for (long i = 0; i < warm_up; ++i) {
                const auto a = std::chrono::steady_clock::now();
                project.block(frames);
                const auto b = std::chrono::steady_clock::now();
                if (i >= warm_up / 2) {
                    mean += std::chrono::duration<double>(b - a).count() / block_seconds;
                    ++meant;
                }
                wait();
            }
            mean /= double(std::max(meant, 1L));
            check.settle(project);
            measuring = true;
            // The baseline: as many blocks of the synthetic work, as long as the engine's mean.
            long rounds = std::max(1L, long(mean * block_seconds / work.seconds_per_round() + 0.5));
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
            r.rounds = rounds;
            next = std::chrono::steady_clock::now();
            for (long i = 0; i < measured; ++i) {
                const auto a = std::chrono::steady_clock::now();
                work.run(rounds);
                const auto b = std::chrono::steady_clock::now();
                baseline.push_back(std::chrono::duration<double>(b - a).count() / block_seconds);
                wait();
            }
            // The engine again: a short warm-up takes in what the edits left while it stood.
            next = std::chrono::steady_clock::now();
            for (long i = 0; i < warm_up / 4 + measured; ++i) {
                if (i == warm_up / 4) {
                    before = audio_allocations.load();
                    late_before = held_blocks(true);
                    copy_before = held_blocks(false);
                }
                const auto a = std::chrono::steady_clock::now();
                project.block(frames);
                const auto b = std::chrono::steady_clock::now();
                if (i < warm_up / 4) {
                    wait();
                    continue;
                }
                loads.push_back(std::chrono::duration<double>(b - a).count() / block_seconds);
                if (check.silent(project))
                    ++r.silent;
                else if (check.partial(project))
                    ++r.partial_blocks;
                wait();
            }
            r.allocations = audio_allocations.load() - before;
            r.late = held_blocks(true) - late_before;
            r.from_copy = held_blocks(false) - copy_before;
            done = true;
        });
        r.edits = {};
        live_player live;
        int round = 0;
        while (!done) {
            if (measuring) {
                edit_round(p, kind.bits, path, round++, r.edits, live);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        audio.join();
        if (p.recording)
            p.toggle_record();
    }
    p.engine.set_midi_input(nullptr);
    r.blocks = loads.size();
    r.load = summarise(loads);
    r.baseline = summarise(baseline);
    state.counters["mean"] = r.load.mean;
    state.counters["p999"] = r.load.p999;
    state.counters["max"] = r.load.max;
    state.counters["silent_blocks"] = double(r.silent);
    state.counters["partial_blocks"] = double(r.partial_blocks);
    state.counters["late_blocks"] = double(r.late);
    state.counters["copy_blocks"] = double(r.from_copy);
    state.counters["audio_thread_allocations"] = double(r.allocations);
    state.counters["baseline_mean"] = r.baseline.mean;
    state.counters["baseline_p999"] = r.baseline.p999;
    state.counters["baseline_max"] = r.baseline.max;
    std::printf("\n%s: %d-frame blocks at 48 kHz for %.0f s while another thread edits\n", kind.name, frames,
                seconds);
    print_stress_header();
    print_stress_line(r);
    std::printf("  edits: %s\n", edits_made(kind.bits, r.edits).c_str());
    std::printf("  baseline: mean %.4f  p99.9 %.4f  max %.4f (a fixed synthetic work of the engine's mean,\n"
                "            %ld rounds, same thread, priority, pacing and edits: the machine's jitter)\n",
                r.baseline.mean, r.baseline.p999, r.baseline.max, r.rounds);
    std::fflush(stdout);
    stress_results().push_back(r);
}

} // namespace

int main(int argc, char** argv)
{
    for (const stress_kind& kind : stress_kinds) {
        benchmark::RegisterBenchmark((std::string("engine_stress/") + kind.name).c_str(),
                                     [kind](benchmark::State& s) { engine_stress(s, kind); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Locked memory: no page faults in a block, as in an audio program (when permitted). Future
    // mappings only without a limit, where they cannot make a later allocation fail.
    rlimit limit{};
    memory_unlimited = getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
    memory_locked = mlockall(memory_unlimited ? MCL_CURRENT | MCL_FUTURE : MCL_CURRENT) == 0;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (memory_locked)
        munlockall();
    if (stress_results().empty())
        return 0;
    std::printf("\nSummary: %d-frame blocks at 48 kHz, %.0f s per pass; load = block time / block "
                "duration (goal: p99.9 at most 0.25, no silent or partial block, no allocation)\n",
                frames, stress_seconds());
    std::printf("audio thread priority: %s; memory: %s\n",
                realtime_granted ? "real-time (SCHED_FIFO 70)"
                                 : "normal (no right to real-time scheduling here)",
                !memory_locked     ? "not locked (not permitted here)"
                : memory_unlimited ? "locked (mlockall, current and future)"
                                   : "locked (mlockall, current mappings)");
    print_stress_header();
    for (const stress_result& r : stress_results()) {
        print_stress_line(r);
        stress_result b;
        b.kind = "baseline";
        b.blocks = r.blocks;
        b.load = r.baseline;
        print_stress_line(b);
    }
    return 0;
}
