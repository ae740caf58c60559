// The rack of the main window without a display: track strips, the track bar, the master strip and
// the transport bar against the project and the transport record they drive.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_plugin.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/main/gui_pluginbar.h"
#include "gui/main/gui_pluginbar_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_track.h"
#include "gui/main/gui_track_imp.h"
#include "gui/main/gui_track_master.h"
#include "gui/main/gui_trackbar.h"
#include "gui/main/gui_trackbar_imp.h"
#include "gui/main/gui_transport.h"
#include "gui/main/gui_transport_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragged_file.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/meter.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialog_script.h"
#include "platform/utf.h"
#include "process_state_guards.h"
#include "screenshot_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <type_traits>

using namespace tessaro;

namespace
{

// Answers the two platform questions the rack asks from plain fields, so a test can take the Ctrl
// branches of clicks and wheel steps, and the empty position display of a stopped device, without
// real input or audio hardware.
struct rack_platform : instance_platform {
    // Tests set this only around the one call that must see Ctrl held and clear it right after, so
    // the next call sees no Ctrl again.
    bool ctrl = false;
    // Starts true so the transport display shows a position;
    // ButtonsLeaveRequestsAndTheDisplayFollowsTheRecord sets it false once to get an empty display
    // text.
    bool audio = true;
    bool ctrl_held() override { return ctrl; }
    bool audio_running() override { return audio; }
};

struct rack_fixture : ::testing::Test {
    // Loads the "Default" skin from the build tree's data folder once for the suite; the widgets
    // and the fader text check read their colours from get_skin().
    static void SetUpTestSuite() { load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default"); }

    test::kept_page_makers kept_makers; // before the window, which installs the pages' makers
    instance app{L""};
    // Made with new and handed to the instance in the constructor, which then owns it; the fixture
    // keeps only this raw pointer to flip ctrl and audio, and it stays valid while app lives.
    rack_platform* platform = new rack_platform;
    std::unique_ptr<gui_imp> gui;

    // The order matters: the platform is installed before the project is created, and the window
    // is built last with no parent, over an instance that already has its project.
    rack_fixture()
    {
        // reset() gives the instance ownership of the heap platform, so the fixture must never
        // delete it.
        app.imp->platform.reset(platform);
        app.imp->create_project();
        gui = std::make_unique<gui_imp>(nullptr, &app);
    }
    // Ends the dialog script so answers and records from a test that called begin() do not carry
    // into the next one.
    ~rack_fixture() override { dialog_script::end(); }

    project_imp& project() { return *app.imp->project; }
    gui_root_imp& root() { return gui->root->imp_root(); }
    gui_trackbar_imp& bar() { return root().track_bar->imp_bar(); }
    gui_track_imp& strip(int k) { return bar().strips[std::size_t(k)]->imp_track(); }
    gui_transport_imp& transport() { return root().transport->imp_transport(); }
    // The transport record: the engine's state that the display copies on each tick. Tests write
    // song_position, tempo, playing and loop_on here directly to drive the display.
    transport_state& record() { return *app.imp->transport; }
    // Delivers what was posted, as a tick of the main window does.
    void frame()
    {
        // take() empties the pending set, so each posted change is delivered once; kinds are then
        // posted to the window in ascending order.
        const change_flags pending = app.imp->changes.take();
        for (int kind = 0; kind < change_kind_count; ++kind)
            if (pending.test(kind))
                gui->main->post_change(kind);
        // Applies the posted kinds to the widgets, as a frame of the running window would.
        gui->main->imp().deliver_changes();
    }
    // Track n with the built-in gain in slot 1: a track that runs in the engine.
    void make_active(int n)
    {
        // slot(0) is the slot shown as 1. ASSERT_TRUE in a void helper only returns from the
        // helper, so a failed load lets the test go on with an inactive track.
        ASSERT_TRUE(project().track_at(n).slot(0).load_plugin(L"\\plugin_audio_gain", true));
        // The track order is rebuilt after the load so the track counts as one that runs;
        // refresh_strips() then makes the strip show the controls of an active track.
        project().rebuild_track_order_locked();
        bar().refresh_strips();
    }
};

} // namespace

TEST_F(rack_fixture, StripsShowTheirTracksAndOnlyActiveTracksShowTheirControls)
{
    // Track 1 in zero-based terms is the second strip; track 2 gets a MIDI input and nothing else,
    // to give the MIDI-only strip below.
    project().track_at(1).name = L"Bass";
    project().track_at(2).midi_input_port = 0;
    make_active(0);
    EXPECT_EQ(strip(1).name->text(), L"Bass");
    EXPECT_EQ(strip(3).name->text(), L"Track 4");
    // strip(k) is the k-th visible strip, not track k: after scrolling by 8, strip 3 shows track
    // index 11, named "Track 12".
    bar().scrolled(8);
    EXPECT_EQ(strip(3).name->text(), L"Track 12");
    bar().scrolled(0);

    // Active: the level panel with the track's values, its meter fed by the tick.
    gui_track_imp& active = strip(0);
    EXPECT_TRUE(active.panel_switch->imp().is_shown());
    EXPECT_EQ(active.panel_switch->selected(), active.level_panel);
    // The default track volume reads 2.0 on the fader and the pan sits at its centre, 0.5.
    EXPECT_FLOAT_EQ(active.volume->value(), 2.0f);
    EXPECT_FLOAT_EQ(active.pan->value(), 0.5f);
    // The feedback side holds the strip's meter, so each tick feeds that widget; strips without
    // audio register none.
    EXPECT_EQ(app.imp->feedback.strip_meter(0), active.level_meter);
    EXPECT_TRUE(active.menu_button->is_selected());
    // Only the strip of an active track lets its menu button take a right click.
    EXPECT_TRUE(active.menu_button->imp().has(flag_right));
    EXPECT_TRUE(active.name->is_selected());

    // A MIDI input only: the "MIDI" label, mute and solo usable, no meter.
    gui_track_imp& midi = strip(2);
    EXPECT_TRUE(midi.panel_switch->imp().is_shown());
    EXPECT_EQ(midi.panel_switch->selected(), midi.midi_label);
    EXPECT_TRUE(midi.mute_button->is_enabled());
    EXPECT_EQ(app.imp->feedback.strip_meter(2), nullptr);

    // Nothing at all: no panel, greyed mute and solo, and the menu button takes no right click.
    gui_track_imp& empty = strip(3);
    EXPECT_FALSE(empty.panel_switch->imp().is_shown());
    EXPECT_FALSE(empty.mute_button->is_enabled());
    EXPECT_FALSE(empty.menu_button->imp().has(flag_right));
    EXPECT_EQ(app.imp->feedback.strip_meter(3), nullptr);

    // Switching the active track off keeps its strip active but deselects the menu button.
    active.toggle_on();
    // toggle_on() flips the track's on flag. The strip stays active, but its menu button is no
    // longer selected.
    EXPECT_FALSE(project().track_at(0).on);
    EXPECT_FALSE(active.menu_button->is_selected());
}

TEST_F(rack_fixture, ControlsWriteTheValuesTheEngineReads)
{
    make_active(0);
    gui_track_imp& s = strip(0);
    track_imp& t = project().track_at(0);
    // Inverted scale: index 100 gives 4.0 - 100 x 0.01 = 3.0.
    s.volume->set_index(100); // inverted 4.0 .. 0.0 in 0.01 steps
    EXPECT_FLOAT_EQ(t.volume, 3.0f);
    // Pan is not inverted: index 40 gives 0.2.
    s.pan->set_index(40);
    EXPECT_FLOAT_EQ(t.pan, 0.2f);
    s.show_sends(true);
    EXPECT_EQ(s.panel_switch->selected(), s.sends_panel);
    // While the sends panel is shown, the mute and solo row is hidden.
    EXPECT_FALSE(s.button_row->imp().is_visible());
    // 2.0 - 500 x 0.001 = 1.5 for the second send.
    s.send_sliders[1]->set_index(500); // inverted 2.0 .. 0.0 in 0.001 steps
    EXPECT_FLOAT_EQ(t.send_levels[1], 1.5f);
    s.toggle_thru();
    EXPECT_TRUE(t.send_thru);
    s.toggle_prepost();
    // Sends start post-fader, so a single toggle leaves sends_post false.
    EXPECT_FALSE(t.sends_post);
    s.show_sends(false);
    EXPECT_EQ(s.panel_switch->selected(), s.level_panel);

    // Everything the audio thread reads per block is an atomic, never a plain field; what a track
    // at rest reads is a shared value, whose change wakes it.
    EXPECT_TRUE((std::is_same_v<decltype(t.volume), shared_value<float>>));
    EXPECT_TRUE((std::is_same_v<decltype(t.pan), shared_value<float>>));
    EXPECT_TRUE((std::is_same_v<decltype(t.send_levels)::value_type, shared_value<float>>));
    EXPECT_TRUE((std::is_same_v<decltype(t.send_targets)::value_type, relaxed<std::int32_t>>));
    for (bool same :
         {std::is_same_v<decltype(t.mute), shared_value<bool>>, std::is_same_v<decltype(t.solo), shared_value<bool>>,
          std::is_same_v<decltype(t.on), relaxed<bool>>, std::is_same_v<decltype(t.send_thru), relaxed<bool>>,
          std::is_same_v<decltype(t.sends_post), relaxed<bool>>})
        EXPECT_TRUE(same);
    EXPECT_TRUE((std::is_same_v<decltype(project().first_visible_track), relaxed<std::int32_t>>));
    EXPECT_TRUE((std::is_same_v<decltype(project().master_left), relaxed<float>>));
}

TEST_F(rack_fixture, MuteAndSoloToggleGoExclusiveAndCtrlClearsThemOnEveryTrack)
{
    make_active(0);
    make_active(1);
    // The same sequence runs once for mute and once for solo, through lambdas that choose the
    // flag, the click and the exclusive call.
    for (bool solo : {false, true}) {
        auto flag = [&](int n) {
            return bool(solo ? project().track_at(n).solo : project().track_at(n).mute);
        };
        auto click = [&](int k) { solo ? strip(k).solo_clicked() : strip(k).mute_clicked(); };
        auto exclusive = [&](int k) { solo ? strip(k).solo_exclusive() : strip(k).mute_exclusive(); };
        click(0);
        click(1);
        EXPECT_TRUE(flag(0) && flag(1)) << solo;
        click(1);
        EXPECT_FALSE(flag(1)) << solo;
        (solo ? project().track_at(50).solo : project().track_at(50).mute) = true;
        exclusive(1);
        EXPECT_TRUE(!flag(0) && flag(1) && !flag(50)) << solo;
        (solo ? project().track_at(50).solo : project().track_at(50).mute) = true;
        platform->ctrl = true;
        // With Ctrl held, a click clears the flag on every track, track 50 included, instead of
        // toggling the clicked one.
        click(0); // on any strip, Ctrl clears the flag of all 64 tracks
        platform->ctrl = false;
        for (int n = 0; n < 64; ++n)
            EXPECT_FALSE(flag(n)) << solo << " " << n;
    }
}

TEST_F(rack_fixture, SendTargetsGoOnlyToLaterTracksAndShowTheirNumbers)
{
    make_active(3);
    gui_track_imp& s = strip(3);
    track_imp& t = project().track_at(3);
    s.show_sends(true);
    dialog_script::begin();
    dialog_script::add_answer(6); // item 6 is track 6
    // The menu has "Off" at item 0 and then one item per track, 65 in all, so answer 6 is track
    // index 5. That track is stored as the target, marked as fed, and shown as "6".
    s.choose_send_target(0);
    ASSERT_EQ(dialog_script::records().size(), 1u);
    const std::vector<std::wstring>& items = dialog_script::records()[0].items;
    ASSERT_EQ(items.size(), 65u);
    EXPECT_EQ(items[0], L"Off");
    // Item texts carry prefixes: earlier tracks begin with "-" and this track with "*", while
    // track 5 has none.
    EXPECT_EQ(items[1], L"-Track 1");
    EXPECT_EQ(items[4], L"*Track 4"); // this track
    EXPECT_EQ(items[5], L"Track 5");
    EXPECT_EQ(items[17], L"~Track 17");
    EXPECT_EQ(t.send_targets[0], 5);
    EXPECT_TRUE(project().track_at(5).fed);
    EXPECT_EQ(s.target_labels[0]->text(), L"6");
    EXPECT_TRUE(s.target_labels[0]->is_selected());

    // Target index 2 is a track before this one (index 3). It is refused, and the slot stays at
    // -1, meaning no target.
    s.set_send_target(1, 2); // greyed in the menu: refused
    EXPECT_EQ(t.send_targets[1], -1);
    t.send_targets[1] = 1; // as an older file may hold it
    bar().refresh_strips();
    // An earlier target already stored is shown as "?" and not as a number; the unset third slot
    // shows nothing.
    EXPECT_EQ(s.target_labels[1]->text(), L"?");
    EXPECT_EQ(s.target_labels[2]->text(), L"");
    dialog_script::add_answer(0);
    // Item 0, "Off", writes -1 and clears the label.
    s.choose_send_target(0);
    EXPECT_EQ(t.send_targets[0], -1);
    EXPECT_EQ(s.target_labels[0]->text(), L"");
}

TEST_F(rack_fixture, TheTrackBarScrollsWithinTheTracksAndFollowsTheCurrentTrack)
{
    // The first visible track is clamped to 64 - 8 = 56, so the last of the eight strips shows
    // track 63; a negative scroll clamps to 0.
    bar().scrolled(100);
    EXPECT_EQ(project().first_visible_track, 56);
    EXPECT_EQ(strip(7).track_index, 63);
    bar().scrolled(-3);
    EXPECT_EQ(project().first_visible_track, 0);

    // Selecting track 39 scrolls the bar only when the posted change is delivered; it then sits on
    // the last strip, 39 - 7 = 32.
    project().select_track(39);
    frame();
    EXPECT_EQ(project().first_visible_track, 32);
    EXPECT_EQ(strip(7).track_index, 39);
    // Track 5 lies above the visible range, so it becomes the first visible track.
    project().select_track(5);
    frame();
    EXPECT_EQ(project().first_visible_track, 5);

    // Each wheel notch moves one track, 5 to 7; with Ctrl, one notch back moves four, 7 to 3.
    root().track_bar->on_wheel(point(), 2);
    EXPECT_EQ(project().first_visible_track, 7);
    platform->ctrl = true;
    root().track_bar->on_wheel(point(), -1);
    platform->ctrl = false;
    EXPECT_EQ(project().first_visible_track, 3);
    EXPECT_EQ(strip(0).track_index, 3);
}

TEST_F(rack_fixture, ATrackFileDroppedOnAStripLoadsIntoItsTrack)
{
    // The process id in the folder name keeps runs of the suite apart; the folder is removed at
    // the end of the test.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessaro_rack_drop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::wstring file = from_utf8((folder / "lead.tessaro_track").string());
    project().track_at(20).name = L"Lead";
    project().track_at(20).volume = 1.25f;
    ASSERT_TRUE(project().track_at(20).save_file(file));

    // A file that is not a track file is refused and leaves the track as it was.
    EXPECT_FALSE(strip(2).drop_files({from_utf8((folder / "notes.txt").string())}));
    EXPECT_TRUE(strip(2).drop_files({file}));
    EXPECT_EQ(project().track_at(2).name, L"Lead");
    EXPECT_FLOAT_EQ(project().track_at(2).volume, 1.25f);
    // A drop loads the saved track into the strip's own track, makes that track the current one
    // and updates the strip's name.
    EXPECT_EQ(project().current_track_index, 2);
    EXPECT_EQ(strip(2).name->text(), L"Lead");
    std::filesystem::remove_all(folder);
}

TEST_F(rack_fixture, MasterStripHoldsClipsAndPeaksAndItsHandlesSetTheMasterLevels)
{
    gui_track_master& m = *root().track_master;
    gui_track_master_imp& mi = m.imp_master();
    // Left 1.5 is over range, so it clips and the bar is clamped to 1.0, while its held peak reads
    // 2.0; right 0.25 stays clear.
    m.set_levels(1.5f, 0.25f);
    EXPECT_TRUE(mi.clip_left);
    EXPECT_FALSE(mi.clip_right);
    EXPECT_FLOAT_EQ(mi.peak_left, 2.0f);
    EXPECT_FLOAT_EQ(mi.level_left, 1.0f);
    // The clip mark outlasts 50 quiet updates and is cleared at the 51st.
    for (int i = 0; i < 50; ++i)
        m.set_levels(0.0f, 0.0f);
    EXPECT_TRUE(mi.clip_left);
    m.set_levels(0.0f, 0.0f);
    EXPECT_FALSE(mi.clip_left) << "cleared at the 51st update without an over-range";
    // A NaN input must not leave a NaN level for the meter to draw.
    m.set_levels(std::numeric_limits<float>::quiet_NaN(), 0.5f);
    EXPECT_TRUE(std::isfinite(mi.level_left));

    m.set_size(m.width(), 200);
    const int h = mi.handle_height;
    // A left press sets both channels; a point above the strip clamps to the top, 1.0.
    m.on_mouse(mouse_left_press, point(2, -50)); // above the top: 1.0
    EXPECT_FLOAT_EQ(project().master_left, 1.0f);
    EXPECT_FLOAT_EQ(project().master_right, 1.0f);
    // The handle centre travels over 200 - h pixels, from 1.0 at the top to 0.0 at the bottom, so
    // h/2 + (200 - h)/2 is the middle of that travel, about 0.5.
    m.on_mouse(mouse_left_drag, point(2, h / 2 + (200 - h) / 2));
    EXPECT_NEAR(project().master_left, 0.5f, 0.01f);
    EXPECT_NEAR(project().master_right, 0.5f, 0.01f);
    // A right press picks a channel from the half it lands in: the right half sets only
    // master_right, and y = 1000 clamps to the bottom, 0.0.
    m.on_mouse(mouse_right_press, point(m.width() - 2, 1000)); // right half: right channel only
    EXPECT_FLOAT_EQ(project().master_right, 0.0f);
    EXPECT_NEAR(project().master_left, 0.5f, 0.01f);
    // The drag keeps the channel chosen at the press, even at x = 2 in the left half.
    m.on_mouse(mouse_right_drag, point(2, h / 2)); // the channel of the press is kept
    EXPECT_FLOAT_EQ(project().master_right, 1.0f);

    // A strip no taller than its handle has no travel: the drag changes nothing.
    project().set_master_left(0.7f);
    // At a height equal to the handle there are no pixels of travel, so a press leaves the level
    // at 0.7.
    m.set_size(m.width(), h);
    m.on_mouse(mouse_left_press, point(2, 3));
    EXPECT_FLOAT_EQ(project().master_left, 0.7f);
    // Levels that are not numbers are refused.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        // NaN and both infinities are refused by the setters, so both levels keep their values.
        project().set_master_left(bad);
        project().set_master_right(bad);
        EXPECT_FLOAT_EQ(project().master_left, 0.7f);
        EXPECT_FLOAT_EQ(project().master_right, 1.0f);
    }
}

