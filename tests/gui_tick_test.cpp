// The GUI tick: meter and CPU values written by another thread appear on the next tick, songlist
// loads requested from other threads do their GUI steps on the GUI thread, per-tick callbacks are
// keyed by address and end with their widget, and nothing of the tick runs while the worker loads.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/groove.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_chorder.h"
#include "core/plugins/plugin_imp.h"
#include "gui/edit/plugin_chorder_editor.h"
#include "gui/edit/plugin_chorder_editor_keyboard.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/tick_callback.h"
#include "gui/toolkit/widget.h"
#include "held_song.h"
#include "platform/utf.h"
#include "platform/worker_thread.h"
#include "process_state_guards.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace tessaro;

namespace
{

// The main window as the application object sees it.
struct window_stand_in : instance_platform {
    std::atomic<bool> visible{true};
    bool main_window_present() override { return true; }
    bool main_window_visible() override { return visible; }
};

// Stand-ins for meter widgets: only their addresses are used.
int meter_a, meter_b, cpu_box;
meter* as_meter(int& stand_in)
{
    return reinterpret_cast<meter*>(&stand_in);
}
cpu_meter* as_cpu_meter(int& stand_in)
{
    return reinterpret_cast<cpu_meter*>(&stand_in);
}

struct tick_fixture {
    instance app{L""};
    window_stand_in* window = new window_stand_in;
    std::map<const meter*, std::pair<float, float>> shown;
    std::pair<float, float> master{-1, -1};
    std::vector<std::pair<float, std::wstring>> cpu;

    tick_fixture()
    {
        app.imp->platform.reset(window);
        app.imp->create_project();
        gui_tick_hooks& h = app.imp->gui_hooks;
        h.master_levels = [this](float l, float r) { master = {l, r}; };
        h.meter_levels = [this](meter& m, float l, float r) { shown[&m] = {l, r}; };
        h.cpu_value = [this](cpu_meter&, float v, const std::wstring& status) {
            cpu.emplace_back(v, status);
        };
    }
};

// Where the kernel shows the system call a thread of this process is in.
std::string tick_syscall_file(pid_t thread, const std::string& tasks = "/proc/self/task")
{
    return tasks + "/" + std::to_string(thread) + "/syscall";
}

// Some kernels and containers lack the file or deny its reading: then it gives nothing at all,
// where a thread's own file reads "running".
bool tick_syscalls_readable(const std::string& file)
{
    std::ifstream in(file);
    std::string first;
    return static_cast<bool>(in >> first);
}

// Whether the thread sleeps in the kernel waiting for the lock: a contended mutex waits in a futex
// call on its own first word, which is where the lock starts.
bool tick_sleeps_on_lock(pid_t thread, const lock& l)
{
    std::ifstream in(tick_syscall_file(thread));
    long number = -1;
    std::string address;
    if (!(in >> number >> address) || number != SYS_futex)
        return false;
    return std::stoull(address, nullptr, 16) == reinterpret_cast<std::uintptr_t>(&l);
}

std::wstring temp_song(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("tessaro_tick_" + name + "_" + std::to_string(getpid()) + ".tessaro_project"))
        .wstring();
}

TEST(GuiTick, LevelsFromTheEngineThreadAppearOnTheNextTick)
{
    tick_fixture f;
    engine_feedback& fb = f.app.imp->feedback;
    fb.set_strip_meter(2, as_meter(meter_a));
    fb.set_output_meter(1, 2, as_meter(meter_b));
    f.app.imp->cpu_meter_widget = as_cpu_meter(cpu_box);
    std::thread engine([&fb] {
        fb.hold_master_peak(0.25f, -0.5f);
        fb.hold_track_peak(2, -0.8f, 0.1f);
        fb.hold_track_peak(2, 0.3f, 0.2f);
        fb.hold_track_peak(3, 0.9f, 0.9f); // no meter: keeps its hold
        fb.hold_output_peak(1, 2, 0.7f, 0.6f);
        for (int i = 0; i < 50; ++i)
            fb.add_cpu_load(0.5f);
    });
    engine.join();
    f.app.on_tick();
    EXPECT_EQ(f.master, (std::pair<float, float>{0.25f, 0.5f}));
    EXPECT_EQ(f.shown[as_meter(meter_a)], (std::pair<float, float>{0.8f, 0.2f}));
    EXPECT_EQ(f.shown.count(as_meter(meter_b)), 0u) << "slot outputs only on the slot mixer page";
    ASSERT_EQ(f.cpu.size(), 1u);
    EXPECT_NEAR(f.cpu[0].first, 0.5f, 0.01f);
    EXPECT_EQ(f.cpu[0].second, L"");

    f.app.imp->main_page = 3;
    f.app.imp->project->rendering = true;
    f.app.on_tick();
    EXPECT_EQ(f.shown[as_meter(meter_a)], (std::pair<float, float>{0.0f, 0.0f})) << "the tick reset the hold";
    EXPECT_EQ(f.shown[as_meter(meter_b)], (std::pair<float, float>{0.7f, 0.6f}))
        << "kept until page 3 showed";
    EXPECT_EQ(f.cpu.back(), (std::pair<float, std::wstring>{0.0f, L"Rendering"}));
    EXPECT_FLOAT_EQ(fb.take_track_peak(3).left, 0.9f);
    f.app.imp->project->rendering = false;
}

