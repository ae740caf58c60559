// The block engine: one block of MIDI input, transport, remote notes, tracks, render
// output and transport advance.
#include "core/engine/project_process.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/engine/clip_player.h"
#include "core/engine/event_pool.h"
#include "core/engine/midi_output.h"
#include "core/engine/track_process.h"
#include "core/engine/wav_writer.h"
#include "core/model/project_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"

#include <algorithm>
#include <cmath>

namespace tessaro
{

project_process::project_process() = default;

project_process_handle::project_process_handle() : state(std::make_unique<project_process>()) {}
project_process_handle::~project_process_handle() = default;

void project_process_handle::set_midi_input(engine_midi_input* input)
{
    state->midi_input.store(input, std::memory_order_release);
}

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

void project_imp::process_block(float** inputs, int output_count, float** outputs, int frames)
{
    project_process& eng = engine.get();
    transport_state* tr = transport();
    instance_imp* ai = app && app->imp ? app->imp.get() : nullptr;
    engine_midi_input* midi = eng.midi_input.load(std::memory_order_acquire);
    event_pool& pool = event_pool::local();
    frames = std::max(frames, 0);
    output_count = outputs ? std::max(output_count, 0) : 0;
    if (!tr) {
        fill_zero(outputs, output_count, frames);
        return;
    }
    const bool render = rendering;

    // 1-2: block start, record.
    if (!render) {
        if (midi)
            midi->get_time();
        block_timer.start();
    }
    tr->block_frames = frames;
    if (!render) {
        if (ai)
            tr->sample_rate = ai->audio_sample_rate();
        if (host_sync) {
            const bool host_playing = tr->playing;
            if (host_playing != host_was_playing)
                host_playing ? set_playing(true) : set_playing(false);
            host_was_playing = host_playing;
        }
    }

    const bool sync_master = ai && ai->option(option_sync_master);
    const bool transport_slave = ai && ai->option(option_transport_slave);
    const bool start_on_note = ai && ai->option(option_start_on_first_note);
    const bool rewind_on_stop = ai && ai->option(option_rewind_on_stop);

    bool position_jump = false;
    int live_clips = 0;
    bool locked = false;
    {
        lock_scope guard(*project_lock, std::try_to_lock);
        locked = guard.owns();
        if (!locked) {
            // An edit or a load holds the project: silence, and the input waits for the next block.
            fill_zero(outputs, output_count, frames);
        } else {
            // 4: MIDI input.
            pool.recycle(eng.block_input);
            pool.recycle(eng.outgoing);
            if (midi) {
                eng.taken.clear();
                midi->take_events(eng.taken);
                for (const auto& [frame, in] : eng.taken) {
                    midi_event e;
                    e.message = std::int32_t(in.message);
                    e.length = in.length;
                    e.port = in.port;
                    e.flags = in.flags;
                    pool.add(eng.block_input, std::clamp(frame, 0, std::max(frames - 1, 0)), e);
                }
                midi->give_back(eng.taken);
            }

            // 5: remote table.
            if (rebuild_remote_table) {
                rebuild_remote_table = false;
                remote_note_table.fill(-1);
                bool used = false;
                for (int s = 0; s < snapshot_count && s < int(snapshots.size()); ++s) {
                    const int note = snapshots[std::size_t(s)]->remote_note;
                    if (note >= 0 && note < 128) {
                        remote_note_table[std::size_t(note)] = s;
                        used = true;
                    }
                }
                for (int n = project_surface::loop_note; n <= project_surface::forward_note; ++n)
                    used = used || surface->note[std::size_t(n)] >= 0;
                remote_in_use = used;
            }

            // 6: transport, song selects, learn, program changes and remote notes.
            if (remote_in_use || start_on_note || transport_slave) {
                const int remote_channel = surface->remote_channel;
                const int program_channel = ai && ai->settings && ai->settings->imp->songs
                                                ? ai->settings->imp->songs->program_channel
                                                : 16;
                for (auto it = eng.block_input.begin(); it != eng.block_input.end();) {
                    const midi_event e = it->second;
                    const int status = e.status();
                    const int kind = e.kind();
                    bool consumed = false;
                    if (transport_slave && status >= 0xF2 && status <= 0xFC) {
                        switch (transport_table[status - 0xF2]) {
                        case song_position:
                            if (!host_sync)
                                request_position(double((e.data1() + 128 * e.data2()) / 4));
                            break;
                        case song_select:
                            if (ai && !indexing)
                                ai->request_song(unsigned(e.data1()));
                            break;
                        case start:
                            if (!host_sync) {
                                request_position(0.0);
                                set_playing(true);
                            }
                            break;
                        case resume:
                            set_playing(true);
                            break;
                        case stop:
                            set_playing(false);
                            break;
                        case none:
                            break;
                        }
                    } else if (kind == 0xB0) {
                        // The GUI replaces the listener only under the project lock, which this block holds.
                        if (controller_listener && controller_listener(e))
                            controller_listener = nullptr;
                    } else if (kind == 0xC0 && status < 0xF0 &&
                               (program_channel == -1 || program_channel == e.channel())) {
                        if (ai && !indexing)
                            ai->request_song(unsigned(e.data1()));
                        consumed = true;
                    } else if ((kind == 0x90 || kind == 0x80) &&
                               (remote_channel == -1 || remote_channel == e.channel())) {
                        const int note = e.data1() & 0x7F;
                        const int velocity = e.is_note_off() ? 0 : e.data2();
                        if (start_on_note && velocity > 0 && !tr->playing && !host_sync)
                            set_playing(true);
                        const auto is = [&](int which) { return surface->note[std::size_t(which)] == note; };
                        const double position = tr->song_position;
                        if (is(project_surface::start_stop_note)) {
                            consumed = true;
                            if (velocity > 0)
                                set_playing(!tr->playing);
                        }
                        if (is(project_surface::record_note)) {
                            consumed = true;
                            if (velocity > 0)
                                toggle_record();
                        }
                        if (is(project_surface::record_drop_note)) {
                            consumed = true;
                            if (velocity > 0)
                                record_drop();
                        }
                        if (is(project_surface::rewind_note)) {
                            consumed = true;
                            if (velocity > 0)
                                request_position(0.0);
                        }
                        if (is(project_surface::backward_note)) {
                            consumed = true;
                            if (velocity > 0)
                                request_position(
                                    std::max(double((long long)(std::trunc(position)) / 4 * 4 - 4), 0.0));
                        }
                        if (is(project_surface::forward_note)) {
                            consumed = true;
                            if (velocity > 0)
                                request_position(double((long long)(std::trunc(position)) / 4 * 4 + 4));
                        }
                        if (is(project_surface::loop_note)) {
                            consumed = true;
                            if (velocity > 0)
                                set_loop(!tr->loop_on);
                        }
                        if (is(project_surface::clip_note)) {
                            consumed = true;
                            if (velocity > 0) {
                                clip_switch = !clip_switch;
                                refresh_playback();
                            }
                        }
                        const int state = remote_note_table[std::size_t(note)];
                        if (state >= 0) {
                            consumed = true;
                            if (velocity > 0) {
                                current_snapshot = state;
                                pending_snapshot = state;
                                post(change_states);
                            }
                        }
                    }
                    auto next = std::next(it);
                    if (consumed)
                        pool.recycle(eng.block_input, it, next);
                    it = next;
                }
            }

            // 7: pending global state.
            const int pending = pending_snapshot;
            if (pending >= 0 && pending < int(snapshots.size())) {
                const int mode = snapshots[std::size_t(pending)]->launch_mode;
                if (!tr->playing || mode == 2 || (mode == 0 && tr->bar_ahead) ||
                    (mode == 1 && tr->beat_ahead)) {
                    snapshots[std::size_t(pending)]->apply();
                    clear_pending_snapshot(pending);
                }
            }

            // 8: transport requests, in bit order.
            std::uint32_t bits = take_transport_requests();
            if (bits & bit_host_sync) {
                refresh_playback();
                host_sync = bool(host_sync_request);
                if (!host_sync) {
                    request_tempo(tempo_request);
                    request_position(0.0);
                    const int length = std::max<int>(loop_length, 1);
                    set_loop_length(length);
                    request_loop_start(std::max(0, std::min<int>(loop_start, loop_start + length - 1)));
                    set_loop(loop_request);
                    set_playing(play_request);
                }
                // What that pushed is applied in this block, as the bits that follow bit 0.
                bits = (bits & ~std::uint32_t(bit_host_sync)) | take_transport_requests();
            }
            if (bits & bit_tempo)
                tr->tempo = double(tempo_request);
            if (bits & bit_position) {
                refresh_playback();
                tr->changed = true;
                tr->jump_to(position_request);
                position_jump = true;
                if (sync_master) {
                    const int sixteenths = int(std::trunc(double(position_request) * 4 + 0.5));
                    pool.add(eng.outgoing, 0, midi_event(0xF2, sixteenths & 0x7F, (sixteenths >> 7) & 0x7F));
                }
            }
            if (bits & bit_start) {
                tr->clip_position = 0.0;
                tr->changed = true;
                tr->playing = true;
                if (sync_master)
                    pool.add(eng.outgoing, 0, midi_event(0xFA, 0, 0));
            } else if (bits & bit_stop) {
                refresh_playback();
                tr->clip_position = 0.0;
                tr->changed = true;
                tr->playing = false;
                if (!transport_slave && !host_sync && rewind_on_stop)
                    eng.rewind_pending = true;
                if (sync_master) {
                    pool.add(eng.outgoing, 0, midi_event(0xFC, 0, 0));
                    clock_time = 0.0;
                }
            }
            if (bits & bit_loop_on) {
                tr->loop_on = true;
                tr->changed = true;
            } else if (bits & bit_loop_off) {
                tr->loop_on = false;
                tr->changed = true;
            }
            if (bits & bit_loop_start) {
                tr->loop_start = double(loop_start);
                tr->changed = true;
            }
            if (bits & bit_loop_length) {
                tr->loop_length = double(loop_length);
                tr->changed = true;
            }

            // 9-10: tracks in index order.
            fill_zero(outputs, output_count, frames);
            bool any_solo = false;
            for (const auto& [track, index] : run_list) {
                track->prepare_inputs(frames, inputs);
                any_solo = any_solo || track->solo;
            }
            if (port_events.size() < std::size_t(track_count))
                port_events.resize(std::size_t(track_count));
            track_imp* previous = nullptr;
            for (const auto& [track, index] : run_list) {
                track_process* state = track->engine.get();
                if (!state || index < 0 || index >= track_count) {
                    previous = track;
                    continue;
                }
                pool.copy(eng.block_input, eng.track_input);
                const int merge = track->merge_track;
                if (merge >= 0 && merge < index)
                    for (const auto& [frame, e] : port_events[std::size_t(merge)])
                        pool.add(eng.track_input, frame, e);
                event_map& out = port_events[std::size_t(index)];
                pool.recycle(out);
                const int partner_index = index + track->partner_offset;
                track_imp* partner = partner_index >= 0 && partner_index < track_count
                                         ? tracks[std::size_t(partner_index)].get()
                                         : track;
                track_imp* chained = previous && previous->chain ? previous : nullptr;
                state->output_count = output_count;
                engine_track = index;
                engine_frames = frames;
                track->process_block(tr, index, first_visible_track, index == current_track_index, chained,
                                     partner, outputs, frames, eng.track_input, out, any_solo);
                for (const auto& [frame, e] : out)
                    pool.add(eng.outgoing, frame, e);
                live_clips += state->player.live_clips();
                previous = track;
            }
            engine_track = -1;

            // 11: master meter.
            if (!render && ai && outputs) {
                track_imp* meter = nullptr;
                track_imp* selected =
                    tracks[std::size_t(std::clamp<int>(current_track_index, 0, track_count - 1))].get();
                if (selected->active)
                    meter = selected;
                for (const auto& [track, index] : run_list)
                    if (!meter && track->active)
                        meter = track;
                if (meter) {
                    const int l = meter->output_left, r = meter->output_right;
                    const float* left = l >= 0 && l < output_count ? outputs[l] : nullptr;
                    const float* right = r >= 0 && r < output_count ? outputs[r] : nullptr;
                    if (left || right) {
                        float pl = 0.0f, pr = 0.0f;
                        for (int f = 0; f < frames; ++f) {
                            pl = std::max(pl, left ? std::fabs(left[f]) : 0.0f);
                            pr = std::max(pr, right ? std::fabs(right[f]) : 0.0f);
                        }
                        ai->feedback.hold_master_peak(pl, pr);
                    }
                }
            }

            // 12: MIDI clock.
            if (!render && sync_master && tr->playing && tr->tempo > 0.0) {
                const double period = tr->sample_rate * 60.0 / (tr->tempo * 24.0);
                const long long counter = tr->sample_counter;
                for (int f = 0; f < frames; ++f) {
                    const double c = double(counter + f + 1);
                    if (c > clock_time + period / 2) {
                        pool.add(eng.outgoing, f, midi_event(0xF8, 0, 0));
                        clock_time = c + period / 2;
                    }
                }
            }

            if (!render && midi)
                send_outgoing(*midi, eng.outgoing);

            // 13: render output.
            if (render && render_file && render_frame_bytes > 0) {
                const float* left = output_count > 0 ? outputs[0] : nullptr;
                const float* right = output_count > 1 ? outputs[1] : nullptr;
                const std::size_t capacity = render_buffer.size() / std::size_t(render_frame_bytes);
                std::size_t n = 0;
                for (int f = 0; f < frames && render_frames_written < render_total_frames && n < capacity;
                     ++f, ++n) {
                    wav_writer::encode_frame(render_format, left ? left[f] : 0.0f, right ? right[f] : 0.0f,
                                             render_buffer.data() + n * std::size_t(render_frame_bytes));
                    ++render_frames_written;
                }
                // Only what reached the file is counted; the render run checks the stream for errors.
                if (n > 0)
                    render_bytes_written += std::fwrite(render_buffer.data(), 1,
                                                        n * std::size_t(render_frame_bytes), render_file);
            }
        }
    }
    // 14: the project lock is left; a rewind noted at a stop is requested for the next block.
    if (locked && eng.rewind_pending) {
        eng.rewind_pending = false;
        request_position(0.0);
    }

    // 15: transport advance.
    if (!host_sync) {
        tr->sample_counter = tr->sample_counter + frames;
        block_time time;
        time.frames = frames;
        time.sample_rate = tr->sample_rate;
        time.tempo = tr->tempo;
        time.playing = tr->playing;
        time.song_position = tr->song_position;
        time.clip_position = tr->clip_position;
        time.loop_on = tr->loop_on && !position_jump;
        time.loop_start = tr->loop_start;
        time.loop_length = tr->loop_length;
        if (time.playing) {
            bool wrapped = false;
            const double next = time.next_song_position(wrapped);
            const double d = next - tr->song_position;
            tr->song_position = next;
            tr->set_look_ahead(next, d);
        } else {
            tr->clip_position = live_clips > 0 ? time.clip_position + time.advance() : 0.0;
        }
    }

    // 16-17.
    tr->changed = false;
    if (!render && ai && tr->sample_rate > 0.0 && frames > 0) {
        const double block_ms = frames / tr->sample_rate * 1000.0;
        ai->feedback.add_cpu_load(float(block_timer.elapsed_ms() / block_ms));
        if (post_param_change.exchange(false))
            post(change_parameters);
    }
}

} // namespace tessaro
