// A small VST 2 plug-in for the host tests, built twice: as an instrument
// (TEST_VST_INSTRUMENT: MIDI in and out, program chunks, an editor, three output
// pins with properties, entry "VSTPluginMain") and as an effect (three inputs
// without pin properties, parameter programs, accumulating process only, entry
// "main"). Every dispatcher call is logged in the instance's state.
#include "tests/vstplugins/test_vst_state.h"
#ifdef TEST_VST_INSTRUMENT
#include "tests/vstplugins/test_vst_editor.h"
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace vst2;

namespace
{

#ifdef TEST_VST_INSTRUMENT
constexpr bool instrument = true;
constexpr int param_count = 3;
constexpr int program_count = 4;
const char* const program_names[program_count] = {"Init", "Bright Lead", "Warm Pad", "Bass"};
const char* const param_names[param_count] = {"Cutoff", "Volume", ""};
#else
constexpr bool instrument = false;
constexpr int param_count = 2;
constexpr int program_count = 3;
const char* const program_names[program_count] = {"Clean", "Loud", "Quiet"};
const char* const param_names[param_count] = {"Gain", "Mix"};
#endif

struct program {
    char name[kVstMaxProgNameLen] = {};
    float params[param_count] = {};

    // Hosts set parameters from the audio thread and read them from the window's.
    float get(int n) { return std::atomic_ref<float>(params[n]).load(std::memory_order_relaxed); }
    void set(int n, float value)
    {
        std::atomic_ref<float>(params[n]).store(value, std::memory_order_relaxed);
    }
};

struct plugin {
    AEffect effect{};
    test_vst::state state;
    program programs[program_count];
    program made[program_count];
    int current = 0;
    std::string chunk;
    int held_notes = 0;
    // Notes let go while the sustain pedal is down sound on until it comes up.
    int sustained_notes = 0;
    bool pedal_down = false;
    // The pitch wheel, 0..16383, bends the square wave's period as a synth's pitch.
    int wheel = 8192;
    // The instrument starts sounding at the frame of the note-on that ends a silence.
    int sound_from = 0;
    // Frames of release still to sound after the last note ended.
    int release_left = 0;
#ifdef TEST_VST_INSTRUMENT
    test_vst::x11_editor editor;
    void editor_idle();
#endif

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void process(float** inputs, float** outputs, int frames, bool replacing);
    void call_host_in_process();
};

void copy_text(void* ptr, const std::string& text, std::size_t room)
{
    const std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(ptr, text.data(), n);
    static_cast<char*>(ptr)[n] = 0;
}

// Chunks hold the programs as raw records: one for a preset, all for a bank.
std::string make_chunk(const program* first, int count)
{
    return std::string(reinterpret_cast<const char*>(first), sizeof(program) * count);
}

VstIntPtr plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (opcode == effVendorSpecific && index == test_vst::state_request)
        return reinterpret_cast<VstIntPtr>(&state);
    {
        std::lock_guard<std::mutex> hold(state.log_mutex);
        state.log.push_back({opcode, index, value, opt});
    }
    if (opcode == state.throw_on_opcode)
        throw std::runtime_error("test effect fails on request");

