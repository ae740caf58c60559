/*
 * Builds the AEffect record the host sees and connects it back to this object: each static
 * procedure finds the object through the record's object pointer and calls its virtual member, so
 * a derived effect only overrides members. The dispatcher turns opcodes into those calls, deletes
 * the object on close, and never lets an exception reach the host. The call_host wrappers carry
 * the other direction, with a missing host callback read as 0.
 */
#include "vst_shell/vst_effect_base.h"

#include <cstring>
#include <utility>

namespace tessaro
{

using namespace vst2;

vst_effect_base::vst_effect_base(audioMasterCallback host, int programs, int parameters) : host(host)
{
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatcher_proc;
    effect.process = process_proc;
    effect.setParameter = set_parameter_proc;
    effect.getParameter = get_parameter_proc;
    effect.numPrograms = programs;
    effect.numParams = parameters;
    effect.numInputs = 1;
    effect.numOutputs = 2;
    effect.ioRatio = 1.0f;
    // Every static procedure below finds this instance through this pointer; nothing else links
    // the record to the object.
    effect.object = this;
    effect.uniqueID = make_magic('N', 'o', 'E', 'f');
    effect.version = 1;
    effect.processReplacing = process_replacing_proc;
}

vst_effect_base::~vst_effect_base() = default;

// The has-editor flag follows the pointer, so a null editor clears it and the editor opcodes then
// answer 0.
void vst_effect_base::set_editor(std::unique_ptr<vst_editor_base> e)
{
    editor_ = std::move(e);
    if (editor_)
        effect.flags |= effFlagsHasEditor;
    else
        effect.flags &= ~effFlagsHasEditor;
}

vst_effect_base* vst_effect_base::from(AEffect* e)
{
    return e ? static_cast<vst_effect_base*>(e->object) : nullptr;
}

// Copies at most size - 1 bytes and always terminates; text must not be null because strlen reads
// it.
void vst_effect_base::write_text(char* buffer, std::size_t size, const char* text)
{
    if (!buffer || size == 0)
        return;
    std::size_t n = std::strlen(text);
    // Example: "abé" is 4 bytes (a, b, C3, A9) and size is 4, so n starts at 3; text[3] is the
    // continuation byte A9, so n drops to 2 and "ab" is written.
    if (n >= size) {
        n = size - 1;
        // Never end inside a UTF-8 character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// By default there is no state to save: a null pointer and size 0.
int vst_effect_base::get_chunk(void** data, bool)
{
    if (data)
        *data = nullptr;
    return 0;
}

// With no host callback every request answers 0, which the wrappers below read as null or false.
VstIntPtr vst_effect_base::call_host(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return host ? host(&effect, opcode, index, value, ptr, opt) : 0;
}

// The mask tells the host which fields to fill; the pointer is null when the host gives none.
VstTimeInfo* vst_effect_base::get_time_info(int mask)
{
    return reinterpret_cast<VstTimeInfo*>(call_host(audioMasterGetTime, 0, mask));
}

void vst_effect_base::want_events(int on)
{
    call_host(audioMasterWantMidi, 0, on);
}

bool vst_effect_base::size_window(int width, int height)
{
    // The width travels in the index argument and the height in the value argument.
    return call_host(audioMasterSizeWindow, width, height) != 0;
}

VstIntPtr vst_effect_base::dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // The pointer is only read as text by the string opcodes; each passes the matching length
    // limit to its member.
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effGetProgram:
        return 0;
    case effGetProgramName:
        get_program_name(text, kVstMaxProgNameLen);
        return 0;
    case effGetParamLabel:
        get_parameter_label(index, text, kVstMaxParamStrLen);
        return 0;
    case effGetParamDisplay:
        get_parameter_display(index, text, kVstMaxParamStrLen);
        return 0;
    case effGetParamName:
        get_parameter_name(index, text, kVstMaxParamStrLen);
        return 0;
    case effSetSampleRate:
        set_sample_rate(opt);
        return 0;
    case effSetBlockSize:
        set_block_size(int(value));
        return 0;
    case effMainsChanged:
        // A nonzero value resumes and zero suspends.
        value ? resume() : suspend();
        return 0;
    case effGetChunk:
        // The index is passed on only as a flag, nonzero meaning true.
        return get_chunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        return set_chunk(ptr, int(value), index != 0);
    case effProcessEvents:
        return process_events(static_cast<VstEvents*>(ptr));
    case effGetProgramNameIndexed:
        return get_program_name_indexed(int(value), index, text, kVstMaxProgNameLen) ? 1 : 0;
    case effGetInputProperties:
        return get_input_properties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return get_output_properties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return get_plug_category();
    case effGetEffectName:
        return get_effect_name(text, kVstMaxEffectNameLen) ? 1 : 0;
    case effGetVendorString:
        return get_vendor_string(text, kVstMaxVendorStrLen) ? 1 : 0;
    case effGetProductString:
        return get_product_string(text, kVstMaxProductStrLen) ? 1 : 0;
    case effGetVendorVersion:
        return get_vendor_version();
    case effEditGetRect:
        // Without an editor this answers 0, whatever the rectangle pointer.
        return editor_ && editor_->get_rect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor_ && editor_->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor_)
            editor_->close();
        return 0;
    case effEditIdle:
        if (editor_)
            editor_->idle();
        return 0;
    case effCanDo:
        // A null query string answers 0 without calling can_do.
        return text ? can_do(text) : 0;
    case effGetVstVersion:
        return 2400;
    default:
        return 0;
    }
}

VstIntPtr vst_effect_base::dispatcher_proc(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt)
{
    vst_effect_base* self = from(e);
    if (!self)
        return 0;
    // Close is handled before dispatch because it deletes the object that holds the record;
    // neither may be used after this returns.
    if (opcode == effClose) {
        delete self;
        return 1;
    }
    // Any exception from a member becomes the answer 0.
    try {
        return self->dispatch(opcode, index, value, ptr, opt);
    } catch (...) {
        // Nothing may unwind into the host.
        return 0;
    }
}

void vst_effect_base::process_proc(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    // A record without an object leaves the buffers untouched.
    if (vst_effect_base* self = from(e))
        self->process(inputs, outputs, frames);
}

void vst_effect_base::process_replacing_proc(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    if (vst_effect_base* self = from(e))
        self->process_replacing(inputs, outputs, frames);
}

void vst_effect_base::set_parameter_proc(AEffect* e, VstInt32 index, float value)
{
    if (vst_effect_base* self = from(e))
        self->set_parameter(index, value);
}

float vst_effect_base::get_parameter_proc(AEffect* e, VstInt32 index)
{
    vst_effect_base* self = from(e);
    // A record without an object reads every parameter as 0.
    return self ? self->get_parameter(index) : 0.0f;
}

} // namespace tessaro
