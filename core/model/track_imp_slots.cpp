// The track's slots: selection, swaps, the slot chain and the slot values other parts reach.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/slot_handle.h"

#include <stdexcept>

namespace tessaro
{

// Each of the slot_count handles is filled by plugin_imp::create. Without a project it is given no
// services.
void track_imp::create_slots()
{
    slots.reserve(slot_count);
    for (int i = 0; i < slot_count; ++i) {
        auto handle = std::make_unique<slot_handle>();
        plugin_imp::create(app, *handle, project ? project->services() : nullptr);
        slots.push_back(std::move(handle));
    }
}

// Every loaded slot unloads with the same keep and flag. Without keep, the first slot's input_a
// and input_b go back to 1.
void track_imp::reset_slots(bool keep, bool flag)
{
    for (auto& s : slots)
        if (s->get())
            s->get()->unload_plugin(keep, flag);
    if (!keep && !slots.empty() && slots[0]->get()) {
        slots[0]->get()->input_a = 1.0f;
        slots[0]->get()->input_b = 1.0f;
    }
}

// Throws std::out_of_range for an index outside the slots or an empty handle. selected_slot_ref
// inherits this, so a selection of -1 throws.
plugin_imp& track_imp::slot(int n)
{
    if (n < 0 || n >= slot_count || !slots[std::size_t(n)]->get())
        throw std::out_of_range("slot index");
    return *slots[std::size_t(n)]->get();
}

plugin_imp& track_imp::selected_slot_ref()
{
    return slot(selected_slot);
}

namespace
{
bool holds_plugin(const plugin_imp* p)
{
    return p && p->plugin;
}
} // namespace

// An index past the slots is ignored. A negative one asks for a free slot: the search starts at
// the current selection and then wraps from 0. For example, with 8 slots, slot 5 selected, slots 5
// to 7 full and slot 2 free, it picks 2. When every slot holds a plugin, nothing changes.
void track_imp::select_slot(int n)
{
    if (n >= slot_count)
        return;
    if (n < 0) {
        n = -1;
        for (int i = selected_slot; i < slot_count && n < 0; ++i)
            if (!holds_plugin(slots[std::size_t(i)]->get()))
                n = i;
        for (int i = 0; i < slot_count && n < 0; ++i)
            if (!holds_plugin(slots[std::size_t(i)]->get()))
                n = i;
        if (n < 0)
            return;
    }
    selected_slot = n;
    // slot(n) throws on an empty handle, so select_slot can throw. The current clip takes the
    // slot's MIDI channel only when that channel lies in 0 to 15.
    const int channel = slot(n).midi_channel;
    pattern_imp& c = current_clip_ref();
    if (channel >= 0 && channel <= 15 && c.channel != channel)
        c.channel = channel;
    post(change_slot);
    post(change_program);
}

// Returns the last index, never -1, when every slot is full, so the caller may get a slot that
// already holds a plugin.
int track_imp::first_free_slot() const
{
    for (int i = 0; i < slot_count; ++i)
        if (!holds_plugin(slots[std::size_t(i)]->get()))
            return i;
    return slot_count - 1;
}

// A slot whose error_state is nonzero counts even without a plugin instance.
bool track_imp::has_plugins() const
{
    for (const auto& s : slots) {
        const plugin_imp* p = s->get();
        if (p && (p->plugin || p->error_state != 0))
            return true;
    }
    return false;
}

// With a project, the swap and the track-order rebuild happen under the project lock. The
// selection then follows b, which now holds a's handle.
void track_imp::swap_slots(int a, int b)
{
    if (a < 0 || b < 0 || a >= slot_count || b >= slot_count)
        return;
    if (project) {
        lock_scope guard(*project->project_lock);
        std::swap(slots[std::size_t(a)], slots[std::size_t(b)]);
        project->rebuild_track_order();
    } else {
        std::swap(slots[std::size_t(a)], slots[std::size_t(b)]);
    }
    update_slot_chain();
    select_slot(b);
}

// Swaps handles between two tracks without a lock, a chain update or a selection change. Both
// indices are checked against this track's slot_count.
bool track_imp::swap_slot_with(int n, track_imp& other, int m)
{
    if (n < 0 || m < 0 || n >= slot_count || m >= slot_count)
        return false;
    std::swap(slots[std::size_t(n)], other.slots[std::size_t(m)]);
    return true;
}

// Does nothing while chaining is off or ctrl_held() is true.
void track_imp::update_slot_chain()
{
    if (!chain_slots || ctrl_held())
        return;
    // Walking down from the last slot, each used slot learns whether the nearest used slot after it
    // is an effect: then it feeds that effect and is not heard directly.
    bool next_is_effect = false;
    // Empty or inactive slots are skipped and do not break the chain. For example, slot 0
    // instrument, slot 1 effect, slot 2 empty, slot 3 effect: slot 3 stays heard, slot 1 feeds 3,
    // and slot 0 feeds 1. Solo is cleared on every slot the loop reaches.
    for (int i = slot_count - 1; i >= 0; --i) {
        plugin_imp* p = slots[std::size_t(i)]->get();
        if (!holds_plugin(p) || !p->active)
            continue;
        p->mute = next_is_effect;
        p->chained = next_is_effect;
        p->solo = false;
        next_is_effect = p->is_effect;
    }
}

// Device changes come from the driver's threads as well: a slot load or unload on the GUI thread
// holds only its track, so the instances are reached under the track's slot lock.
void track_imp::set_sample_rate(double r)
{
    slot_hold::scope slots_guard(*slot_lock);
    for (auto& s : slots)
        if (holds_plugin(s->get()))
            s->get()->plugin->set_sample_rate(int(r));
}

void track_imp::update_block_size()
{
    // Without an app or its imp, the slots are told a block size of 0.
    set_block_size(app && app->imp ? app->imp->audio_block_size() : 0);
}

void track_imp::set_block_size(int frames)
{
    slot_hold::scope slots_guard(*slot_lock);
    for (auto& s : slots)
        if (holds_plugin(s->get()))
            s->get()->plugin->set_block_size(frames);
}

// Only plugin_vst instances are idled: active slots at once, inactive ones through idle_later.
void track_imp::idle_plugins()
{
    for (auto& s : slots) {
        plugin_imp* p = s->get();
        if (holds_plugin(p))
            if (auto* effect = dynamic_cast<plugin_vst*>(p->plugin)) {
                if (p->active)
                    effect->idle();
                else
                    effect->idle_later();
            }
    }
}

// Also called by blocks (a stop or a jump), which hold the project lock but not the track's slot
// lock: every slot gets the request, a flag its next block takes, and no instance is looked at.
void track_imp::all_notes_off()
{
    for (auto& s : slots)
        if (plugin_imp* p = s->get())
            p->request_all_notes_off();
    flush_notes = true;
}

void track_imp::reset_controllers()
{
    for (auto& s : slots)
        if (plugin_imp* p = s->get())
            p->request_controller_reset();
}

// Calls f for each send target that is not negative, then for each such output route of every
// slot. A target named twice is reported twice.
void track_imp::for_each_target(const std::function<void(int)>& f) const
{
    for (const auto& t : send_targets)
        if (t >= 0)
            f(t);
    for (const auto& s : slots)
        if (const plugin_imp* p = s->get())
            for (int route : p->output_routing)
                if (route >= 0)
                    f(route);
}

// Rewrites the same values for_each_target reports. Negative entries stay as they are.
void track_imp::map_routing(const std::function<int(int)>& f)
{
    for (auto& t : send_targets)
        if (t >= 0)
            t = f(t);
    for (auto& s : slots)
        if (plugin_imp* p = s->get())
            for (int& route : p->output_routing)
                if (route >= 0)
                    route = f(route);
}

slot_mix track_imp::get_slot_mix(int n) const
{
    // An out-of-range index or an empty handle yields a default slot_mix.
    const plugin_imp* p = n >= 0 && n < slot_count ? slots[std::size_t(n)]->get() : nullptr;
    if (!p)
        return {};
    return slot_mix{p->level, p->pan, p->input_b, p->output_b, p->input_a, p->mute, p->solo};
}

void track_imp::set_slot_mix(int n, const slot_mix& m)
{
    // An out-of-range index or an empty handle leaves everything unchanged.
    plugin_imp* p = n >= 0 && n < slot_count ? slots[std::size_t(n)]->get() : nullptr;
    if (!p)
        return;
    p->level = m.level;
    p->pan = m.pan;
    p->input_b = m.input_b;
    p->output_b = m.output_b;
    p->input_a = m.input_a;
    p->mute = m.mute;
    p->solo = m.solo;
}

int track_imp::slot_program(int n) const
{
    const plugin_imp* p = n >= 0 && n < slot_count ? slots[std::size_t(n)]->get() : nullptr;
    // A missing slot reads as program 0, which cannot be told apart from a real program 0.
    return p ? p->current_program_index.get() : 0;
}

void track_imp::recall_slot_program(int n, int program)
{
    plugin_imp* p = n >= 0 && n < slot_count ? slots[std::size_t(n)]->get() : nullptr;
    // Programs outside 0 to program_count - 1 are ignored.
    if (p && program >= 0 && program < plugin_imp::program_count)
        p->select_program(program, true);
}

std::wstring track_imp::slot_file_path(int n) const
{
    const plugin_imp* p = n >= 0 && n < slot_count ? slots[std::size_t(n)]->get() : nullptr;
    // A missing slot gives an empty path.
    return p ? p->file_path : std::wstring();
}

std::wstring track_imp::slot_program_path(int n) const
{
    const plugin_imp* p = n >= 0 && n < slot_count ? slots[std::size_t(n)]->get() : nullptr;
    const program_imp* program = p ? p->programs.find(p->current_program_index) : nullptr;
    // The path is empty when there is no slot or the current program index finds no program.
    return program ? program->path : std::wstring();
}

std::wstring track_imp::slot_plugin_name(int n) const
{
    const plugin_imp* p = n >= 0 && n < slot_count ? slots[std::size_t(n)]->get() : nullptr;
    return p ? p->plugin_name : std::wstring();
}

} // namespace tessaro
