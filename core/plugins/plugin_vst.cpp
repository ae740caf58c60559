/*
 * Adapts one hosted VST 2 effect to the plug-in interface by turning each query and command into
 * an effect dispatcher call through imp, which owns the effect, its pins, kept program names and
 * the block lock. Every call that returns a wchar_t pointer builds it in imp->text, so the pointer
 * lasts only until the next such call on the same adapter. Sample rate and block size changes are
 * bracketed by mains_off and mains_on. Chunk, program and preset calls keep imp->program_names in
 * step with the effect, taking effect_hold or deferring work to the idle pass depending on whether
 * a block is running.
 */
#include "core/plugins/plugin_vst.h"

#include "core/plugins/host_interface.h"
#include "core/plugins/plugin_vst_editor.h"
#include "core/plugins/plugin_vst_environment.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/slot_hold.h"
#include "core/plugins/vst_page_maker.h"
#include "platform/archive.h"
#include "platform/text.h"
#include "platform/utf.h"

#include <cstdint>
#include <cstdio>

namespace tessaro
{

using namespace vst2;

namespace
{

// A text the effect wrote into a zeroed buffer of 256 bytes, terminated whatever it wrote.
std::wstring effect_text(char (&buffer)[256])
{
    // Forcing the last byte to zero keeps the conversion bounded when an effect fills all 256
    // bytes without a terminator.
    buffer[sizeof buffer - 1] = 0;
    return from_utf8(buffer);
}

bool can_do(plugin_vst_imp& imp, const char* question)
{
    char text[64] = {};
    std::snprintf(text, sizeof text, "%s", question);
    // Any answer other than -1 counts as yes, including 0; a question longer than 63 characters is
    // cut to fit the buffer.
    return imp.dispatch(effCanDo, 0, 0, text) != -1;
}

} // namespace

plugin_vst::plugin_vst(host_interface* host, instance* application)
    : imp(std::make_unique<plugin_vst_imp>(this, host, application))
{
}

plugin_vst::~plugin_vst()
{
    // An editor still open on the effect closes before the effect does.
    plugin_vst_editor::detach(this);
}

const wchar_t* plugin_vst::id()
{
    imp->text = L"VST ";
    const VstInt32 unique = imp->effect ? imp->effect->uniqueID : 0;
    // Adds uniqueID's bytes from the most significant down and stops at the first zero byte;
    // 0x41424344 gives "VST ABCD", and no effect or an ID of 0 gives "VST ".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(static_cast<std::uint32_t>(unique) >> shift);
        if (!c)
            break;
        imp->text += static_cast<wchar_t>(c);
    }
    return imp->text.c_str();
}

bool plugin_vst::is_effect()
{
    // The effect's object field belongs to the plug-in (plug-ins built without the
    // classic C++ base leave it null), so the category alone decides.
    return imp->effect && imp->dispatch(effGetPlugCategory) != kPlugCategSynth;
}

bool plugin_vst::has_editor()
{
    return imp->effect && (imp->effect->flags & effFlagsHasEditor);
}

widget* plugin_vst::create_editor()
{
    return vst_page_maker::make(this);
}

bool plugin_vst::receives_midi()
{
    return can_do(*imp, "receiveVstMidiEvent");
}

bool plugin_vst::sends_midi()
{
    return can_do(*imp, "sendVstMidiEvent");
}

int plugin_vst::input_count()
{
    return static_cast<int>(imp->input_pins.size());
}

int plugin_vst::input_channels(int bus)
{
    // A bus outside the range gives 0 channels, as the name lookups below give an empty name.
    return bus >= 0 && bus < input_count() ? imp->input_pins[static_cast<std::size_t>(bus)].channels : 0;
}

const wchar_t* plugin_vst::input_name(int bus)
{
    return bus >= 0 && bus < input_count() ? imp->input_pins[static_cast<std::size_t>(bus)].name.c_str()
                                           : L"";
}

int plugin_vst::output_count()
{
    return static_cast<int>(imp->output_pins.size());
}

int plugin_vst::output_channels(int bus)
{
    return bus >= 0 && bus < output_count() ? imp->output_pins[static_cast<std::size_t>(bus)].channels : 0;
}

const wchar_t* plugin_vst::output_name(int bus)
{
    return bus >= 0 && bus < output_count() ? imp->output_pins[static_cast<std::size_t>(bus)].name.c_str()
                                            : L"";
}

void plugin_vst::set_sample_rate(int rate)
{
    // The rate reaches the effect only while it is switched off, then processing restarts with the
    // new rate.
    mains_off();
    imp->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    mains_on();
}

void plugin_vst::idle()
{
    imp->idle();
}

void plugin_vst::idle_later()
{
    // Effects that stopped asking for idle calls raise no request, so the GUI tick is left alone.
    if (imp->needs_idle)
        imp->environment->request_idle();
}

void plugin_vst::set_block_size(int frames)
{
    mains_off();
    imp->dispatch(effSetBlockSize, 0, frames);
    mains_on();
}

int plugin_vst::parameter_count()
{
    return imp->effect ? imp->effect->numParams : 0;
}

const wchar_t* plugin_vst::parameter_name(int n)
{
    char buffer[256] = {};
    if (n >= 0 && n < parameter_count())
        imp->dispatch(effGetParamName, n, 0, buffer);
    imp->text = effect_text(buffer);
    if (imp->text.empty())
        imp->text = format_wstring(L"Parameter %d", n + 1);
    return imp->text.c_str();
}

