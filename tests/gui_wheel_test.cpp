// The wheel over the value controls of the main window built in process, one notch at a time as the
// window gives X pointer buttons 4 (wheel up) and 5 (wheel down): wheel up raises every value, by a
// step that shows, and the values land where the engine reads them.
#include "main_window_fixture.h"

#include "core/model/groove.h"
#include "core/model/midi_event.h"
#include "core/plugins/parainfo.h"
#include "core/plugins/plugin_interface.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_para.h"
#include "gui/edit/gui_plugin_control.h"
#include "gui/edit/gui_plugin_midi.h"
#include "gui/edit/gui_plugin_mixer.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/edit/gui_track_setup_imp.h"
#include "gui/edit/plugin_parameter_list.h"
#include "gui/edit/plugin_vst_gui.h"
#include "gui/edit/plugin_vst_gui_imp.h"
#include "gui/main/gui_track.h"
#include "gui/main/gui_track_imp.h"
#include "gui/main/gui_track_master.h"
#include "gui/main/gui_trackbar.h"
#include "gui/main/gui_trackbar_imp.h"
#include "gui/main/gui_transport.h"
#include "gui/main/gui_transport_imp.h"
#include "gui/main/keyrange.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image_dragger.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/view.h"
#include "platform/window.h"

#include <functional>
#include <string>
#include <vector>

using namespace tessaro;
using tessaro::test::main_window_fixture;

namespace
{

// One control: the page it shows on, how to find it, how to put it at its start and what it leaves
// in the model; the values expected one notch up and one notch down from the start.
struct wheeled_control {
    // Named in every failure message, so a failing row can be told apart from the others.
    std::string what;
    int page;
    // Called only after start and two frames, so it must look the widget up again rather than hold
    // on to one found earlier.
    std::function<widget&()> find;
    // Run before each of the two notches, so the down notch starts from the same value as the up
    // notch and not from where the up notch left it.
    std::function<void()> start;
    // Returns one value per model field the control writes; run first asserts that the count
    // matches up and down.
    std::function<std::vector<double>()> read;
    std::vector<double> up, down;
};

struct wheel_window : main_window_fixture {
    // Moves the pointer to the widget's centre before the wheel event, so the window sends the
    // wheel to that widget; with the widget at (100, 40) and 30 by 10 wide, the events go to (115,
    // 45).
    void notch(widget& w, unsigned button)
    {
        const point o = w.imp().absolute_position();
        const point at(o.x + w.width() / 2, o.y + w.height() / 2);
        gui->main->imp().dispatch_mouse(mouse_move, at, 0);
        // The step count comes from wheel_steps_of_button, so button 4 and button 5 each make one
        // notch in opposite directions.
        gui->main->imp().dispatch_mouse(mouse_wheel, at, wheel_steps_of_button(button));
        // Lets the window run so the value reaches the model before run reads it back.
        frames();
    }
    // The track bar's k-th strip; k is cast to size_t to index strips.
    gui_track_imp& strip(int k) { return root().track_bar->imp_bar().strips[std::size_t(k)]->imp_track(); }
    plugin_imp& slot(int i) { return track().slot(i); }
    void load(int i, const std::wstring& name)
    {
        // Selecting the slot first makes load_plugin put the plug-in into slot i of the current
        // track.
        track().select_slot(i);
        // A failed ASSERT here returns only from load, not from the test, so the test goes on with
        // an empty slot.
        ASSERT_TRUE(app->imp->load_plugin(name, false));
    }
    pattern_imp& clip() { return track().current_clip_ref(); }
    int velocity_of_the_note()
    {
        // Walks the clip's events in stored order and takes the first note-on; data2 of a note-on
        // is its velocity.
        for (const auto& [tick, e] : clip().events)
            if (e.is_note_on())
                return e.data2();
        // No note-on gives -1, which no expected value matches, so the check fails instead of
        // reading a stale value.
        return -1;
    }

    void run(const std::vector<wheeled_control>& controls)
    {
        // Each control gets its own page shown first, since controls live on different pages and
        // run asserts they are visible.
        for (const wheeled_control& c : controls) {
            app->show_page(c.page);
            frames(2);
            // Button 4 is checked against the up values and button 5 against the down values.
            for (auto [button, expected] : {std::pair{4u, c.up}, {5u, c.down}}) {
                c.start();
                frames(2);
                widget& w = c.find();
                // An ASSERT in run returns from run, so one hidden control stops every control
                // after it.
                ASSERT_TRUE(w.imp().is_visible()) << c.what;
                notch(w, button);
                // Values stored as floats are compared to a millionth: a notch is a hundredth or more.
                const std::vector<double> got = c.read();
                ASSERT_EQ(got.size(), expected.size()) << c.what;
                for (std::size_t i = 0; i < got.size(); ++i)
                    EXPECT_NEAR(got[i], expected[i], 1e-6) << c.what << ", button " << button;
            }
        }
    }
};

const std::wstring test_instrument = from_utf8(TESSARO_BINARY_DIR "/tests/vstplugins/test_vst_instrument.so");

} // namespace

