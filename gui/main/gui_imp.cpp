#include "gui/main/gui_imp.h"

#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/edit/plugin_chorder_editor.h"
#include "gui/edit/plugin_default_editor.h"
#include "gui/edit/plugin_vst_gui.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/cpu_meter.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/meter.h"
#include "gui/toolkit/skin.h"
#include "platform/dialogs.h"
#include "platform/fiber.h"
#include "platform/window_imp.h"

namespace tessaro
{

namespace
{

constexpr int project_page = 11;

} // namespace

gui_imp::gui_imp(void* owner_, instance* app_, bool plugin_build) : owner(owner_), app(app_)
{
    plugin_chorder_editor::install();
    plugin_default_editor::install();
    plugin_vst_gui::install();
    root = new gui_root(app);
    main = new dialog(root, [](dialog&) {});
    skin& s = get_skin();
    if (!s.dialog_painters.empty())
        main->set_dialog_painter(s.dialog_painters[0].get());
    main->set_background_index(0);
    main->window::imp().set_title(get_constant(1));
    main->set_tick_handler([this](dialog& d) {
        // Ticks start a frame: what the previous frame built is painted by now.
        root->imp_root().show_due_audio_error();
        app->on_tick();
        d.post_changes(app->imp->changes.take());
    });
    // While the worker loads or finishes the project the window shows what it showed and takes no
    // input; it catches up at the first frame after. A box that waits for its answer in a host's
    // thread lets the gate go meanwhile, so that the host's calls never wait for the answer.
    main->set_gate([this](const std::function<void()>& body) {
        fiber_lock_scope hold(app->imp->worker_gate, std::try_to_lock);
        if (!hold.owns())
            return false;
        body();
        return true;
    });
    main->set_drop_handler(
        [this](dialog& d, const std::vector<std::wstring>& paths) { root->on_files_dropped(d, paths); });
    gui_root_imp& r = root->imp_root();
    if (plugin_build) {
        main->set_close_handler([](dialog&) { return true; });
        // The host runs the audio: there is no driver whose failure could be reported.
        r.audio_error_pending = false;
    } else {
        // The close prompt reads the project: a close asked for during a worker's load is refused.
        main->set_close_handler([this](dialog& d) {
            bool may = false;
            d.imp().pass([&] { may = root->may_close(d); });
            return may;
        });
    }
    app->imp->main_dialog = main;
    app->imp->main_page = r.current_page;
    app->imp->gui_present = true;
    app->imp->gui_hooks.show_page = [&r](int n) { r.show_page(n); };
    // A loaded project with notes opens on the project page at its first tab.
    app->imp->gui_hooks.show_project_page = [&r] {
        r.show_page(project_page);
        r.view_slots[project_page] = 0;
        r.invalidate_page(project_page);
    };
    app->imp->gui_hooks.get_page = [&r] { return r.current_page; };
    app->imp->gui_hooks.file_kind = [&r] { return int(r.view_slots[0]); };
    app->imp->gui_hooks.redraw = [this] { main->redraw(); };
    app->imp->gui_hooks.end_gestures = [this] { main->imp().cancel_press(); };
    app->imp->gui_hooks.device_lost = [this](const std::wstring& text) {
        show_message_box(main->window::imp().native_handle(), L"Audio Error", text, box_information);
    };
    app->imp->cpu_meter_widget = r.cpu;
    // The load is stored every tick; the text changes every 21st tick.
    app->imp->gui_hooks.cpu_value = [](cpu_meter& m, float value, const std::wstring& status) {
        m.load = value;
        if (m.ticks < 20)
            ++m.ticks;
        else
            m.show_text(status);
    };
    app->imp->gui_hooks.meter_levels = [](meter& m, float left, float right) { m.set_levels(left, right); };
    app->imp->gui_hooks.set_view_value = [&r](int slot, int value) {
        if (slot < 0 || slot >= page_count)
            return;
        r.view_slots[std::size_t(slot)] = value;
        if (slot <= 11)
            r.invalidate_page(slot);
    };
}

gui_imp::~gui_imp()
{
    instance_imp& a = *app->imp;
    a.gui_present = false;
    a.main_dialog = nullptr;
    a.main_page = -1;
    a.cpu_meter_widget = nullptr;
    a.gui_hooks.show_page = nullptr;
    a.gui_hooks.show_project_page = nullptr;
    a.gui_hooks.get_page = nullptr;
    a.gui_hooks.file_kind = nullptr;
    a.gui_hooks.redraw = nullptr;
    a.gui_hooks.end_gestures = nullptr;
    a.gui_hooks.device_lost = nullptr;
    a.gui_hooks.cpu_value = nullptr;
    a.gui_hooks.meter_levels = nullptr;
    a.gui_hooks.set_view_value = nullptr;
    // The dialog forgets its tree when it goes, so it goes before the root view.
    delete main;
    delete root;
}

} // namespace tessaro
