// amsynth, which names only its current program, plays a held note on the engine's own thread while
// the GUI shows its slot's Editor page, scrolls the program list through its first programs and
// shows the page again. The list names the programs without switching the instrument: no block of
// the note is silent.
#include "engine_test_support.h"
#include "main_window_fixture.h"

#include "core/plugins/plugin_vst.h"
#include "gui/edit/plugin_vst_gui.h"
#include "gui/edit/plugin_vst_gui_imp.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/view.h"
#include "platform/shared_library.h"
#include "tests/scoped_environment.h"
#include "tests/third_party_leaks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

using namespace tessaro;
using tessaro::test::main_window_fixture;
using tessaro::test::scripted_input;
namespace fs = std::filesystem;

namespace
{

const fs::path amsynth_library = "/usr/lib/vst/amsynth_vst.so";
constexpr int slot_editor_page = 7;

struct editor_names_thread : main_window_fixture {
    scripted_input midi;
    std::optional<tessaro::test::scoped_environment> home, data_home;
    editor_names_thread()
    {
        // amsynth keeps its banks in the user's data folder: one of the test's own.
        fs::create_directories(folder.dir / "home" / ".local" / "share");
        home.emplace("HOME", (folder.dir / "home").string());
        data_home.emplace("XDG_DATA_HOME", (folder.dir / "home" / ".local" / "share").string());
        project().engine.set_midi_input(&midi);
    }
    ~editor_names_thread() override { project().engine.set_midi_input(nullptr); }
};

} // namespace

TEST_F(editor_names_thread, showing_the_editor_page_while_a_note_plays_silences_no_block)
{
    if (!fs::exists(amsynth_library))
        GTEST_SKIP() << amsynth_library.string() << " is not installed";
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker names amsynth's own leaks only while it is mapped.
    static const shared_library* kept = shared_library::open(from_utf8(amsynth_library.string())).release();
    static_cast<void>(kept);
#endif
    open_window(0);
    plugin_imp& s = project().track_at(0).slot(0);
    ASSERT_TRUE(s.load_plugin(from_utf8(amsynth_library.string()), true));
    auto* vst = dynamic_cast<plugin_vst*>(s.plugin);
    ASSERT_NE(vst, nullptr);
    ASSERT_GT(vst->program_count(), 128);
    track_imp& t = project().track_at(0);
    t.input_channel = -1;
    project().current_track_index = 0;
    project().rebuild_track_order_locked();
    t.output_left = 0;
    t.output_right = 1;

    // The note sounds from the first block on; the blocks while the page works are counted.
    constexpr int frames_per_block = 256;
    std::atomic<bool> counting{false}, done{false};
    std::atomic<int> counted{0}, silent{0}, sounding{0};
    midi.add(0, 0x90, 57, 100);
    std::thread audio([&] {
        std::vector<float> in[2], out[2];
        float* ins[2];
        float* outs[2];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(frames_per_block, 0.0f);
            out[c].assign(frames_per_block, 0.0f);
            ins[c] = in[c].data();
            outs[c] = out[c].data();
        }
        while (!done) {
            project().process_block(ins, 2, outs, frames_per_block);
            float peak = 0.0f;
            for (const auto& c : out)
                for (float v : c)
                    peak = std::max(peak, std::fabs(v));
            if (peak > 1e-4f)
                ++sounding;
            if (counting) {
                ++counted;
                if (peak <= 1e-6f)
                    ++silent;
            }
        }
    });
    // The note has started before the page shows.
    while (sounding < 4)
        std::this_thread::yield();

    counting = true;
    for (int round = 0; round < 3; ++round) {
        app->show_page(0);
        frames();
        app->show_page(slot_editor_page);
        frames(2);
        auto* page = dynamic_cast<plugin_vst_gui*>(s.editor_page);
        ASSERT_NE(page, nullptr);
        page->page().select_tab(plugin_vst_gui_imp::presets_tab);
        frames();
        view& list = *page->page().program_list;
        for (int first = 0; first < 128; first += 8) {
            list.get_scrollbar().set_position(first);
            list.relayout();
            frames();
        }
        list.get_scrollbar().set_position(0);
        list.relayout();
        frames();
    }
    // A few blocks more: one the page held would come after its work.
    const int seen = counted;
    while (counted < seen + 8)
        std::this_thread::yield();
    counting = false;
    done = true;
    audio.join();
    shot("editor_names_thread_presets");
    std::printf("blocks of the held note while the page worked: %d, silent: %d\n", counted.load(),
                silent.load());
    EXPECT_GT(counted, 8);
    EXPECT_EQ(silent, 0);
    app->show_page(0);
    frames();
}
