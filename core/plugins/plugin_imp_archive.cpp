// The slot's text archive and the slot file.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "core/model/save_rollback.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/slot_handle.h"
#include "core/plugins/vst_program_hooks.h"
#include "platform/lock.h"

#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

namespace boost::serialization
{

template <class A> void serialize(A& ar, tessaro::point& p, unsigned)
{
    ar& p.x& p.y;
}

template <class A> void save(A& ar, const tessaro::size& s, unsigned)
{
    ar << s.width << s.height;
}
template <class A> void load(A& ar, tessaro::size& s, unsigned)
{
    int32_t width = 0, height = 0;
    ar >> width >> height;
    s = tessaro::size(width, height);
}
template <class A> void serialize(A& ar, tessaro::size& s, unsigned version)
{
    split_free(ar, s, version);
}

// A rectangle is its corner and its extent.
template <class A> void save(A& ar, const tessaro::rect& r, unsigned)
{
    const tessaro::point corner(r.x, r.y);
    const tessaro::size extent(r.width, r.height);
    ar << corner << extent;
}
template <class A> void load(A& ar, tessaro::rect& r, unsigned)
{
    tessaro::point corner;
    tessaro::size extent;
    ar >> corner >> extent;
    r.x = corner.x;
    r.y = corner.y;
    r.width = extent.width;
    r.height = extent.height;
}
template <class A> void serialize(A& ar, tessaro::rect& r, unsigned version)
{
    split_free(ar, r, version);
}

} // namespace boost::serialization

TESSARO_ARCHIVE_CLASS(tessaro::point, 0)
TESSARO_ARCHIVE_CLASS(tessaro::size, 0)
TESSARO_ARCHIVE_CLASS(tessaro::rect, 0)