// Positions are counted in beats. Musical mode shows bar, beat and ticks at 960 per beat with 4
// beats per bar, each counted from 1. Time mode shows hours, minutes and seconds.
TEST(TransportText, PositionsInBarsAndInTime)
{
    struct row {
        double position, tempo;
        bool musical;
        const wchar_t* text;
    };
    // 5.5 beats is bar 2, beat 2, 0.5 x 960 = 480 ticks; 15.99 truncates to 950 ticks. 7200 beats
    // at 120 bpm is 3600 s; 150 beats at 60 bpm is 150 s.
    for (const row& r : {row{0.0, 120, true, L"1 : 1 : 000"}, row{5.5, 120, true, L"2 : 2 : 480"},
                         row{15.99, 120, true, L"4 : 4 : 950"}, row{7200.0, 120, false, L"1 : 0 : 0 sec"},
                         row{150.0, 60, false, L"0 : 2 : 30 sec"}}) {
        std::wstring out;
        EXPECT_TRUE(gui_transport_imp::position_text(r.position, r.tempo, r.musical, out));
        EXPECT_EQ(out, r.text) << r.position;
    }
    std::wstring kept = L"kept";
    // A zero tempo gives no time, so the call returns false and leaves the output string as it
    // was.
    EXPECT_FALSE(gui_transport_imp::position_text(10.0, 0.0, false, kept));
    EXPECT_EQ(kept, L"kept");
}

