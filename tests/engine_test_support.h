#pragma once
// A started application with a scripted MIDI input and helpers to run engine blocks.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/engine/project_process.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/slot_hold.h"
#include "project_test_support.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace tessaro::test
{

class scripted_input : public engine_midi_input
{
  public:
    std::multimap<int, midi_input_event> queue;
    int get_time() override { return 0; }
    void take_events(std::multimap<int, midi_input_event>& out) override
    {
        out.insert(queue.begin(), queue.end());
        queue.clear();
    }
    void add(int frame, int status, int data1, int data2, int port = 0)
    {
        midi_input_event e;
        e.message = std::uint32_t(status | data1 << 8 | data2 << 16);
        e.port = port;
        queue.emplace(frame, e);
    }
};

struct engine_fixture {
    data_folder folder;
    std::shared_ptr<platform_record> record = std::make_shared<platform_record>();
    std::unique_ptr<instance> app = start(folder, record);
    project_imp& project = *app->imp->project;
    transport_state& transport = *app->imp->transport;
    scripted_input midi;
    std::vector<float> inputs[2];
    std::vector<float> outputs[2];

    engine_fixture() { project.engine.set_midi_input(&midi); }
    ~engine_fixture() { project.engine.set_midi_input(nullptr); }

    void option(int bit, bool on) { app->imp->settings->set_flag(bit, on); }

    // One block of two driver inputs and two outputs.
    void block(int frames)
    {
        float* in[2];
        float* out[2];
        for (int c = 0; c < 2; ++c) {
            if (int(inputs[c].size()) < frames)
                inputs[c].resize(std::size_t(frames), 0.0f);
            outputs[c].assign(std::size_t(frames), 0.0f);
            in[c] = inputs[c].data();
            out[c] = outputs[c].data();
        }
        project.process_block(in, 2, out, frames);
    }

    track_imp& track(int n) { return project.track_at(n); }

    // A track that runs (its MIDI out on port 1) and takes remote notes on every channel.
    track_imp& remote_track(int n)
    {
        track_imp& t = track(n);
        t.midi_output_port = 0;
        t.recall_channel = -1;
        return t;
    }

    // Loads a built-in into a slot of the track.
    plugin_imp& builtin(int t, int slot, const wchar_t* class_name)
    {
        plugin_imp& p = track(t).slot(slot);
        p.load_plugin(std::wstring(L"\\") + class_name, true);
        return p;
    }

    // Rebuilds the run list (blocks of up to the device's 512 frames); a track given an input
    // takes driver channels 0 and 1.
    void rebuild(std::initializer_list<int> with_input = {})
    {
        project.rebuild_track_order_locked();
        // The headless platform has no device channels: every track outputs to buffers 0 and 1.
        for (int t = 0; t < project_imp::track_count; ++t) {
            track(t).output_left = 0;
            track(t).output_right = 1;
        }
        for (int t : with_input) {
            track(t).input_left = 0;
            track(t).input_right = 1;
        }
    }
};

// A slot load on another thread: holds a track's slots from construction until release (or the
// end of the object), as the worker does while it loads a plug-in.
class held_slots
{
  public:
    explicit held_slots(slot_hold& hold)
        : loader([this, &hold] {
              slot_hold::scope held(hold);
              step = 1;
              while (step != 2)
                  std::this_thread::yield();
          })
    {
        while (step != 1)
            std::this_thread::yield();
    }
    held_slots(const held_slots&) = delete;
    held_slots& operator=(const held_slots&) = delete;
    ~held_slots() { release(); }
    void release()
    {
        if (!loader.joinable())
            return;
        step = 2;
        loader.join();
    }

  private:
    std::atomic<int> step{0};
    std::thread loader;
};

} // namespace tessaro::test
