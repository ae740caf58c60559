/*
 * Keeps one slot's stored program: parameter values or chunk, automation target values and mix
 * settings, captured from the slot's plug-in and saved to or loaded from archive files. capture
 * and load fill the editable fields; publish copies them into an immutable recall_state behind an
 * atomic pointer; apply reads only that snapshot. publish frees an old snapshot only after the
 * recalling count is zero, so a recall in progress never reads freed memory. save and load_body
 * must write and read the same field order, with newer fields read only from archives of the
 * version that has them.
 */
#include "core/plugins/program_imp.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "app/settings.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/vst_program_hooks.h"
#include "platform/text.h"

#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cstring>
#include <thread>

namespace tessaro
{

namespace
{

// The slot option that, when set, locks a program as soon as it is stored.
constexpr int lock_after_store_option = 14;

} // namespace

std::wstring safe_path_component(const std::wstring& name)
{
    // Example: "a..b" becomes "a__b"; "..." becomes "__.", since each pair of dots is replaced as
    // the loop walks.
    std::wstring safe = make_file_name(name);
    // A run of dots could climb out of the folder; one dot inside a name is harmless.
    for (std::size_t i = 0; i + 1 < safe.size(); ++i)
        if (safe[i] == L'.' && safe[i + 1] == L'.')
            safe[i] = safe[i + 1] = L'_';
    if (safe == L".")
        safe = L"_";
    return safe;
}

std::unique_ptr<program_imp> program_imp::create(plugin_imp* slot)
{
    // A null slot gives a program with no owner, whose posts do nothing.
    return std::make_unique<program_imp>(slot ? slot->application : nullptr, slot);
}

void delete_program_imp(std::unique_ptr<program_imp>& program)
{
    program.reset();
}

program_imp::program_imp(instance* owner_, plugin_imp* slot_) : owner(owner_), slot(slot_)
{
    // A slot makes its programs when they are first asked for: a new one is reset already and
    // changes nothing a page shows.
    automation_values.assign(plugin_imp::automation_count, 0.0f);
}

program_imp::~program_imp()
{
    delete recall.exchange(nullptr);
}

void program_imp::post(int kind) const
{
    if (owner && owner->imp)
        owner->imp->post_change(kind);
}

bool program_imp::published_matches() const
{
    // The state the editable fields would publish now. It is false when nothing is published or
    // when any size or value differs.
    const recall_state* r = recall.load();
    if (!r || r->plugin != plugin || r->values.size() != values.size() || r->chunk.size() != chunk.size())
        return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const value_cell& a = r->values[i];
        const value_cell& b = values[i];
        // Bit for bit, so that a NaN stored again counts as unchanged.
        if (a.kind != b.kind || a.integer != b.integer || std::memcmp(&a.real, &b.real, sizeof(float)) != 0)
            return false;
    }
    for (std::size_t i = 0; i < r->automation_values.size(); ++i) {
        // Automation values missing from the editable side compare as 0.0f.
        const float v = i < automation_values.size() ? automation_values[i] : 0.0f;
        if (std::memcmp(&r->automation_values[i], &v, sizeof(float)) != 0)
            return false;
    }
    return std::equal(chunk.begin(), chunk.end(), r->chunk.begin()) && r->level == level && r->pan == pan &&
           r->input_b == input_b && r->output_b == output_b && r->input_a == input_a && r->mute == mute &&
           r->solo == solo && r->vst_program == vst_program;
}

void program_imp::publish()
{
    // Storing what is stored already leaves the published state alone: a save stores
    // every slot's program while blocks recall them.
    if (stored && plugin && published_matches())
        return;
    // A program that is not stored or has no plug-in publishes null, so apply then does nothing.
    recall_state* next = nullptr;
    if (stored && plugin) {
        next = new recall_state;
        next->plugin = plugin;
        next->values = values;
        next->chunk = chunk;
        for (std::size_t i = 0; i < next->automation_values.size() && i < automation_values.size(); ++i)
            next->automation_values[i] = automation_values[i];
        next->level = level;
        next->pan = pan;
        next->input_b = input_b;
        next->output_b = output_b;
        next->input_a = input_a;
        next->mute = mute;
        next->solo = solo;
        next->vst_program = vst_program;
    }
    // Recalls that load after this see the new state.
    recall_state* old = recall.exchange(next);
    if (!old)
        return;
    // A recall that began before the exchange may still read the old state.
    while (recalling.load() != 0)
        std::this_thread::yield();
    delete old;
}