TEST_F(rack_fixture, TypedTemposAreTakenWithinTheTempoRangeAndShown)
{
    struct row {
        const wchar_t* text;
        double taken; // 0: nothing changes
    };
    // The text is taken with surrounding spaces trimmed and clamped to 1 .. 999; zero, negative,
    // partly numeric, nan, inf, empty and the cancel text are all refused.
    for (const row& r : {row{L"1500", 999.0}, row{L"96", 96.0}, row{L" 140.5 ", 140.5}, row{L"0.5", 1.0},
                         row{L"0", 0}, row{L"-20", 0}, row{L"abc", 0}, row{L"12abc", 0}, row{L"nan", 0},
                         row{L"inf", 0}, row{L"", 0}, row{L"IDCANCEL", 0}}) {
        // The tempo is reset and its request taken for each row, so the pending check below sees
        // only what this row did.
        project().request_tempo(123.0);
        project().take_transport_requests();
        // The box is zeroed silently so its own change makes no tempo request and the value check
        // below can only pass if the text was taken.
        transport().tempo_box->set_silent(true);
        transport().tempo_box->set_value(0);
        transport().tempo_box->set_silent(false);
        const bool taken = transport().take_tempo_text(r.text);
        EXPECT_EQ(taken, r.taken > 0) << r.text;
        if (r.taken > 0) {
            EXPECT_DOUBLE_EQ(project().tempo_request, r.taken) << r.text;
            // The box holds two decimals, hence the tolerance of 0.005.
            EXPECT_NEAR(transport().tempo_box->float_value(), r.taken, 0.005) << r.text;
            EXPECT_TRUE(project().pending_transport_requests() & project_imp::bit_tempo);
        } else {
            EXPECT_DOUBLE_EQ(project().tempo_request, 123.0) << r.text;
            EXPECT_EQ(project().pending_transport_requests(), 0u) << r.text;
        }
    }
    // The dialog itself: cancelled changes nothing.
    dialog_script::begin();
    // Answer 0 cancels the dialog; the record shows the dialog offered the current tempo request
    // as "123".
    dialog_script::add_answer(0);
    transport().ask_tempo();
    EXPECT_EQ(project().pending_transport_requests(), 0u);
    ASSERT_EQ(dialog_script::records().size(), 1u);
    EXPECT_EQ(dialog_script::records()[0].caption, L"Set Tempo");
    EXPECT_EQ(dialog_script::records()[0].text, L"123");
}

