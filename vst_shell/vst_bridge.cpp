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
#include <cstdint>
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

// Whether any input buffer shares memory with an output buffer over the host's block.
bool vst_buffers_meet(float** inputs, int input_count, float** outputs, int output_count, int frames)
{
    const std::uintptr_t bytes = sizeof(float) * std::uintptr_t(frames);
    for (int i = 0; i < input_count; ++i) {
        if (!inputs[i])
            continue;
        const auto in = reinterpret_cast<std::uintptr_t>(inputs[i]);
        for (int o = 0; o < output_count; ++o) {
            if (!outputs[o])
                continue;
            const auto out = reinterpret_cast<std::uintptr_t>(outputs[o]);
            if (in < out + bytes && out < in + bytes)
                return true;
        }
    }
    return false;
}

} // namespace

bool vst::inputs_meet_outputs(float** inputs, float** outputs, int frames)
{
    if (!inputs || !outputs)
        return false;
    const std::size_t ins = std::size_t(input_channels), outs = std::size_t(output_channels);
    if (frames == met_frames && met_inputs.size() == ins && met_outputs.size() == outs &&
        std::equal(inputs, inputs + ins, met_inputs.begin()) &&
        std::equal(outputs, outputs + outs, met_outputs.begin()))
        return met;
    met = vst_buffers_meet(inputs, input_channels, outputs, output_channels, frames);
    if (met_inputs.size() == ins && met_outputs.size() == outs) {
        std::copy(inputs, inputs + ins, met_inputs.begin());
        std::copy(outputs, outputs + outs, met_outputs.begin());
        met_frames = frames;
    }
    return met;
}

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
    engine_frames.store(frames, std::memory_order_relaxed);
}

void vst::process(float** inputs, float** outputs, int frames)
{
    // The engine replaces the outputs, whichever call the host uses.
    process_replacing(inputs, outputs, frames);
}

void vst::process_replacing(float** inputs, float** outputs, int frames)
{
    project_imp* p = project();
    if (frames <= 0)
        return;
    if (!p) {
        clear_outputs(outputs, output_channels, frames);
        return;
    }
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
    // The tracks' buffers and the hosted plug-ins hold the announced block size: a longer host
    // block runs in pieces of that size, each with its own events and, under host sync, its own
    // position.
    const int step =
        std::max(std::min(engine_frames.load(std::memory_order_relaxed),
                          input_capacity.load(std::memory_order_relaxed)),
                 1);
    platform->clear_outgoing();
    const bool copy_inputs = hold.owns() && inputs_meet_outputs(inputs, outputs, frames);
    for (int done = 0; done < frames; done += step) {
        const int n = std::min(step, frames - done);
        platform->begin_piece(done, n, done + n >= frames);
        if (done > 0)
            advance_host_time(done, n);
        run_block(hold.owns() ? inputs : nullptr, outputs, done, n, copy_inputs);
    }
    platform->begin_piece(0, std::numeric_limits<int>::max(), true);
    send_block_midi();
}

void vst::run_block(float** inputs, float** outputs, int offset, int frames, bool copy_inputs)
{
    if (offset == 0 && outputs && !copy_inputs) {
        // The host's block in one piece, read and written where the host's lists point.
        project()->process_block(inputs, output_channels, outputs, frames);
        return;
    }
    if (!inputs) {
        // No inputs (or no project lock, when the copy is not ours to write): the engine reads
        // none.
        for (int c = 0; c < output_channels; ++c)
            output_pointers[std::size_t(c)] = outputs && outputs[c] ? outputs[c] + offset : nullptr;
        project()->process_block(nullptr, output_channels, output_pointers.data(), frames);
        return;
    }
    if (!copy_inputs) {
        for (int c = 0; c < input_channels; ++c)
            input_pointers[std::size_t(c)] = inputs[c] ? inputs[c] + offset : nullptr;
    }
    for (int c = 0; c < input_channels && copy_inputs; ++c) {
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
    if (events->numEvents <= 0)
        return 1;
    instance_platform_vst::posting queue(*platform);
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
        queue.add(m->deltaFrames, in);
    }
    return 1;
}

void vst::sync_host_time()
{
    project_imp* p = project();
    transport_state* tr = application->imp->transport.get();
    if (!p || !tr)
        return;
    host_time_valid = false;
    if (p->host_sync) {
        const VstTimeInfo* time = get_time_info(0x1E01);
        if (!time)
            return;
        host_time = *time;
        host_time_valid = true;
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

void vst::advance_host_time(int offset, int frames)
{
    // Only while the host drives the transport: the engine moves its own transport itself.
    transport_state* tr = application->imp->transport.get();
    project_imp* p = project();
    if (!host_time_valid || !tr || !p || !p->host_sync)
        return;
    tr->sample_counter = whole_samples(host_time.samplePos) + offset;
    if (!(host_time.flags & kVstTransportPlaying))
        return;
    const double rate = host_time.sampleRate > 0.0 ? host_time.sampleRate : double(sample_rate);
    if (!(rate > 0.0) || !(host_time.tempo > 0.0))
        return;
    const double per_frame = host_time.tempo / 60.0 / rate;
    const double position = host_time.ppqPos + per_frame * offset;
    tr->song_position = position;
    tr->set_look_ahead(position, per_frame * frames);
}

void vst::send_block_midi()
{
    const int count = std::min(platform->outgoing_count(), instance_platform_vst::outgoing_capacity);
    if (count == 0 || !has_host())
        return;
    const instance_platform_vst::outgoing_event* events = platform->outgoing_events();
    for (int i = 0; i < count; ++i)
        fill_midi_event(out_events[std::size_t(i)], events[i].frame, events[i].message);
    deliver_midi(count);
    platform->clear_outgoing();
}

void vst::fill_midi_event(VstMidiEvent& m, int frame, std::uint32_t message)
{
    m = VstMidiEvent{};
    m.type = kVstMidiType;
    m.byteSize = 24;
    m.deltaFrames = frame;
    m.midiData[0] = char(message & 0xFF);
    m.midiData[1] = char((message >> 8) & 0x7F);
    m.midiData[2] = char((message >> 16) & 0x7F);
}

void vst::deliver_midi(int count)
{
    auto* list = reinterpret_cast<VstEvents*>(out_list.data());
    auto** slots = reinterpret_cast<VstEvent**>(out_list.data() + offsetof(VstEvents, events));
    list->numEvents = count;
    list->reserved = 0;
    for (int i = 0; i < count; ++i)
        slots[i] = reinterpret_cast<VstEvent*>(&out_events[std::size_t(i)]);
    call_host(audioMasterProcessEvents, 0, 0, list, 0.0f);
}

void vst::send_midi_events(const std::multimap<int, midi_event>& events)
{
    if (!has_host())
        return;
    // The room made ahead for one block; what does not fit is dropped and counted.
    int count = 0;
    for (const auto& [frame, e] : events) {
        if (count == instance_platform_vst::outgoing_capacity) {
            dropped_sent.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        fill_midi_event(out_events[std::size_t(count++)], frame, std::uint32_t(e.message));
    }
    deliver_midi(count);
}

} // namespace tessaro