void program_imp::reset()
{
    // stored becomes false, so the publish below removes the recall state.
    plugin = nullptr;
    parameters = nullptr;
    values.clear();
    chunk.clear();
    name.clear();
    path.clear();
    info.clear();
    keywords.clear();
    level = pan = input_b = output_b = input_a = 0.0f;
    mute = solo = locked = stored = false;
    with_parameters = true;
    with_settings = false;
    vst_program = -1;
    publish();
    post(change_program);
    post(change_files);
    post(change_librarian);
}

void program_imp::bind()
{
    values.clear();
    // The program is tied to the slot's current plug-in and parameter table. Kinds other than
    // continuous and stepped keep the default kind and are never stored or recalled.
    plugin = slot ? slot->plugin : nullptr;
    parameters = slot ? &slot->parameters : nullptr;
    if (parameters) {
        values.resize(parameters->size());
        for (std::size_t i = 0; i < parameters->size(); ++i) {
            const int kind = (*parameters)[i].kind;
            if (kind == parainfo::continuous || kind == parainfo::stepped)
                values[i].kind = kind;
        }
    }
    stored = true;
}

void program_imp::capture(bool rename)
{
    // A slot without an instance has nothing to store: binding its program would
    // turn a program never stored into one of zeros.
    if (locked || !slot || !slot->plugin)
        return;
    // A program stored for another plug-in keeps its binding; only a first capture binds.
    if (!stored)
        bind();
    if (!plugin)
        return;
    plugin_stem = path_stem(slot->plugin_name);
    const int parameter_count = int(slot->parameters.size());
    for (int i = 0; i < plugin_imp::automation_count; ++i) {
        const int p = slot->automation[std::size_t(i)].index;
        // Automation targets outside the parameter table store 0.
        automation_values[std::size_t(i)] = p < 0 || p >= parameter_count ? 0.0f : plugin->get_parameter(p);
    }
    vst_program_hooks* vst = slot->vst_programs();
    if (vst)
        vst_program = vst->current_program();
    by_index = slot->bank_mode;
    if (parameters) {
        for (std::size_t i = 0; i < values.size() && i < parameters->size(); ++i) {
            if (values[i].kind == parainfo::continuous)
                values[i].real = plugin->get_parameter(int(i));
            else if (values[i].kind == parainfo::stepped)
                values[i].integer = plugin->get_integer_parameter(int(i));
        }
    }
    // The chunk is refreshed only for chunk plug-ins; otherwise the old chunk is kept.
    if (plugin->uses_chunks())
        chunk = stored_chunk::of(*plugin, true);
    level = slot->level;
    pan = slot->pan;
    input_a = slot->input_a;
    input_b = slot->input_b;
    output_b = slot->output_b;
    mute = slot->mute;
    solo = slot->solo;
    // Published before the name is set; the name is not part of the recall state.
    publish();
    // The name comes from the effect's current program only when the program has none or a rename
    // is asked for.
    if ((name.empty() || rename) && vst)
        set_name(vst->program_name(vst->current_program()));
    if (slot->option(lock_after_store_option)) {
        locked = true;
        post(change_program);
    }
}