// "Set Tempo" offers the tempo with its decimals; OK on the offered text keeps the tempo exactly
// and asks the engine for nothing, while an edit still sets it.
TEST_F(rack_fixture, SetTempoOffersTheTempoAsItStandsAndOkWithoutAnEditKeepsIt)
{
    struct row {
        double tempo;
        const wchar_t* offered;
    };
    // 96.37 as the tempo box leaves it (its step index times 0.01 plus 1) is no exact double.
    const double from_box = 9537 * 0.01 + 1.0;
    for (const row& r :
         {row{97.5, L"97.5"}, row{120.0, L"120"}, row{97.25, L"97.25"}, row{from_box, L"96.37"},
          row{140.125, L"140.125"}, row{999.0, L"999"}, row{1.0, L"1"}}) {
        project().request_tempo(r.tempo);
        project().take_transport_requests();
        dialog_script::begin();
        // OK is answered with the exact offered text, so the tempo must stay bit-for-bit equal
        // (EXPECT_EQ, not DOUBLE_EQ) and no request may be pending.
        dialog_script::add_answer(1, r.offered);
        transport().ask_tempo();
        ASSERT_EQ(dialog_script::records().size(), 1u);
        EXPECT_EQ(dialog_script::records()[0].text, r.offered) << r.tempo;
        EXPECT_EQ(project().tempo_request, r.tempo) << r.offered;
        EXPECT_EQ(project().pending_transport_requests(), 0u) << r.offered;
    }
    // An edit of the offered text is taken.
    dialog_script::begin();
    dialog_script::add_answer(1, L"97.55");
    transport().ask_tempo();
    EXPECT_DOUBLE_EQ(project().tempo_request, 97.55);
    EXPECT_TRUE(project().pending_transport_requests() & project_imp::bit_tempo);
}

