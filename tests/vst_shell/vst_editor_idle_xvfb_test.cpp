// The host's idle calls to the plug-in's editor and what a host meets around them: an idle call of
// an editor that shows and has nothing to do maps and allocates nothing; a host with two instances
// in one process gives each its own windows, timer and boxes; and a host that unloads the library
// as soon as it closed an instance whose dialog was up finds nothing of it running any more.
#include "allocation_hook.h"
#include "editor_host_support.h"
#include "mapping_hook.h"
#include "process_state_guards.h"
#include "scoped_environment.h"
#include "vst_plugin_fixture.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/window.h"
#include "platform/window_imp.h"
#include "vst_shell/vst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;
namespace fs = std::filesystem;

namespace
{

std::atomic<long> allocations{0};

vst2::VstIntPtr quiet_host(vst2::AEffect*, vst2::VstInt32, vst2::VstInt32, vst2::VstIntPtr, void*, float)
{
    return 0;
}

// A plug-in object of this process with its editor in a frame of the test's own, and the count of
// its instance's GUI ticks.
struct framed_editor {
    std::unique_ptr<vst> plugin;
    vst2::AEffect* effect = nullptr;
    window frame;
    int ticks = 0;

    explicit framed_editor(const data_folder& folder)
    {
        plugin = std::make_unique<vst>(quiet_host, folder.path(), L"Tessaro");
        effect = plugin->get_effect();
        frame.set_size(1200, 800);
        frame.imp().show();
        plugin->application->add_timer_callback(reinterpret_cast<uintptr_t>(this),
                                                [this](uintptr_t) { ++ticks; });
    }
    vst2::VstIntPtr call(int opcode, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
    }
    void idle() { call(vst2::effEditIdle); }
    window_imp& main_window() { return plugin->main_window().main->window::imp(); }
    std::string editor_id() { return std::to_string(main_window().native_handle()); }
    // Opened, shown and ticked a few times, as a host shows a new editor.
    bool open_and_settle()
    {
        if (call(vst2::effEditOpen, reinterpret_cast<void*>(frame.imp().native_handle())) != 1)
            return false;
        const int first = ticks;
        return xvfb::wait_until(
            [&] {
                idle();
                return plugin->application->imp->main_window_visible() && main_window().exists() &&
                       ticks >= first + 3;
            },
            20000, 1);
    }
};

// Two instances of this process, each with its editor open in a frame of its own; both editors
// close at the end.
struct two_framed_editors {
    skin_set_aside skin_aside;
    kept_page_makers kept_makers;
    data_folder folder;
    framed_editor first{folder}, second{folder};

    bool open_and_settle() { return first.open_and_settle() && second.open_and_settle(); }
    ~two_framed_editors()
    {
        first.call(vst2::effEditClose);
        second.call(vst2::effEditClose);
    }
};

// Idle calls of one editor until its instance has ticked `more` times more; false at the deadline.
bool idle_for_ticks(framed_editor& editor, int more)
{
    const int until = editor.ticks + more;
    return xvfb::wait_until(
        [&] {
            editor.idle();
            return editor.ticks >= until;
        },
        20000, 1);
}

// The zenity dialogs that have started, by the files they leave in the folder: "up.<pid>".
std::vector<std::string> dialogs_up(const fs::path& folder)
{
    std::vector<std::string> pids;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("up.", 0) == 0)
            pids.push_back(entry.path().filename().string().substr(3));
    std::sort(pids.begin(), pids.end());
    return pids;
}

// A data folder whose skin is the one the build drew, and a zenity of the test's own first on the
// PATH, running the script given.
struct host_place {
    plugin_data data{"gain"};
    fs::path bin = data.folder.dir / "bin";
    fs::path dialogs = data.folder.dir / "dialogs";
    std::unique_ptr<scoped_environment> path;

    explicit host_place(const std::string& zenity_script)
    {
        copy_built_skin(data.folder.dir);
        fs::create_directories(bin);
        fs::create_directories(dialogs);
        std::ofstream(bin / "zenity") << "#!/bin/sh\ndialogs='" << dialogs.string() << "'\n" << zenity_script;
        fs::permissions(bin / "zenity", fs::perms::owner_all);
        path = std::make_unique<scoped_environment>("PATH", bin.string() + ":" + std::getenv("PATH"));
    }
};

unsigned long child_of(host_process& host, std::string& failures)
{
    const std::string report = host.line(failures);
    unsigned long child = 0;
    int width = 0, height = 0;
    return std::sscanf(report.c_str(), "child %lu %d %d", &child, &width, &height) == 3 ? child : 0;
}

} // namespace

