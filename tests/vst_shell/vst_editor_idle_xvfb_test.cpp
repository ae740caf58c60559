// The host's idle calls to the plug-in's editor: an idle call of an editor that shows and has
// nothing to do maps and allocates nothing.
#include "allocation_hook.h"
#include "mapping_hook.h"
#include "process_state_guards.h"
#include "project_test_support.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/window.h"
#include "platform/window_imp.h"
#include "vst_shell/vst.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

using namespace tessaro;
using namespace tessaro::test;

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
