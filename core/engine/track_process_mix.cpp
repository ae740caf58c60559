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

void track_process::mix_into_outputs(const step_args& a, bool audible)
{
    track_imp& t = track;
    const int frames = a.frames;
    track_mix mix;
    mix.work_left = out.left;
    mix.work_right = out.right;
    for (int k = 0; k < track_imp::send_count; ++k) {
        const int target = t.send_targets[std::size_t(k)];
        mix.send_levels[k] = t.send_levels[std::size_t(k)];
        if (!t.project || target < 0 || target >= project_imp::track_count)
            continue;
        mix.sends[k] = send_input(t.project->track_at(target), target, a.track_index, frames);
    }
    mix.sends_post = t.sends_post;
    mix.send_thru = t.send_thru;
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
    mix.pre_fader_sends(now, frames);

    const bool rendering = t.project && t.project->rendering;
    const bool own_file = t.render_file != nullptr;
    const int strip = a.track_index - a.first_visible;
    const bool meters = !rendering && strip >= 0 && strip <= 7;
    mix.volume_target = audible ? float(t.volume) : 0.0f;
    mix.pan_target = t.pan;
    mix.master_coefficient = own_file ? mix.coefficient : t.master_coefficient;
    mix.master_keep = own_file ? mix.keep : t.master_keep;
    mix.master_target_left = t.master_target_left;
    mix.master_target_right = t.master_target_right;
    float** outputs = a.outputs;
    mix.left_out =
        outputs && t.output_left >= 0 && t.output_left < output_count ? outputs[t.output_left] : nullptr;
    mix.right_out =
        outputs && t.output_right >= 0 && t.output_right < output_count ? outputs[t.output_right] : nullptr;
    mix.peaks = meters && !own_file;
    if (a.fresh_outputs && *a.fresh_outputs) {
        // The first writer of a channel in the block: a mix over the whole block stores, one
        // over part of it (a render file's last block) writes into silence.
        const auto claim = [&](int channel, float* buffer, bool& store_into) {
            if (!buffer || channel < 0 || channel >= 64 || !(*a.fresh_outputs >> channel & 1))
                return;
            *a.fresh_outputs &= ~(std::uint64_t(1) << channel);
            if (own_file)
                std::fill(buffer, buffer + frames, 0.0f);
            else
                store_into = true;
        };
        claim(t.output_left, mix.left_out, mix.store_left);
        claim(t.output_right, mix.right_out, mix.store_right);
    }
    int mix_frames = frames;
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
        mix.mix(now, mix_frames, peak_left, peak_right, [&](int i, float l, float r) {
            wav_writer::encode_frame(format, l, r, bytes + std::size_t(i) * frame_bytes);
        });
    } else {
        mix.mix(now, mix_frames, peak_left, peak_right);
    }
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
        t.render_frames_written += std::uint64_t(mix_frames);
    }
    if (meters && !own_file && t.app && t.app->imp)
        t.app->imp->feedback.hold_track_peak(strip, peak_left, peak_right);
}

} // namespace tessaro