const wchar_t* plugin_vst::parameter_display(int n)
{
    char buffer[256] = {};
    if (n >= 0 && n < parameter_count())
        imp->dispatch(effGetParamDisplay, n, 0, buffer);
    imp->text = effect_text(buffer);
    if (imp->text.empty())
        imp->text = format_wstring(L"%.4f", static_cast<double>(get_parameter(n)));
    return imp->text.c_str();
}

float plugin_vst::get_parameter(int n)
{
    return imp->get_parameter(n);
}

void plugin_vst::set_parameter(int n, float value)
{
    imp->set_parameter(n, value);
}

bool plugin_vst::uses_chunks()
{
    return imp->effect && (imp->effect->flags & effFlagsProgramChunks);
}

int plugin_vst::get_chunk(void** data, bool preset)
{
    if (!data)
        return 0;
    *data = nullptr;
    const VstIntPtr n = imp->dispatch(effGetChunk, preset ? 1 : 0, 0, data);
    // A non-positive size, one beyond int, or a null pointer all give 0 with *data null, so a
    // caller never sees a half-valid pair.
    if (n <= 0 || n > INT32_MAX || !*data) {
        *data = nullptr;
        return 0;
    }
    return static_cast<int>(n);
}

void plugin_vst::set_chunk(void* data, int size, bool preset)
{
    if (!data || size < 0)
        return;
    // Either test means the call is inside processing, where neither effect_hold nor allocation is
    // allowed.
    const bool in_block = block_gate::in_block() || imp->on_processing_thread();
    if (!preset && !in_block) {
        // A bank chunk replaces the effect's programs, as a bank file does: no block of its slot
        // meets that, and their kept names follow the new bank.
        plugin_vst_imp::effect_hold hold(*imp);
        imp->dispatch(effSetChunk, 0, size, data);
        imp->program_names.bank_replaced(std::string(static_cast<const char*>(data), std::size_t(size)), true,
                                         program_count());
        return;
    }
    // Reached for a preset in any context and for a bank inside a block; a bank set here leaves
    // the kept names as they are.
    imp->dispatch(effSetChunk, preset ? 1 : 0, size, data);
    if (!preset)
        return;
    // A program chunk changes the current program and may rename it: its kept name follows, for
    // when another program is current. A block neither waits nor allocates for that.
    const int current = current_program();
    if (in_block) {
        // A fixed stack buffer, so nothing is allocated on the processing path.
        char name[256] = {};
        imp->dispatch(effGetProgramName, 0, 0, name);
        name[sizeof name - 1] = 0;
        // When the change cannot be recorded in the block, the idle pass finishes it later.
        if (imp->program_names.renamed_in_block(current, name))
            imp->environment->request_idle();
    } else {
        imp->program_names.rename(current, imp->current_program_name());
    }
}

void plugin_vst::process(transport_state*, float** inputs, float** outputs, int frames)
{
    imp->process(inputs, outputs, frames);
}

void plugin_vst::mains_off()
{
    // effStopProcess only exists for effects reporting version 2300 or later, so older ones
    // receive just the mains switch.
    if (imp->vst_version >= 2300)
        imp->dispatch(effStopProcess);
    imp->dispatch(effMainsChanged, 0, 0);
}

void plugin_vst::mains_on()
{
    // Outside any block: make room for the events the last blocks wanted to carry.
    imp->grow_events();
    imp->dispatch(effMainsChanged, 0, 1);
    // Processing restarts in the reverse order of mains_off: mains first, then effStartProcess.
    if (imp->vst_version >= 2300)
        imp->dispatch(effStartProcess);
}

lock& plugin_vst::block_lock()
{
    return imp->processing;
}

host_interface* plugin_vst::host() const
{
    return imp->host;
}

int plugin_vst::program_count() const
{
    return imp->effect ? imp->effect->numPrograms : 0;
}

int plugin_vst::current_program()
{
    return static_cast<int>(imp->dispatch(effGetProgram));
}

void plugin_vst::set_program(int n)
{
    imp->dispatch(effSetProgram, 0, n);
    // The host is told after the effect has switched, so it reads the new program.
    if (imp->host)
        imp->host->program_changed();
}

std::wstring plugin_vst::program_name(int n)
{
    // The effect's indexed name wins; for the current program its live name comes next, and only
    // other programs fall back to the kept names.
    if (std::optional<std::wstring> indexed = indexed_program_name(n))
        return *indexed;
    if (n == current_program())
        return imp->current_program_name();
    return imp->program_names.find(*this, n).value_or(std::wstring());
}

std::optional<std::wstring> plugin_vst::indexed_program_name(int n)
{
    char buffer[256] = {};
    // An effect that answers 0 does not support indexed names; an effect that answers nonzero with
    // an empty name still gives an empty string rather than none.
    if (n < 0 || n >= program_count() || !imp->dispatch(effGetProgramNameIndexed, n, 0, buffer))
        return std::nullopt;
    return effect_text(buffer);
}

void plugin_vst::set_program_name(const std::wstring& name)
{
    imp->set_program_name(name);
}

bool plugin_vst::load_preset_file(const std::wstring& path)
{
    return imp->load_preset_file(path);
}

write_result plugin_vst::save_preset_file(const std::wstring& path)
{
    return imp->save_preset_file(path);
}

bool plugin_vst::load_bank_file(const std::wstring& path)
{
    return imp->load_bank_file(path);
}

write_result plugin_vst::save_bank_file(const std::wstring& path)
{
    return imp->save_bank_file(path);
}

} // namespace tessaro
