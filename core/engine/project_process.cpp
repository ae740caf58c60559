// The block engine's row of steps, and the steps before the tracks run: block start, MIDI
// input, the remote table, the examination of the input, a pending global state and the
// transport requests.
#include "core/engine/project_process.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/engine/event_pool.h"
#include "core/engine/track_process.h"
#include "core/model/project_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tessaro
{

namespace
{

enum transport_action { song_position, song_select, start, resume, stop, none };

constexpr transport_action transport_table[11] = {song_position, song_select, none,  none,   none, none,
                                                  none,          none,        start, resume, stop};

void fill_zero(float** outputs, int count, int frames)
{
    if (!outputs)
        return;
    for (int c = 0; c < count; ++c)
        if (outputs[c])
            std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

} // namespace

project_process::project_process(project_imp& project_) : project(project_) {}

project_process::~project_process() = default;

void project_process::attach(project_imp& project)
{
    auto state = std::make_unique<project_process>(project);
    project_process* raw = state.get();
    project.engine.attach(std::move(state), raw);
    for (auto& t : project.tracks)
        track_process::attach(*t, raw->input_block);
}

void project_process::process_block(float** inputs, int output_count, float** outputs, int frames)
{
    block b;
    b.inputs = inputs;
    b.frames = std::max(frames, 0);
    b.outputs = outputs;
    b.output_count = outputs ? std::max(output_count, 0) : 0;
    b.tr = project.transport();
    b.ai = project.app && project.app->imp ? project.app->imp.get() : nullptr;
    if (!b.tr) {
        fill_zero(b.outputs, b.output_count, b.frames);
        return;
    }
    begin_block(b);
    {
        lock_scope guard(*project.project_lock, std::try_to_lock);
        if (!guard.owns()) {
            // An edit or a load holds the project: silence, and the input waits for the next block.
            fill_zero(b.outputs, b.output_count, b.frames);
        } else {
            // From here the block reaches the tracks' slots: a slot hold that comes now waits for
            // the block to end, and one already marked leaves its track out.
            block_gate::scope gate(project.slot_gate);
            take_midi_input(b);
            rebuild_remote_table();
            examine_block_input(b);
            recall_pending_snapshot(b);
            apply_transport_requests(b);
            take_fresh_outputs(b);
            run_tracks(b);
            clear_fresh_outputs(b);
            feed_master_meter(b);
            add_midi_clock(b);
            write_render_output(b);
            send_outgoing_midi(b);
            // Before the lock is left: a load that takes the lock next requests its position
            // after this rewind, not before it.
            request_noted_rewind();
        }
    }
    advance_transport(b);
    finish_block(b);
}

void project_process::take_fresh_outputs(block& b)
{
    const int count = b.output_count;
    fresh_outputs = 0;
    if (count > int(seen_outputs.size())) {
        quiet_outputs = 0;
        fill_zero(b.outputs, count, b.frames);
        return;
    }
    // Silence left in the buffers counts only while they are the same and no one else writes them.
    if (project.outputs_overwritten)
        quiet_outputs = 0;
    if (count != seen_output_count || !std::equal(b.outputs, b.outputs + count, seen_outputs.begin())) {
        quiet_outputs = 0;
        std::copy(b.outputs, b.outputs + count, seen_outputs.begin());
        seen_output_count = count;
        seen_distinct = true;
        seen_present = 0;
        for (int c = 0; c < count; ++c) {
            for (int d = 0; d < c; ++d)
                seen_distinct = seen_distinct && !(b.outputs[c] && b.outputs[c] == b.outputs[d]);
            if (b.outputs[c])
                seen_present |= std::uint64_t(1) << c;
        }
    }
    if (!seen_distinct) {
        // One buffer for two channels takes what both receive: cleared once, before either.
        quiet_outputs = 0;
        fill_zero(b.outputs, count, b.frames);
        return;
    }
    fresh_outputs = seen_present;
}

void project_process::clear_fresh_outputs(block& b)
{
    // A channel is cleared in the block it stops being written; while it stays unwritten it
    // keeps that silence. A block longer than the last one clears again.
    if (b.frames > quiet_frames)
        quiet_outputs = 0;
    for (std::uint64_t left = fresh_outputs & ~quiet_outputs; left; left &= left - 1) {
        float* const channel = b.outputs[std::countr_zero(left)];
        std::fill(channel, channel + b.frames, 0.0f);
    }
    quiet_outputs = fresh_outputs;
    quiet_frames = b.frames;
    fresh_outputs = 0;
}

// The block start for the MIDI time stamps, the load timer, the record's block length and rate,
// the host's playing state, and the option flags read once per block.
void project_process::begin_block(block& b)
{
    b.render = project.rendering;
    if (!b.render) {
        if (engine_midi_input* midi = project.engine.midi_input())
            midi->get_time();
        project.block_timer.start();
    }
    transport_state& tr = *b.tr;
    tr.block_frames = b.frames;
    if (!b.render) {
        if (b.ai)
            tr.sample_rate = b.ai->audio_sample_rate();
        if (project.host_sync) {
            const bool host_playing = tr.playing;
            if (host_playing != project.host_was_playing)
                project.set_playing(host_playing);
            project.host_was_playing = host_playing;
        }
    }
    b.sync_master = b.ai && b.ai->option(option_sync_master);
    b.transport_slave = b.ai && b.ai->option(option_transport_slave);
    b.start_on_note = b.ai && b.ai->option(option_start_on_first_note);
    b.rewind_on_stop = b.ai && b.ai->option(option_rewind_on_stop);
}

// Every queued MIDI event into the block input, at its frame within the block.
void project_process::take_midi_input(block& b)
{
    event_pool& pool = event_pool::local();
    pool.recycle(block_input);
    pool.recycle(outgoing);
    engine_midi_input* midi = project.engine.midi_input();
    if (!midi)
        return;
    taken.clear();
    midi->take_events(taken);
    const int last = std::max(b.frames - 1, 0);
    for (const auto& [frame, in] : taken) {
        midi_event e;
        e.message = std::int32_t(in.message);
        e.length = in.length;
        e.port = in.port;
        e.flags = in.flags;
        pool.add(block_input, std::clamp(frame, 0, last), e);
    }
    midi->give_back(taken);
}

// Note number -> global state, in a fixed table: no allocation.
void project_process::rebuild_remote_table()
{
    if (!project.rebuild_remote_table)
        return;
    project.rebuild_remote_table = false;
    project.remote_note_table.fill(-1);
    bool used = false;
    const int count = std::min<int>(project_imp::snapshot_count, int(project.snapshots.size()));
    for (int s = 0; s < count; ++s) {
        const int note = project.snapshots[std::size_t(s)]->remote_note;
        if (note >= 0 && note < 128) {
            project.remote_note_table[std::size_t(note)] = s;
            used = true;
        }
    }
    for (int n = project_surface::loop_note; n <= project_surface::forward_note; ++n)
        used = used || project.surface->note[std::size_t(n)] >= 0;
    project.remote_in_use = used;
}

// Transport messages, song selects, learn, program changes on the songlist's channel and remote
// notes, in time order; consumed events leave the block input. Learn and program changes work
// whatever else is set up, so the input is always read.
void project_process::examine_block_input(block& b)
{
    if (block_input.empty())
        return;
    event_pool& pool = event_pool::local();
    const int program_channel = b.ai && b.ai->settings && b.ai->settings->imp->songs
                                    ? b.ai->settings->imp->songs->program_channel.get()
                                    : songlist::channel_off;
    const int remote_channel = project.surface->remote_channel;
    const bool notes_examined = project.remote_in_use || b.start_on_note || b.transport_slave;
    for (auto it = block_input.begin(); it != block_input.end();) {
        const midi_event e = it->second;
        const int status = e.status();
        const int kind = e.kind();
        bool consumed = false;
        if (status >= 0xF2 && status <= 0xFC) {
            if (b.transport_slave)
                follow_transport_message(b, e);
        } else if (kind == 0xB0) {
            // The GUI replaces the listener only under the project lock, which this block holds.
            if (project.controller_listener && project.controller_listener(e))
                project.controller_listener = nullptr;
        } else if (kind == 0xC0 && status < 0xF0 &&
                   (program_channel == -1 || program_channel == e.channel())) {
            if (b.ai && !project.indexing)
                b.ai->request_song(unsigned(e.data1()));
            consumed = true;
        } else if (notes_examined && (kind == 0x90 || kind == 0x80) &&
                   (remote_channel == -1 || remote_channel == e.channel())) {
            consumed = act_on_remote_note(b, e);
        }
        auto next = std::next(it);
        if (consumed)
            pool.recycle(block_input, it, next);
        it = next;
    }
}

// A transport message of a MIDI transport master; it is not consumed.
void project_process::follow_transport_message(block& b, const midi_event& e)
{
    switch (transport_table[e.status() - 0xF2]) {
    case song_position:
        if (!project.host_sync)
            project.request_position(double((e.data1() + 128 * e.data2()) / 4));
        break;
    case song_select:
        if (b.ai && !project.indexing)
            b.ai->request_song(unsigned(e.data1()));
        break;
    case start:
        if (!project.host_sync) {
            project.request_position(0.0);
            project.set_playing(true);
        }
        break;
    case resume:
        project.set_playing(true);
        break;
    case stop:
        project.set_playing(false);
        break;
    case none:
        break;
    }
}

// A note on the remote channel: "Start on first note", the transport notes and the global
// states' notes. True when the note is consumed.
bool project_process::act_on_remote_note(block& b, const midi_event& e)
{
    transport_state& tr = *b.tr;
    const int note = e.data1() & 0x7F;
    const int velocity = e.is_note_off() ? 0 : e.data2();
    if (b.start_on_note && velocity > 0 && !tr.playing && !project.host_sync)
        project.set_playing(true);
    const auto& notes = project.surface->note;
    const auto is = [&](int which) { return notes[std::size_t(which)] == note; };
    const double position = tr.song_position;
    const bool on = velocity > 0;
    bool consumed = false;
    if (is(project_surface::start_stop_note)) {
        consumed = true;
        if (on)
            project.set_playing(!tr.playing);
    }
    if (is(project_surface::record_note)) {
        consumed = true;
        if (on)
            project.toggle_record();
    }
    if (is(project_surface::record_drop_note)) {
        consumed = true;
        if (on)
            project.record_drop();
    }
    if (is(project_surface::rewind_note)) {
        consumed = true;
        if (on)
            project.request_position(0.0);
    }
    if (is(project_surface::backward_note)) {
        consumed = true;
        if (on)
            project.request_position(std::max(double((long long)(std::trunc(position)) / 4 * 4 - 4), 0.0));
    }
    if (is(project_surface::forward_note)) {
        consumed = true;
        if (on)
            project.request_position(double((long long)(std::trunc(position)) / 4 * 4 + 4));
    }
    if (is(project_surface::loop_note)) {
        consumed = true;
        if (on)
            project.set_loop(!tr.loop_on);
    }
    if (is(project_surface::clip_note)) {
        consumed = true;
        if (on) {
            project.clip_switch = !project.clip_switch;
            project.refresh_playback();
        }
    }
    const int state = project.remote_note_table[std::size_t(note)];
    if (state >= 0) {
        consumed = true;
        if (on) {
            project.current_snapshot = state;
            project.pending_snapshot = state;
            project.post(change_states);
        }
    }
    return consumed;
}

// A pending global state is recalled at its launch point, or at once while stopped.
void project_process::recall_pending_snapshot(block& b)
{
    const int pending = project.pending_snapshot;
    if (pending < 0 || pending >= int(project.snapshots.size())) {
        recalling = -1;
        return;
    }
    const transport_state& tr = *b.tr;
    snapshot_imp& s = *project.snapshots[std::size_t(pending)];
    const int mode = s.launch_mode;
    if (recalling != pending) {
        if (tr.playing && mode != 2 && !(mode == 0 && tr.bar_ahead) && !(mode == 1 && tr.beat_ahead))
            return;
        recalling = pending;
        recalled.fill(false);
    }
    // The recall reaches every track's slots that no load holds.
    bool all = true;
    for (int i = 0; i < project_imp::track_count; ++i) {
        if (recalled[std::size_t(i)])
            continue;
        if (!project.track_at(i).slot_lock->held()) {
            s.apply_track_in_block(i);
            recalled[std::size_t(i)] = true;
        } else {
            all = false;
        }
    }
    if (all) {
        s.apply_project_in_block();
        project.clear_pending_snapshot(pending);
        recalling = -1;
    }
}

// The transport requests of the pages, remote notes and MIDI transport, in bit order.
void project_process::apply_transport_requests(block& b)
{
    transport_state& tr = *b.tr;
    event_pool& pool = event_pool::local();
    std::uint32_t bits = project.take_transport_requests();
    if (bits & project_imp::bit_host_sync) {
        project.refresh_playback();
        project.host_sync = bool(project.host_sync_request);
        if (!project.host_sync) {
            project.request_tempo(project.tempo_request);
            // A position asked for with the switch (a project load) stands; else the song starts over.
            project.request_position(bits & project_imp::bit_position ? double(project.position_request)
                                                                      : 0.0);
            const int length = std::max<int>(project.loop_length, 1);
            project.set_loop_length(length);
            const int start = project.loop_start;
            project.request_loop_start(std::max(0, std::min<int>(start, start + length - 1)));
            project.set_loop(project.loop_request);
            project.set_playing(project.play_request);
        }
        // What that pushed is applied in this block, as the bits that follow bit 0.
        bits = (bits & ~std::uint32_t(project_imp::bit_host_sync)) | project.take_transport_requests();
    }
    if (bits & project_imp::bit_tempo)
        tr.tempo = double(project.tempo_request);
    if (bits & project_imp::bit_position) {
        project.refresh_playback();
        tr.changed = true;
        tr.jump_to(project.position_request);
        b.position_jump = true;
        if (b.sync_master) {
            const int sixteenths = int(std::trunc(double(project.position_request) * 4 + 0.5));
            pool.add(outgoing, 0, midi_event(0xF2, sixteenths & 0x7F, (sixteenths >> 7) & 0x7F));
        }
    }
    if (bits & project_imp::bit_start) {
        tr.clip_position = 0.0;
        tr.changed = true;
        tr.playing = true;
        if (b.sync_master)
            pool.add(outgoing, 0, midi_event(0xFA, 0, 0));
    } else if (bits & project_imp::bit_stop) {
        project.refresh_playback();
        // A take ends with the transport: a key held over the stop ends its note there; its
        // release comes while nothing records.
        if (project.recording)
            if (track_process* recording = project.current_track().engine.get())
                recording->player.end_take();
        tr.clip_position = 0.0;
        tr.changed = true;
        tr.playing = false;
        // A load's own stop comes with the position it brings back, which stands.
        if (!b.transport_slave && !project.host_sync && b.rewind_on_stop &&
            !(bits & project_imp::bit_keep_position))
            rewind_pending = true;
        if (b.sync_master) {
            pool.add(outgoing, 0, midi_event(0xFC, 0, 0));
            project.clock_time = 0.0;
        }
    }
    if (bits & project_imp::bit_loop_on) {
        tr.loop_on = true;
        tr.changed = true;
    } else if (bits & project_imp::bit_loop_off) {
        tr.loop_on = false;
        tr.changed = true;
    }
    if (bits & project_imp::bit_loop_start) {
        tr.loop_start = double(project.loop_start);
        tr.changed = true;
    }
    if (bits & project_imp::bit_loop_length) {
        tr.loop_length = double(project.loop_length);
        tr.changed = true;
    }
}

} // namespace tessaro