// An editor that shows, with nothing happening but its 40 ms timer: its idle calls map no memory
// (no stack for a fiber per call) and, between the ticks, allocate nothing.
TEST(VstEditorIdleXvfb, AnIdleEditorsCallsMapAndAllocateNothing)
{
    skin_set_aside skin_aside;
    kept_page_makers kept_makers;
    data_folder folder;
    framed_editor editor(folder);
    ASSERT_TRUE(editor.open_and_settle());

    const long mapped = mmap_calls.load(), unmapped = munmap_calls.load();
    allocations = 0;
    allocation_hook = [] { allocations.fetch_add(1, std::memory_order_relaxed); };
    long quiet_calls = 0, quiet_allocations = 0, tick_calls = 0, tick_allocations = 0;
    const int until = editor.ticks + 5;
    const bool ticked = xvfb::wait_until(
        [&] {
            const int ticks = editor.ticks;
            const long before = allocations.load();
            editor.idle();
            const long made = allocations.load() - before;
            if (editor.ticks == ticks) {
                ++quiet_calls;
                quiet_allocations += made;
            } else {
                ++tick_calls;
                tick_allocations += made;
            }
            return editor.ticks >= until && quiet_calls >= 200;
        },
        20000, 1);
    allocation_hook = nullptr;
    ASSERT_TRUE(ticked);
    std::printf("[ measured ] %ld quiet idle calls, %ld with a tick (%ld allocations in those)\n",
                quiet_calls, tick_calls, tick_allocations);
    if (mappings_counted) {
        EXPECT_EQ(mmap_calls.load() - mapped, 0) << "over " << quiet_calls + tick_calls << " idle calls";
        EXPECT_EQ(munmap_calls.load() - unmapped, 0) << "over " << quiet_calls + tick_calls << " idle calls";
    }
    EXPECT_EQ(quiet_allocations, 0) << "over " << quiet_calls << " idle calls without a tick";
    editor.call(vst2::effEditClose);
}

// Two instances in one process share the connection to the X server, but an idle call of one
// serves its own windows and timer only: the other's timer does not tick in it, and a key for the
// other's editor waits for the other's idle call, which opens that editor's question there.
TEST(VstEditorIdleXvfb, AnInstancesIdleCallServesOnlyItsOwnWindowsAndTimer)
{
    two_framed_editors editors;
    ASSERT_TRUE(editors.open_and_settle());
    framed_editor &first = editors.first, &second = editors.second;

    const int second_ticks = second.ticks;
    ASSERT_TRUE(idle_for_ticks(first, 5));
    EXPECT_EQ(second.ticks, second_ticks) << "the second instance ticked in the first one's idle calls";

    project_imp& project = *second.plugin->application->imp->project;
    project.current_track().set_name(L"Kept");
    xvfb::xdotool("windowfocus --sync " + second.editor_id() + " key ctrl+n");
    ASSERT_TRUE(idle_for_ticks(first, 5));
    EXPECT_FALSE(box_exists("Warning")) << "the first instance's idle call asked the second one's question";

    std::string id;
    ASSERT_TRUE(xvfb::wait_until([&] {
        second.idle();
        id = shown_box("Warning");
        return !id.empty();
    }));
    EXPECT_EQ(transient_for(id), second.frame.imp().native_handle());
    // No, the last of the box's buttons: 80 x 24 pixels, 16 from the box's right and bottom edges.
    const auto box = placed(id);
    xvfb::xdotool("mousemove --window " + id + " " + std::to_string(box[2] - 16 - 40) + " " +
                  std::to_string(box[3] - 16 - 12) + " click 1");
    EXPECT_TRUE(xvfb::wait_until([&] {
        second.idle();
        return !box_exists("Warning") && !second.plugin->application->imp->dialogs_waiting.load();
    }));
    EXPECT_EQ(project.current_track().name, L"Kept");
}

// Two instances in one process, each asking for a file (Ctrl+O, zenity's file chooser, which is
// given no owner window): the chooser belongs to the frame of the instance that asked, not to the
// first editor that shows, and goes with Escape.
TEST(VstEditorIdleXvfb, AFileChooserBelongsToTheFrameOfTheInstanceThatAsked)
{
    two_framed_editors editors;
    ASSERT_TRUE(editors.open_and_settle());
    for (framed_editor* asking : {&editors.first, &editors.second}) {
        framed_editor& editor = *asking;
        SCOPED_TRACE(asking == &editors.first ? "the first instance" : "the second instance");
        xvfb::xdotool("windowfocus --sync " + editor.editor_id() + " key ctrl+o");
        std::string id;
        unsigned long owner = 0;
        EXPECT_TRUE(xvfb::wait_until(
            [&] {
                editor.idle();
                id = shown_box("Open Project");
                owner = id.empty() ? 0 : transient_for(id);
                return owner != 0;
            },
            60000, 10))
            << "no file chooser was placed";
        EXPECT_EQ(owner, editor.frame.imp().native_handle());
        if (!id.empty())
            xvfb::xdotool("windowfocus --sync " + id + " key Escape");
        EXPECT_TRUE(xvfb::wait_until([&] {
            editor.idle();
            return shown_box("Open Project").empty() &&
                   !editor.plugin->application->imp->dialogs_waiting.load();
        })) << "the file chooser did not end";
    }
}