TEST_F(rack_fixture, ButtonsLeaveRequestsAndTheDisplayFollowsTheRecord)
{
    project_imp& p = project();
    // Clears the requests left by project creation so each take below sees one button's bit.
    p.take_transport_requests();
    transport().start();
    EXPECT_EQ(p.take_transport_requests(), project_imp::bit_start);
    EXPECT_TRUE(p.play_request);
    transport().stop();
    EXPECT_EQ(p.take_transport_requests(), project_imp::bit_stop);
    transport().toggle_loop();
    EXPECT_EQ(p.take_transport_requests(), project_imp::bit_loop_on);
    // toggle_loop reads loop_on from the record and not from its own last request: with the record
    // on, the next toggle asks for off.
    record().loop_on = true;
    transport().toggle_loop();
    EXPECT_EQ(p.take_transport_requests(), project_imp::bit_loop_off);

    struct row {
        double position;
        bool ctrl, forward;
        double request;
    };
    // At 9.5 (bar 3, starting at beat 8), back goes to the start of the previous bar, 4.0, and
    // with Ctrl to the current bar's start, 8.0; forward goes to 12.0. At 2.0 both back steps give
    // 0, and forward from 0 gives 4.
    for (const row& r :
         {row{2.0, false, false, 0.0}, row{2.0, true, false, 0.0}, row{9.5, false, false, 4.0},
          row{9.5, true, false, 8.0}, row{9.5, false, true, 12.0}, row{0.0, false, true, 4.0}}) {
        record().song_position = r.position;
        platform->ctrl = r.ctrl;
        r.forward ? transport().bar_forward() : transport().bar_back();
        platform->ctrl = false;
        EXPECT_EQ(p.take_transport_requests(), project_imp::bit_position);
        EXPECT_DOUBLE_EQ(p.position_request, r.request) << r.position << r.ctrl << r.forward;
    }
    record().song_position = 7.0;
    transport().rewind();
    EXPECT_EQ(p.take_transport_requests(), project_imp::bit_position);
    EXPECT_DOUBLE_EQ(p.position_request, 0.0);

    // The display and switches follow the record on each tick.
    record().song_position = 5.5;
    record().tempo = 96.0;
    record().playing = true;
    // 5.5 beats shows as 2 : 2 : 480 whatever the tempo; the display and the switches copy the
    // record on the tick without making requests.
    app.on_tick();
    EXPECT_EQ(transport().position_display->text(), L"2 : 2 : 480");
    EXPECT_FALSE(transport().position_display->is_selected()); // tick 480: not the first quarter
    EXPECT_TRUE(transport().start_button->is_selected());
    // The loop button is still lit because the record's loop_on was set true above.
    EXPECT_TRUE(transport().loop_button->is_selected());
    EXPECT_NEAR(transport().tempo_box->float_value(), 96.0, 0.005);
    EXPECT_EQ(p.pending_transport_requests(), 0u) << "showing the record sets no tempo";
    record().song_position = 8.125;
    app.on_tick();
    // 8.125 beats is bar 3, beat 1, 0.125 x 960 = 120 ticks, which falls in the first quarter of
    // the beat, so the display is selected.
    EXPECT_EQ(transport().position_display->text(), L"3 : 1 : 120");
    EXPECT_TRUE(transport().position_display->is_selected());
    transport().toggle_display();
    record().tempo = 120.0;
    record().song_position = 122.0;
    app.on_tick();
    // In time mode, 122 beats at 120 bpm is 61 s.
    EXPECT_EQ(transport().position_display->text(), L"0 : 1 : 1 sec");
    platform->audio = false;
    app.on_tick();
    // With no audio running the display is empty, though the record still holds 122.
    EXPECT_EQ(transport().position_display->text(), L"");
    // The device back at the same position shows it again; the display toggled back too.
    platform->audio = true;
    app.on_tick();
    EXPECT_EQ(transport().position_display->text(), L"0 : 1 : 1 sec");
    transport().toggle_display();
    app.on_tick();
    // Back in musical mode, 122 beats is bar 31 (122 / 4 = 30.5), beat 3, 0 ticks.
    EXPECT_EQ(transport().position_display->text(), L"31 : 3 : 000");

    // Index 12000 x 0.01 + 1 = 121.0, and a change made through the box is a tempo request.
    transport().tempo_box->set_value(12000); // a drag of the box: 121.00
    EXPECT_EQ(p.take_transport_requests(), project_imp::bit_tempo);
    EXPECT_DOUBLE_EQ(p.tempo_request, 121.0);
}