    program& prog = programs[current];
    switch (opcode) {
    case effOpen: {
        state.version_on_open = state.host(&effect, audioMasterVersion, 0, 0, nullptr, 0.0f);
        char text[1024] = {};
        if (auto dir = state.host(&effect, audioMasterGetDirectory, 0, 0, nullptr, 0.0f))
            state.directory_on_open = reinterpret_cast<const char*>(dir);
        // Canaries past the published maxima show whether the host stays inside them.
        std::memset(text, 'x', sizeof text);
        state.host(&effect, audioMasterGetVendorString, 0, 0, text, 0.0f);
        state.vendor_on_open.assign(text, sizeof text);
        std::memset(text, 'x', sizeof text);
        state.host(&effect, audioMasterGetProductString, 0, 0, text, 0.0f);
        state.product_on_open.assign(text, sizeof text);
        if (std::getenv("TEST_VST_ASK_IDLE"))
            state.host(&effect, audioMasterNeedIdle, 0, 0, nullptr, 0.0f);
        return 0;
    }
    case effSetProgram:
        if (value >= 0 && value < program_count) {
            current = static_cast<int>(value);
            if (state.reload_on_select)
                programs[current] = made[current];
            if (state.on_program_switch)
                state.on_program_switch(current);
        }
        return 0;
    case effGetProgram:
        return current;
    case effSetProgramName:
        state.program_name_given = std::strlen(static_cast<const char*>(ptr));
        copy_text(prog.name, static_cast<const char*>(ptr), sizeof prog.name);
        return 0;
    case effGetProgramName:
        if (state.program_name_overrun > 0)
            std::memset(ptr, 'n', state.program_name_overrun);
        else
            copy_text(ptr, prog.name, kVstMaxProgNameLen);
        return 0;
    case effGetProgramNameIndexed:
        if (!instrument || !state.indexed_names || index < 0 || index >= program_count)
            return 0;
        copy_text(ptr, programs[index].name, kVstMaxProgNameLen);
        return 1;
    case effGetParamName:
        if (index >= 0 && index < param_count)
            copy_text(ptr, param_names[index], kVstMaxParamStrLen);
        return 0;
    case effGetParamDisplay:
        if (index == 0)
            copy_text(ptr, std::to_string(static_cast<int>(prog.get(0) * 1000)) + " Hz", kVstMaxParamStrLen);
        return 0;
#ifdef TEST_VST_INSTRUMENT
    case effEditGetRect:
        if (state.size_known_after_idle && !(state.editor_is_open && state.editor_idles > 0)) {
            *static_cast<ERect**>(ptr) = nullptr;
            return 0;
        }
        *static_cast<ERect**>(ptr) = &state.editor_rect;
        return 1;
    case effEditOpen: {
        ++state.editor_opens;
        state.editor_is_open = true;
        state.editor_parent = reinterpret_cast<std::uintptr_t>(ptr);
        const ERect& r = state.editor_rect;
        state.parent_known_on_open = editor.open(state.editor_parent, r.right - r.left, r.bottom - r.top);
        return 1;
    }
    case effEditClose:
        ++state.editor_closes;
        state.editor_is_open = false;
        editor.close();
        return 0;
    case effEditIdle:
        editor_idle();
        return 0;
#endif
    case effGetChunk:
        chunk = index ? make_chunk(&prog, 1) : make_chunk(programs, program_count);
        *static_cast<void**>(ptr) = chunk.data();
        return static_cast<VstIntPtr>(chunk.size());
    case effSetChunk:
        // The byte after the chunk, as a strlen over it would read.
        state.chunks_terminated.push_back(static_cast<const char*>(ptr)[value] == 0);
        if (index && value == static_cast<VstIntPtr>(sizeof(program)))
            std::memcpy(&prog, ptr, sizeof(program));
        else if (!index && value == static_cast<VstIntPtr>(sizeof programs))
            std::memcpy(programs, ptr, sizeof programs);
        return 0;
    case effMainsChanged:
        release_left = 0;
        return 0;
    case effProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        std::vector<test_vst::midi> block;
        sound_from = 0;
        for (int i = 0; i < events->numEvents; ++i) {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
            test_vst::midi m{e->type, e->byteSize, e->deltaFrames, {}};
            std::memcpy(m.data, e->midiData, 4);
            block.push_back(m);
            const int status = m.data[0] & 0xF0;
            if (status == 0x90) {
                if (m.data[2] && held_notes + sustained_notes == 0)
                    sound_from = m.delta;
                // A note-off for no held note (its note-on never came) is ignored, as synths do.
                if (m.data[2]) {
                    ++held_notes;
                } else if (held_notes > 0) {
                    --held_notes;
                    if (pedal_down)
                        ++sustained_notes;
                    else if (held_notes == 0)
                        release_left = state.release_frames;
                }
            } else if (status == 0xB0 && m.data[1] == 64) {
                pedal_down = m.data[2] >= 64;
                if (!pedal_down && sustained_notes > 0) {
                    sustained_notes = 0;
                    if (held_notes == 0)
                        release_left = state.release_frames;
                }
            } else if (status == 0xE0) {
                wheel = m.data[1] | m.data[2] << 7;
            }
        }
        state.event_blocks.push_back(block);
        return 1;
    }
    case effGetInputProperties:
        return 0;
    case effGetOutputProperties: {
        if (!instrument)
            return 0;
        auto* pin = static_cast<VstPinProperties*>(ptr);
        if (index == 0) {
            std::strcpy(pin->label, "Main L");
            pin->flags = kVstPinIsActive | kVstPinIsStereo;
        } else if (index == 2) {
            std::strcpy(pin->shortLabel, "Aux");
            pin->flags = kVstPinIsActive;
        }
        return 1;
    }
    case effGetPlugCategory:
        return instrument ? kPlugCategSynth : kPlugCategEffect;
    case effCanDo: {
        std::string q = static_cast<const char*>(ptr);
        if (q == "receiveVstMidiEvent" || q == "receiveVstEvents" || q == "sendVstMidiEvent")
            return instrument ? 1 : -1;
        return 0;
    }
    case effGetVstVersion:
        return 2400;
    case effIdle:
        return 0;
    default:
        return 0;
    }
}

