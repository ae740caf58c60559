#include "vst_shell/vst.h"

#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "platform/worker_thread.h"
#include "gui/main/gui_imp.h"
#include "platform/archive.h"
#include "platform/lock.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "vst_shell/instance_platform_vst.h"
#include "vst_shell/vst_editor.h"

#include <cstdio>
#include <cstddef>
#include <cstring>
#include <utility>

namespace tessaro
{

using namespace vst2;

namespace
{

// Settings option: the plug-in asks for host sync off at start-up.
constexpr int option_host_sync_off = 9;

std::string constant_text(int n)
{
    return to_utf8(get_constant(n));
}

} // namespace

vst::vst(audioMasterCallback host, const std::wstring& data_folder, const std::wstring& program_stem,
         const std::wstring& startup_problem)
    : vst_effect_base(host, 1, 128)
{
    auto devices = std::make_unique<instance_platform_vst>(data_folder);
    platform = devices.get();
    instance_config config;
    config.data_folder = data_folder;
    config.plugin_build = true;
    config.program_stem = program_stem;
    config.platform = std::move(devices);
    application = std::make_unique<instance>(std::move(config));
    instance_imp& app = *application->imp;

    last_host_position = 0.0;
    app.main_plugin = this;
    // The host owns its buffers between calls and may hand them over holding anything (its
    // inputs, another plug-in's sound): every channel no track writes is cleared in every block.
    if (app.project)
        app.project->outputs_overwritten = true;
    // Both builds replace the host's output buffers; hosts refuse an effect that does not say so.
    effect.flags |= effFlagsCanReplacing;
    if (application->fx_build) {
        effect.flags &= ~effFlagsIsSynth;
        effect.uniqueID = make_magic('V', 'M', 'T', '!');
    } else {
        effect.flags |= effFlagsIsSynth;
        effect.uniqueID = make_magic('V', 'M', 'T', '1');
    }
    input_channels = app.settings->imp->host_inputs;
    output_channels = app.settings->imp->host_outputs;
    effect.flags |= effFlagsProgramChunks;
    effect.numInputs = input_channels;
    effect.numOutputs = output_channels;

    platform->set_channels(input_channels, output_channels);
    input_copy.resize(std::size_t(input_channels));
    input_pointers.resize(std::size_t(input_channels));
    output_pointers.resize(std::size_t(output_channels));
    met_inputs.resize(std::size_t(input_channels));
    met_outputs.resize(std::size_t(output_channels));
    reserve_inputs(block_size);
    engine_frames.store(block_size, std::memory_order_relaxed);
    out_events.resize(std::size_t(instance_platform_vst::outgoing_capacity));
    out_list.assign(offsetof(VstEvents, events) +
                        sizeof(VstEvent*) * std::size_t(instance_platform_vst::outgoing_capacity),
                    0);
    project_imp& p = *app.project;
    p.engine.set_midi_input(platform);
    if (app.option(option_host_sync_off))
        p.request_host_sync(false);
    {
        lock_scope hold(*p.project_lock);
        platform->set_sample_rate(sample_rate);
        platform->set_block_size(block_size);
        p.set_sample_rate(sample_rate);
        p.update_block_size();
        p.rebuild_track_order();
    }
    set_editor(std::make_unique<editor>(*this));
    if (!startup_problem.empty())
        tell(L"Initialization Error", startup_problem);
}

void vst::tell(const std::wstring& caption, const std::wstring& text)
{
    // One line: each run of line feeds (a box's blank lines) becomes one space.
    std::string line;
    char last = 0;
    for (const char c : to_utf8(caption + L": " + text)) {
        if (c != '\n')
            line += c;
        else if (last != '\n')
            line += ' ';
        last = c;
    }
    line += "\n";
    if (application)
        application->write_log(line.c_str());
    std::fputs(("Tessaro: " + line).c_str(), stderr);
    notice(caption, text);
}

void vst::notice(const std::wstring& caption, const std::wstring& text)
{
    std::lock_guard<std::mutex> hold(notice_lock);
    notices.emplace_back(caption, text);
}

std::vector<std::pair<std::wstring, std::wstring>> vst::take_notices()
{
    std::lock_guard<std::mutex> hold(notice_lock);
    return std::exchange(notices, {});
}

bool vst::has_notices()
{
    std::lock_guard<std::mutex> hold(notice_lock);
    return !notices.empty();
}

vst::~vst()
{
    if (platform) {
        const int in = platform->take_dropped();
        const int out = platform->take_dropped_outgoing() + dropped_sent.exchange(0);
        if (in > 0 || out > 0)
            tell(L"MIDI", format_wstring(L"%d events from the host and %d events for the host were dropped: "
                                         L"more arrived in one block than the plug-in holds.",
                                         in, out));
    }
    // A command waiting for a dialog's answer ends as cancelled while its window is still there.
    if (auto* open_editor = static_cast<editor*>(get_editor()); open_editor && gui)
        open_editor->call_off_dialogs();
    gui.reset();
    if (application && application->imp) {
        lock_scope hold(application->imp->worker_gate);
        application->imp->main_plugin = nullptr;
    }
    application.reset();
}

gui_imp& vst::main_window()
{
    if (!gui) {
        platform->ensure_skin();
        gui = std::make_unique<gui_imp>(this, application.get(), true);
    }
    return *gui;
}

project_imp* vst::project() const
{
    return application && application->imp ? application->imp->project.get() : nullptr;
}

void vst::set_parameter(int, float) {}

float vst::get_parameter(int)
{
    return 0.0f;
}

void vst::get_parameter_name(int index, char* text, std::size_t size)
{
    // Host buffers hold 7 characters: "Par 0" to "Par 127" stay distinct.
    write_text(text, size, format_string("Par %d", index).c_str());
}

void vst::get_parameter_display(int, char* text, std::size_t size)
{
    write_text(text, size, format_string("%.3f", 0.0).c_str());
}

void vst::get_program_name(char* text, std::size_t size)
{
    write_text(text, size, constant_text(1).c_str());
}

bool vst::get_program_name_indexed(int, int, char* text, std::size_t size)
{
    write_text(text, size, constant_text(1).c_str());
    return true;
}

int vst::get_chunk(void** data, bool)
{
    // The rack is the user's work: the host's session keeps the project archive, the same bytes a
    // project file holds. A chunk set and not loaded yet is what the session holds meanwhile, and
    // one that did not load is what it keeps until the rack is changed here.
    if (data)
        *data = nullptr;
    project_imp* p = project();
    if (!p || !data)
        return 0;
    std::shared_ptr<const std::string> pending;
    {
        std::lock_guard<std::mutex> hold(chunk_lock);
        pending = newest_chunk;
    }
    std::string bytes;
    if (pending) {
        bytes = *pending;
    } else {
        try {
            // Hosts save while they play: the archive is written as the standalone program saves,
            // without the project lock, so that no block goes silent meanwhile. The engine changes
            // nothing the archive reads but in relaxed fields and under the player locks, which the
            // clips take one at a time while they copy their events. The copy changes nothing, but
            // the paths and the clips' undo histories are held back while it is written: the worker
            // gate keeps the window's edits and the worker's loads out until they are given back.
            lock_scope gate(application->imp->worker_gate);
            if (!session_kept(*p, bytes))
                bytes = p->archive_copy();
        } catch (...) {
            tell(L"Session", L"The project could not be written into the host's session.");
            return 0;
        }
    }
    std::lock_guard<std::mutex> hold(chunk_lock);
    chunk = std::move(bytes);
    *data = chunk.data();
    return int(chunk.size());
}

bool vst::session_kept(project_imp& p, std::string& bytes)
{
    {
        std::lock_guard<std::mutex> hold(chunk_lock);
        if (!refused_chunk)
            return false;
    }
    // Selecting, editing, loading: whatever the session would hold of the rack counts as a change;
    // the host's transport does not.
    const std::string rack = p.rack_copy();
    std::lock_guard<std::mutex> hold(chunk_lock);
    if (refused_chunk && rack == rack_at_refusal) {
        bytes = *refused_chunk;
        return true;
    }
    refused_chunk.reset();
    rack_at_refusal.clear();
    application->write_log(
        "Session: The rack was changed: the host's session holds it from now on, in place of "
        "the project it held that could not be loaded.\n");
    return false;
}

int vst::set_chunk(void* data, int size, bool)
{
    project_imp* p = project();
    if (!p)
        return 0;
    const std::wstring kept = L"The rack is left as it was.";
    if (!data || size <= 0) {
        tell(L"Session", L"The host's session holds no project for this plug-in (an empty chunk). " + kept);
        return 0;
    }
    if (std::size_t(size) > max_chunk_bytes) {
        tell(L"Session", format_wstring(L"The host's session holds %d bytes for this plug-in, more than any "
                                        L"project. ",
                                        size) +
                             kept);
        return 0;
    }
    auto bytes = std::make_shared<const std::string>(static_cast<const char*>(data), std::size_t(size));
    // What is not a project is refused at once, and kept by the worker as what the session holds.
    const bool project_text = is_archive_text(*bytes);
    {
        std::lock_guard<std::mutex> hold(chunk_lock);
        newest_chunk = std::move(bytes);
    }
    // The worker reads it in place of the running project, which plays on meanwhile.
    application->imp->worker->wake();
    return project_text ? 1 : 0;
}

bool vst::keep_refused(const std::shared_ptr<const std::string>& bytes, project_imp& p)
{
    std::string rack;
    try {
        rack = p.rack_copy();
    } catch (...) {
        // Without the rack to compare, no later edit could be told apart: the session takes the rack.
        rack.clear();
    }
    std::lock_guard<std::mutex> hold(chunk_lock);
    if (newest_chunk != bytes)
        return false;
    newest_chunk.reset();
    if (rack.empty())
        return false;
    refused_chunk = bytes;
    rack_at_refusal = std::move(rack);
    return true;
}

void vst::worker_job()
{
    std::shared_ptr<const std::string> bytes;
    {
        std::lock_guard<std::mutex> hold(chunk_lock);
        bytes = newest_chunk;
    }
    project_imp* p = project();
    if (!bytes || !p)
        return;
    instance_imp& app = *application->imp;
    // What the notice says of the session is only said when it holds: the bytes were kept.
    auto left = [&](bool kept) {
        return std::wstring(L"The rack is left as it was") +
               (kept ? L", and the host's session keeps what it holds until the rack is changed in this "
                       L"plug-in."
                     : L".");
    };
    if (!is_archive_text(*bytes)) {
        const bool kept = keep_refused(bytes, *p);
        tell(L"Session", L"The host's session holds no project for this plug-in. " + left(kept));
        return;
    }
    bool newer = false;
    bool loaded = project_imp::reads_as_project(*bytes, &newer);
    if (loaded)
        loaded = app.load_project_bytes(L"", *bytes, true);
    if (loaded) {
        std::lock_guard<std::mutex> hold(chunk_lock);
        if (newest_chunk == bytes)
            newest_chunk.reset();
        // The session holds the rack loaded from it.
        refused_chunk.reset();
        rack_at_refusal.clear();
        return;
    }
    const bool kept = keep_refused(bytes, *p);
    if (newer)
        tell(L"Session", L"The project in the host's session could not be loaded. " +
                             instance_imp::refused_as_newer(true) +
                             (kept ? L" The host's session keeps that project as it was until the rack is "
                                     L"changed in this plug-in."
                                   : L""));
    else
        tell(L"Session",
             L"The project in the host's session could not be loaded: it is damaged or incomplete. " +
                 left(kept));
}

void vst::resume()
{
    want_events(1);
}

bool vst::pin_properties(int index, int count, VstPinProperties* props)
{
    if (index < 0 || index >= count || !props)
        return false;
    const int pair = index / 2 + 1;
    write_text(props->label, sizeof props->label,
               format_string("%s LR%d", constant_text(1).c_str(), pair).c_str());
    write_text(props->shortLabel, sizeof props->shortLabel, format_string("LR%d", pair).c_str());
    props->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool vst::get_input_properties(int index, VstPinProperties* props)
{
    return pin_properties(index, input_channels, props);
}

bool vst::get_output_properties(int index, VstPinProperties* props)
{
    return pin_properties(index, output_channels, props);
}

int vst::get_plug_category()
{
    return application->fx_build ? kPlugCategEffect : kPlugCategSynth;
}

bool vst::get_effect_name(char* text, std::size_t size)
{
    write_text(text, size, constant_text(application->fx_build ? 2 : 1).c_str());
    return true;
}

bool vst::get_product_string(char* text, std::size_t size)
{
    return get_effect_name(text, size);
}

bool vst::get_vendor_string(char* text, std::size_t size)
{
    write_text(text, size, constant_text(0).c_str());
    return true;
}

int vst::get_vendor_version()
{
    return 1000;
}

int vst::can_do(const char* text)
{
    static const char* const answered[] = {"receiveVstMidiEvent", "sendVstMidiEvent", "receiveVstTimeInfo",
                                           "plugAsChannelInsert", "plugAsSend"};
    for (const char* known : answered)
        if (std::strcmp(text, known) == 0)
            return 1;
    return -1;
}

} // namespace tessaro
