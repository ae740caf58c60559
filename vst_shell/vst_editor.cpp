#include "vst_shell/vst_editor.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "platform/dialogs.h"
#include "platform/editor_window.h"
#include "platform/fiber.h"
#include "platform/message_box.h"
#include "platform/window_group.h"
#include "platform/window_imp.h"
#include "platform/worker_thread.h"
#include "vst_shell/instance_platform_vst.h"

#include <cstdint>

namespace tessaro
{

using namespace vst2;

vst::editor::editor(vst& owner) : vst_editor_base(&owner), plugin(owner) {}

vst::editor::~editor() = default;

dialog& vst::editor::main_dialog() const
{
    return *plugin.main_window().main;
}

void vst::editor::build_window()
{
    if (sized)
        return;
    sized = true;
    // Building the pages reads the whole project: a song the worker is loading (a session the
    // host has just set) is waited for, and the pages are built on the loaded project.
    lock_scope hold(plugin.application->imp->worker_gate);
    const size built = plugin.main_window().root->get_size();
    rect = ERect{0, 0, std::int16_t(built.height), std::int16_t(built.width)};
}

bool vst::editor::get_rect(ERect** out)
{
    build_window();
    rect.top = 0;
    rect.left = 0;
    if (out)
        *out = &rect;
    return true;
}

bool vst::editor::open(void* window)
{
    window_group_scope group(this);
    build_window();
    system_window = window;
    opened = true;
    dialog& main = main_dialog();
    // A second open without a close keeps the first attachment.
    if (!main.window::imp().exists())
        main.embed(reinterpret_cast<uintptr_t>(window), [this](size client) { on_resize(client); });
    main.show();
    if (!main.window::imp().exists())
        return false;
    first_frame_pending = true;
    first_frame();
    return true;
}

void vst::editor::first_frame()
{
    if (!first_frame_pending)
        return;
    // A song the worker is loading leaves the window as it was until the load has ended; the
    // window counts as shown only from here, so the worker never loads under it.
    instance_imp& app = *plugin.application->imp;
    // A song handed to the worker loads first.
    if (app.feedback.pending_worker_song() >= 0)
        return;
    fiber_lock_scope hold(app.worker_gate, std::try_to_lock);
    if (!hold.owns())
        return;
    first_frame_pending = false;
    plugin.platform->set_window_shown(true);
    dialog& main = main_dialog();
    app.post_change(change_project);
    main.imp().deliver_changes();
    main.imp().run_frame();
    plugin.main_window().root->imp_root().restore_editors();
}

void vst::editor::close_slot_editors()
{
    lock_scope hold(plugin.application->imp->worker_gate, std::try_to_lock);
    if (project_imp* p = hold.owns() ? plugin.project() : nullptr)
        for (int t = 0; t < 64; ++t)
            for (int s = 0; s < 8; ++s) {
                plugin_imp& slot = p->track_at(t).slot(s);
                if (slot.editor_window)
                    slot.show_editor(false);
            }
}

void vst::editor::close()
{
    if (!plugin.gui)
        return;
    window_group_scope group(this);
    // The dialogs go with the editor, as cancelled; the commands that asked end first.
    call_off_dialogs();
    // The slots' own editor windows belong to the main window: they close first. None is open
    // while the worker loads (the window did not count as shown), and the project is left alone.
    first_frame_pending = false;
    close_slot_editors();
    main_dialog().close();
    if (!main_dialog().window::imp().exists()) {
        plugin.platform->set_window_shown(false);
        system_window = nullptr;
        opened = false;
    }
}

void vst::editor::call_off_dialogs()
{
    window_group_scope group(this);
    while (!waiting.empty()) {
        fiber& newest = *waiting.back();
        newest.call_off();
        try {
            if (!newest.resume())
                continue;
        } catch (...) {
            // Nothing may unwind into the host.
        }
        keep_free(std::move(waiting.back()));
        waiting.pop_back();
    }
    resume_waiting();
}

void vst::editor::serve(std::function<void()> body)
{
    // Set before the body can let the gate go, for the worker that takes it then.
    plugin.application->imp->dialogs_waiting.store(true, std::memory_order_release);
    std::unique_ptr<fiber> running = free_fiber ? std::move(free_fiber) : std::make_unique<fiber>();
    bool ended = true;
    try {
        ended = running->start(std::move(body));
    } catch (...) {
        keep_free(std::move(running));
        throw;
    }
    if (ended)
        keep_free(std::move(running));
    else
        waiting.push_back(std::move(running));
}

void vst::editor::keep_free(std::unique_ptr<fiber> ended)
{
    if (!free_fiber && ended && ended->finished())
        free_fiber = std::move(ended);
}

void vst::editor::resume_waiting()
{
    instance_imp& app = *plugin.application->imp;
    while (!waiting.empty() && waiting.back()->resume()) {
        keep_free(std::move(waiting.back()));
        waiting.pop_back();
    }
    if (!waiting.empty())
        return;
    app.dialogs_waiting.store(false, std::memory_order_release);
    // What the worker left while the project was not to change goes on now.
    if (app.worker_jobs_left.exchange(false, std::memory_order_acq_rel) && app.worker)
        app.worker->wake();
}

void vst::editor::hand_song_to_worker()
{
    instance_imp& app = *plugin.application->imp;
    if (!opened || first_frame_pending || !waiting.empty() || app.feedback.pending_worker_song() < 0)
        return;
    close_slot_editors();
    plugin.platform->set_window_shown(false);
    first_frame_pending = true;
    if (app.worker)
        app.worker->wake();
}

void vst::editor::show_notices()
{
    if (!opened || first_frame_pending)
        return;
    window_imp& owner = main_dialog().window::imp();
    for (const auto& [caption, text] : plugin.take_notices())
        owner.keep_box(open_message_box(owner.native_handle(), caption, text, box_error));
}

void vst::editor::idle()
{
    // The host's GUI thread has no loop of ours: its idle calls serve the window's events and timer.
    window_group_scope group(this);
    try {
        hand_song_to_worker();
        // Most calls find nothing to do and go no further than the look: a host calls often.
        if (first_frame_pending || (opened && plugin.has_notices()) || editor_window::work_waiting()) {
            // The events may answer a waiting dialog: its command goes on after them.
            serve([this] {
                first_frame();
                show_notices();
                editor_window::pump_events(0);
            });
        }
        resume_waiting();
    } catch (...) {
        // Nothing may unwind into the host.
    }
}

void vst::editor::on_resize(size client)
{
    rect = ERect{0, 0, std::int16_t(client.height), std::int16_t(client.width)};
    plugin.size_window(client.width, client.height);
}

} // namespace tessaro