TEST(GuiTick, ASongLoadRequestedFromAnotherThreadDoesItsGuiStepsOnTheGuiThread)
{
    tick_fixture f;
    const std::thread::id gui = std::this_thread::get_id();
    std::mutex lock;
    std::vector<std::pair<bool, std::thread::id>> busy_calls;
    f.app.imp->gui_hooks.set_busy = [&](bool busy) {
        std::lock_guard<std::mutex> hold(lock);
        busy_calls.emplace_back(busy, std::this_thread::get_id());
    };
    const std::wstring song =
        (std::filesystem::temp_directory_path() / ("tessaro_tick_song_" + std::to_string(getpid()) + ".tpr"))
            .wstring();
    ASSERT_TRUE(f.app.imp->project->save_file(song));
    f.app.imp->settings->imp->songs->set_entry(5, song);
    f.app.imp->start_worker();

    // Window hidden (iconified, say): the worker loads; its GUI steps wait for the tick.
    f.window->visible = false;
    std::thread([&f] { f.app.imp->request_song(5); }).join();
    for (int i = 0; i < 200 && f.app.imp->feedback.pending_worker_song() >= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(f.app.imp->feedback.pending_worker_song(), -1);
    // Stopping the worker waits for its running load, so every GUI step it queued is there.
    f.app.imp->worker->stop();
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_TRUE(busy_calls.empty()) << "nothing of the GUI ran on the worker";
    }
    f.app.on_tick();
    ASSERT_EQ(busy_calls.size(), 2u);
    EXPECT_EQ(busy_calls[0], std::make_pair(true, gui));
    EXPECT_EQ(busy_calls[1], std::make_pair(false, gui));

    // Window shown: the next tick loads it on the GUI thread itself.
    busy_calls.clear();
    f.window->visible = true;
    std::thread([&f] { f.app.imp->request_song(5); }).join();
    EXPECT_EQ(f.app.imp->feedback.pending_gui_song(), 5);
    f.app.on_tick();
    EXPECT_EQ(f.app.imp->feedback.pending_gui_song(), -1);
    ASSERT_EQ(busy_calls.size(), 2u);
    EXPECT_EQ(busy_calls[0].second, gui);
    std::filesystem::remove(song);
}