TEST_F(wheel_window, a_notch_up_raises_each_slider_and_fader_by_a_step_that_shows)
{
    open_window(3);
    load(1, L"\\plugin_audio_gain");
    load(2, L"\\plugin_audio_filter");
    // Control sliders 1 and 2 of the gain and filter slots: the gain's level (0 to 10) and the
    // filter's type, an integer parameter.
    ASSERT_FALSE(slot(1).parameters.empty());
    ASSERT_FALSE(slot(2).parameters.empty());
    ASSERT_EQ(slot(2).parameters[0].kind, parainfo::stepped);
    // Targets 0 and 1 put the gain's level and the filter's type on the control page, where the
    // rows below find them as cell_slider(1, 0) and cell_slider(2, 1).
    slot(1).parameters[0].automation_target = 0;
    slot(1).rebuild_automation_slots();
    slot(2).parameters[0].automation_target = 1;
    slot(2).rebuild_automation_slots();
    // Posted after both rebuilds so the control page shows the new targets.
    app->imp->post_change(change_controls_page);
    track().select_slot(1);
    frames(2);

    gui_plugin_mixer& mixer = *root().plugin_mixer;
    gui_plugin_control& control = *root().plugin_control;
    gui_track_imp& rack = strip(0);
    const auto mixer_slider = [&](gui_plugin_mixer::row_slider which) -> widget& {
        return mixer.row_slider_at(1, which);
    };
    // Model fields are read through float() and expected values are float literals, so both sides
    // carry the same single-precision rounding and the millionth tolerance holds; for example the
    // level starts from index 200 and must read 2.04 after a notch up and 1.96 after a notch down.
    const std::vector<wheeled_control> controls = {
        {"mixer level",
         3,
         [&]() -> widget& { return mixer_slider(gui_plugin_mixer::level_slider); },
         [&] { mixer.row_slider_at(1, gui_plugin_mixer::level_slider).set_index(200); },
         [&] { return std::vector<double>{float(slot(1).level)}; },
         {2.04f},
         {1.96f}},
        {"mixer pan",
         3,
         [&]() -> widget& { return mixer_slider(gui_plugin_mixer::pan_slider); },
         [&] { mixer.row_slider_at(1, gui_plugin_mixer::pan_slider).set_index(100); },
         [&] { return std::vector<double>{float(slot(1).pan)}; },
         {0.51f},
         {0.49f}},
        {"control slider of the gain",
         5,
         [&]() -> widget& { return control.cell_slider(1, 0); },
         [&] { control.cell_slider(1, 0).set_index(10000); },
         [&] { return std::vector<double>{slot(1).plugin->get_parameter(0)}; },
         {1.1f},
         {0.9f}},
        {"control slider of the filter type",
         5,
         [&]() -> widget& { return control.cell_slider(2, 1); },
         [&] { control.cell_slider(2, 1).set_index(3); },
         [&] { return std::vector<double>{double(slot(2).plugin->get_integer_parameter(0))}; },
         {4},
         {2}},
        {"track fader",
         3,
         [&]() -> widget& { return *rack.volume; },
         [&] { rack.volume->set_index(200); },
         [&] { return std::vector<double>{float(track().volume)}; },
         {2.04f},
         {1.96f}},
        {"track pan",
         3,
         [&]() -> widget& { return *rack.pan; },
         [&] { rack.pan->set_index(100); },
         [&] { return std::vector<double>{float(track().pan)}; },
         {0.51f},
         {0.49f}},
        {"track send",
         3,
         [&]() -> widget& { return *rack.send_sliders[1]; },
         [&] {
             // Shows the sends before setting the slider, so the visibility assert in run passes.
             rack.show_sends(true);
             rack.send_sliders[1]->set_index(1000);
         },
         [&] { return std::vector<double>{float(track().send_levels[1])}; },
         {1.02f},
         {0.98f}},
        // The master strip's two handles, each a hundredth from its own level.
        {"master levels",
         3,
         [&]() -> widget& { return *root().track_master; },
         [&] {
             // The master levels start from the project, not from the strip, and the notch goes to
             // the centre of the whole strip; both levels must move by a hundredth, 0.5 to 0.51
             // and 0.8 to 0.81 for a notch up.
             project().set_master_left(0.5f);
             project().set_master_right(0.8f);
         },
         [&] {
             // Left then right, in the order of the up and down values.
             return std::vector<double>{float(project().master_left), float(project().master_right)};
         },
         {0.51f, 0.81f},
         {0.49f, 0.79f}},
    };
    run(controls);
    shot("wheel_sliders");
}

