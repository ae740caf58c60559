/*
 * Keeps the editor windows of hosted VST 2 effects in a process-wide list guarded by a mutex, so
 * effects calling in from any thread can reach their window. The constructor finds the slot's VST
 * adapter, creates the window, opens the effect's editor into the window's handle, registers the
 * editor, then sizes, shows and starts a timer. Each timer tick applies a size request made off
 * the GUI thread, follows the editor's own rectangle and gives the editor idle time. Closing runs
 * in a fixed order: unregister, send effEditClose, then destroy the window, whether started by the
 * destructor or by detach from a closing adapter.
 */
#include "core/plugins/plugin_vst_editor.h"

#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/slot_handle.h"
#include "platform/editor_window.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace tessaro
{

using namespace vst2;

namespace
{

// The open editors, for the idle and size requests that effects send through their adapters.
// The list is only changed on the GUI thread; size requests may read it from other threads.
std::mutex& registry_mutex()
{
    static std::mutex m;
    return m;
}

std::vector<plugin_vst_editor*>& registry()
{
    static std::vector<plugin_vst_editor*> editors;
    return editors;
}

// The static walks work on a copy of the list, so each entry is checked again to skip editors
// closed or destroyed since the copy was taken.
bool registered(plugin_vst_editor* editor)
{
    std::lock_guard<std::mutex> guard(registry_mutex());
    const auto& all = registry();
    return std::find(all.begin(), all.end(), editor) != all.end();
}

} // namespace

void plugin_vst_editor::create(std::unique_ptr<plugin_vst_editor>& owner, uintptr_t parent, slot_handle* slot,
                               point position, close_callback on_close)
{
    auto editor = std::make_unique<plugin_vst_editor>(parent, slot, position, std::move(on_close));
    // An editor that failed to open is destroyed here, and its destructor sends no effEditClose
    // because editor_opened is still false.
    if (editor->is_open())
        owner = std::move(editor);
}

plugin_vst_editor::plugin_vst_editor(uintptr_t parent, slot_handle* slot, point position,
                                     close_callback on_close_)
    : on_close(std::move(on_close_))
{
    plugin_imp* s = slot ? slot->get() : nullptr;
    // A slot without a plug-in, or with one that is not a VST 2 adapter, leaves the editor
    // unopened.
    adapter = s ? dynamic_cast<plugin_vst*>(s->plugin) : nullptr;
    if (!adapter || !adapter->imp->effect)
        return;
    window = std::make_unique<editor_window>(
        editor_window::callbacks{[this] { tick(); }, [this] { on_close_request(); }});
    if (!window->create(s->slot_name, window_class(), position, size(), parent)) {
        // Without a window there is no handle to give the effect, so the effect is never asked to
        // open an editor.
        window.reset();
        return;
    }
    // The effect draws into the window through its own connection; the window exists on the
    // server by now.
    adapter->imp->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window->handle()));
    // Set right after effEditOpen, so any later close sends effEditClose exactly once.
    editor_opened = true;
    {
        std::lock_guard<std::mutex> guard(registry_mutex());
        registry().push_back(this);
    }
    // Some editors know their size only once they are open.
    window->set_client_size(adapter->imp->editor_size());
    window->show();
    window->start_timer(idle_period_ms);
}

plugin_vst_editor::~plugin_vst_editor()
{
    // The effect's editor is closed while its window still exists, and only then is the window
    // destroyed.
    close_editor();
    window.reset();
}

void plugin_vst_editor::close_editor()
{
    {
        std::lock_guard<std::mutex> guard(registry_mutex());
        auto& all = registry();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    if (editor_opened && adapter) {
        // Cleared before the dispatch, so a second close from detach and then the destructor sends
        // nothing.
        editor_opened = false;
        adapter->imp->dispatch(effEditClose);
    }
    // A null adapter makes idle_all, request_size and detach pass this editor by.
    adapter = nullptr;
}

bool plugin_vst_editor::is_open() const
{
    return editor_opened && window && window->handle();
}

void plugin_vst_editor::resize(size client)
{
    if (!is_open())
        return;
    window->set_client_size(client);
    fit_to_editor();
}

void plugin_vst_editor::fit_to_editor()
{
    if (!is_open())
        return;
    const size wanted = adapter->imp->editor_size();
    // Resizing and showing again only when the editor's rectangle changed keeps each 40 ms tick
    // cheap.
    if (wanted == window->client_size())
        return;
    window->set_client_size(wanted);
    window->show();
}

void plugin_vst_editor::idle()
{
    if (is_open())
        adapter->imp->dispatch(effEditIdle);
}

void plugin_vst_editor::tick()
{
    // request_size stores the width and height before raising the flag, so a flag taken here comes
    // with the values it was raised for.
    if (size_pending.exchange(false))
        resize(size(pending_width.load(), pending_height.load()));
    fit_to_editor();
    idle();
}

void plugin_vst_editor::on_close_request()
{
    // The callback may delete this object.
    if (on_close)
        on_close(*this);
}

rect plugin_vst_editor::screen_rect() const
{
    return window ? window->screen_rect() : rect();
}

uintptr_t plugin_vst_editor::window_handle() const
{
    return window ? window->handle() : 0;
}

const std::string& plugin_vst_editor::window_class()
{
    // One name per process, made from the address of the string that holds it.
    static const std::string name = [] {
        static char text[32];
        // The hex address of the static buffer serves as a name for this process's windows.
        std::snprintf(text, sizeof text, "plugin.%lx",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(text)));
        return std::string(text);
    }();
    return name;
}

void plugin_vst_editor::idle_all(const plugin_vst_environment* environment)
{
    std::vector<plugin_vst_editor*> editors;
    {
        std::lock_guard<std::mutex> guard(registry_mutex());
        // Effect calls below run without the mutex held, since request_size and close_editor take
        // it too.
        editors = registry();
    }
    for (plugin_vst_editor* e : editors)
        if (registered(e) && e->adapter && e->adapter->imp->environment == environment)
            e->idle();
}

void plugin_vst_editor::request_size(const host_interface* host, size client)
{
    plugin_vst_editor* target = nullptr;
    {
        std::lock_guard<std::mutex> guard(registry_mutex());
        // With several matches, the last editor registered for the host is the one resized.
        for (plugin_vst_editor* e : registry())
            if (host && e->adapter && e->adapter->imp->host == host)
                target = e;
        // Off the GUI thread the request is only recorded for the window's next tick; on it, the
        // resize runs after the mutex is released.
        if (target && std::this_thread::get_id() != target->gui_thread) {
            target->pending_width = client.width;
            target->pending_height = client.height;
            target->size_pending = true;
            return;
        }
    }
    if (target)
        target->resize(client);
}

void plugin_vst_editor::detach(plugin_vst* adapter)
{
    std::vector<plugin_vst_editor*> editors;
    {
        std::lock_guard<std::mutex> guard(registry_mutex());
        editors = registry();
    }
    for (plugin_vst_editor* e : editors)
        if (e->adapter == adapter) {
            // The editor object stays with its owner but becomes inert: its adapter is null and it
            // has no window.
            e->close_editor();
            e->window.reset();
        }
}

} // namespace tessaro
