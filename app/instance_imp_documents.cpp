// The file commands on the selected slot, its current program, plug-in libraries and MIDI files.
#include "app/constants.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/program_imp.h"
#include "platform/dialogs.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// Bit passed to option() after a plug-in loads: when it is set, load_plugin imports the plug-in's
// own programs into the slot.
constexpr int option_presets_on_load = 3;
// Bit passed to option() after a plug-in loads: when it is set, load_plugin opens the slot's
// editor once the slot chain is updated.
constexpr int option_editor_on_load = 5;

} // namespace

void instance_imp::load_slot(const std::wstring& path, bool next)
{
    if (!project)
        return;
    track_imp& t = project->current_track();
    // With next set and Ctrl not held, select_slot(-1) runs first, and the file goes into
    // whichever slot that call leaves selected; otherwise it goes into the slot already selected.
    if (next && !ctrl_held())
        t.select_slot(-1);
    set_busy(true);
    t.selected_slot_ref().load_file(path);
    // The slot chain is rebuilt after every load attempt, because load_file's result is not looked
    // at here.
    t.update_slot_chain();
    set_busy(false);
}

void instance_imp::save_slot(const std::wstring& path)
{
    if (!project)
        return;
    set_busy(true);
    project->current_track().selected_slot_ref().save_file(path);
    set_busy(false);
}

void instance_imp::reset_slot()
{
    if (project)
        project->current_track().selected_slot_ref().unload_plugin(false, true);
}

void instance_imp::load_program(const std::wstring& path)
{
    if (!project)
        return;
    // A slot without a current program returns before set_busy, so the cursor never changes.
    program_imp* p = project->current_track().selected_slot_ref().current_program();
    if (!p)
        return;
    set_busy(true);
    // apply runs only when load_file returns true.
    if (p->load_file(path))
        p->apply();
    set_busy(false);
}

void instance_imp::save_program(const std::wstring& path)
{
    if (!project)
        return;
    program_imp* p = project->current_track().selected_slot_ref().current_program();
    if (!p)
        return;
    set_busy(true);
    p->save_file(path);
    set_busy(false);
}

void instance_imp::reset_program()
{
    if (!project)
        return;
    // Resets at once, with no busy cursor and no question asked.
    if (program_imp* p = project->current_track().selected_slot_ref().current_program())
        p->reset();
}

void instance_imp::import_midi(const std::wstring& path, bool next)
{
    if (!project)
        return;
    track_imp& t = project->current_track();
    // The platform reports no Shift state, so an import always replaces the clip's events.
    if (next && !ctrl_held())
        t.select_clip(-1);
    set_busy(true);
    // The false argument means the file's events are not merged into the clip.
    t.current_clip_ref().import_midi_file(path, false);
    set_busy(false);
}

void instance_imp::export_midi(const std::wstring& path)
{
    if (!project)
        return;
    set_busy(true);
    project->current_track().current_clip_ref().export_midi_file(path);
    set_busy(false);
}

// Returns whether the plug-in loaded. A failure shows an information box with owner 0 and leaves
// the slot chain as it was.
bool instance_imp::load_plugin(const std::wstring& name, bool next)
{
    if (!project)
        return false;
    track_imp& t = project->current_track();
    if (next && !ctrl_held())
        t.select_slot(-1);
    set_busy(true);
    plugin_imp& slot = t.selected_slot_ref();
    const bool loaded = slot.load_plugin(name, true);
    if (loaded) {
        if (option(option_presets_on_load))
            slot.import_plugin_programs();
        t.update_slot_chain();
        if (option(option_editor_on_load))
            slot.show_editor(true);
    } else {
        show_message_box(0, L"Information", L"The VST plugin could not be loaded!\n\n" + name,
                         box_information);
    }
    set_busy(false);
    return loaded;
}

// Kinds: 0 project (always), 1 track (used or named), 2 slot (has a plug-in), 3 program (the
// plug-in uses chunks or has at least one parameter), 4 clip (has events). Any other kind gives
// false.
bool instance_imp::can_save(int kind)
{
    if (!project)
        return false;
    track_imp& t = project->current_track();
    switch (kind) {
    case 0:
        return true;
    case 1:
        return t.is_used() || !t.name.empty();
    case 2:
        return t.selected_slot_ref().plugin != nullptr;
    case 3: {
        plugin_interface* p = t.selected_slot_ref().plugin;
        return p && (p->uses_chunks() || p->parameter_count() > 0);
    }
    case 4:
        return t.current_clip_ref().has_events();
    default:
        return false;
    }
}

std::wstring instance_imp::program_extension()
{
    if (!project)
        return {};
    // Takes the stem of the selected slot's plug-in name, passes it through make_safe_name, then
    // lowercases it. Gives an empty string without a project.
    return to_lower(make_safe_name(path_stem(project->current_track().selected_slot_ref().plugin_name)));
}

} // namespace tessaro
