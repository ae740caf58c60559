#pragma once
// A whole project run block by block with fixed buffers, for comparing what the clip players of
// two set-ups play: its first tracks stay in the run list with no slot (an input channel), and
// played() gives every such track's input after its player ran and every clip range.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform.h"
#include "app/settings_imp.h"
#include "core/engine/track_process.h"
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

} // namespace tessaro::test