// The rack in its states, drawn off-screen for the test artefacts: an active track with its meter,
// one showing its sends, a MIDI-only track, muted and soloed strips, an empty strip, the master
// meter over range and the transport playing.
TEST_F(rack_fixture, RackScreenshots)
{
    canvas target(size(996, 630));
    gui->main->imp().set_canvas(&target);
    gui->main->set_size(996, 630);
    make_active(0);
    make_active(1);
    make_active(4);
    project().track_at(0).name = L"Kars";
    project().track_at(1).show_sends = true;
    project().track_at(1).send_targets[0] = 4;
    project().track_at(2).midi_input_port = 0;
    project().track_at(4).mute = true;
    project().track_at(0).solo = true;
    project().rebuild_track_order_locked();
    bar().refresh_strips();
    // Each pass holds peaks, updates the record, ticks and delivers changes, then forces a layout
    // and repaint so the frame draws into the canvas.
    for (int i = 0; i < 3; ++i) {
        app.imp->feedback.hold_track_peak(0, 0.8f, 0.6f);
        app.imp->feedback.hold_track_peak(4, 0.3f, 0.35f);
        app.imp->feedback.hold_master_peak(1.2f, 0.7f);
        record().playing = true;
        record().song_position = 21.1;
        record().tempo = 128.0;
        app.on_tick();
        frame();
        gui->main->imp().request(dialog_needs_layout | dialog_needs_repaint);
        gui->main->imp().run_frame();
    }
    // The held master peak of 1.2 is over range, so the left clip mark is drawn in the shot.
    EXPECT_TRUE(root().track_master->imp_master().clip_left);
    const std::string path = screenshot::save(target, "rack_states", *gui->main->root());
    EXPECT_TRUE(std::filesystem::exists(path));
    // The window is detached from the canvas before the canvas, a local, is destroyed.
    gui->main->imp().set_canvas(nullptr);
}

// Ticks that change nothing on screen ask for no repaint; a level that moves a meter does.
TEST_F(rack_fixture, TicksRepaintOnlyWhatChanged)
{
    canvas target(size(996, 630));
    gui->main->imp().set_canvas(&target);
    gui->main->set_size(996, 630);
    make_active(0);
    record().song_position = 3.0;
    record().tempo = 120.0;
    // 300 frames run before the first check, so changes from the first frames have passed and a
    // later repaint comes only from what the check itself changes.
    for (int i = 0; i < 300; ++i)
        gui->main->imp().run_frame();
    // The tick runs first and the repaint flag is read before run_frame, which would paint and
    // clear it.
    auto repaint_pending = [&] {
        app.on_tick();
        const bool pending = (gui->main->imp().flags & dialog_needs_repaint) != 0;
        gui->main->imp().run_frame();
        return pending;
    };
    EXPECT_FALSE(repaint_pending());
    app.imp->feedback.hold_track_peak(0, 0.5f, 0.5f);
    EXPECT_TRUE(repaint_pending());
    for (int i = 0; i < 300; ++i)
        gui->main->imp().run_frame();
    EXPECT_FALSE(repaint_pending());
    app.imp->feedback.hold_master_peak(0.5f, 0.5f);
    EXPECT_TRUE(repaint_pending());
    for (int i = 0; i < 300; ++i)
        gui->main->imp().run_frame();
    // A new song position changes the display text, so that alone asks for a repaint.
    record().song_position = 4.0;
    EXPECT_TRUE(repaint_pending());
    gui->main->imp().set_canvas(nullptr);
}