// What a block leaves for finish_recalls (the groove texts of a state recalled in a block, the
// note table of a clip recorded into) is done by the tick while the window shows and by the
// worker while it is hidden: the plug-in with its editor closed has no tick.
TEST(GuiTick, RecallsABlockLeavesAreFinishedByTheWorkerWhileTheWindowIsHidden)
{
    tick_fixture f;
    track_imp& t = f.app.imp->project->track_at(3);
    scene_imp& s = t.scene(2);
    t.groove->name = L"recalled";
    s.capture();
    s.recall_groove = true;
    t.groove->name = L"live";
    f.app.imp->start_worker();
    // Shown: the worker leaves it to the tick.
    std::thread([&] { s.apply_in_block(); }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(t.groove->name, L"live");
    f.app.on_tick();
    EXPECT_EQ(t.groove->name, L"recalled");

    // Hidden: no tick runs, the worker does it.
    f.window->visible = false;
    t.groove->name = L"live";
    std::thread([&] {
        s.apply_in_block();
        t.set_clips_changed_in_block();
    }).join();
    // The worker has taken both once the pointer and the flag are clear; stopping it waits for
    // its run to end.
    for (int i = 0; i < 300 && (t.recalled_groove.load() || t.note_table_dirty); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.app.imp->worker->stop();
    EXPECT_EQ(t.groove->name, L"recalled");
    EXPECT_FALSE(t.note_table_dirty);
}

// While the worker loads a song (held inside the load, with a plug-in of the song already live
// and asking for idle calls) the tick leaves the project alone: no plug-in gets an idle call and
// no callback runs. The first tick after the load does both.
TEST(GuiTick, NoTickWorkTouchesTheProjectWhileTheWorkerLoadsASong)
{
    using tessaro::test::held_song;
    tick_fixture f;
    held_song song(f.app, 7);
    int callbacks = 0;
    f.app.add_timer_callback(1, [&callbacks](uintptr_t) { ++callbacks; });

    f.app.imp->start_worker();
    f.window->visible = false;
    ASSERT_TRUE(song.start());
    for (int i = 0; i < 3; ++i)
        f.app.on_tick();
    EXPECT_EQ(callbacks, 0);

    song.release();
    ASSERT_TRUE(tessaro::test::finish_worker(f.app));
    test_vst::state& loaded = held_song::first_effect(f.app);
    EXPECT_EQ(held_song::idle_calls(loaded), 0) << "no idle call while the worker loaded";
    f.app.on_tick();
    EXPECT_EQ(held_song::idle_calls(loaded), 1);
    EXPECT_EQ(callbacks, 1);
    f.app.remove_timer_callback(1);
}

// A chord generator's page adds a tick callback, and one loaded by the worker must neither build
// its page nor touch the callback table there: the song's pages are made, and the old song's
// deleted, by the next tick.
TEST(GuiTick, PagesOfASongTheWorkerLoadsAreMadeAndDeletedByTheNextTick)
{
    test::kept_page_makers kept_makers;
    load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
    plugin_chorder_editor::install();
    tick_fixture f;
    const std::wstring song = temp_song("chorder");
    plugin_imp& slot = f.app.imp->project->track_at(0).slot(0);
    ASSERT_TRUE(slot.load_plugin(L"\\plugin_chorder", true));
    ASSERT_TRUE(f.app.imp->project->save_file(song));
    auto* old_page = dynamic_cast<plugin_chorder_editor*>(slot.editor_page);
    ASSERT_NE(old_page, nullptr);
    const auto old_key = reinterpret_cast<uintptr_t>(&old_page->keyboard());
    ASSERT_EQ(f.app.imp->timer_callbacks.count(old_key), 1u);

    f.app.imp->settings->imp->songs->set_entry(5, song);
    f.app.imp->start_worker();
    f.window->visible = false;
    std::thread([&f] { f.app.imp->request_song(5); }).join();
    ASSERT_TRUE(tessaro::test::finish_worker(f.app));
    plugin_imp& loaded = f.app.imp->project->track_at(0).slot(0);
    ASSERT_NE(dynamic_cast<plugin_chorder*>(loaded.plugin), nullptr);
    EXPECT_EQ(loaded.editor_page, nullptr) << "no page built on the worker";
    EXPECT_EQ(f.app.imp->timer_callbacks.size(), 1u);
    EXPECT_EQ(f.app.imp->timer_callbacks.count(old_key), 1u) << "the old page waits for the GUI thread";

    f.app.on_tick();
    auto* new_page = dynamic_cast<plugin_chorder_editor*>(loaded.editor_page);
    ASSERT_NE(new_page, nullptr);
    EXPECT_EQ(dynamic_cast<plugin_chorder*>(loaded.plugin)->editor_page(), new_page);
    ASSERT_EQ(f.app.imp->timer_callbacks.size(), 1u);
    EXPECT_EQ(f.app.imp->timer_callbacks.begin()->first, reinterpret_cast<uintptr_t>(&new_page->keyboard()));
    // The new page plays its part: a chord choice shows on the next tick without a crash.
    dynamic_cast<plugin_chorder*>(loaded.plugin)->choose_chord(11);
    f.app.on_tick();
    std::filesystem::remove(song);
}

TEST(GuiTick, CallbacksAreKeyedByAddressAndEndWithTheirWidget)
{
    tick_fixture f;
    std::vector<std::string> calls;
    auto* ruler = new widget;
    auto* transport = new widget;
    add_tick_callback(*ruler, f.app, [&calls] { calls.push_back("ruler"); });
    add_tick_callback(*transport, f.app, [&calls] { calls.push_back("transport"); });
    // Keys above 32 bits are kept apart (an int key would fold them together).
    const uintptr_t high = uintptr_t(1) << 40;
    f.app.add_timer_callback(high, [&calls](uintptr_t) { calls.push_back("high"); });
    f.app.add_timer_callback(high + 1, [&f, &calls, high](uintptr_t key) {
        calls.push_back("removes itself");
        f.app.remove_timer_callback(key);
        f.app.remove_timer_callback(high);
    });
    f.app.on_tick();
    EXPECT_EQ(calls.size(), 4u);
    calls.clear();
    delete ruler;
    f.app.on_tick();
    EXPECT_EQ(calls, (std::vector<std::string>{"transport"}));
    delete transport;
    EXPECT_TRUE(f.app.imp->timer_callbacks.empty());
}

// A wake-up with nothing for the worker to do (the window shows; or it is hidden and no song or
// recall waits) leaves the worker gate alone, so that the window loses no frame to it.
TEST(GuiTick, TheWorkerTakesItsGateOnlyForWork)
{
    tick_fixture f;
    lock& gate = f.app.imp->worker_gate;
    for (const bool visible : {true, false}) {
        f.window->visible = visible;
        gate.enter();
        auto run = std::async(std::launch::async, [&f] { f.app.imp->run_worker_jobs(); });
        const bool returned = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        gate.leave();
        run.wait();
        EXPECT_TRUE(returned) << "with nothing to do the worker waited for the gate (window "
                              << (visible ? "shown" : "hidden") << ")";
    }
}

// A recall left while the window is hidden is done under the gate. The worker is seen waiting
// there through the kernel's view of its system call.
TEST(GuiTick, TheWorkerDoesARecallUnderItsGate)
{
    const std::string file = tick_syscall_file(gettid());
    if (!tick_syscalls_readable(file))
        GTEST_SKIP() << file << " cannot be read here, so a thread waiting for a lock cannot be told";
    tick_fixture f;
    lock& gate = f.app.imp->worker_gate;
    f.window->visible = false;
    track_imp& t = f.app.imp->project->track_at(1);
    t.note_table_dirty = true;
    f.app.imp->recalls_to_finish = true;
    gate.enter();
    std::atomic<pid_t> worker{0};
    std::atomic<bool> ran{false};
    auto run = std::async(std::launch::async, [&f, &worker, &ran] {
        worker = gettid();
        f.app.imp->run_worker_jobs();
        ran = true;
    });
    // Until the worker is seen asleep at the gate or its run ends without it; the deadline only
    // guards against a hang.
    bool waits = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ran && !(waits = worker != 0 && tick_sleeps_on_lock(worker, gate)) &&
           std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(waits) << "the worker waits for the gate before its work";
    EXPECT_FALSE(ran.load());
    gate.leave();
    run.wait();
    EXPECT_FALSE(t.note_table_dirty);
    EXPECT_FALSE(f.app.imp->recalls_to_finish.load());
}

// The gate test above is skipped, not run into its guard, where the kernel's view of a thread is
// missing or gives nothing; a file that says what the thread does counts.
TEST(GuiTick, ASyscallFileThatGivesNothingIsToldApart)
{
    const std::filesystem::path tasks =
        std::filesystem::temp_directory_path() / ("tessaro_tick_tasks_" + std::to_string(getpid()));
    const pid_t thread = 4242;
    const std::filesystem::path folder = tasks / std::to_string(thread);
    std::filesystem::create_directories(folder);
    struct syscall_case {
        const char* what;
        std::optional<std::string> text; // none: no file
        bool readable;
    };
    for (const syscall_case& c :
         {syscall_case{"no file", std::nullopt, false}, syscall_case{"an empty file", "", false},
          syscall_case{"a thread in a call", "202 0x7f00 0x80 0x2\n", true},
          syscall_case{"a running thread", "running\n", true}}) {
        if (c.text)
            std::ofstream(folder / "syscall") << *c.text;
        EXPECT_EQ(tick_syscalls_readable(tick_syscall_file(thread, tasks.string())), c.readable) << c.what;
    }
    EXPECT_FALSE(tick_syscalls_readable(folder.string())) << "a folder reads as nothing";
    std::filesystem::remove_all(tasks);
}

} // namespace