void program_imp::apply()
{
    if (!slot)
        return;
    // Incremented before the snapshot is read, so publish cannot free it in between.
    recalling.fetch_add(1);
    const recall_state* r = recall.load();
    if (r) {
        // Parameters go to the plug-in the snapshot was captured from, not to the slot's current
        // one.
        plugin_interface* target = r->plugin;
        // Automation targets come from files: only those inside the parameter table reach the plug-in.
        const int parameter_count = int(slot->parameters.size());
        if (with_parameters) {
            // In bank mode only the stored program index is selected. A snapshot with index -1
            // recalls no parameters.
            if (!slot->bank_mode) {
                if (target->uses_chunks()) {
                    if (!r->chunk.empty())
                        target->set_chunk(r->chunk.pointer(), int(r->chunk.size()), true);
                } else {
                    for (std::size_t i = 0; i < r->values.size(); ++i) {
                        if (r->values[i].kind == parainfo::continuous)
                            target->set_parameter(int(i), r->values[i].real);
                        else if (r->values[i].kind == parainfo::stepped)
                            target->set_integer_parameter(int(i), r->values[i].integer);
                    }
                }
            } else if (vst_program_hooks* vst = slot->vst_programs(); vst && r->vst_program >= 0) {
                vst->set_program(r->vst_program);
            }
        } else {
            // Without parameters, only the automation targets are set from the stored automation
            // values.
            for (int i = 0; i < plugin_imp::automation_count; ++i) {
                const int p = slot->automation[std::size_t(i)].index;
                if (p >= 0 && p < parameter_count)
                    target->set_parameter(p, r->automation_values[std::size_t(i)]);
            }
        }
        if (with_settings) {
            slot->level = r->level;
            slot->pan = r->pan;
            slot->input_a = r->input_a;
            slot->input_b = r->input_b;
            slot->output_b = r->output_b;
            slot->mute = r->mute;
            slot->solo = r->solo;
        }
    }
    recalling.fetch_sub(1, std::memory_order_release);
}

void program_imp::set_name(const std::wstring& text)
{
    name = text;
    // An empty name leaves the path as it was.
    if (text.empty())
        return;
    const std::wstring folder = path_folder(path);
    const std::wstring file = safe_path_component(text);
    // The path keeps its folder, and the file part follows the name, made safe.
    path = folder.empty() ? file : folder + path_separator() + file;
}

void program_imp::set_locked(bool on)
{
    locked = on;
    post(change_program);
}

std::wstring program_imp::file_extension_for(const std::wstring& plugin_name)
{
    return make_safe_name(path_stem(plugin_name));
}

std::wstring program_imp::file_extension() const
{
    return file_extension_for(slot ? slot->plugin_name : std::wstring());
}

std::wstring program_imp::file_name(const std::wstring& chosen) const
{
    return path_without_extension(chosen) + L"." + file_extension();
}

write_result program_imp::save_file(const std::wstring& chosen)
{
    if (!slot || !slot->plugin)
        return write_result::failed(chosen, L"The slot holds no plug-in.");
    const std::wstring target = file_name(chosen);
    // Writing the body empties the path: a save that fails keeps the one the program had.
    const std::wstring kept = path;
    const write_result ok = write_archive_file(target, [&](oarchive& ar) { ar << *this; });
    if (!ok) {
        path = kept;
    } else {
        path = target;
        // Only a successful save is registered with the manager as a program file for this
        // plug-in.
        if (owner && owner->imp && owner->imp->manager)
            owner->imp->manager->add_file(info, path, manager::program, path_file_name(slot->plugin_name),
                                          keywords);
    }
    post(change_program_files);
    post(change_files);
    post(change_librarian);
    return ok;
}

bool program_imp::load_file(const std::wstring& chosen, bool* newer)
{
    if (newer)
        *newer = false;
    // An index-only read needs no plug-in, since load_body stops after the name, info and
    // keywords.
    if (!index_only && (!slot || !slot->plugin))
        return false;
    const std::wstring target = index_only ? chosen : file_name(chosen);
    std::string bytes;
    if (!read_whole_file(target, bytes))
        return false;
    // A program that does not read whole (another plug-in's, a damaged file) leaves this one as
    // it was: it is kept to be read back.
    const std::wstring kept_path = path;
    std::string before;
    if (!index_only) {
        try {
            // The current program is serialized so that a failed read can be undone. If that
            // fails, there is no rollback.
            before = write_archive_text([this](oarchive& ar) { ar << *this; });
        } catch (...) {
            before.clear();
        }
    }
    // Full loads reject a file whose stored plug-in stem differs from the slot's, compared
    // case-insensitively.
    checking_stem = !index_only;
    const bool ok = read_archive_text(
        bytes, [&](iarchive& ar) { ar >> *this; }, newer);
    checking_stem = false;
    if (ok)
        path = target;
    else if (!before.empty() && read_archive_text(before, [&](iarchive& ar) { ar >> *this; }))
        path = kept_path;
    post(change_files);
    post(change_librarian);
    return ok;
}