#ifdef TEST_VST_INSTRUMENT
void plugin::editor_idle()
{
    ++state.editor_idles;
    ERect& r = state.editor_rect;
    if (state.request_width > 0) {
        r.right = static_cast<std::int16_t>(r.left + state.request_width);
        r.bottom = static_cast<std::int16_t>(r.top + state.request_height);
        editor.resize(state.request_width, state.request_height);
        state.host(&effect, audioMasterSizeWindow, state.request_width, state.request_height, nullptr, 0.0f);
        state.request_width = state.request_height = 0;
    }
    if (state.grow_width > 0) {
        r.right = static_cast<std::int16_t>(r.left + state.grow_width);
        r.bottom = static_cast<std::int16_t>(r.top + state.grow_height);
        editor.resize(state.grow_width, state.grow_height);
        state.grow_width = state.grow_height = 0;
    }
    if (state.send_wm_close) {
        state.send_wm_close = false;
        editor.send_wm_close();
    }
    editor.draw();
}
#endif

void plugin::call_host_in_process()
{
    VstTimeInfo* time = reinterpret_cast<VstTimeInfo*>(
        state.host(&effect, audioMasterGetTime, 0, kVstPpqPosValid | kVstTempoValid, nullptr, 0.0f));
    state.got_time = time != nullptr;
    if (time)
        state.last_time = *time;
    if (!state.to_send.empty()) {
        std::vector<VstMidiEvent> events(state.to_send.size());
        std::vector<char> block(sizeof(VstEvents) + sizeof(VstEvent*) * events.size());
        auto* list = reinterpret_cast<VstEvents*>(block.data());
        list->numEvents = static_cast<VstInt32>(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const test_vst::midi& m = state.to_send[i];
            events[i].type = m.type;
            events[i].byteSize = sizeof(VstMidiEvent);
            events[i].deltaFrames = m.delta;
            std::memcpy(events[i].midiData, m.data, 4);
            list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
        }
        state.to_send.clear();
        state.host(&effect, audioMasterProcessEvents, 0, 0, list, 0.0f);
    }
    if (state.during_process)
        state.during_process(&effect, state.host);
}

void plugin::process(float** inputs, float** outputs, int frames, bool replacing)
{
    call_host_in_process();
    const int from = sound_from;
    sound_from = 0; // a note held on sounds from the start of later blocks
    const float* gain = programs[current].params;
    // Half a period of 32 frames with the wheel centred, 25 with it all the way up.
    const int half_period = 32 - (wheel - 8192) / 1024;
    for (int c = 0; c < effect.numOutputs; ++c) {
        for (int f = 0; f < frames; ++f) {
            const bool sounding = (held_notes + sustained_notes > 0 && f >= from) || f < release_left;
            float v = instrument ? (sounding ? 0.25f * ((f / half_period) % 2 ? 1.0f : -1.0f) : 0.0f)
                                 : inputs[c % effect.numInputs][f] * (1.0f + gain[0]);
            outputs[c][f] = replacing ? v : outputs[c][f] + v;
        }
    }
    release_left = std::max(0, release_left - frames);
}