// Clicks on the transport bar's buttons reach the engine's transport record in the next block, and
// the display follows the position the engine set.
TEST_F(rack_fixture, TransportClicksReachTheEngineAtTheNextBlock)
{
    canvas target(size(996, 630));
    gui->main->imp().set_canvas(&target);
    gui->main->set_size(996, 630);
    gui->main->imp().run_frame();
    float left[64], right[64];
    float* outputs[2] = {left, right};
    // Requests from clicks are applied when the engine processes a block: a 64-frame stereo block
    // with no input.
    auto block = [&] { project().process_block(nullptr, 2, outputs, 64); };
    // A click is a move, a press and a release at the widget's centre in window coordinates,
    // followed by one frame.
    auto click = [&](widget* w, bool right = false) {
        const point at = w->imp().absolute_position();
        const point middle(at.x + w->width() / 2, at.y + w->height() / 2);
        gui->main->imp().dispatch_mouse(mouse_move, middle, 0);
        gui->main->imp().dispatch_mouse(right ? mouse_right_down : mouse_left_down, middle, 0);
        gui->main->imp().dispatch_mouse(right ? mouse_right_up : mouse_left_up, middle, 0);
        gui->main->imp().run_frame();
    };
    block();
    gui_transport_imp& t = transport();
    click(t.start_button);
    EXPECT_FALSE(record().playing) << "nothing moves before the block";
    block();
    EXPECT_TRUE(record().playing);
    click(t.stop_button);
    block();
    EXPECT_FALSE(record().playing);
    click(t.loop_button);
    block();
    EXPECT_TRUE(record().loop_on);
    click(t.loop_button);
    block();
    EXPECT_FALSE(record().loop_on);

    // A position the engine set shows on the next tick; the bar steps start from it.
    project().request_position(9.5);
    block();
    app.on_tick();
    EXPECT_EQ(t.position_display->text(), L"3 : 2 : 480");
    click(t.forward_button);
    block();
    EXPECT_DOUBLE_EQ(record().song_position, 12.0);
    click(t.backward_button);
    click(t.backward_button); // the second click still sees 12: requests wait for the block
    block();
    EXPECT_DOUBLE_EQ(record().song_position, 8.0);
    click(t.rewind_button);
    block();
    EXPECT_DOUBLE_EQ(record().song_position, 0.0);

    // A right click on the record button drops the selected events of the recording clip.
    pattern_imp& clip = project().current_track().current_clip_ref();
    // A note-on (0x90) for note 60 at velocity 100 at time 0, so the clip has an event to select
    // and drop.
    clip.insert_event(0, midi_event(0x90, 60, 100, 100));
    click(t.record_button);
    ASSERT_TRUE(project().recording);
    clip.select_all(true);
    // While recording, a right click on the record button removes the selected events and does not
    // stop recording; the next left click does.
    click(t.record_button, true);
    EXPECT_TRUE(clip.events.empty());
    click(t.record_button);
    EXPECT_FALSE(project().recording);

    dialog_script::begin();
    dialog_script::add_answer(1, L"140");
    t.ask_tempo();
    block();
    EXPECT_DOUBLE_EQ(record().tempo, 140.0);
    // 0.25 is below the tempo range and is clamped to 1.0.
    dialog_script::add_answer(1, L"0.25");
    t.ask_tempo();
    block();
    EXPECT_DOUBLE_EQ(record().tempo, 1.0);
    app.on_tick();
    EXPECT_NEAR(t.tempo_box->float_value(), 1.0, 0.005);
    gui->main->imp().set_canvas(nullptr);
}

// Another strip's name label swaps the two tracks; a slot strip moves its slot into the track.
TEST_F(rack_fixture, StripsAndSlotStripsDroppedOnANameLabel)
{
    project().track_at(1).name = L"One";
    project().track_at(4).name = L"Four";
    gui_track_imp::name_label& target = *strip(4).name;
    // Another strip's name label can be dropped; a slider cannot.
    EXPECT_TRUE(target.can_drop(strip(1).name, point(), false));
    EXPECT_FALSE(target.can_drop(strip(1).volume, point(), false));
    // A name-label drop swaps the two tracks, as the exchanged names show.
    target.drop(strip(1).name, point(), false);
    EXPECT_EQ(project().track_at(4).name, L"One");
    EXPECT_EQ(project().track_at(1).name, L"Four");

    ASSERT_TRUE(project().track_at(0).slot(2).load_plugin(L"\\plugin_audio_gain", true));
    // Track 0 is selected and the change delivered so the slot bar shows track 0, and its strip 2
    // holds the loaded slot.
    project().select_track(0);
    frame();
    gui_plugin* slot_strip = root().slot_bar->imp_bar().strips[2];
    ASSERT_EQ(slot_strip->imp_plugin().slot_index, 2);
    EXPECT_TRUE(target.can_drop(slot_strip, point(), false));
    // Dropping a slot strip moves that slot out of track 0 into track 4, leaving track 0 with no
    // plugins.
    target.drop(slot_strip, point(), false);
    EXPECT_FALSE(project().track_at(0).has_plugins());
    EXPECT_TRUE(project().track_at(4).has_plugins());
}