void program_imp::save(oarchive& ar, unsigned) const
{
    // Writes every field, newest layout included; load_body reads the later fields only from
    // versions that have them.
    ar << stored;
    if (stored) {
        ar << plugin_stem << name << info << keywords;
        ar << with_parameters.get() << with_settings.get() << automation_values;
        const std::vector<parainfo>* table = parameters;
        const int n = table ? int(table->size()) : 0;
        ar << n;
        for (int i = 0; i < n; ++i) {
            const int kind = (*table)[std::size_t(i)].kind;
            // Parameters beyond the stored values are written as a default cell.
            const value_cell cell = std::size_t(i) < values.size() ? values[std::size_t(i)] : value_cell{};
            if (kind == parainfo::continuous)
                ar << cell.real;
            else if (kind == parainfo::stepped)
                ar << cell.integer;
        }
        const int size = chunk_size();
        ar << size;
        if (size != 0)
            ar << boost::serialization::make_binary_object(chunk.pointer(), chunk.size());
        ar << level << pan << input_b << input_a << mute << solo;
        ar << vst_program << by_index;
        ar << output_b;
        ar << locked;
    }
    // Clearing path on every save is why save_file and load_file keep it themselves.
    const_cast<program_imp*>(this)->path.clear();
}

void program_imp::load(iarchive& ar, unsigned version)
{
    // reset empties the program first, so a failed read leaves only what was read before the
    // error.
    reset();
    try {
        load_body(ar, version);
    } catch (...) {
        // What was read before the error stays, and recalls see it.
        publish();
        throw;
    }
    publish();
}

void program_imp::load_body(iarchive& ar, unsigned version)
{
    bool present = false;
    ar >> present;
    if (!present) {
        path.clear();
        return;
    }
    if (version >= 16)
        ar >> plugin_stem;
    else
        plugin_stem.clear();
    ar >> name >> info;
    if (version >= 21)
        ar >> keywords;
    // An index-only read stops after the name, info and keywords.
    if (index_only)
        return;
    if (checking_stem && !plugin_stem.empty() && slot &&
        to_lower(plugin_stem) != to_lower(path_stem(slot->plugin_name)))
        throw archive_error("program of another plug-in");

    bool parameters_on = true, settings_on = false;
    ar >> parameters_on >> settings_on;
    with_parameters = parameters_on;
    with_settings = settings_on;
    std::vector<float> automation;
    ar >> automation;
    // A count other than automation_count rejects the file.
    if (automation.size() != std::size_t(plugin_imp::automation_count))
        throw archive_error("program with a wrong number of automation values");
    automation_values = automation;
    int n = 0;
    ar >> n;
    // Binds to the slot's current table, so the stored count must fit it. Example: a table of 10
    // with n 12 is rejected.
    bind();
    const std::size_t table = parameters ? parameters->size() : 0;
    if (n < 0 || std::size_t(n) > table)
        throw archive_error("program parameter count does not fit the slot");
    for (int i = 0; i < n; ++i) {
        value_cell& cell = values[std::size_t(i)];
        if (cell.kind == parainfo::continuous)
            ar >> cell.real;
        else if (cell.kind == parainfo::stepped)
            ar >> cell.integer;
    }
    int size = 0;
    ar >> size;
    if (size < 0)
        throw archive_error("negative chunk size");
    if (size > 0) {
        // The count is checked before the buffer is allocated, so a huge stored size is refused
        // before memory is taken.
        ar.check_count(std::uint64_t(size));
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        boost::serialization::binary_object block(bytes.data(), bytes.size());
        ar >> block;
        chunk.assign(bytes.data(), bytes.size());
    }
    ar >> level >> pan >> input_b >> input_a >> mute >> solo;
    if (version >= 2)
        ar >> vst_program >> by_index;
    if (version >= 3)
        ar >> output_b;
    if (version >= 23)
        ar >> locked;
    // The archive's own location is set by the caller, not here.
    path.clear();
}

} // namespace tessaro