plugin* from(AEffect* e)
{
    return static_cast<plugin*>(e->object);
}

VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    plugin* p = from(e);
    VstIntPtr result = p->dispatch(opcode, index, value, ptr, opt);
    if (opcode == effClose)
        delete p;
    return result;
}

void set_parameter(AEffect* e, VstInt32 index, float value)
{
    if (index >= 0 && index < param_count)
        from(e)->programs[from(e)->current].set(index, value);
}

float get_parameter(AEffect* e, VstInt32 index)
{
    if (from(e)->state.throw_in_get_parameter)
        throw std::runtime_error("test effect fails on request");
    return index >= 0 && index < param_count ? from(e)->programs[from(e)->current].get(index) : 0.0f;
}

void process_accumulating(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    ++from(e)->state.process_calls;
    from(e)->process(inputs, outputs, frames, false);
}

void process_replacing(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    ++from(e)->state.process_replacing_calls;
    from(e)->process(inputs, outputs, frames, true);
}

// Lets a test hold the host inside the creation of an effect: the file that TEST_VST_HOLD names
// counts the creations still to pass; the one that finds 1 writes "held" and waits until the test
// removes the file. (TEST_VST_ASK_IDLE makes every effect ask for idle calls when it opens,
// TEST_VST_NO_PROGRAMS makes it report no programs, TEST_VST_LIKE_AMSYNTH makes it name no program
// by index and reload a program it is switched to, TEST_VST_UNINDEXED_NAMES only the former.)
void hold_if_armed()
{
    const char* file = std::getenv("TEST_VST_HOLD");
    if (!file)
        return;
    int count = 0;
    std::ifstream(file) >> count;
    if (count > 1)
        std::ofstream(file) << count - 1;
    if (count != 1)
        return;
    std::ofstream(file) << "held";
    while (std::filesystem::exists(file))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AEffect* create(audioMasterCallback host)
{
    hold_if_armed();
    auto* p = new plugin;
    // Lets a test make the effect fail while the host opens it.
    if (const char* opcode = std::getenv("TEST_VST_THROW_ON"))
        p->state.throw_on_opcode = std::atoi(opcode);
    if (std::getenv("TEST_VST_LIKE_AMSYNTH")) {
        p->state.indexed_names = false;
        p->state.reload_on_select = true;
    }
    if (std::getenv("TEST_VST_UNINDEXED_NAMES"))
        p->state.indexed_names = false;
    p->state.host = host;
    p->state.effect = &p->effect;
    // Asked before the host could know this effect: it must answer without an adapter.
    p->state.version_in_main = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    p->state.directory_in_main = host(nullptr, audioMasterGetDirectory, 0, 0, nullptr, 0.0f);
    for (int i = 0; i < program_count; ++i) {
        copy_text(p->programs[i].name, program_names[i], sizeof p->programs[i].name);
        for (int n = 0; n < param_count; ++n)
            p->programs[i].params[n] = 0.1f * static_cast<float>(i + 1) + 0.01f * static_cast<float>(n);
        p->made[i] = p->programs[i];
    }
    AEffect& e = p->effect;
    e.magic = kEffectMagic;
    e.dispatcher = dispatcher;
    e.process = process_accumulating;
    e.setParameter = set_parameter;
    e.getParameter = get_parameter;
    e.numPrograms = std::getenv("TEST_VST_NO_PROGRAMS") ? 0 : program_count;
    e.numParams = param_count;
    e.object = p;
    e.uniqueID = instrument ? test_vst::instrument_id : test_vst::effect_id;
    e.version = test_vst::plugin_version;
    if (instrument) {
        e.numInputs = 0;
        e.numOutputs = 3;
        e.flags = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
        e.processReplacing = process_replacing;
    } else {
        e.numInputs = 3;
        e.numOutputs = 2;
    }
    return &e;
}

} // namespace

#ifdef TEST_VST_INSTRUMENT
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    return create(host);
}
#else
// The oldest entry name; a C++ function cannot be called main, so the symbol gets the name.
extern "C" __attribute__((visibility("default"))) AEffect*
test_vst_main(audioMasterCallback host) asm("main");
AEffect* test_vst_main(audioMasterCallback host)
{
    return create(host);
}
#endif
