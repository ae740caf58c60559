// The audio end of the track step: sends, volume, pan and master level into the driver outputs
// or the track's own render file, and the strip meter.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/engine/track_mix.h"
#include "core/engine/track_process.h"
#include "core/engine/wav_writer.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include <algorithm>
#include <cstdio>

namespace tessaro
{

// Mixes the track's block, already in out, through its sends, volume, pan and master level into
// the driver output channels, or encodes it into the track's render file. Sends are gathered
// first; then the channels this block writes first are claimed from the fresh_outputs mask. A
// one-loop path, track_mix::mix_steady, handles the common routing. When that path is not taken or
// returns false, the general track_mix path runs from the same stored levels. The ramped levels go
// back to the track so the next block continues the fades.
void track_process::mix_into_outputs(const step_args& a, bool audible)
{
    track_imp& t = track;
    const int frames = a.frames;
    audio_pair sends[track_imp::send_count];
    int sends_used = 0, last_send = -1;
    // Usually no send names a track: one test of the three sign bits.
    if ((t.send_targets[0] & t.send_targets[1] & t.send_targets[2]) >= 0) {
        // Each valid send slot asks send_input for its target's input pair. A slot counts only
        // when it gets a left buffer, and last_send ends on the highest such slot.
        for (int k = 0; k < track_imp::send_count; ++k) {
            const int target = t.send_targets[std::size_t(k)];
            if (!t.project || target < 0 || target >= project_imp::track_count)
                continue;
            sends[k] = send_input(t.project->track_at(target), target, a.track_index, frames);
            if (sends[k].left) {
                ++sends_used;
                last_send = k;
            }
        }
    }
    const bool own_file = t.render_file != nullptr;
    float** outputs = a.outputs;
    float* const left_out =
        outputs && t.output_left >= 0 && t.output_left < output_count ? outputs[t.output_left] : nullptr;
    float* const right_out =
        outputs && t.output_right >= 0 && t.output_right < output_count ? outputs[t.output_right] : nullptr;
    bool store_left = false, store_right = false;
    if (a.fresh_outputs && *a.fresh_outputs) {
        // The first writer of a channel in the block: a mix over the whole block stores, one
        // over part of it (a render file's last block) writes into silence.
        const auto claim = [&](int channel, float* buffer, bool& store_into) {
            // The channel must fit the 64-bit mask, so the shift stays defined. Example: channel 3
            // with mask 0b1000 clears to 0, and a later track adds into channel 3 instead of
            // storing.
            if (!buffer || channel < 0 || channel >= 64 || !(*a.fresh_outputs >> channel & 1))
                return;
            *a.fresh_outputs &= ~(std::uint64_t(1) << channel);
            if (own_file)
                std::fill(buffer, buffer + frames, 0.0f);
            else
                store_into = true;
        };
        claim(t.output_left, left_out, store_left);
        claim(t.output_right, right_out, store_right);
    }
    // Strip is the track's place among the visible strips; only strips 0 to 7 meter, and never
    // while the project renders.
    const int strip = a.track_index - a.first_visible;
    const bool meters = a.strip_meters && strip >= 0 && strip <= 7 && !(t.project && t.project->rendering);
    const bool sends_post = t.sends_post, send_thru = t.send_thru;

    // Settled values, the usual routing: straight to the periodic loop, which adds what the
    // sum still lacks as it reads it when no send reads the sum.
    const bool steady_route = !own_file && left_out && right_out && store_left == store_right &&
                              (sends_used == 0 || (sends_used == 1 && sends_post && send_thru));
    // A send reads the settled sum, so it must be complete before the send takes its share.
    if (!steady_route || sends_used)
        settle_sum(frames);
    if (steady_route) {
        track_mix::steady s;
        s.work_left = out.left;
        s.work_right = out.right;
        s.extra_left = unsummed.left;
        s.extra_right = unsummed.right;
        s.left_out = left_out;
        s.right_out = right_out;
        s.store = store_left;
        s.peaks = meters;
        s.coefficient = t.fade_coefficient;
        s.keep = t.fade_keep;
        s.master_coefficient = t.master_coefficient;
        s.master_keep = t.master_keep;
        // A track that is not audible ramps its volume toward 0 rather than cutting off at once.
        s.volume_target = audible ? float(t.volume) : 0.0f;
        s.pan_target = t.pan;
        s.master_target_left = t.master_target_left;
        s.master_target_right = t.master_target_right;
        track_mix::steady_levels now{t.volume_now,       t.pan_now, t.master_now_left,
                                     t.master_now_right, 0.0f,      t.denormal};
        // On this route at most one send is used, so last_send is that send.
        if (sends_used) {
            s.send = sends[last_send];
            s.send_level = t.send_levels[std::size_t(last_send)];
            now.send = t.sends_now[last_send];
        }
        float peak_left = 0.0f, peak_right = 0.0f;
        // On false, no level is stored back, and the general path below starts again from the
        // track's saved levels.
        if (track_mix::mix_steady(s, now, frames, peak_left, peak_right)) {
            t.volume_now = now.volume;
            t.pan_now = now.pan;
            t.master_now_left = now.master_left;
            t.master_now_right = now.master_right;
            if (sends_used)
                t.sends_now[last_send] = now.send;
            t.denormal = now.denormal;
            if (meters && t.app && t.app->imp)
                t.app->imp->feedback.hold_track_peak(strip, peak_left, peak_right);
            // The steady loop has already added the unsummed part into the outputs.
            unsummed = {};
            return;
        }
    }
    settle_sum(frames);

    track_mix mix;
    mix.work_left = out.left;
    mix.work_right = out.right;
    for (int k = 0; k < track_imp::send_count; ++k) {
        mix.send_levels[k] = t.send_levels[std::size_t(k)];
        mix.sends[k] = sends[k];
    }
    mix.sends_post = sends_post;
    mix.send_thru = send_thru;
    mix.coefficient = t.fade_coefficient;
    mix.keep = t.fade_keep;
    track_mix::levels now;
    now.volume = t.volume_now;
    now.pan = t.pan_now;
    now.master_left = t.master_now_left;
    now.master_right = t.master_now_right;
    for (int k = 0; k < track_imp::send_count; ++k)
        now.sends[k] = t.sends_now[k];
    now.denormal = t.denormal;
    // Pre-fader sends run with the current levels before the fader and master targets are set.
    mix.pre_fader_sends(now, frames);

    mix.volume_target = audible ? float(t.volume) : 0.0f;
    mix.pan_target = t.pan;
    // A render file ramps master level with the track's own fade coefficient.
    mix.master_coefficient = own_file ? mix.coefficient : t.master_coefficient;
    mix.master_keep = own_file ? mix.keep : t.master_keep;
    mix.master_target_left = t.master_target_left;
    mix.master_target_right = t.master_target_right;
    mix.left_out = left_out;
    mix.right_out = right_out;
    mix.store_left = store_left;
    mix.store_right = store_right;
    mix.peaks = meters && !own_file;
    int mix_frames = frames;
    // Frames are capped by what the render still lacks, by render_block_frames and by the buffer.
    // Example: total 1000, written 900 and frames 256 give 100. When written has reached total, 0
    // frames are mixed and nothing is written.
    if (own_file) {
        const std::uint64_t left = t.render_total_frames > t.render_frames_written
                                       ? t.render_total_frames - t.render_frames_written
                                       : 0;
        mix_frames = int(std::min<std::uint64_t>(left, std::uint64_t(frames)));
        mix_frames = std::min(mix_frames, t.render_block_frames);
        if (t.render_buffer.size() < std::size_t(mix_frames) * std::size_t(t.render_frame_bytes))
            mix_frames = int(t.render_buffer.size() / std::size_t(std::max(t.render_frame_bytes, 1)));
    }
    float peak_left = 0.0f, peak_right = 0.0f;
    if (own_file) {
        unsigned char* const bytes = t.render_buffer.data();
        const int format = t.render_format;
        const std::size_t frame_bytes = std::size_t(t.render_frame_bytes);
        // Each mixed frame is encoded at its own offset, i times frame_bytes, in render_buffer.
        mix.mix(now, mix_frames, peak_left, peak_right, [&](int i, float l, float r) {
            wav_writer::encode_frame(format, l, r, bytes + std::size_t(i) * frame_bytes);
        });
    } else {
        mix.mix(now, mix_frames, peak_left, peak_right);
    }
    // Storing the ramped levels lets the next block carry on from where this one ended.
    t.volume_now = now.volume;
    t.pan_now = now.pan;
    t.master_now_left = now.master_left;
    t.master_now_right = now.master_right;
    for (int k = 0; k < track_imp::send_count; ++k)
        t.sends_now[k] = now.sends[k];
    t.denormal = now.denormal;
    if (own_file && mix_frames > 0) {
        const std::size_t bytes = std::size_t(mix_frames) * std::size_t(t.render_frame_bytes);
        const std::size_t written = std::fwrite(t.render_buffer.data(), 1, bytes, t.render_file);
        // Only what reached the file is counted; the render run checks the stream for errors.
        t.render_bytes_written += written;
        // Frames advance by mix_frames even when fwrite wrote fewer bytes.
        t.render_frames_written += std::uint64_t(mix_frames);
    }
    if (meters && !own_file && t.app && t.app->imp)
        t.app->imp->feedback.hold_track_peak(strip, peak_left, peak_right);
}

} // namespace tessaro
