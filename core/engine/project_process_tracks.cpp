// The block engine's steps from the tracks on: the tracks in index order, the master meter,
// the MIDI clock, render output, outgoing MIDI, and the transport advance after the lock.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/engine/clip_player.h"
#include "core/engine/event_pool.h"
#include "core/engine/midi_output.h"
#include "core/engine/project_process.h"
#include "core/engine/track_process.h"
#include "core/engine/wav_writer.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/block_loops.h"
#include "core/plugins/shared_value.h"

#include <algorithm>
#include <bit>

namespace tessaro
{

audio_pair project_process::track_input(int n)
{
    if (n < 0 || n >= project_imp::track_count || running_track < 0)
        return {};
    return send_input(project.track_at(n), n, running_track, running_frames);
}

// Every listed track: first the any-solo flag, then each track step in index order with its MIDI
// input, which is the block input plus the output of a lower track it merges. Each track's audio
// input is prepared when first needed.
void project_process::run_tracks(block& b)
{
    static_assert(std::tuple_size_v<decltype(ran)> == project_imp::track_count);
    // Read before any track's values: a change written during the block is seen at the next.
    const std::uint64_t changes = shared_value_changes.load(std::memory_order_acquire);
    ++input_block.serial;
    input_block.frames = b.frames;
    input_block.driver_inputs = b.inputs;
    input_block.master_left = project.master_left;
    input_block.master_right = project.master_right;
    input_block.inputs_looked_at = input_block.inputs_sounding = 0;
    if (project_rest_holds(b, changes))
        return;
    const bool any_solo = any_listed_solo();
    if (project.port_events.size() < std::size_t(project_imp::track_count))
        project.port_events.resize(std::size_t(project_imp::track_count));
    ran.fill(false);
    const std::size_t frames = std::size_t(std::max(b.frames, 0));
    for (auto& s : scratch)
        if (s.size() < frames)
            s.resize(frames);
    for (auto& s : input_spares)
        if (s.size() < frames)
            s.resize(frames);
    for (int k = 0; k < track_input_block::spare_count; ++k)
        input_block.spares[k] = {input_spares[2 * k].data(), input_spares[2 * k + 1].data()};
    input_block.spares_free = (1u << track_input_block::spare_count) - 1;
    // What is the same for every track of the block is filled in once.
    const block_time time = player_time(*b.tr, b.frames);
    track_process::step_args args;
    args.transport = b.tr;
    args.time = &time;
    args.first_visible = project.first_visible_track;
    args.strip_meters = meters_read(b);
    args.outputs = b.outputs;
    args.fresh_outputs = &fresh_outputs;
    args.frames = b.frames;
    args.any_solo = any_solo;
    args.slot_scratch = {scratch[0].data(), scratch[1].data()};
    running_frames = b.frames;
    track_imp* chained = nullptr;
    bool all_rest = true, inputs_beyond = false;
    std::uint64_t inputs = 0;
    for (const auto& [track, index] : project.run_list) {
        // Read once: the next track reads this track's sum in its own pair, which is kept.
        const bool chains = track->chain;
        if (track->engine.get() && index >= 0 && index < project_imp::track_count) {
            const bool rested = run_track(b, args, *track, index, chained, chains);
            all_rest = all_rest && rested;
            // The inputs a track at rest listens to; one beyond the first 64 keeps it looked at.
            if (rested && track->active)
                for (const int channel : {int(track->input_left), int(track->input_right)}) {
                    if (channel >= 64)
                        inputs_beyond = true;
                    else if (channel >= 0)
                        inputs |= std::uint64_t(1) << channel;
                }
        }
        chained = chains ? track : nullptr;
    }
    running_track = -1;
    project_rest.holds = all_rest && !inputs_beyond;
    project_rest.changes = changes;
    project_rest.master_left = input_block.master_left;
    project_rest.master_right = input_block.master_right;
    project_rest.inputs = inputs;
}

// What run_track checks for each track left out at rest, for all of them at once: nothing they
// read moved since the block that left them all out.
bool project_process::project_rest_holds(const block& b, std::uint64_t changes)
{
    if (!project_rest.holds)
        return false;
    if (changes != project_rest.changes || b.render || b.tr->playing || b.tr->changed || !block_input.empty() ||
        input_block.master_left != project_rest.master_left ||
        input_block.master_right != project_rest.master_right) {
        project_rest.holds = false;
        return false;
    }
    for (std::uint64_t left = project_rest.inputs; left; left &= left - 1) {
        const int channel = std::countr_zero(left);
        if (b.inputs && b.inputs[channel] && input_block.input_sounds(channel)) {
            project_rest.holds = false;
            return false;
        }
    }
    return true;
}

bool project_process::any_listed_solo() const
{
    for (const auto& entry : project.run_list)
        if (entry.first->solo)
            return true;
    return false;
}

bool project_process::run_track(block& b, track_process::step_args& args, track_imp& track, int index,
                                track_imp* chained, bool chains)
{
    track_process& state = *track.engine.get();
    // Also for a track held out below: what was carried to it is taken at its turn.
    state.prepare_inputs();
    state.output_count = b.output_count;
    // Only what the source track wrote in this block: a track that left the run list sends nothing.
    const int merge = track.merge_track;
    const bool merges = merge >= 0 && merge < index && ran[std::size_t(merge)] &&
                        !project.port_events[std::size_t(merge)].empty();
    // A track at rest that this block brings nothing is left out: its output channels are
    // cleared as any unwritten channel, its meters fall. Its MIDI output stayed empty since it
    // came to rest. Settled before the block's maps are touched: a track that any MIDI reaches
    // (block input or merged) runs.
    if (state.resting && !b.render && !b.tr->playing && !b.tr->changed && !chained && !chains &&
        !track.slots_held() && !merges && state.rest_holds(args, block_input)) {
        state.release_input();
        return true;
    }
    event_pool& pool = event_pool::local();
    pool.copy(block_input, track_input_events);
    if (merges)
        for (const auto& [frame, e] : project.port_events[std::size_t(merge)])
            pool.add(track_input_events, frame, e);
    event_map& out = project.port_events[std::size_t(index)];
    pool.recycle(out);
    const int partner_index = index + track.partner_offset;
    track_imp* partner = partner_index >= 0 && partner_index < project_imp::track_count
                             ? project.tracks[std::size_t(partner_index)].get()
                             : &track;
    // A slot load or unload holds the track: it alone is left out of this block.
    if (track.slots_held()) {
        state.release_input();
        if (chains)
            state.silence_output(b.frames);
        return false;
    }
    running_track = index;
    args.track_index = index;
    args.selected = index == project.current_track_index;
    args.chained = chained;
    args.partner = partner;
    args.out_scratch = chains ? audio_pair{} : audio_pair{scratch[2].data(), scratch[3].data()};
    state.process_block(args, track_input_events, out);
    state.release_input();
    ran[std::size_t(index)] = true;
    for (const auto& [frame, e] : out)
        pool.add(outgoing, frame, e);
    // Only a stopped transport's clip position follows the live clips (nothing else writes the
    // playing flag between the tracks and the advance).
    if (!args.transport->playing)
        b.live_clips += state.player.any_live_clip() ? 1 : 0;
    return false;
}

// The plug-in build's meters are read only while the host shows its editor: their holds are fed
// then only, so that an editor opened later shows the levels of its own time.
bool project_process::meters_read(const block& b)
{
    return !(b.ai && b.ai->main_plugin && !b.ai->main_window_visible());
}

// The master meter follows the selected track when it is active, else the first active track.
void project_process::feed_master_meter(block& b)
{
    if (b.render || !b.ai || !b.outputs || !meters_read(b))
        return;
    track_imp* meter = nullptr;
    track_imp* selected = project
                              .tracks[std::size_t(std::clamp<int>(project.current_track_index, 0,
                                                                  project_imp::track_count - 1))]
                              .get();
    if (selected->active)
        meter = selected;
    for (auto it = project.run_list.begin(); !meter && it != project.run_list.end(); ++it)
        if (it->first->active)
            meter = it->first;
    if (!meter)
        return;
    const int l = meter->output_left, r = meter->output_right;
    const float* left = l >= 0 && l < b.output_count ? b.outputs[l] : nullptr;
    const float* right = r >= 0 && r < b.output_count ? b.outputs[r] : nullptr;
    if (!left && !right)
        return;
    // A channel no track wrote since it was cleared holds zeros: its peak is known.
    const auto peak = [&](int channel, const float* samples) {
        if (!samples || (channel < 64 && (quiet_outputs >> channel & 1)))
            return 0.0f;
        return block_loops::highest_magnitude(0.0f, samples, 0, b.frames);
    };
    const float pl = peak(l, left);
    const float pr = peak(r, right);
    b.ai->feedback.hold_master_peak(pl, pr);
}

// 24 clocks per quarter note while playing as the MIDI sync master.
void project_process::add_midi_clock(block& b)
{
    const transport_state& tr = *b.tr;
    if (b.render || !b.sync_master || !tr.playing || tr.tempo <= 0.0)
        return;
    event_pool& pool = event_pool::local();
    const double period = tr.sample_rate * 60.0 / (tr.tempo * 24.0);
    const long long counter = tr.sample_counter;
    for (int f = 0; f < b.frames; ++f) {
        const double c = double(counter + f + 1);
        if (c > project.clock_time + period / 2) {
            pool.add(outgoing, f, midi_event(0xF8, 0, 0));
            project.clock_time = c + period / 2;
        }
    }
}

// While rendering, the master pair goes into the master file in its format.
void project_process::write_render_output(block& b)
{
    if (!b.render || !project.render_file || project.render_frame_bytes <= 0)
        return;
    const float* left = b.output_count > 0 ? b.outputs[0] : nullptr;
    const float* right = b.output_count > 1 ? b.outputs[1] : nullptr;
    const std::size_t frame_bytes = std::size_t(project.render_frame_bytes);
    const std::size_t capacity = project.render_buffer.size() / frame_bytes;
    std::size_t n = 0;
    for (int f = 0;
         f < b.frames && project.render_frames_written < project.render_total_frames && n < capacity;
         ++f, ++n) {
        wav_writer::encode_frame(project.render_format, left ? left[f] : 0.0f, right ? right[f] : 0.0f,
                                 project.render_buffer.data() + n * frame_bytes);
        ++project.render_frames_written;
    }
    // Only what reached the file is counted; the render run checks the stream for errors.
    if (n > 0)
        project.render_bytes_written +=
            std::fwrite(project.render_buffer.data(), 1, n * frame_bytes, project.render_file);
}

void project_process::send_outgoing_midi(block& b)
{
    if (engine_midi_input* midi = project.engine.midi_input(); midi && !b.render)
        send_outgoing(*midi, outgoing);
}

// A rewind noted at a stop is requested for the next block.
void project_process::request_noted_rewind()
{
    if (!rewind_pending)
        return;
    rewind_pending = false;
    project.request_position(0.0);
}

// The transport moves on by the block, with the loop wrap and the look-ahead; while stopped the
// clip position runs only while some track plays a clip live. Not while the host drives it.
void project_process::advance_transport(block& b)
{
    if (project.host_sync)
        return;
    transport_state& tr = *b.tr;
    tr.sample_counter = tr.sample_counter + b.frames;
    block_time time;
    time.frames = b.frames;
    time.sample_rate = tr.sample_rate;
    time.tempo = tr.tempo;
    time.playing = tr.playing;
    time.song_position = tr.song_position;
    time.clip_position = tr.clip_position;
    time.loop_on = tr.loop_on && !b.position_jump;
    time.loop_start = tr.loop_start;
    time.loop_length = tr.loop_length;
    if (time.playing) {
        bool wrapped = false;
        const double next = time.next_song_position(wrapped);
        const double d = next - tr.song_position;
        tr.song_position = next;
        tr.set_look_ahead(next, d);
    } else {
        tr.clip_position = b.live_clips > 0 ? time.clip_position + time.advance() : 0.0;
    }
}

// The block's load for the CPU meter, and a parameter change posted for the pages.
void project_process::finish_block(block& b)
{
    transport_state& tr = *b.tr;
    tr.changed = false;
    if (b.render || !b.ai || tr.sample_rate <= 0.0 || b.frames <= 0)
        return;
    const double block_ms = b.frames / tr.sample_rate * 1000.0;
    b.ai->feedback.add_cpu_load(float(project.block_timer.elapsed_ms() / block_ms));
    if (project.post_param_change.exchange(false))
        project.post(change_parameters);
}

} // namespace tessaro
