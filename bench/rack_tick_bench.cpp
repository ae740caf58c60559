// One GUI tick of the main window while the rack moves: all eight strip meters, the master meter
// and the transport display change every tick (levels from the engine's holds, the song position
// of a playing transport), painted into an off-screen 996 x 630 canvas. Only what changed repaints.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin.h"
#include "platform/canvas.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace tessaro;

namespace
{

struct playing_platform : instance_platform {
    bool audio_running() override { return true; }
};

void rack_tick(benchmark::State& state)
{
    load_skin(get_skin(), from_utf8(TESSARO_DATA_DIR), L"Default");
    instance app{L""};
    app.imp->platform.reset(new playing_platform);
    app.imp->create_project();
    project_imp& p = *app.imp->project;
    for (int n = 0; n < 8; ++n)
        p.track_at(n).slot(0).load_plugin(L"\\plugin_audio_gain", true);
    p.rebuild_track_order_locked();
    canvas target(size(996, 630));
    auto gui = std::make_unique<gui_imp>(nullptr, &app);
    gui->main->imp().set_canvas(&target);
    gui->main->set_size(996, 630);
    app.imp->post_change(change_project);
    gui->main->imp().run_frame();
    gui->main->imp().run_frame();

    transport_state& tr = *app.imp->transport;
    tr.playing = true;
    tr.tempo = 120.0;
    double position = 0.0;
    int tick = 0;
    for (auto _ : state) {
        // What the engine holds between two ticks: a swinging level per strip and on the master.
        ++tick;
        for (int k = 0; k < 8; ++k) {
            const float level = 0.5f + 0.45f * std::sin(0.3f * float(tick) + float(k));
            app.imp->feedback.hold_track_peak(k, level, level * 0.9f);
        }
        app.imp->feedback.hold_master_peak(0.5f + 0.4f * std::sin(0.2f * float(tick)), 0.6f);
        position += 0.08; // 40 ms at 120 BPM
        tr.song_position = position;
        gui->main->imp().run_frame();
    }
    state.counters["ticks"] = double(tick);
    gui->main->imp().set_canvas(nullptr);
}

} // namespace

BENCHMARK(rack_tick)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
