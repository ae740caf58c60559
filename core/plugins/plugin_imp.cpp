#include "core/plugins/plugin_imp.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_editor.h"
#include "core/plugins/slot_handle.h"
#include "core/plugins/slot_hold.h"
#include "core/plugins/slot_editor_pages.h"
#include "core/plugins/vst_program_hooks.h"
#include "platform/lock.h"
#include "platform/text.h"

#include <algorithm>

namespace tessaro
{

static_assert(program_list::count == plugin_imp::program_count);

namespace
{

// Enters the project lock for a scope when asked to and when there is one.
class optional_lock
{
  public:
    optional_lock(slot_services* services, bool take)
        : optional_lock(take && services ? services->project_lock() : nullptr)
    {
    }
    explicit optional_lock(lock* l) : held(l)
    {
        if (held)
            held->enter();
    }
    ~optional_lock()
    {
        if (held)
            held->leave();
    }
    optional_lock(const optional_lock&) = delete;
    optional_lock& operator=(const optional_lock&) = delete;

  private:
    lock* held;
};

// Where a change of the slot's instance is made. One that stays within the track (no output
// route names a track, the track keeps running) holds only the track's slot lock, so blocks skip
// that track alone; any other holds the project lock and rebuilds the track order.
class slot_change
{
  public:
    slot_change(slot_services* services, const host_interface* slot, bool locked, bool routed)
        : services(locked ? services : nullptr),
          track(this->services && !routed ? this->services->track_lock(slot) : nullptr), slot(slot),
          project(this->services, !track)
    {
        if (track)
            track->enter();
    }
    ~slot_change()
    {
        if (!track)
            return;
        track->leave();
        if (updated && !kept) {
            optional_lock guard(services, true);
            services->rebuild_track_order();
        }
    }
    slot_change(const slot_change&) = delete;
    slot_change& operator=(const slot_change&) = delete;

    // After the instance changed, still under the lock.
    void update()
    {
        if (!services)
            return;
        updated = true;
        if (track)
            kept = services->update_track_slots(slot);
        else
            services->rebuild_track_order();
    }

