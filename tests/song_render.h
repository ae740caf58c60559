#pragma once
// A whole project for repeated renders through the render run, with a scripted MIDI input for what
// is played live between them.
#include "core/engine/render.h"
#include "engine_test_support.h"

#include "app/settings_imp.h"
#include "core/model/midi_event.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/transport_state.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/vstplugins/vst_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessaro::test
{

// A platform with two device outputs, so that tracks reach the master in renders too.
class render_channels_platform : public recording_platform
{
  public:
    using recording_platform::recording_platform;
    int audio_buffer(bool, int channel) override { return channel; }
};

// An instrument (the test instrument unless another VST 2 file is given) into the filter on track 1,
// a clip of two notes on the playlist (the first after an eighth's rest), song mode with a bar of
// tail.
struct song_render {
    data_folder folder;
    std::unique_ptr<instance> app;
    project_imp* project_ = nullptr;
    scripted_input midi;
    std::vector<float> outputs[2];
    int count = 0;
    // Whether the instrument is the test instrument, whose record the renders read.
    bool recorded = false;

    explicit song_render(
        const std::filesystem::path& instrument_file = tessaro_test::test_vst_path("instrument"))
    {
        recorded = instrument_file == tessaro_test::test_vst_path("instrument");
        instance_config config;
        config.data_folder = folder.path();
        config.platform = std::make_unique<render_channels_platform>(std::make_shared<platform_record>());
        app = std::make_unique<instance>(std::move(config));
        project_ = app->imp->project.get();
        project_->engine.set_midi_input(&midi);
        settings_imp& s = *app->imp->settings->imp;
        s.audio_outputs = {0, 1};
        s.folder_lists[settings::vst_folder] = {{L"VST", from_utf8(instrument_file.parent_path().string())}};
        EXPECT_TRUE(track(0).slot(0).load_plugin(from_utf8(instrument_file.string()), true));
        plugin_imp& filter = track(0).slot(1);
        EXPECT_TRUE(filter.load_plugin(L"\\plugin_audio_filter", true));
        filter.plugin->set_parameter(1, 0.3f); // cutoff
        filter.plugin->set_parameter(2, 0.8f); // resonance: a tail that outlasts a block
        pattern_imp& c = track(0).clip(0);
        c.events.emplace(480, midi_event(0x90, 60, 100, 960));
        c.events.emplace(1920, midi_event(0x90, 67, 90, 480));
        track(0).playlist->add_part(0, 0);
        project().clip_switch = false;
        project().update_song_length();
        project().rebuild_track_order_locked();
        project().request_tempo(120);
        block(512);
    }
    ~song_render() { project_->engine.set_midi_input(nullptr); }

    project_imp& project() { return *project_; }
    track_imp& track(int n) { return project().track_at(n); }
    test_vst::state& instrument()
    {
        auto* vst = static_cast<plugin_vst*>(track(0).slot(0).plugin);
        return *reinterpret_cast<test_vst::state*>(
            vst->imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
    }
    transport_state& transport() { return *app->imp->transport; }
    void block(int frames)
    {
        float* out[2];
        for (int c = 0; c < 2; ++c) {
            outputs[c].assign(std::size_t(frames), 0.0f);
            out[c] = outputs[c].data();
        }
        project().process_block(nullptr, 2, out, frames);
    }

    // Live MIDI that sounds before a render: a few blocks after the last (the transport's stop
    // after a render ends the notes of the block that takes it), then the event and four blocks.
    // Returns the loudest sample of those blocks.
    float play_live(int status, int data1, int data2)
    {
        for (int b = 0; b < 4; ++b)
            block(512);
        midi.add(0, status, data1, data2);
        float loudest = 0.0f;
        for (int b = 0; b < 4; ++b) {
            block(512);
            for (float v : outputs[0])
                loudest = std::max(loudest, std::abs(v));
        }
        return loudest;
    }
    // A key held live and never let go: it sounds through the filter before the render, and is
    // still held when the render starts.
    float play_live_note(int key) { return play_live(0x90, key, 100); }

    // What the test instrument received in the last render from its restart on: each dispatcher
    // call with its arguments, an event call with the events it carried.
    std::vector<std::string> received;
    // The number of the test instrument's event calls up to and with the last render's first block.
    std::size_t events_to_first_block = 0;

    // The master file's bytes of one more render.
    std::string render_once()
    {
        std::size_t from = 0, blocks = 0;
        if (recorded) {
            test_vst::state& st = instrument();
            std::lock_guard<std::mutex> hold(st.log_mutex);
            from = st.log.size();
            blocks = st.event_blocks.size();
        }
        render_options o;
        o.tail_bars = 1;
        o.format = 0;
        o.sample_rate = 44100;
        o.block_frames = 512;
        const std::string name = "take" + std::to_string(++count);
        o.destination = folder.file(name);
        const render_result r = render::run(*app, o);
        EXPECT_EQ(r.status, render_status::finished) << to_utf8(r.message);
        received.clear();
        events_to_first_block = 0;
        if (recorded) {
            test_vst::state& st = instrument();
            std::lock_guard<std::mutex> hold(st.log_mutex);
            bool restarted = false;
            for (std::size_t i = from; i < st.log.size(); ++i) {
                const test_vst::dispatched& d = st.log[i];
                restarted = restarted || (d.opcode == vst2::effMainsChanged && d.value == 1);
                std::string line =
                    format_string("%d %d %lld %g", d.opcode, d.index, (long long)d.value, d.opt);
                if (d.opcode == vst2::effProcessEvents) {
                    for (const test_vst::midi& m : st.event_blocks.at(blocks++))
                        line += format_string(" [%d: %02x %d %d]", m.delta, m.data[0], m.data[1], m.data[2]);
                    if (restarted && events_to_first_block == 0)
                        events_to_first_block = blocks;
                }
                if (restarted)
                    received.push_back(line);
            }
        }
        return read_bytes(folder.dir / name / (name + ".wav"));
    }
};

} // namespace tessaro::test