// The parameter list of a VST plug-in: its sliders run from 0 to 1 in 10000 steps, so a notch of
// one step would not show.
TEST_F(wheel_window, a_notch_up_raises_a_plug_in_parameter_by_a_hundredth)
{
    settings_imp& s = *app->imp->settings->imp;
    // The test plug-in folder goes into folder list 10 before the window opens, so the loader can
    // find the instrument.
    s.folder_lists[10] = {{L"Test", from_utf8(TESSARO_BINARY_DIR "/tests/vstplugins")}};
    s.chosen_folders[10] = 0;
    open_window(7);
    load(0, test_instrument);
    auto* page = dynamic_cast<plugin_vst_gui*>(slot(0).editor_page);
    ASSERT_NE(page, nullptr);
    // The parameter list lives on its own tab and must be shown for the visibility check.
    page->page().select_tab(plugin_vst_gui_imp::parameters_tab);
    frames(2);
    view& list = *page->page().lists->parameter_list;
    // The slider is the second child of the list's first row, looked up again on each call.
    const auto parameter_slider = [&]() -> slider& {
        return *dynamic_cast<slider*>(list.rows().child_at(0)->child_at(1));
    };
    // From index 5000, that is 0.5, a notch must give 0.51 or 0.49: a hundred of the 10000 steps,
    // not one.
    run({{"plug-in parameter",
          7,
          [&]() -> widget& { return parameter_slider(); },
          [&] { parameter_slider().set_index(5000); },
          [&] { return std::vector<double>{slot(0).plugin->get_parameter(0)}; },
          {0.51f},
          {0.49f}}});
    shot("wheel_plug_in_parameter");
}

TEST_F(wheel_window, a_notch_up_raises_value_boxes_keys_and_lane_values_by_one)
{
    open_window(6);
    load(0, L"\\plugin_midi_thru");
    gui_track_setup_imp& setup = root().track_setup->imp_setup();
    // Tab 1 holds the groove draggers used below.
    setup.select_tab(1);
    gui_transport_imp& transport = root().transport->imp_transport();
    gui_plugin_midi& midi = *root().plugin_midi;
    gui_pattern_imp& editor = root().pattern->imp_pattern();
    // Status 0x90 makes it a note-on; key 60 with velocity 100, the value the lane notch moves to
    // 101 or 99.
    midi_event note(0x90, 60, 100, 240);
    // The note goes into the clip already selected.
    note.selected = true;

    const std::vector<wheeled_control> controls = {
        // The tempo box counts hundredths of a beat per minute; a notch moves a whole one.
        {"tempo",
         6,
         [&]() -> widget& { return *transport.tempo_box; },
         [&] { transport.tempo_box->set_value(11937); },
         [&] { return std::vector<double>{double(project().tempo_request)}; },
         {121.37},
         {119.37}},
        {"groove transpose",
         6,
         [&]() -> widget& { return *setup.groove_draggers[0]; },
         [&] { setup.groove_draggers[0]->set_value(0); },
         [&] { return std::vector<double>{double(track().groove->out_transpose)}; },
         {1},
         {-1}},
        {"clip zoom",
         9,
         [&]() -> widget& { return *editor.zoom_dragger; },
         [&] { editor.zoom_dragger->set_value(16); },
         [&] { return std::vector<double>{double(editor.zoom())}; },
         {17},
         {15}},
        // The page snaps its key ranges to octaves at first: a notch moves an octave.
        {"slot key range",
         4,
         [&]() -> widget& { return midi.keys(0); },
         [&] {
             // Both ends are set with true before the notch; the up values then show the whole
             // range moved up an octave, 60 to 72 becoming 72 to 84.
             midi.keys(0).set_high_key(72, true);
             midi.keys(0).set_low_key(60, true);
         },
         [&] {
             return std::vector<double>{double(slot(0).low_key), double(slot(0).high_key)};
         },
         {72, 84},
         {48, 60}},
        {"lane velocity",
         9,
         [&]() -> widget& { return *editor.para; },
         [&] {
             // Clearing the clip first leaves the note as its only event, so each pass starts
             // again at velocity 100 and the up notch does not carry into the down check.
             clip().events.clear();
             clip().lane = 0;
             clip().insert_event(0, note);
             // Posted so the clip editor shows the new note before the notch.
             app->imp->post_change(change_clip_editor);
         },
         [&] { return std::vector<double>{double(velocity_of_the_note())}; },
         {101},
         {99}},
    };
    run(controls);
}