// A file row dragged from the browser: track files load into the strip's track, program and clip
// rows are refused.
TEST_F(rack_fixture, FileRowsDroppedOnANameLabel)
{
    // A label that also answers as a dragged file row, returning whatever info the test sets, so
    // can_drop sees the kind it is given.
    struct row_stand_in : label, dragged_file {
        dragged_file_info info;
        dragged_file_info dragged() const override { return info; }
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessaro_rack_rows_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::wstring file = from_utf8((folder / "row.tessaro_track").string());
    project().track_at(30).name = L"From a row";
    ASSERT_TRUE(project().track_at(30).save_file(file));
    row_stand_in row;
    gui_track_imp::name_label& target = *strip(6).name;
    // Rows of kinds 0, 3 and 4 are refused even though the file is a track file; only kind 1 is
    // taken.
    for (int kind : {0, 3, 4}) {
        row.info = {kind, file, L"", false};
        EXPECT_FALSE(target.can_drop(&row, point(), false)) << kind;
    }
    row.info = {1, file, L"", false};
    EXPECT_TRUE(target.can_drop(&row, point(), false));
    target.drop(&row, point(), false);
    EXPECT_EQ(project().track_at(6).name, L"From a row");
    EXPECT_EQ(project().current_track_index, 6);
    std::filesystem::remove_all(folder);
}

// The value text of the fader and the pan slider stands beside the thumb at both ends and in the
// middle, on a ground of its own: nothing but the text's ink and that ground in its box.
TEST_F(rack_fixture, FaderAndPanValueTextsStayReadableBesideTheThumb)
{
    canvas target(size(996, 630));
    gui->main->imp().set_canvas(&target);
    gui->main->set_size(996, 630);
    make_active(0);
    gui->main->imp().request(dialog_needs_layout | dialog_needs_repaint);
    gui->main->imp().run_frame();
    // Skin colour 51 is the value text's ink, packed below into 0xRRGGBB to match
    // screenshot::rgb_at.
    const colour text = *get_skin().colours[51];
    const uint32_t ink = uint32_t(text.red()) << 16 | uint32_t(text.green()) << 8 | text.blue();
    // A pixel counts as ink when each of its three channels lies within 48 of the ink's, which
    // allows for antialiased edges.
    auto near_ink = [ink](uint32_t p) {
        for (int s : {0, 8, 16})
            if (std::abs(int(p >> s & 0xFF) - int(ink >> s & 0xFF)) > 48)
                return false;
        return true;
    };
    for (slider* s : {strip(0).volume, strip(0).pan}) {
        for (double at : {0.0, 0.5, 1.0}) {
            const std::string what = std::string(s == strip(0).volume ? "fader" : "pan") + " at " +
                                     std::to_string(int(at * 100)) + "%";
            // The slider is set to its first step, its middle step and its last step.
            s->set_index(int(std::lround(at * s->steps())));
            // The slider is highlighted, as when the mouse is over it, so the frame and text are
            // drawn in the hover state being checked.
            gui->main->imp().set_highlight(&s->imp());
            s->repaint();
            gui->main->imp().run_frame();
            const point o = s->imp().absolute_position();
            rect thumb = s->thumb_rect();
            thumb.x += o.x;
            thumb.y += o.y;
            // The text's box: every pixel near the text colour inside the slider's frame (whose
            // border shows the accent colour while hovered).
            int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
            // The scan stays 2 pixels inside the slider, which keeps the frame border out of the
            // ink box.
            for (int y = o.y + 2; y < o.y + s->height() - 2; ++y)
                for (int x = o.x + 2; x < o.x + s->width() - 2; ++x)
                    if (near_ink(screenshot::rgb_at(target, x, y))) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, 0) << what << ": no value text";
            // rect takes width and height before x and y here.
            const rect box(right - left + 1, bottom - top + 1, left, top);
            const point centre(box.x + box.width / 2, box.y + box.height / 2);
            // The centre of the text box must lie outside the thumb rectangle, which is moved to
            // window coordinates above.
            EXPECT_FALSE(centre.x >= thumb.x && centre.x < thumb.right() && centre.y >= thumb.y &&
                         centre.y < thumb.bottom())
                << what << ": the text is under the thumb";
            // The two main colours found in the box give the text's ground, whose contrast ratio
            // with the ink must be at least 4.5.
            const std::optional<screenshot::two_colours> found = screenshot::dominant_colours(target, box);
            ASSERT_TRUE(found) << what;
            EXPECT_GE(screenshot::contrast(ink, found->ground), 4.5) << what;
            int foreign = 0;
            for (int y = box.y; y < box.bottom(); ++y)
                for (int x = box.x; x < box.right(); ++x)
                    foreign += !screenshot::blend_of(screenshot::rgb_at(target, x, y), found->ground, ink);
            EXPECT_EQ(foreign, 0) << what << ": the box of the text shows more than the text";
        }
        screenshot::save(target, s == strip(0).volume ? "fader_value_text" : "pan_value_text",
                         *gui->main->root());
    }
    // Hover and canvas are cleared before the local canvas goes out of scope.
    gui->main->imp().set_highlight(nullptr);
    gui->main->imp().set_canvas(nullptr);
}