// Two instances in one host, each with its editor's file dialog up (the open dialog of Ctrl+O,
// from a zenity of the test's own that answers what the test writes for it): the first instance's
// answer opens the project there though the second one's dialog came later and still waits, and
// the second one's cancel leaves its project as it was.
TEST(VstEditorIdleXvfb, TwoInstancesInOneHostEachGoOnWithTheirOwnAnswer)
{
    host_place place("echo $$ > \"$dialogs/up.$$\"\n"
                     "while [ ! -e \"$dialogs/answer.$$\" ]; do sleep 0.02; done\n"
                     "cat \"$dialogs/answer.$$\"\n"
                     "[ -s \"$dialogs/answer.$$\" ]\n");
    host_process host({TESSARO_VST_HOST, "pair", std::string(TESSARO_VST_DIR) + "/Tessaro.so"});
    std::string failures;
    const unsigned long editors[2] = {child_of(host, failures), child_of(host, failures)};
    ASSERT_TRUE(editors[0] && editors[1]) << failures;
    ASSERT_EQ(host.line(failures).rfind("frames ", 0), 0u) << failures;
    const auto chunks = [&] {
        host.send("chunks\n");
        std::size_t hashes[2] = {0, 0};
        std::sscanf(host.line(failures).c_str(), "chunks %zu %zu", &hashes[0], &hashes[1]);
        return std::make_pair(hashes[0], hashes[1]);
    };
    const auto fresh = chunks();
    ASSERT_EQ(fresh.first, fresh.second) << failures;

    // Both dialogs up, the second instance's the later.
    std::string dialog[2];
    for (int i = 0; i < 2; ++i) {
        xvfb::xdotool("windowfocus --sync " + std::to_string(editors[i]) + " key ctrl+o");
        std::vector<std::string> up;
        ASSERT_TRUE(xvfb::wait_until([&] {
            up = dialogs_up(place.dialogs);
            return int(up.size()) == i + 1;
        })) << "the "
            << (i ? "second" : "first") << " instance's dialog did not start";
        for (const std::string& pid : up)
            if (pid != dialog[0])
                dialog[i] = pid;
    }
    const fs::path project = place.data.folder.dir / "gain.tessaro_project";
    const auto answer = [&](int i) {
        std::ofstream(place.dialogs / "answer") << project.string() << "\n";
        fs::rename(place.dialogs / "answer", place.dialogs / ("answer." + dialog[i]));
    };
    std::pair<std::size_t, std::size_t> now;
    answer(0);
    EXPECT_TRUE(xvfb::wait_until([&] {
        now = chunks();
        return now.first != fresh.first;
    })) << "the first instance's answer did not open the project";
    EXPECT_EQ(now.second, fresh.second) << "the second instance's project changed before its answer";
    answer(1);
    EXPECT_TRUE(xvfb::wait_until([&] {
        now = chunks();
        return now.second != fresh.second;
    })) << "the second instance's answer did not open the project";
    EXPECT_EQ(now.first, now.second) << "the two opened the same project";

    host.send("close\n");
    EXPECT_EQ(host.line(failures), "closed\n");
    EXPECT_EQ(host.exit_status(), 0) << failures;
    EXPECT_EQ(failures, "");
}

// A host that closes the editor while its file dialog is up, then the instance, and unloads the
// library at once: the dialog, slow to end when asked, is ended and collected before the close
// returns, so no thread of the library is left to wake in its unmapped code when the program ends,
// and the host runs on for a second without a crash.
TEST(VstEditorIdleXvfb, AHostUnloadingTheLibraryAtOnceAfterADialogWasUpRunsOn)
{
    // Asked to end, it ends only once the test lets it, after the library went.
    host_place place("trap 'while [ ! -e \"$dialogs/go\" ]; do sleep 0.02; done; exit 1' TERM\n"
                     "echo $$ > \"$dialogs/up.$$\"\n"
                     "while :; do sleep 0.02; done\n");
    host_process host({TESSARO_VST_HOST, "editor", std::string(TESSARO_VST_DIR) + "/Tessaro.so"});
    std::string failures;
    const unsigned long editor = child_of(host, failures);
    ASSERT_TRUE(editor) << failures;
    xvfb::xdotool("windowfocus --sync " + std::to_string(editor) + " key ctrl+o");
    ASSERT_TRUE(xvfb::wait_until([&] { return dialogs_up(place.dialogs).size() == 1; })) << "no dialog";
    host.send("unload\n");
    EXPECT_EQ(host.line(failures), "released 0 threads\n") << "a thread of the library outlived its close";
    EXPECT_EQ(host.line(failures), "unmapped 1\n");
    std::ofstream(place.dialogs / "go").put('\n');
    host.send("go\n");
    EXPECT_EQ(host.line(failures), "unloaded\n");
    EXPECT_EQ(host.exit_status(), 0) << "the host did not run on: " << failures;
    EXPECT_EQ(failures, "");
}
