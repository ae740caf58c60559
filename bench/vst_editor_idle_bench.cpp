// What a host's effEditIdle costs the plug-in library while its editor shows in the host's frame and
// nothing happens: the library loaded as a host loads it, its editor opened in a frame of this
// program on a private X server, settled, then effEditIdle called back to back. Besides the time,
// the counters say how often each call mapped or unmapped memory (the library's mmap and munmap,
// seen through this program's own) and allocated with operator new.
// TESSARO_VST_BENCH_LIBRARY names another build of the library (to compare two builds).
//
// Without timing, for a profiler or a syscall count (set-up, then N calls in
// vst_editor_idle_measured_calls; tools/editor_idle_cost.sh runs both):
//   ./build/release/bench/vst_editor_idle_bench --calls=2000
#include "bench_options.h"
#include "core/plugins/vst2.h"
#include "tests/mapping_hook.h"
#include "tests/xvfb_support.h"
#include "vst_bench_host.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

namespace
{

std::atomic<long> allocations{0};

} // namespace

// The library binds to this (the program exports it), so its allocations are counted here. What
// operator new took with malloc() is freed with free().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using namespace vst2;
using tessaro::test::mmap_calls;
using tessaro::test::munmap_calls;

const std::string& library = tessaro::bench::vst_library;
using tessaro::bench::call;
constexpr auto host_callback = tessaro::bench::quiet_host;

// A data folder and a home of its own, and a private X server.
struct idle_place {
    tessaro::bench::vst_data_place data{"tessaro_idle_bench"};
    xvfb::environment server;
    idle_place()
    {
        setenv("HOME", data.dir.string().c_str(), 1);
        server.SetUp();
    }
    ~idle_place() { server.TearDown(); }
};

// The library with one instance whose editor is open in a frame of this program and settled.
struct open_editor {
    void* lib = nullptr;
    AEffect* e = nullptr;
    Display* host = nullptr;
    Window frame = 0;
    std::string problem;

    open_editor()
    {
        host = XOpenDisplay(nullptr);
        lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry = lib ? reinterpret_cast<VstPluginMainProc>(dlsym(lib, "VSTPluginMain")) : nullptr;
        e = entry ? entry(host_callback) : nullptr;
        if (!host || !e) {
            problem = !host ? "no display" : "no instance of " + library;
            return;
        }
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        call(e, effSetBlockSize, 0, 256);
        call(e, effMainsChanged, 0, 1);
        ERect* r = nullptr;
        call(e, effEditGetRect, 0, 0, &r);
        if (!r) {
            problem = "no editor rectangle";
            return;
        }
        frame = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, unsigned(r->right - r->left),
                                    unsigned(r->bottom - r->top), 0, 0, 0);
        XMapWindow(host, frame);
        XSync(host, False);
        if (call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(frame)) != 1) {
            problem = "the editor did not open";
            return;
        }
        // The first frames, the expose events and the first ticks, as a host shows a new editor.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            call(e, effEditIdle);
            while (XPending(host)) {
                XEvent event;
                XNextEvent(host, &event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~open_editor()
    {
        if (e) {
            call(e, effEditClose);
            call(e, effMainsChanged, 0, 0);
            call(e, effClose);
        }
        if (lib)
            dlclose(lib);
        if (host) {
            if (frame)
                XDestroyWindow(host, frame);
            XCloseDisplay(host);
        }
    }
};

idle_place& place()
{
    static idle_place p;
    return p;
}

// effEditIdle back to back, the editor open and nothing happening but its 40 ms timer.
void editor_idle(benchmark::State& state)
{
    place();
    open_editor editor;
    if (!editor.problem.empty()) {
        state.SkipWithError(editor.problem.c_str());
        return;
    }
    const long allocated = allocations.load(), mapped = mmap_calls.load(), unmapped = munmap_calls.load();
    for (auto _ : state)
        call(editor.e, effEditIdle);
    const double calls = double(state.iterations());
    state.counters["allocations_per_call"] = double(allocations.load() - allocated) / calls;
    state.counters["mmap_per_call"] = double(mmap_calls.load() - mapped) / calls;
    state.counters["munmap_per_call"] = double(munmap_calls.load() - unmapped) / calls;
}
BENCHMARK(editor_idle)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

// Untimed: the calls a profiler looks at (callgrind's --toggle-collect names this function).
extern "C" __attribute__((noinline)) void vst_editor_idle_measured_calls(AEffect* e, int calls)
{
    for (int i = 0; i < calls; ++i)
        call(e, effEditIdle);
}

int main(int argc, char** argv)
{
    if (const char* n = tessaro::bench::option(argc, argv, "--calls")) {
        place();
        const int calls = std::atoi(n);
        open_editor editor;
        if (!editor.problem.empty() || calls < 0) {
            std::fprintf(stderr, "%s\n",
                         editor.problem.empty() ? "usage: --calls=N" : editor.problem.c_str());
            return 1;
        }
        const long allocated = allocations.load(), mapped = mmap_calls.load(), unmapped = munmap_calls.load();
        vst_editor_idle_measured_calls(editor.e, calls);
        std::printf("%d calls: %ld allocations, %ld mmap, %ld munmap\n", calls,
                    allocations.load() - allocated, mmap_calls.load() - mapped,
                    munmap_calls.load() - unmapped);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
