/*
 * Hosts one VST 2 effect: it loads the effect through its library entry, opens it, wraps every
 * call into the effect in a catch-all frame and answers the effect's host callbacks. Each audio
 * block runs through process, which only tries the processing lock, sends waiting events as MIDI,
 * runs the effect and then delivers the effect's own events in time order. Event storage has a
 * fixed size inside a block. When a block wants more room, want_events asks for idle time,
 * grow_events builds larger storage on the GUI thread, and take_offered_storage swaps it in before
 * a block. The GUI thread also frees the storage that was given back.
 */
#include "core/plugins/plugin_vst_imp.h"

#include "app/constants.h"
#include "core/plugins/host_interface.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_environment.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "platform/utf.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace tessaro
{

using namespace vst2;

namespace
{

// Starting room for events per block; grow_events doubles from here.
constexpr int initial_event_capacity = 512;
// Events that wait for the next block: room for this many blocks' worth before the
// busiest block's count reaches the GUI thread and larger storage arrives.
constexpr int carry_blocks = 4;
// Events sent from other threads are dropped at the next block; this bounds them meanwhile.
constexpr std::size_t foreign_event_limit = 4096;
// How many pointer-sized words come before the pointer array in VstEvents. The block vector keeps
// that header first and then one pointer per event.
constexpr std::size_t event_pointer_word = offsetof(VstEvents, events) / sizeof(VstIntPtr);

const char* const host_can_do[] = {"sendVstEvents", "sendVstMidiEvent", "receiveVstMidiEvent",
                                   "supplyIdle",    "sizeWindow",       "conformsToWindowRules"};

// The maker's or product's name, cut to the room the interface gives such a string.
void write_name(void* ptr, unsigned constant, std::size_t room)
{
    if (!ptr)
        return;
    std::string name = to_utf8(get_constant(constant));
    std::size_t n = std::min(name.size(), room - 1);
    // Never end inside a multi-byte character.
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(ptr, name.data(), n);
    static_cast<char*>(ptr)[n] = 0;
}

// Answers that need no adapter. They cover callbacks made before open stores the adapter in resvd1
// (for example, during the entry call), and any opcode that answer does not handle.
VstIntPtr answer_without_adapter(VstInt32 opcode, VstInt32 index, void* ptr)
{
    switch (opcode) {
    case audioMasterAutomate:
        return 1;
    case audioMasterVersion:
        return 2300;
    case audioMasterPinConnected:
        // Pins 0 and 1 count as connected (0), and higher pins as unconnected (1).
        return index >= 2 ? 1 : 0;
    case audioMasterGetVendorString:
        write_name(ptr, 0, kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        write_name(ptr, 1, kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return 1000;
    case audioMasterCanDo:
        // The effect asks by name; only the strings in host_can_do get 1.
        if (ptr)
            for (const char* text : host_can_do)
                if (std::strcmp(static_cast<const char*>(ptr), text) == 0)
                    return 1;
        return 0;
    case audioMasterGetLanguage:
        return 1;
    default:
        return 0;
    }
}

// A slot event as the MIDI bytes the effect receives; false for a kind without bytes.
bool to_midi(const slot_event& e, char* data)
{
    // The channel is kept to 0–15, and the data bytes are masked to 7 bits.
    const int channel = e.channel & 0x0F;
    int status = 0, d1 = e.data1 & 0x7F, d2 = 0;
    switch (e.kind) {
    case slot_event::note_off: // a note on with velocity 0
        status = 0x90;
        break;
    case slot_event::note_on:
        status = 0x90;
        d2 = e.data2 & 0x7F;
        break;
    case slot_event::pitch_wheel: // the fine byte goes as 0
        status = 0xE0;
        d1 = 0;
        d2 = e.data2 & 0x7F;
        break;
    case slot_event::program_change:
        status = 0xC0;
        break;
    case slot_event::channel_pressure:
        status = 0xD0;
        break;
    case slot_event::controller:
        status = 0xB0;
        d2 = e.data2 & 0x7F;
        break;
    default:
        return false;
    }
    // The channel goes in the status byte's low nibble, and the fourth byte is always 0.
    data[0] = static_cast<char>(status + channel);
    data[1] = static_cast<char>(d1);
    data[2] = static_cast<char>(d2);
    data[3] = 0;
    return true;
}

// The effect's MIDI bytes as a slot event; false for messages without a kind.
bool from_midi(const char* data, slot_event& e)
{
    // The status byte is read unsigned, so 0x80 and above keep their value when shifted or masked.
    const int s = static_cast<unsigned char>(data[0]);
    const int d1 = static_cast<unsigned char>(data[1]) & 0x7F;
    const int d2 = static_cast<unsigned char>(data[2]) & 0x7F;
    const int channel = s & 0x0F;
    switch (s & 0xF0) {
    // A note off's release velocity is not kept.
    case 0x80:
        e = {slot_event::note_off, channel, d1, 0};
        return true;
    // A note on with velocity 0 arrives as a note off, the same form to_midi uses for sending.
    case 0x90:
        e = d2 ? slot_event{slot_event::note_on, channel, d1, d2}
               : slot_event{slot_event::note_off, channel, d1, 0};
        return true;
    case 0xE0:
        e = {slot_event::pitch_wheel, channel, d1, d2};
        return true;
    case 0xC0:
        e = {slot_event::program_change, channel, d1, 0};
        return true;
    case 0xD0:
        e = {slot_event::channel_pressure, channel, d1, 0};
        return true;
    case 0xB0:
        e = {slot_event::controller, channel, d1, d2};
        return true;
    // Other statuses, such as poly pressure and system messages, have no slot event kind and are
    // skipped.
    default:
        return false;
    }
}

} // namespace

// The block vector gets the VstEvents header words plus one pointer per event. midi holds capacity
// records. from_effect and carried are reserved so that normal blocks do not allocate; carried
// gets room for carry_blocks blocks.
plugin_vst_imp::event_storage::event_storage(int capacity_)
    : capacity(capacity_), block(event_pointer_word + static_cast<std::size_t>(capacity_), 0),
      midi(static_cast<std::size_t>(capacity_))
{
    from_effect.reserve(static_cast<std::size_t>(capacity_));
    carried.reserve(static_cast<std::size_t>(capacity_) * carry_blocks);
}

plugin_vst_imp::plugin_vst_imp(plugin_vst* owner, host_interface* host, instance* application)
    : owner(owner), application(application), host(host),
      environment(&plugin_vst_environment::of(application)),
      storage(std::make_unique<event_storage>(initial_event_capacity)), room(initial_event_capacity)
{
}

plugin_vst_imp::~plugin_vst_imp()
{
    // The lock keeps a block from running while effClose runs. Effect is cleared so that a later
    // dispatch returns 0.
    if (effect) {
        lock_scope guard(processing);
        dispatch(effClose);
        effect = nullptr;
    }
    // Frees storage still in transit between the threads. The storage in use is owned by the
    // unique_ptr.
    delete offered.exchange(nullptr);
    delete given_back.exchange(nullptr);
}

bool plugin_vst_imp::open(const std::wstring& path, shared_library* lib)
{
    // The path and folder are kept even when there is no library, so that audioMasterGetDirectory
    // has an answer.
    library = lib;
    library_path = path;
    plugin_folder = to_native_path(path_folder(path)) + to_utf8(path_separator());
    if (!library)
        return false;
    // Looks for the usual entry name first, then the older "main".
    auto entry = library->function<VstPluginMainProc>("VSTPluginMain");
    if (!entry)
        entry = library->function<VstPluginMainProc>("main");
    if (!entry)
        return false;
    AEffect* created = nullptr;
    try {
        created = entry(&plugin_vst_imp::host_callback);
    } catch (...) {
        return false;
    }
    // Anything but an effect record cannot be called, nor closed.
    if (!created || created->magic != kEffectMagic)
        return false;
    effect = created;
    // Lets host_callback find this adapter from the AEffect it is given. Callbacks before this
    // line use answer_without_adapter.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);

    const int rate = host ? host->sample_rate() : 0;
    const int frames = host ? host->block_size() : 0;
    // Order matters: effOpen comes first, then sample rate and block size, before mains_on and the
    // queries that follow. A throw in any of these sets failed, and open then returns false.
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    dispatch(effSetBlockSize, 0, frames);
    vst_version = static_cast<int>(dispatch(effGetVstVersion));
    owner->mains_on();
    build_pins(input_pins, effect->numInputs, effGetInputProperties, L"In");
    build_pins(output_pins, effect->numOutputs, effGetOutputProperties, L"Out");
    owner->set_program(0);
    const bool opened = !failed;
    if (opened)
        program_names.opened(*owner);
    return opened;
}

// Builds the bus list. Channels the effect marks as stereo, or that it does not describe, are
// paired with the next channel. Example: 3 channels with no answers give one 2-channel pin
// (channels 0 and 1) and one 1-channel pin (channel 2).
void plugin_vst_imp::build_pins(std::vector<pin>& pins, int count, VstInt32 opcode,
                                const wchar_t* default_name)
{
    pins.clear();
    for (int i = 0; i < count; ++i) {
        pin p{default_name, 1};
        VstPinProperties properties{};
        if (dispatch(opcode, i, 0, &properties)) {
            // Forces termination in case the effect filled the whole field.
            properties.label[kVstMaxLabelLen - 1] = 0;
            properties.shortLabel[kVstMaxShortLabelLen - 1] = 0;
            if (properties.label[0])
                p.name = from_utf8(properties.label);
            else if (properties.shortLabel[0])
                p.name = from_utf8(properties.shortLabel);
            if (properties.flags & kVstPinIsStereo) {
                p.channels = 2;
                // The stereo pin also takes the next channel, so the loop skips it.
                ++i;
            }
        } else if (i + 1 < count) {
            p.channels = 2;
            ++i;
        }
        pins.push_back(p);
    }
}

VstIntPtr plugin_vst_imp::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (!effect)
        return 0;
    try {
        // Only C++ exceptions are caught here; the effect is still treated as open afterwards.
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    } catch (...) {
        note_fault();
        return 0;
    }
}

float plugin_vst_imp::get_parameter(int n)
{
    // Indexes outside the effect's numParams never reach the effect.
    if (!effect || n < 0 || n >= effect->numParams)
        return 0.0f;
    try {
        return effect->getParameter(effect, n);
    } catch (...) {
        note_fault();
        return 0.0f;
    }
}

void plugin_vst_imp::set_parameter(int n, float value)
{
    if (!effect || n < 0 || n >= effect->numParams)
        return;
    try {
        effect->setParameter(effect, n, value);
    } catch (...) {
        note_fault();
    }
}

std::wstring plugin_vst_imp::current_program_name()
{
    // The buffer is larger than the effect's name field. The last byte is forced to 0 before
    // conversion in case the effect wrote no terminator.
    char name[256] = {};
    dispatch(effGetProgramName, 0, 0, name);
    name[sizeof name - 1] = 0;
    return from_utf8(name);
}

void plugin_vst_imp::set_program_name(const std::wstring& name)
{
    write_program_name(name);
    // The kept name is read back from the effect, so it matches what the effect actually stored,
    // cut length included.
    program_names.rename(static_cast<int>(dispatch(effGetProgram)), current_program_name());
}

void plugin_vst_imp::write_program_name(const std::wstring& name)
{
    // A program name holds kVstMaxProgNameLen bytes with its terminator; effects copy it without a
    // bound, so it is cut to fit at a character boundary.
    char buffer[kVstMaxProgNameLen] = {};
    std::string narrow = to_utf8(name);
    // Same cut as write_name. The rest of the buffer is already zero, so it stays terminated.
    std::size_t n = std::min(narrow.size(), sizeof buffer - 1);
    while (n > 0 && n < narrow.size() && (static_cast<unsigned char>(narrow[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, narrow.data(), n);
    dispatch(effSetProgramName, 0, 0, buffer);
}

size plugin_vst_imp::editor_size()
{
    ERect* rect = nullptr;
    // The effect stores a pointer to its own rectangle in rect. When it does not, rect stays null
    // and an empty size is returned.
    dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect)
        return size();
    return size(rect->right - rect->left, rect->bottom - rect->top);
}

void plugin_vst_imp::idle()
{
    program_names.take_block_renames();
    // An effIdle answer other than 1 stops further idle calls until the effect sends
    // audioMasterNeedIdle again.
    if (needs_idle && dispatch(effIdle) != 1)
        needs_idle = false;
    grow_events();
    // Asked again for the next tick while the effect still wants idle calls.
    if (needs_idle)
        environment->request_idle();
}

void plugin_vst_imp::grow_events()
{
    // Frees the storage the audio thread swapped out at its last hand-over before anything new is
    // offered.
    delete given_back.exchange(nullptr, std::memory_order_acq_rel);
    const int wanted = events_wanted.load(std::memory_order_relaxed);
    int capacity = room.load(std::memory_order_relaxed);
    // Nothing is offered while the audio thread has not yet taken the last offer.
    if (wanted <= capacity || offered.load(std::memory_order_acquire))
        return;
    // Doubles until the wanted count fits. Example: room 512 and a block wanting 1300 give 1024,
    // then 2048.
    while (capacity < wanted)
        capacity *= 2;
    offered.store(new event_storage(capacity), std::memory_order_release);
    // Room is raised when the offer is made, so want_events stops asking for idle calls at once.
    room.store(capacity, std::memory_order_relaxed);
}

void plugin_vst_imp::take_offered_storage()
{
    // The storage given back last time must be freed first: one hand-over at a time.
    if (given_back.load(std::memory_order_acquire))
        return;
    // Takes the offer, so grow_events may make another only after this.
    event_storage* next = offered.exchange(nullptr, std::memory_order_acq_rel);
    if (!next)
        return;
    // Events still waiting in the old storage move over, ahead of any new ones, so their order
    // holds.
    next->carried.insert(next->carried.end(), storage->carried.begin(), storage->carried.end());
    // The old storage is not deleted on the audio thread: grow_events deletes it on the GUI
    // thread.
    given_back.store(storage.release(), std::memory_order_release);
    storage.reset(next);
    // The next idle pass frees what was given back.
    environment->request_idle();
}

void plugin_vst_imp::want_events(int count)
{
    int wanted = events_wanted.load(std::memory_order_relaxed);
    // Raises events_wanted to count if count is larger; a concurrent larger value is kept.
    while (wanted < count && !events_wanted.compare_exchange_weak(wanted, count, std::memory_order_relaxed))
        ;
    if (count > room.load(std::memory_order_relaxed))
        environment->request_idle();
}

void plugin_vst_imp::note_fault()
{
    failed = true;
    fault_count.fetch_add(1, std::memory_order_relaxed);
}

bool plugin_vst_imp::on_processing_thread() const
{
    // process sets the id only while the effect runs, so this is false between blocks.
    return processing_thread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void plugin_vst_imp::process(float** inputs, float** outputs, int frames)
{
    // Done before the lock, so larger storage is taken even in blocks that skip the effect.
    take_offered_storage();
    lock_scope guard(processing, std::try_to_lock);
    if (!guard.owns() || !effect) {
        // The GUI thread switches programs or closes the effect: this block is
        // silent, and its events wait for the next one.
        carry_waiting_events();
        int channels = 0;
        // The silent buffer count is the sum of the output pins' channels, which is the effect's
        // number of outputs.
        for (const pin& p : output_pins)
            channels += p.channels;
        for (int c = 0; c < channels && outputs; ++c)
            if (outputs[c])
                std::fill(outputs[c], outputs[c] + std::max(frames, 0), 0.0f);
        return;
    }
    block_frames = frames;
    // From here on the storage is fixed for the block; from_effect_order numbers the effect's
    // events in the order they arrive.
    storage->from_effect.clear();
    from_effect_order = 0;
    if (foreign_waiting.load(std::memory_order_acquire)) {
        // Whatever other threads sent between blocks is dropped.
        std::unique_lock<std::mutex> foreign(foreign_mutex, std::try_to_lock);
        if (foreign.owns_lock()) {
            // If the mutex is busy, the events stay and are dropped at a later block.
            from_other_threads.clear();
            foreign_waiting.store(false, std::memory_order_relaxed);
        }
    }
    // Marks the block, so receive_events calls made from inside the effect go to from_effect
    // without taking the mutex.
    processing_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    send_events_to_effect();
    try {
        // processReplacing is used only when the effect sets the flag and provides the function.
        if ((effect->flags & effFlagsCanReplacing) && effect->processReplacing)
            effect->processReplacing(effect, inputs, outputs, frames);
        else if (effect->process)
            effect->process(effect, inputs, outputs, frames);
    } catch (...) {
        note_fault();
    }
    // Cleared before delivery, so later callbacks count as coming from another thread.
    processing_thread.store(std::thread::id(), std::memory_order_relaxed);
    deliver_events(frames);
}

void plugin_vst_imp::carry_waiting_events()
{
    // Moves all of the host's events for this block into carried, in order, so the next block with
    // the lock sends them first at offset 0.
    if (!host)
        return;
    std::vector<slot_event>& carried = storage->carried;
    // Beyond the reserved room the storage grows here: an event is never lost.
    while (const slot_event* e = host->next_event())
        carried.push_back(*e);
    want_events(static_cast<int>(carried.size()));
}

void plugin_vst_imp::send_events_to_effect()
{
    // Fills the storage's block with pointers into midi and hands it to the effect. At most
    // s.capacity events are sent; the rest go to carried.
    event_storage& s = *storage;
    auto* block = reinterpret_cast<VstEvents*>(s.block.data());
    VstEvent** pointers = reinterpret_cast<VstEvent**>(s.block.data() + event_pointer_word);
    int filled = 0;
    const auto add = [&](const slot_event& e, int offset) {
        // An event with no MIDI form leaves its slot unused, and the next event overwrites it.
        VstMidiEvent& m = s.midi[static_cast<std::size_t>(filled)];
        m = VstMidiEvent{};
        if (!to_midi(e, m.midiData))
            return;
        m.type = kVstMidiType;
        m.byteSize = 24;
        m.deltaFrames = offset;
        pointers[filled++] = reinterpret_cast<VstEvent*>(&m);
    };
    // Events carried from earlier blocks go first, at the block's start.
    const int waiting = host ? host->event_count() : 0;
    // Reports what this block would need with nothing carried over, so room grows toward it.
    want_events(static_cast<int>(s.carried.size()) + waiting);
    std::size_t sent = 0;
    for (; sent < s.carried.size() && filled < s.capacity; ++sent)
        add(s.carried[sent], 0);
    // Events that did not fit stay at the front for the next block.
    s.carried.erase(s.carried.begin(), s.carried.begin() + static_cast<std::ptrdiff_t>(sent));
    // Once one event waits, every later one waits behind it, so that the order holds.
    while (host) {
        const slot_event* e = host->next_event();
        if (!e)
            break;
        // Example: capacity 512 and 600 carried events: 512 are sent and 88 remain carried, so
        // every event from the host this block is also carried.
        if (s.carried.empty() && filled < s.capacity)
            add(*e, host->event_offset());
        else
            s.carried.push_back(*e);
    }
    block->numEvents = filled;
    block->reserved = 0;
    // Every block, also without events: some effects count on it.
    dispatch(effProcessEvents, 0, 0, block);
}

void plugin_vst_imp::receive_events(const VstEvents* events)
{
    if (!events || events->numEvents <= 0)
        return;
    const bool in_block = on_processing_thread();
    std::unique_lock<std::mutex> foreign(foreign_mutex, std::defer_lock);
    // Calls from inside this block need no mutex, since only this thread touches from_effect then.
    if (!in_block)
        foreign.lock();
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (!event || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        timed_event t{midi->deltaFrames, 0, {}};
        if (!from_midi(midi->midiData, t.event))
            continue;
        if (in_block) {
            // Beyond the reserved room the storage grows: the effect's events are not lost either.
            std::vector<timed_event>& from_effect = storage->from_effect;
            t.order = from_effect_order++;
            from_effect.push_back(t);
            // A block that outgrows the reserved room makes later storage larger.
            want_events(static_cast<int>(from_effect.size()));
        } else if (from_other_threads.size() < foreign_event_limit) {
            from_other_threads.push_back(t);
            foreign_waiting.store(true, std::memory_order_release);
        }
    }
}

void plugin_vst_imp::deliver_events(int frames)
{
    std::vector<timed_event>& from_effect = storage->from_effect;
    if (foreign_waiting.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> foreign(foreign_mutex, std::try_to_lock);
        if (foreign.owns_lock()) {
            for (timed_event& t : from_other_threads) {
                if (from_effect.size() == from_effect.capacity())
                    break;
                t.order = from_effect_order++;
                from_effect.push_back(t);
            }
            from_other_threads.clear();
            foreign_waiting.store(false, std::memory_order_relaxed);
        }
    }
    if (from_effect.empty() || !host)
        return;
    // Offsets are the effect's word: keep them inside the block.
    const int last = std::max(frames - 1, 0);
    for (timed_event& t : from_effect)
        t.offset = std::clamp(t.offset, 0, last);
    // Sorts by offset, and by arrival order for equal offsets, so the host sees events in time
    // order.
    std::sort(from_effect.begin(), from_effect.end(), [](const timed_event& a, const timed_event& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
    });
    for (const timed_event& t : from_effect)
        host->send_event(t.offset, &t.event);
    from_effect.clear();
}

VstIntPtr plugin_vst_imp::host_callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                        void* ptr, float opt)
{
    // Nothing may unwind into the effect's code.
    try {
        // resvd1 is the adapter stored by open; while it is still zero, only the fixed answers are
        // given.
        auto* self = effect ? reinterpret_cast<plugin_vst_imp*>(effect->resvd1) : nullptr;
        if (!self)
            return answer_without_adapter(opcode, index, ptr);
        return self->answer(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

VstIntPtr plugin_vst_imp::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case audioMasterAutomate:
        if (host)
            host->parameter_changed(index, opt);
        return 1;
    case audioMasterIdle:
        environment->request_editor_idle();
        return 0;
    case audioMasterPinConnected: {
        int total = 0;
        // index counts channels across the output pins. Example: pins of 2 and 2 channels with
        // index 3: the running total reaches 4 on bus 1. The answer is 0 when the host reports
        // that bus connected and 1 otherwise; an index past all pins gives 0.
        for (std::size_t bus = 0; bus < output_pins.size(); ++bus) {
            total += output_pins[bus].channels;
            if (total > index)
                return host && host->output_connected(static_cast<int>(bus)) ? 0 : 1;
        }
        return 0;
    }
    case audioMasterGetTime:
        // The effect gets a pointer to this adapter's time_info, refilled on each call.
        environment->fill_time_info(time_info);
        return reinterpret_cast<VstIntPtr>(&time_info);
    case audioMasterProcessEvents:
        receive_events(static_cast<const VstEvents*>(ptr));
        return 0;
    case audioMasterTempoAt:
        // The tempo is scaled by 10000 to pass as an integer.
        return static_cast<VstIntPtr>(environment->tempo() * 10000.0);
    case audioMasterNeedIdle:
        needs_idle = true;
        environment->request_idle();
        return 1;
    case audioMasterSizeWindow:
        // Negative sizes are clamped to 0 before the environment resizes the editor.
        environment->size_editor(host, std::max(index, 0), static_cast<int>(std::max<VstIntPtr>(value, 0)));
        return 0;
    case audioMasterGetSampleRate:
        dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(host ? host->sample_rate() : 0));
        return 0;
    case audioMasterGetBlockSize:
        dispatch(effSetBlockSize, 0, host ? host->block_size() : 0);
        return 0;
    case audioMasterGetDirectory:
        // plugin_folder outlives the effect's use of this pointer, since the adapter owns both.
        return reinterpret_cast<VstIntPtr>(plugin_folder.c_str());
    case audioMasterUpdateDisplay:
        if (host)
            host->update_display();
        return 1;
    default:
        return answer_without_adapter(opcode, index, ptr);
    }
}

} // namespace tessaro
