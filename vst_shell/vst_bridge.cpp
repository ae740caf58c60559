// The host's audio, MIDI and time calls, bridged into the engine.
#include "vst_shell/vst.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/transport_state.h"
#include "platform/lock.h"
#include "vst_shell/instance_platform_vst.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace tessaro
{

using namespace vst2;

namespace
{

// Settings option "Semisync": the host's tempo is taken while the project does not follow the host.
constexpr int option_semisync = 12;

void clear_outputs(float** outputs, int count, int frames)
{
    if (!outputs || frames <= 0)
        return;
    for (int c = 0; c < count; ++c)
        if (outputs[c])
            std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

std::int64_t whole_samples(double position)
{
    if (!std::isfinite(position))
        return 0;
    constexpr double limit = 9.0e18;
    return std::int64_t(std::clamp(position, -limit, limit));
}

} // namespace

void vst::reserve_inputs(int frames)
{
    if (frames <= input_capacity.load(std::memory_order_relaxed))
        return;
    for (auto& channel : input_copy)
        channel.assign(std::size_t(frames), 0.0f);
    input_capacity.store(frames, std::memory_order_relaxed);
}

void vst::set_sample_rate(float rate)
{
    project_imp* p = project();
    if (!p || !(rate > 0.0f))
        return;
    lock_scope hold(*p->project_lock);
    vst_effect_base::set_sample_rate(rate);
    platform->set_sample_rate(rate);
    p->set_sample_rate(rate);
    p->rebuild_track_order();
}

void vst::set_block_size(int frames)
{
    project_imp* p = project();
    if (!p || frames <= 0)
        return;
    lock_scope hold(*p->project_lock);
    vst_effect_base::set_block_size(frames);
    platform->set_block_size(frames);
    reserve_inputs(frames);
    p->update_block_size();
    p->rebuild_track_order();
}

void vst::process(float** inputs, float** outputs, int frames)
{
    // The engine replaces the outputs, whichever call the host uses.
    process_replacing(inputs, outputs, frames);
}

void vst::process_replacing(float** inputs, float** outputs, int frames)
{
    project_imp* p = project();
    if (!p || frames <= 0)
        return;
    if (p->rendering) {
        // The render drives the engine on the GUI thread; the host hears silence meanwhile.
        clear_outputs(outputs, output_channels, frames);
        return;
    }
    sync_host_time();
    // The input copy is reallocated under the project lock when the host changes the block size
    // on another thread, so it is written only while this thread holds the lock. A block that
    // finds the lock taken is silent and its input waits, but the engine still runs it without
    // inputs so that the transport advances, as the engine's own blocks do.
    lock_scope hold(*p->project_lock, std::try_to_lock);
    if (!hold.owns()) {
        const int step = std::max(input_capacity.load(std::memory_order_relaxed), 1);
        for (int done = 0; done < frames; done += step)
            run_block(nullptr, outputs, done, std::min(step, frames - done));
        return;
    }
    // Blocks longer than the announced block size run in pieces the engine was prepared for.
    const int step = std::max(input_capacity.load(std::memory_order_relaxed), 1);
    for (int done = 0; done < frames; done += step)
        run_block(inputs, outputs, done, std::min(step, frames - done));
}

void vst::run_block(float** inputs, float** outputs, int offset, int frames)
{
    if (!inputs) {
        // No inputs (or no project lock, when the copy is not ours to write): the engine reads
        // none.
        for (int c = 0; c < output_channels; ++c)
            output_pointers[std::size_t(c)] = outputs && outputs[c] ? outputs[c] + offset : nullptr;
        project()->process_block(nullptr, output_channels, output_pointers.data(), frames);
        return;
    }
    for (int c = 0; c < input_channels; ++c) {
        float* copy = input_copy[std::size_t(c)].data();
        const float* in = inputs ? inputs[c] : nullptr;
        if (in)
            std::memcpy(copy, in + offset, sizeof(float) * std::size_t(frames));
        else
            std::fill(copy, copy + frames, 0.0f);
        input_pointers[std::size_t(c)] = copy;
    }
    for (int c = 0; c < output_channels; ++c)
        output_pointers[std::size_t(c)] = outputs && outputs[c] ? outputs[c] + offset : nullptr;
    project()->process_block(input_pointers.data(), output_channels, output_pointers.data(), frames);
}

int vst::process_events(VstEvents* events)
{
    project_imp* p = project();
    if (!p || !events || p->rendering)
        return 1;
    // The pointer list runs past the two entries the record declares.
    VstEvent* const* list = events->events;
    for (int i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = list[i];
        if (!e || e->type != kVstMidiType)
            continue;
        const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
        // The data bytes are plain chars, signed on this platform.
        midi_input_event in;
        in.message = std::uint32_t(static_cast<unsigned char>(m->midiData[0])) |
                     std::uint32_t(static_cast<unsigned char>(m->midiData[1])) << 8 |
                     std::uint32_t(static_cast<unsigned char>(m->midiData[2])) << 16;
        platform->post_event(m->deltaFrames, in);
    }
    return 1;
}

void vst::sync_host_time()
{
    project_imp* p = project();
    transport_state* tr = application->imp->transport.get();
    if (!p || !tr)
        return;
    if (p->host_sync) {
        const VstTimeInfo* time = get_time_info(0x1E01);
        if (!time)
            return;
        const bool playing = (time->flags & kVstTransportPlaying) != 0;
        transport_state fresh;
        fresh.block_frames = 0;
        fresh.sample_counter = whole_samples(time->samplePos);
        fresh.sample_rate = time->sampleRate;
        fresh.tempo = time->tempo;
        fresh.clip_position = 0.0;
        fresh.loop_start = time->cycleStartPos;
        fresh.loop_length = std::max(time->cycleEndPos - time->cycleStartPos, 0.0);
        fresh.changed = (time->flags & kVstTransportChanged) != 0;
        fresh.playing = playing;
        fresh.host_recording = (time->flags & kVstTransportRecording) != 0;
        fresh.loop_on = (time->flags & kVstTransportCycleActive) != 0;
        if (playing) {
            fresh.song_position = time->ppqPos;
            fresh.set_look_ahead(time->ppqPos, time->ppqPos - last_host_position);
            last_host_position = time->ppqPos;
        } else {
            fresh.song_position = last_host_position;
            fresh.set_look_ahead(last_host_position, 0.0);
        }
        *tr = fresh;
    } else if (application->imp->option(option_semisync)) {
        if (const VstTimeInfo* time = get_time_info(kVstTempoValid))
            tr->tempo = time->tempo;
    }
}

void vst::send_midi_events(const std::multimap<int, midi_event>& events)
{
    if (!has_host())
        return;
    const std::size_t count = events.size();
    // The header holds room for two pointers; the list continues after it.
    const std::size_t list_bytes =
        offsetof(VstEvents, events) + std::max<std::size_t>(count, 2) * sizeof(VstEvent*);
    auto list_memory = std::make_unique<unsigned char[]>(list_bytes);
    auto midi = std::make_unique<VstMidiEvent[]>(count);
    auto* list = reinterpret_cast<VstEvents*>(list_memory.get());
    auto** slots = reinterpret_cast<VstEvent**>(list_memory.get() + offsetof(VstEvents, events));
    list->numEvents = VstInt32(std::min<std::size_t>(count, std::numeric_limits<VstInt32>::max()));
    std::size_t i = 0;
    for (const auto& [frame, e] : events) {
        VstMidiEvent& m = midi[i];
        m.type = kVstMidiType;
        m.byteSize = 24;
        m.deltaFrames = frame;
        m.midiData[0] = char(e.status());
        m.midiData[1] = char(e.data1() & 0x7F);
        m.midiData[2] = char(e.data2() & 0x7F);
        slots[i] = reinterpret_cast<VstEvent*>(&m);
        ++i;
    }
    call_host(audioMasterProcessEvents, 0, 0, list, 0.0f);
}

} // namespace tessaro
