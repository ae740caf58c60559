#pragma once
// The audio end of the track's block: pre-fader sends, then volume, pan and master
// level into the driver outputs, post-fader sends and the strip meter's peaks.
//
// Every smoothed value steps once per frame with an offset of alternating sign. Sample
// by sample while the values move; once two steps bring every value back to the same
// bits, the values repeat with period two, and the rest of the block runs with the two
// alternating gains, four frames at a time. Both forms give the same samples.
#include "core/plugins/slot_services.h"

namespace tessaro
{

class track_mix
{
  public:
    static constexpr int send_count = 3;

    // The smoothed values, read from the track before and written back after.
    struct levels {
        float volume = 0.0f, pan = 0.0f, master_left = 0.0f, master_right = 0.0f;
        float sends[send_count] = {};
        float denormal = 0.0f;
    };

    // The block's constants.
    const float* work_left = nullptr;
    const float* work_right = nullptr;
    // Where each send goes: null buffers when the send is not in use.
    audio_pair sends[send_count];
    float send_levels[send_count] = {};
    bool sends_post = false;
    bool send_thru = true;
    float coefficient = 0.0f, keep = 0.0f;               // volume, pan and sends
    float master_coefficient = 0.0f, master_keep = 0.0f; // master levels
    float volume_target = 0.0f, pan_target = 0.0f;
    float master_target_left = 0.0f, master_target_right = 0.0f;
    float* left_out = nullptr;
    float* right_out = nullptr;
    // An output that holds no sample of the block yet takes 0 + x, stored, in place of +=.
    bool store_left = false, store_right = false;
    // Whether the peaks are read: without, the periodic loops leave them alone.
    bool peaks = true;

    bool any_send() const
    {
        for (const auto& d : sends)
            if (d.left)
                return true;
        return false;
    }
    // Pre-fader sends over the block; a no-op unless sends are in use and pre-fader.
    void pre_fader_sends(levels& now, int frames) const
    {
        if (!sends_post && any_send())
            pre_fader_block(now, frames);
    }
    // Volume, pan and master into the outputs and post-fader sends, adding the absolute
    // output samples into the peaks (not all of them with peaks off). With a frame sink,
    // each frame's output pair goes to it as well (sample by sample then).
    template <class Sink>
    void mix(levels& now, int frames, float& peak_left, float& peak_right, Sink&& sink) const
    {
        for (int i = 0; i < frames; ++i) {
            float l, r;
            mix_frame(now, i, l, r);
            sink(i, l, r);
            peak(peak_left, peak_right, l, r);
            step(now);
        }
    }
    void mix(levels& now, int frames, float& peak_left, float& peak_right) const;

  private:
    void mix_frame(levels& now, int i, float& l, float& r) const;
    // One frame's step of every smoothed value in use; inline, as every block takes a few.
    void step(levels& now) const
    {
        if (sends_post)
            step_sends(now);
        const float d = now.denormal;
        now.volume = coefficient * volume_target + keep * now.volume + d;
        now.pan = coefficient * pan_target + keep * now.pan + d;
        now.master_left = master_coefficient * master_target_left + master_keep * now.master_left + d;
        now.master_right = master_coefficient * master_target_right + master_keep * now.master_right + d;
        now.denormal = -d;
    }
    void step_sends(levels& now) const
    {
        for (int k = 0; k < send_count; ++k)
            if (sends[k].left)
                now.sends[k] = coefficient * send_levels[k] + keep * now.sends[k] + now.denormal;
    }
    static void peak(float& peak_left, float& peak_right, float l, float r);
    // From first on the values alternate between now and odd, one step on.
    void mix_periodic(levels& now, const levels& odd, int first, int last, float& peak_left,
                      float& peak_right) const;
    void pre_fader_block(levels& now, int frames) const;
    void pre_fader_periodic(levels& now, int first, int last) const;
};

} // namespace tessaro