namespace tessaro
{

namespace
{

constexpr int store_program_option = 0;
constexpr int restore_editor_option = 2;

// Routing values: -2 default, -1 none, 0..63 a track.
void check_routing(const std::vector<int>& routing)
{
    for (int r : routing)
        if (r < -2 || r > plugin_imp::max_track)
            throw archive_error("routing value out of range");
}

void load_slot_programs(plugin_imp& slot, iarchive& ar)
{
    // A program the archive holds as not stored is made only when one was made before: reading it
    // into a new one leaves it as it was made.
    std::unique_ptr<program_imp> spare;
    for (int i = 0; i < plugin_imp::archived_programs; ++i) {
        if (program_imp* program = slot.programs.find(i)) {
            ar >> *program;
            continue;
        }
        if (!spare)
            spare = program_imp::create(&slot);
        try {
            ar >> *spare;
        } catch (...) {
            // What was read before the error stays.
            if (spare->stored)
                slot.programs.adopt(i, std::move(spare));
            throw;
        }
        if (spare->stored)
            slot.programs.adopt(i, std::move(spare));
    }
}

} // namespace

void plugin_imp::save(oarchive& ar, unsigned) const
{
    plugin_imp& self = const_cast<plugin_imp&>(*this);
    const bool present = plugin != nullptr || error_state == 1;
    // A slot whose plug-in failed to load is written back as it was read: only a
    // loaded instance has a current state to store.
    if (plugin && option(store_program_option))
        self.current_program()->capture(false);

    ar << present;
    if (present) {
        ar << plugin_id << active.get() << plugin_name << slot_name;
        ar << mute.get() << solo.get() << chained.get();
        ar << level.get() << pan.get() << input_b.get() << input_a.get();
        ar << midi_from_track.get() << midi_thru.get();
        ar << midi_channel.get() << low_key.get() << high_key.get() << root_key.get() << transpose.get();
        ar << editor_rect << editor_open;
        ar << parameters;
        const std::vector<autopara> targets(automation.begin(), automation.end());
        ar << targets;
        ar << current_program_index.get();
        const int count = archived_programs;
        ar << count;
        // A program not made yet is written as a reset one is.
        program_imp blank(nullptr, nullptr);
        for (int i = 0; i < archived_programs; ++i) {
            const program_imp* program = programs.find(i);
            ar << (program ? *program : blank);
        }
        ar << bank_mode.get();
        if (bank_mode) {
            void* data = nullptr;
            int size = 0;
            if (plugin && plugin->uses_chunks() && vst_programs())
                size = plugin->get_chunk(&data, false);
            if (!data || size < 0)
                size = 0;
            ar << size;
            if (size > 0)
                ar << boost::serialization::make_binary_object(data, std::size_t(size));
        }
        ar << output_b.get();
        ar << input_routing << output_routing;
        ar << program_changes_thru.get();
        ar << keywords;
    }
    self.file_path.clear();
}

void plugin_imp::load(iarchive& ar, unsigned version)
{
    bool present = false;
    ar >> present;
    if (!present) {
        unload_plugin(false, false);
        file_path.clear();
        return;
    }

    std::wstring id, name, archived_slot_name;
    bool archived_active = false;
    ar >> id >> archived_active >> name >> archived_slot_name;
    bool created = false;
    if (name.empty()) {
        unload_plugin(false, false);
    } else {
        if (services && services->clips_only_load()) {
            unload_plugin(false, false);
            plugin_name = name;
        } else {
            created = load_plugin(name, false);
        }
        active = archived_active;
    }
    if (!created)
        plugin_id = id;
    slot_name = archived_slot_name;

    bool b_mute, b_solo, b_chained, b_from_track, b_thru, b_transpose;
    float f_level, f_pan, f_input_b, f_input_a;
    int channel, low, high, root;
    ar >> b_mute >> b_solo >> b_chained >> f_level >> f_pan >> f_input_b >> f_input_a;
    ar >> b_from_track >> b_thru >> channel >> low >> high >> root >> b_transpose;
    mute = b_mute;
    solo = b_solo;
    chained = b_chained;
    level = f_level;
    pan = f_pan;
    input_b = f_input_b;
    input_a = f_input_a;
    midi_from_track = b_from_track;
    midi_thru = b_thru;
    midi_channel = channel;
    low_key = low;
    high_key = high;
    root_key = root;
    transpose = b_transpose;

    ar >> editor_rect >> editor_open;
    if (editor_rect.x == 0 && editor_rect.y == 0)
        editor_rect.x = editor_rect.y = no_editor_position;

    std::vector<parainfo> archived;
    ar >> archived;
    if (created) {
        const std::size_t common = std::min(archived.size(), parameters.size());
        for (std::size_t i = 0; i < common; ++i) {
            parameters[i].remote_controller = archived[i].remote_controller;
            parameters[i].learned_minimum = archived[i].learned_minimum;
            parameters[i].learned_maximum = archived[i].learned_maximum;
            parameters[i].automation_target = -1;
        }
    } else {
        parameters = std::move(archived);
        remote_map.reserve(parameters.size());
    }

    std::vector<autopara> targets;
    ar >> targets;
    if (targets.size() != std::size_t(automation_count))
        throw archive_error("slot with a wrong number of automation targets");
    // The targets come from the file: one beyond the instance's parameters names none.
    // Without an instance they are kept as read, so that the slot saves back the same.
    if (created)
        for (autopara& target : targets)
            if (target.index < -1 || target.index >= int(parameters.size()))
                target = autopara{};
    std::copy(targets.begin(), targets.end(), automation.begin());

    int current = 0, count = 0;
    ar >> current >> count;
    if (current < 0 || current >= program_count)
        throw archive_error("current program out of range");
    if (count != archived_programs)
        throw archive_error("slot with a wrong number of programs");
    current_program_index = current;
    load_slot_programs(*this, ar);

    // The bank chunk given to the plug-in, kept for the recall of the current program below.
    std::vector<unsigned char> bank;
    bool bank_given = false;
    if (version >= 2) {
        bool banked = false;
        ar >> banked;
        bank_mode = banked;
        if (bank_mode) {
            int size = 0;
            ar >> size;
            if (size < 0)
                throw archive_error("negative bank chunk size");
            if (size > 0) {
                ar.check_count(std::uint64_t(size));
                // One zero byte more than the size, for plug-ins that read the chunk as text.
                bank.assign(static_cast<std::size_t>(size) + 1, 0);
                boost::serialization::binary_object block(bank.data(), static_cast<std::size_t>(size));
                ar >> block;
                bank_given = plugin && plugin->uses_chunks() && vst_programs();
                if (bank_given)
                    plugin->set_chunk(bank.data(), size, false);
            }
        }
    }
    if (version >= 3) {
        float f_output_b = 1.0f;
        ar >> f_output_b;
        output_b = f_output_b;
    } else {
        output_b = chained ? 1.0f : 0.0f;
    }
    if (version >= 12) {
        std::vector<int> inputs, outputs;
        ar >> inputs >> outputs;
        check_routing(inputs);
        check_routing(outputs);
        input_routing = std::move(inputs);
        output_routing = std::move(outputs);
    }
    if (version >= 18) {
        bool thru = false;
        ar >> thru;
        program_changes_thru = thru;
    }
    if (version >= 21)
        ar >> keywords;
    file_path.clear();

    if (created) {
        error_state = 0;
        link_automation_targets();
    }
    mark_remote_map_stale();
    if (option(restore_editor_option))
        show_editor(editor_open);
    if (program_imp* program = programs.find(current_program_index)) {
        // Outside bank mode the recall gives only the patch, which lands on whatever program is
        // current: the plug-in goes first to the program it was on, so that the patch, the
        // program's number and its name come back together.
        vst_program_hooks* vst = vst_programs();
        if (!bank_mode && vst && program->stored && program->vst_program >= 0 &&
            program->vst_program < vst->program_count() && program->vst_program != vst->current_program())
            vst->set_program(program->vst_program);
        const stored_chunk held = bank_given ? stored_chunk::of(*plugin, false) : stored_chunk();
        program->apply();
        // In bank mode the recall switches the plug-in to the stored program, and some plug-ins
        // (amsynth) then reload that program from their own bank over the patch the bank chunk
        // just gave them. The bank chunk is the state the slot was saved with: given again when
        // the switch changed it, so the program chosen stays and the patch comes back.
        if (!held.empty() && !stored_chunk::of(*plugin, false).same_bytes(held))
            plugin->set_chunk(bank.data(), int(bank.size() - 1), false);
    }
    post(change_program);
}

void plugin_imp::hold_for_save(save_rollback& held)
{
    held.keep_path(file_path);
    for (int i = 0; i < archived_programs; ++i)
        if (program_imp* program = programs.find(i))
            held.keep_path(program->path);
}

write_result plugin_imp::save_file(const std::wstring& path)
{
    // Writing the body empties the paths of the slot and its programs: a save that fails gives
    // them back.
    save_rollback held;
    hold_for_save(held);
    const write_result ok = write_archive_file(path, [&](oarchive& ar) { ar << *this; });
    held.finish(ok.written());
    if (ok) {
        file_path = path;
        if (application && application->imp && application->imp->manager)
            application->imp->manager->add_file(info, path, manager::slot, L"", keywords);
    }
    post(change_slot_files);
    post(change_files);
    post(change_librarian);
    return ok;
}

bool plugin_imp::load_file(const std::wstring& path, bool* newer)
{
    // Read first into a slot of its own that creates no plug-in: a file that does not read whole
    // leaves this slot and its plug-in as they are.
    if (newer)
        *newer = false;
    std::string bytes;
    if (!read_whole_file(path, bytes))
        return false;
    {
        slot_handle scratch;
        plugin_imp::create(nullptr, scratch, nullptr);
        if (!read_archive_text(
                bytes, [&](iarchive& ar) { ar >> *scratch; }, newer))
            return false;
    }
    bool ok = false;
    {
        lock* project = services ? services->project_lock() : nullptr;
        if (project)
            project->enter();
        // The new plug-in can still refuse a program the check could not test against it: the
        // slot as it was is kept to be read back.
        ok = replace_from_archive(*this, bytes, file_path, path) == archive_replace::read;
        if (services)
            services->rebuild_track_order();
        if (project)
            project->leave();
    }
    post(change_files);
    post(change_librarian);
    return ok;
}

} // namespace tessaro