  private:
    slot_services* services;
    slot_hold* track;
    const host_interface* slot;
    optional_lock project;
    bool updated = false;
    bool kept = false;
};

bool routes_a_track(const std::vector<int>& routing)
{
    return std::any_of(routing.begin(), routing.end(), [](int route) { return route >= 0; });
}

} // namespace

void plugin_imp::create(instance* application, slot_handle& owner, slot_services* services)
{
    owner.imp = std::make_unique<plugin_imp>(application, &owner, services);
}

plugin_imp::plugin_imp(instance* application_, slot_handle* owner_, slot_services* services_)
    : owner(owner_), application(application_), services(services_)
{
    unload_plugin(false, false);
    input_a = 1.0f;
    input_b = 1.0f;
    output_b = 1.0f;
    active = false;
    smooth_level = level;
    smooth_pan = pan;
    smooth_input_a = input_a;
    smooth_input_b = input_b;
    smooth_output_b = output_b;
}

plugin_imp::~plugin_imp()
{
    unload_plugin(false, false);
}

bool plugin_imp::option(int bit) const
{
    return application && application->imp && application->imp->settings &&
           application->imp->settings->get_flag(bit);
}

void plugin_imp::post(int kind) const
{
    if (application && application->imp)
        application->imp->post_change(kind);
}

std::wstring plugin_imp::error_text() const
{
    return error_state == 1 ? L"Load error" : L"";
}

program_imp* plugin_imp::program_at(int i)
{
    return i >= 0 && i < program_count ? &programs.make(i) : nullptr;
}

void plugin_imp::clear_automation()
{
    for (auto& a : automation)
        a = autopara{};
}

bool plugin_imp::load_plugin(std::wstring name, bool locked)
{
    keywords.clear();
    plugin_interface* created = nullptr;
    if (services && !services->indexing())
        created = services->create_plugin(name, this);
    if (created) {
        // Everything a block reads is made before the hold and put in place under it; what the
        // slot gives up is freed, closed and released after it.
        std::vector<parainfo> table;
        const int count = std::max(0, created->parameter_count());
        table.reserve(std::size_t(count));
        for (int n = 0; n < count; ++n)
            table.push_back(parainfo::from_plugin(*created, n));
        const wchar_t* id = created->id();
        const wchar_t* own_name = created->name();
        const bool created_sends_midi = created->sends_midi();
        const bool created_is_effect = created->is_effect();
        const std::size_t inputs = std::size_t(std::max(0, created->input_count()));
        const std::size_t outputs = std::size_t(std::max(0, created->output_count()));
        // An unload keeps the routing of a slot without an instance: the new buses follow it.
        const bool replacing = plugin != nullptr;
        std::vector<int> new_inputs = replacing ? std::vector<int>() : input_routing;
        std::vector<int> new_outputs = replacing ? std::vector<int>() : output_routing;
        new_inputs.insert(new_inputs.end(), inputs, -2);
        new_outputs.insert(new_outputs.end(), outputs, -2);
        std::vector<remote_entry> new_map;
        new_map.reserve(table.size());
        buffer_set buffers;
        if (locked && services && services->block_size() > 0)
            buffers = make_buffers(*created, services->block_size());
        if (!replacing) {
            // No block runs a slot without an instance nor recalls its programs: they and the
            // automation targets are reset and its queues get their room (kept from then on)
            // before the hold.
            reset_programs();
            clear_automation();
            to_instance.reserve(queue_room);
            from_instance.reserve(queue_room);
            held_events.reserve(slot_event_queue::block_capacity);
        }
        taken_out old;
        {
            slot_change change(services, this, locked, routes_a_track(output_routing));
            take_out(old, false);
            // Blocks may recall the old instance's programs until now; none reaches the new one.
            if (replacing) {
                reset_programs();
                old.automation.swap(automation);
            }
            plugin = created;
            vst_hooks = vst_bridge.attach(created);
            auto* vst = dynamic_cast<plugin_vst*>(created);
            block_lock = vst ? &vst->block_lock() : nullptr;
            sends_midi = created_sends_midi;
            request_all_notes_off();
            midi_thru = !sends_midi;
            is_effect = created_is_effect;
            if (is_effect) {
                input_a = 1.0f;
                input_b = 1.0f;
            }
            input_routing.swap(new_inputs);
            output_routing.swap(new_outputs);
            parameters.swap(table);
            remote_map.swap(new_map);
            active = true;
            ready_buffers = &buffers;
            change.update();
            ready_buffers = nullptr;
        }
        finish_unload(old, false);
        plugin_id = id ? id : L"";
        plugin_name = name;
        slot_name = own_name && *own_name ? std::wstring(own_name) : path_stem(name);
        // Pages are widgets: they are made on the GUI thread, where a tick callback they add is
        // safe. A song loaded by the worker has its pages made by the next tick.
        if (!application || !application->imp || application->imp->in_gui_thread()) {
            editor_page = plugin->create_editor();
        } else {
            editor_page_pending = true;
            instance_imp* app = application->imp.get();
            app->on_gui_thread([app] { app->make_editor_pages(); });
        }
        post(change_plugin_instance);
    } else {
        unload_plugin(false, locked);
        plugin_name = name;
        error_state = 1;
    }
    post(change_files);
    post(change_librarian);
    return created != nullptr;
}

void plugin_imp::unload_plugin(bool keep_settings, bool locked)
{
    taken_out old;
    {
        slot_change change(services, this, locked, routes_a_track(output_routing));
        const bool had_instance = plugin != nullptr;
        take_out(old, keep_settings);
        if (had_instance)
            change.update();
    }
    // A block recalls a program only into an instance: none reaches the programs and the
    // automation targets now.
    finish_unload(old, true);
}

void plugin_imp::take_out(taken_out& old, bool keep_settings)
{
    // All of it is read by blocks: the mixer and MIDI settings, the table, the program number,
    // the controller map, and the instance with its buffers and routing.
    if (!keep_settings) {
        level = 2.0f;
        pan = 0.5f;
        mute = false;
        solo = false;
        chained = false;
        output_b = 1.0f;
        input_b = 1.0f;
        input_a = 1.0f;
        midi_from_track = true;
        midi_thru = false;
        midi_channel = -1;
        low_key = 0;
        high_key = 127;
        root_key = 60;
        transpose = true;
        program_changes_thru = false;
        request_all_notes_off();
    }
    is_effect = false;
    old.parameters.swap(parameters);
    mark_remote_map_stale();
    current_program_index = 0;
    bank_mode = false;
    if (plugin) {
        old.plugin = plugin;
        swap_buffers(old.buffers);
        block_plugin = nullptr;
        block_lock = nullptr;
        plugin = nullptr;
        vst_hooks = nullptr;
        held_events.clear();
        held_recall = -1;
        // The next instance starts at rest on every channel.
        moved_controls.fill(0);
        old.input_routing.swap(input_routing);
        old.output_routing.swap(output_routing);
    }
}

void plugin_imp::finish_unload(taken_out& old, bool with_programs)
{
    error_state = 0;
    file_path.clear();
    plugin_name.clear();
    slot_name.clear();
    editor_rect.x = no_editor_position;
    editor_rect.y = no_editor_position;
    // The old instance's editor window, if open: it keeps its last place.
    if (editor_window)
        on_editor_closed(*editor_window);
    editor_open = false;
    if (with_programs) {
        reset_programs();
        clear_automation();
    }
    widget* old_page = editor_page;
    editor_page = nullptr;
    editor_page_pending = false;
    // The page reads the plug-in: it goes first.
    slot_editor_pages::dispose(old_page, application);
    if (old.plugin) {
        if (services)
            services->release_plugin(old.plugin);
        post(change_plugin_instance);
        post(change_files);
        post(change_librarian);
    }
}

void plugin_imp::make_editor_page()
{
    if (!editor_page_pending)
        return;
    editor_page_pending = false;
    if (!plugin)
        return;
    slot_editor_pages::dispose(editor_page, application);
    editor_page = plugin->create_editor();
    post(change_plugin_instance);
}

void plugin_imp::set_name(const std::wstring& name)
{
    slot_name = name;
    if (name.empty())
        return;
    const std::wstring folder = path_folder(file_path);
    const std::wstring file = safe_path_component(name);
    file_path = folder.empty() ? file : folder + path_separator() + file;
}

void plugin_imp::select_program(int i, bool apply)
{
    if (i < 0 || i >= program_count)
        return;
    current_program_index = i;
    // Without an instance a program has nothing to recall; a state recall passes every slot. A
    // program never made recalls nothing either.
    if (apply && plugin) {
        if (block_gate::in_block())
            recall_in_block(i);
        else if (program_imp* p = programs.find(i))
            p->apply();
    }
    post(change_program);
}

void plugin_imp::swap_programs(int a, int b)
{
    if (a < 0 || b < 0 || a >= program_count || b >= program_count)
        return;
    {
        // A program change in a block reads the list.
        optional_lock guard(services, true);
        programs.swap(a, b);
    }
    select_program(b, true);
}

void plugin_imp::reset_programs()
{
    programs.for_each_made([](program_imp& p) { p.reset(); });
}

void plugin_imp::import_plugin_programs()
{
    vst_program_hooks* vst = vst_programs();
    if (!vst)
        return;
    {
        optional_lock guard(services, true);
        const int n = std::min(vst->program_count(), archived_programs);
        for (int i = 0; i < n; ++i) {
            vst->set_program(i);
            program_imp& p = programs.make(i);
            p.capture(true);
            p.set_name(vst->program_name(i));
        }
        vst->set_program(current_program_index);
        if (services)
            services->rebuild_track_order();
    }
    post(change_program);
}

void plugin_imp::show_editor(bool open)
{
    // A window that is open closes whatever else has changed: it must not outlive the instance
    // whose editor it holds, nor stay behind a hidden main window.
    if (!open && editor_window) {
        on_editor_closed(*editor_window);
        return;
    }
    if (!plugin || !vst_programs() || !plugin->has_editor())
        return;
    if (!services || !services->main_window_visible()) {
        editor_open = false;
        return;
    }
    editor_open = open;
    if (!open || editor_window)
        return;
    point at(editor_rect.x, editor_rect.y);
    if (editor_rect.x == no_editor_position) {
        const point main = services->main_window_position();
        at = point(main.x + editor_offset_x, main.y + editor_offset_y);
    }
    plugin_vst_editor::create(editor_window, services->main_window_id(), owner, at,
                              [this](plugin_vst_editor& window) { on_editor_closed(window); });
    editor_open = editor_window != nullptr;
}

void plugin_imp::on_editor_closed(plugin_vst_editor& window)
{
    const rect r = window.screen_rect();
    if (r.width > 0 || r.height > 0) {
        editor_rect.x = r.x;
        editor_rect.y = r.y;
        editor_rect.width = std::max(0, r.width);
        editor_rect.height = std::max(0, r.height);
    }
    // Taken out first: closing the editor may call back into the slot.
    std::unique_ptr<plugin_vst_editor> closing = std::move(editor_window);
    closing.reset();
    editor_open = false;
}

void plugin_imp::rebuild_automation_slots()
{
    if (!plugin)
        return;
    // Recalls in a block read the targets.
    optional_lock guard(services, true);
    clear_automation();
    for (std::size_t j = 0; j < parameters.size(); ++j) {
        const int a = parameters[j].automation_target;
        if (a >= 0 && a < automation_count)
            automation[std::size_t(a)] = autopara{int(j), parameters[j].name};
    }
}

void plugin_imp::link_automation_targets()
{
    for (int i = 0; i < automation_count; ++i) {
        const int p = automation[std::size_t(i)].index;
        if (p >= 0 && std::size_t(p) < parameters.size())
            parameters[std::size_t(p)].automation_target = i;
    }
}

void plugin_imp::set_automation_value(int n, float value)
{
    if (!plugin || n < 0 || n >= automation_count)
        return;
    const int p = automation[std::size_t(n)].index;
    if (p < 0 || std::size_t(p) >= parameters.size())
        return;
    if (parameters[std::size_t(p)].kind == parainfo::continuous)
        plugin->set_parameter(p, value);
    else if (parameters[std::size_t(p)].kind == parainfo::stepped)
        plugin->set_integer_parameter(p, int(value));
}

} // namespace tessaro
