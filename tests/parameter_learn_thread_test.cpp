// The VST page while the engine runs on a thread of its own: the plug-in reports parameter changes
// and display updates from its processing and controllers arrive for a learn, while the GUI side
// takes the reports, toggles the learn and lays the page out. Run under ThreadSanitizer it shows
// that the reports and the learn only pass flags between the threads.
#include "engine_test_support.h"
#include "main_window_fixture.h"

#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "gui/edit/plugin_parameter_list.h"
#include "gui/edit/plugin_vst_gui.h"
#include "gui/edit/plugin_vst_gui_imp.h"
#include "tests/vstplugins/test_vst_state.h"

#include <atomic>
#include <thread>

using namespace tessaro;
using tessaro::test::main_window_fixture;
using tessaro::test::scripted_input;
namespace fs = std::filesystem;

namespace
{

struct learn_thread : main_window_fixture {
    scripted_input midi;
    learn_thread()
    {
        const fs::path folder = fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins";
        app->imp->settings->imp->folder_lists[10] = {{L"Test", from_utf8(folder.string())}};
        open_window(0);
        project().engine.set_midi_input(&midi);
    }
    ~learn_thread() override { project().engine.set_midi_input(nullptr); }
};

} // namespace

TEST_F(learn_thread, reports_and_learn_pass_between_the_audio_and_gui_threads_as_flags)
{
    const fs::path library = fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so";
    plugin_imp& s = project().track_at(0).slot(0);
    ASSERT_TRUE(s.load_plugin(from_utf8(library.string()), true));
    project().track_at(0).midi_output_port = 0;
    project().rebuild_track_order_locked();
    auto* page = dynamic_cast<plugin_vst_gui*>(s.editor_page);
    ASSERT_NE(page, nullptr);
    plugin_parameter_list& lists = *page->page().lists;
    page->page().select_tab(plugin_vst_gui_imp::parameters_tab);
    auto* st = reinterpret_cast<test_vst::state*>(
        static_cast<plugin_vst*>(s.plugin)->imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
    st->during_process = [](vst2::AEffect* effect, vst2::audioMasterCallback host) {
        host(effect, vst2::audioMasterAutomate, 1, 0, nullptr, 0.25f);
        host(effect, vst2::audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
    };

    // Armed before the blocks start: a busy machine may run them all before the loop below first
    // arms it.
    lists.toggle_learn(0);
    ASSERT_EQ(lists.learn_parameter.load(), 0);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> in[2], out[2];
        float* ins[2];
        float* outs[2];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(256, 0.0f);
            out[c].assign(256, 0.0f);
            ins[c] = in[c].data();
            outs[c] = out[c].data();
        }
        for (int i = 0; i < 400; ++i) {
            midi.add(0, 0xB0, 74, i % 128);
            project().process_block(ins, 2, outs, 256);
        }
        done = true;
    });
    change_kinds kinds(change_kind_count, false);
    kinds[change_parameters] = true;
    int round = 0;
    while (!done) {
        if (round % 40 == 0 && lists.learn_parameter.load() == -1)
            lists.toggle_learn(0);
        page->update(kinds);
        page->set_size(900, 400);
        page->imp().layout_tree(nullptr, rect(900, 400, 0, 0));
        ++round;
        std::this_thread::yield();
    }
    audio.join();
    page->update(kinds);
    EXPECT_EQ(s.parameters[0].remote_controller, 74);
    EXPECT_EQ(lists.touched_parameter, 1);
    st->during_process = nullptr;
    s.editor_page = nullptr;
    delete page;
}
