#pragma once
// A whole project run block by block with fixed buffers, for comparing what the clip players of
// two set-ups play: its first tracks stay in the run list with no slot (an input channel), and
// played() gives every such track's input after its player ran and every clip range.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform.h"
#include "app/settings_imp.h"
#include "core/engine/track_process.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include "tests/test_files.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaro::test
{

class player_project_platform : public instance_platform
{
  public:
    explicit player_project_platform(int frames_) : frames(frames_) {}
    double sample_rate() override { return 48000.0; }
    int block_size() override { return frames; }
    int audio_buffer(bool, int channel) override { return channel; }

  private:
    int frames;
};

struct player_project {
    test_folder folder;
    std::unique_ptr<instance> app;
    std::vector<float> in[2], out[2];
    int tracks, frames;

    player_project(int tracks_, int frames_) : tracks(tracks_), frames(frames_)
    {
        instance_config config;
        config.data_folder = folder.path();
        config.platform = std::make_unique<player_project_platform>(frames);
        app = std::make_unique<instance>(std::move(config));
        app->imp->settings->imp->audio_inputs = {0, 1};
        app->imp->settings->imp->audio_outputs = {0, 1};
        for (int n = 0; n < tracks; ++n)
            track(n).audio_input_port = 0;
        for (auto& c : in)
            c.assign(std::size_t(frames), 0.0f);
        for (auto& c : out)
            c.assign(std::size_t(frames), 0.0f);
    }

    project_imp& project() { return *app->imp->project; }
    track_imp& track(int n) { return project().track_at(n); }
    clip_player& player(int n) { return track(n).engine.get()->player; }

    void block()
    {
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        project().process_block(ins, 2, outs, frames);
    }

    std::string played()
    {
        std::string s;
        for (int n = 0; n < tracks; ++n) {
            const track_process& e = *track(n).engine.get();
            s += "|t" + std::to_string(n);
            for (const auto& [frame, ev] : e.track_input)
                s += " " + std::to_string(frame) + ":" + std::to_string(ev.message);
            for (int c = 0; c < clip_player::clip_count; ++c) {
                const auto [from, to] = e.player.clip_range(c);
                if (from != 0 || to != 0)
                    s += " c" + std::to_string(c) + "=" + std::to_string(from) + ".." + std::to_string(to);
            }
        }
        return s;
    }
};

// Notes every step ticks from tick 11, their keys from key up.
inline void fill_clip(pattern_imp& clip, int length, int step, int key)
{
    clip.set_length(length);
    event_map events;
    for (int tick = 11; tick < length; tick += step)
        events.emplace(tick, midi_event(0x90, key + tick % 7, 100, step / 2));
    clip.set_events(std::move(events));
}

// The project the comparisons of two runs start from: a clip in CLIP mode, switched clips,
// playlist parts, an arpeggiated launch, swing and humanise, set as the pages set them.
inline void set_up_player_project(player_project& q)
{
    project_imp& p = q.project();
    track_imp& a = q.track(0);
    fill_clip(a.clip(0), 1920, 170, 48);
    a.clip_mode = 2;
    track_imp& b = q.track(1);
    fill_clip(b.clip(3), 900, 130, 60);
    fill_clip(b.clip(4), 1300, 310, 55);
    b.clip(3).switched_on = true;
    b.clip_switches_written();
    b.clip_mode = 0;
    b.groove->swing_quantize = 3;
    b.groove->swing_delay = 50;
    b.groove->human_delay = 40;
    track_imp& c = q.track(2);
    fill_clip(c.clip(1), 1500, 220, 40);
    fill_clip(c.clip(2), 700, 90, 70);
    c.clip_mode = 1;
    c.playlist->add_part(200, 1);
    c.playlist->add_part(2100, 2);
    c.playlist->add_part(3000, 1);
    track_imp& d = q.track(3);
    fill_clip(d.clip(0), 1920, 120, 50);
    d.clip(0).remote_mode = 3;
    d.clip(0).remote_sync = 0;
    d.clips_changed();
    d.groove->arp_octaves = 2;
    d.groove->arp_snap = 5;
    d.clip_mode = 1;
    d.pending_launch = 0;
    d.pending_velocity = 100;
    track_imp& e = q.track(4);
    fill_clip(e.clip(5), 3840, 400, 62);
    e.current_clip = 5;
    e.clip_mode = 2;
    p.request_tempo(132);
    p.set_playing(true);
    p.rebuild_track_order_locked();
}

} // namespace tessaro::test
