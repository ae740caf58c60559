// The slot mixer, slot MIDI and control sliders pages in the main window built in process: their rows
// follow the selected track's loaded slots, their controls write the slot fields the engine reads, and
// the engine feeds the selected track's slot meters while the mixer page shows.
#include "engine_test_support.h"
#include "main_window_fixture.h"

#include "app/constants.h"
#include "app/engine_feedback.h"
#include "core/plugins/plugin_interface.h"
#include "gui/edit/gui_plugin_control.h"
#include "gui/edit/gui_plugin_midi.h"
#include "gui/edit/gui_plugin_mixer.h"
#include "gui/main/keyrange.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/meter.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/skin_table.h"
#include "gui/toolkit/slider.h"
#include "platform/text.h"
#include "platform/window.h"

#include <cstdlib>
#include <functional>

using namespace tessaro;

namespace
{

struct slot_pages : test::main_window_fixture {
    plugin_imp& slot(int i) { return track().slot(i); }
    void load(int i, const wchar_t* name)
    {
        track().select_slot(i);
        ASSERT_TRUE(app->imp->load_plugin(name, false));
    }
    point centre(widget& w)
    {
        const point at = w.imp().absolute_position();
        return point(at.x + w.width() / 2, at.y + w.height() / 2);
    }
    void click(widget& w, bool right = false)
    {
        const point at = centre(w);
        for (int kind : {int(mouse_move), right ? int(mouse_right_down) : int(mouse_left_down),
                         right ? int(mouse_right_up) : int(mouse_left_up)}) {
            gui->main->imp().dispatch_mouse(kind, at, 0);
            frames();
        }
    }
    // Pixels near the value texts' ink inside the slider, as the last frame drew it.
    int ink_pixels(slider& sl)
    {
        const colour text = *get_skin().colours[51];
        const int ink[3] = {text.red(), text.green(), text.blue()};
        const point o = sl.imp().absolute_position();
        int n = 0;
        for (int y = o.y; y < o.y + sl.height(); ++y)
            for (int x = o.x; x < o.x + sl.width(); ++x) {
                const uint32_t p = screenshot::rgb_at(screen, x, y);
                n += std::abs(int(p >> 16 & 0xFF) - ink[0]) < 48 &&
                     std::abs(int(p >> 8 & 0xFF) - ink[1]) < 48 && std::abs(int(p & 0xFF) - ink[2]) < 48;
            }
        return n;
    }
    std::wstring text_of(slider& s)
    {
        std::wstring out;
        float_value_text(s.value(), out, strings::float_percent_half);
        return out;
    }
};

} // namespace

TEST_F(slot_pages, MixerRowsFollowTheSlotsAndWriteTheirFields)
{
    open_window(3);
    gui_plugin_mixer& mixer = *root().plugin_mixer;
    EXPECT_TRUE(mixer.notice().imp().is_visible());
    shot("slot_mixer_empty");

    load(1, L"\\plugin_audio_gain");
    load(3, L"\\plugin_midi_thru");
    frames(2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(mixer.row(i).imp().is_shown(), i == 1 || i == 3) << "row " << i;
    EXPECT_FALSE(mixer.notice().imp().is_visible());
    slider& level = mixer.row_slider_at(1, gui_plugin_mixer::level_slider);
    EXPECT_EQ(text_of(level), L"100%");
    level.set_index(400);
    EXPECT_FLOAT_EQ(float(slot(1).level), 4.0f);
    EXPECT_EQ(text_of(level), L"200%");
    mixer.row_slider_at(1, gui_plugin_mixer::pan_slider).set_index(50);
    EXPECT_FLOAT_EQ(float(slot(1).pan), 0.25f);
    mixer.row_slider_at(1, gui_plugin_mixer::input_a_slider).set_index(150);
    EXPECT_FLOAT_EQ(float(slot(1).input_a), 1.5f);
    mixer.row_slider_at(1, gui_plugin_mixer::output_b_slider).set_index(20);
    EXPECT_FLOAT_EQ(float(slot(1).output_b), 0.2f);

    // Right-click solo on slot 3 clears every other solo, empty slots included.
    slot(1).solo = true;
    slot(6).solo = true;
    click(mixer.row_picture_at(3, gui_plugin_mixer::solo_picture), true);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bool(slot(i).solo), i == 3) << "slot " << i;
    EXPECT_TRUE(mixer.row_picture_at(3, gui_plugin_mixer::solo_picture).is_selected());
    click(mixer.row_picture_at(1, gui_plugin_mixer::mute_picture));
    EXPECT_TRUE(bool(slot(1).mute));

    // The Auto box shows and switches the track's slot Chain option (on for a fresh track), the one
    // the track menu's "Chain" switches; not the track-to-track chain, and no slot flag.
    EXPECT_TRUE(bool(track().chain_slots));
    EXPECT_TRUE(mixer.auto_box().is_selected());
    shot("slot_mixer_auto");
    const bool track_chain = track().chain;
    std::vector<bool> flags;
    for (int i = 0; i < 8; ++i)
        flags.insert(flags.end(), {bool(slot(i).mute), bool(slot(i).solo), bool(slot(i).chained)});
    click(mixer.auto_box());
    EXPECT_FALSE(bool(track().chain_slots));
    EXPECT_FALSE(mixer.auto_box().is_selected());
    EXPECT_EQ(bool(track().chain), track_chain);
    std::vector<bool> after;
    for (int i = 0; i < 8; ++i)
        after.insert(after.end(), {bool(slot(i).mute), bool(slot(i).solo), bool(slot(i).chained)});
    EXPECT_EQ(after, flags);

    // Meters: shown rows are the targets, the engine feeds them only while the page shows.
    engine_feedback& feedback = app->imp->feedback;
    EXPECT_EQ(feedback.output_meter(1, 0), &mixer.row_meter(1, 0));
    EXPECT_EQ(feedback.output_meter(2, 0), nullptr);
    EXPECT_TRUE(feedback.slot_meters_shown());
    // A level shows in the row's short meter: loud on the left, quiet on the right.
    meter& m = mixer.row_meter(1, 0);
    m.set_levels(0.9f, 0.3f);
    shot("slot_mixer_rows");
    // Every value shows beside its thumb, hovered or not.
    for (int which = 0; which < 5; ++which)
        EXPECT_GT(ink_pixels(mixer.row_slider_at(1, gui_plugin_mixer::row_slider(which))), 10) << which;
    const point at = m.imp().absolute_position();
    const uint32_t ground = screenshot::rgb_at(screen, at.x + m.width() / 2, at.y - 1);
    auto lit_rows = [&](int x) {
        int n = 0;
        for (int y = at.y; y < at.y + m.height(); ++y)
            n += screenshot::contrast(screenshot::rgb_at(screen, x, y), ground) > 1.5;
        return n;
    };
    // The picture's segments leave dark lines between them.
    const int left = lit_rows(at.x + m.width() / 4), right = lit_rows(at.x + m.width() * 3 / 4);
    EXPECT_GE(left, m.height() / 3);
    EXPECT_GT(right, 0);
    EXPECT_LT(right, left);
    app->show_page(4);
    frames(2);
    EXPECT_FALSE(feedback.slot_meters_shown());
    app->show_page(3);
    frames(2);
    EXPECT_TRUE(feedback.slot_meters_shown());
}

// The selected track's slots feed their meters while the mixer page shows, and only then.
TEST(SlotMeters, TheSelectedTracksSlotsFeedTheirMetersWhileTheMixerShows)
{
    test::engine_fixture f;
    f.builtin(0, 2, L"plugin_audio_gain");
    f.rebuild({0});
    f.project.current_track_index = 0;
    for (auto& in : f.inputs)
        in.assign(256, 0.5f);
    engine_feedback& feedback = f.app->imp->feedback;
    for (bool shown : {false, true, false}) {
        feedback.show_slot_meters(shown);
        f.block(256);
        const peak_levels out = feedback.take_output_peak(2, 0);
        const peak_levels in = feedback.take_output_peak(2, 1);
        if (shown) {
            EXPECT_GT(out.left, 0.1f);
            EXPECT_GT(in.left, 0.4f);
        } else {
            EXPECT_EQ(out.left, 0.0f);
            EXPECT_EQ(in.left, 0.0f);
        }
    }
    // Another track selected: no slot meter of track 1.
    feedback.show_slot_meters(true);
    f.project.current_track_index = 1;
    f.block(256);
    EXPECT_EQ(feedback.take_output_peak(2, 1).left, 0.0f);
}

// The sliders of the mixer and of the control page draw their track across their whole width, so
// that the thumb's way and the drawn track agree: at either end of the range the thumb stands over
// the track's end, and with the thumb at one end the track reaches the other.
TEST_F(slot_pages, SliderTracksSpanTheSlidersOfTheMixerAndTheControlPage)
{
    load(0, L"\\plugin_audio_filter");
    plugin_imp& filter = slot(0);
    ASSERT_FALSE(filter.parameters.empty());
    filter.parameters[0].automation_target = 0;
    filter.rebuild_automation_slots();
    // The groove's colour: the middle of the track picture.
    const bitmap* track_picture = get_skin_images(116)->normal();
    ASSERT_NE(track_picture, nullptr);
    const int cx = track_picture->width() / 2, cy = track_picture->height() / 2;
    const uint8_t* g =
        track_picture->bits() + (std::size_t(cy) * std::size_t(track_picture->width()) + cx) * 4;
    const uint32_t groove = uint32_t(g[2]) << 16 | uint32_t(g[1]) << 8 | g[0];

    // The mixer's row sliders, and the control page's cell (-1).
    struct place {
        int page;
        const char* name;
        int which;
    };
    const place places[] = {{3, "level", gui_plugin_mixer::level_slider},
                            {3, "pan", gui_plugin_mixer::pan_slider},
                            {3, "input A", gui_plugin_mixer::input_a_slider},
                            {3, "output B", gui_plugin_mixer::output_b_slider},
                            {5, "control", -1}};
    open_window(3);
    for (const place& c : places) {
        SCOPED_TRACE(c.name);
        app->show_page(c.page);
        frames(2);
        slider& s = c.which >= 0
                        ? root().plugin_mixer->row_slider_at(0, gui_plugin_mixer::row_slider(c.which))
                        : root().plugin_control->cell_slider(0, 0);
        ASSERT_TRUE(s.imp().is_shown());
        const point o = s.imp().absolute_position();
        const int w = s.width(), y = o.y + s.height() / 2;
        // The groove's first and last pixel on the slider's middle row, outside the thumb.
        auto groove_ends = [&](const rect& thumb) {
            int first = -1, last = -1;
            for (int x = 0; x < w; ++x) {
                if (x >= thumb.x && x < thumb.x + thumb.width)
                    continue;
                if (screenshot::rgb_at(screen, o.x + x, y) != groove)
                    continue;
                if (first < 0)
                    first = x;
                last = x;
            }
            return std::pair{first, last};
        };
        s.set_index(s.steps());
        frames();
        const rect at_top = s.thumb_rect();
        EXPECT_EQ(at_top.x + at_top.width, w) << "the thumb at the top of the range ends at the slider's end";
        const int left = groove_ends(at_top).first;
        EXPECT_GE(left, 0);
        EXPECT_LE(left, 8) << "the track starts at the slider's left end, " << w << " pixels wide";
        s.set_index(0);
        frames();
        const rect at_bottom = s.thumb_rect();
        EXPECT_EQ(at_bottom.x, 0);
        const int right = groove_ends(at_bottom).second;
        EXPECT_GE(right, w - 9) << "the track reaches the slider's right end, " << w << " pixels wide";
        EXPECT_GE(right, at_top.x) << "the thumb at the top of the range stands over the track's end";
        EXPECT_LT(left, at_bottom.x + at_bottom.width) << "the thumb at the bottom stands over its start";
    }
    app->show_page(3);
    frames(2);
    shot("slot_mixer_tracks");
    app->show_page(5);
    frames(2);
    shot("slot_controls_tracks");
}

TEST_F(slot_pages, MidiRowsSetChannelKeysAndTracking)
{
    open_window(4);
    gui_plugin_midi& midi = *root().plugin_midi;
    EXPECT_TRUE(midi.message().imp().is_visible());
    load(2, L"\\plugin_midi_thru");
    frames(2);
    EXPECT_FALSE(midi.message().imp().is_visible());
    EXPECT_TRUE(midi.row(2).imp().is_shown());
    EXPECT_FALSE(midi.row(1).imp().is_shown());
    // A fresh slot: All, takes the track input, feeds the next slot, 0..127 root 60, tracking.
    EXPECT_EQ(midi.channel_label(2).text(), L"All");
    EXPECT_FALSE(midi.chain_in(2).is_selected());
    EXPECT_TRUE(midi.chain_out(2).is_selected());
    EXPECT_EQ(midi.keys(2).low_key(), 0);
    EXPECT_EQ(midi.keys(2).high_key(), 127);
    EXPECT_EQ(midi.keys(2).root_key(), 60);
    EXPECT_TRUE(midi.key_tracking(2).is_selected());

    // "Off" from the menu: the last item.
    dialog_script::add_answer(17);
    midi.choose_channel(2);
    frames(2);
    EXPECT_EQ(int(slot(2).midi_channel), 16);
    EXPECT_EQ(midi.channel_label(2).text(), L"Off");
    EXPECT_FALSE(midi.channel_label(2).is_selected());
    shot("slot_midi_channel_off");
    ASSERT_FALSE(dialog_script::records().empty());
    EXPECT_EQ(dialog_script::records().back().items.size(), 18u);
    dialog_script::add_answer(3);
    midi.choose_channel(2);
    EXPECT_EQ(int(slot(2).midi_channel), 2);
    EXPECT_EQ(midi.channel_label(2).text(), L"3");

    // Keys set on the widget as a drag would, with its signal.
    midi.keys(2).set_high_key(72, false);
    midi.keys(2).set_low_key(60, true);
    EXPECT_EQ(int(slot(2).low_key), 60);
    EXPECT_EQ(int(slot(2).high_key), 72);
    midi.keys(2).set_root_key(36, true);
    EXPECT_EQ(int(slot(2).root_key), 36);
    click(midi.key_tracking(2));
    EXPECT_FALSE(bool(slot(2).transpose));
    click(midi.chain_in(2));
    EXPECT_FALSE(bool(slot(2).midi_from_track));
    click(midi.chain_out(2));
    EXPECT_TRUE(bool(slot(2).midi_thru));
    click(midi.chain_out(2));
    EXPECT_FALSE(bool(slot(2).midi_thru));
    shot("slot_midi_rows");
}

TEST_F(slot_pages, ControlSlidersShowAssignedParametersAndRenameTheirCaptions)
{
    open_window(5);
    gui_plugin_control& control = *root().plugin_control;
    EXPECT_TRUE(control.message().imp().is_visible());
    EXPECT_EQ(control.message().text().rfind(L"All slots are empty.", 0), 0u);
    load(0, L"\\plugin_audio_gain");
    load(2, L"\\plugin_audio_filter");
    frames(2);
    EXPECT_TRUE(control.message().imp().is_visible());
    EXPECT_EQ(control.message().text().rfind(L"No control sliders are assigned.", 0), 0u);
    shot("slot_controls_unassigned");
    EXPECT_TRUE(control.row(2).imp().is_shown());
    EXPECT_FALSE(control.cell_slider(2, 2).imp().is_shown());

    // "Slider 3" of the filter's slot takes its first parameter, as the parameter list assigns it.
    plugin_imp& filter = slot(2);
    ASSERT_FALSE(filter.parameters.empty());
    filter.parameters[0].automation_target = 2;
    filter.rebuild_automation_slots();
    app->imp->post_change(change_controls_page);
    frames(2);
    EXPECT_FALSE(control.message().imp().is_visible());
    slider& s = control.cell_slider(2, 2);
    EXPECT_TRUE(s.imp().is_shown());
    EXPECT_EQ(control.caption(2, 2).text(), filter.parameters[0].name);
    shot("slot_controls_assigned");
    EXPECT_GT(ink_pixels(s), 10) << "the value text shows";

    // Moving it sets the value.
    const parainfo& info = filter.parameters[0];
    if (info.kind == parainfo::stepped) {
        s.set_index(1);
        EXPECT_EQ(filter.plugin->get_integer_parameter(0), 1);
    } else {
        s.set_index(s.steps());
        EXPECT_NEAR(filter.plugin->get_parameter(0), info.learned_maximum, 1e-3);
    }

    // Rename: the answer becomes the caption; a cancel keeps it.
    dialog_script::add_answer(1, L"Cutoff knob");
    click(control.caption(2, 2));
    EXPECT_EQ(filter.automation[2].name, L"Cutoff knob");
    EXPECT_EQ(dialog_script::records().back().caption, L"Rename Slider");
    frames(2);
    EXPECT_EQ(control.caption(2, 2).text(), L"Cutoff knob");
    dialog_script::add_answer(0);
    click(control.caption(2, 2));
    EXPECT_EQ(filter.automation[2].name, L"Cutoff knob");
    // An empty answer is an answer: the caption becomes empty.
    dialog_script::add_answer(1, L"");
    click(control.caption(2, 2));
    EXPECT_EQ(filter.automation[2].name, L"");
    frames(2);
    EXPECT_EQ(control.caption(2, 2).text(), L"");

    // A long value text ("16000.00 Hz") beside a thumb in the middle leaves the thumb whole.
    filter.parameters[1].automation_target = 3;
    filter.rebuild_automation_slots();
    filter.plugin->set_parameter(1, 0.5f);
    app->imp->post_change(change_controls_page);
    frames(2);
    shot("slot_controls_long_value");
    EXPECT_GT(ink_pixels(control.cell_slider(2, 3)), 10) << "the shortened value text shows";
}

// One slider per cell serves every track: a falling range on one track must not turn the next
// track's rising range around.
// The message of a track whose slots have no control slider names where they are assigned as the
// window shows it: a menu head, then a tab of the page that head shows.
TEST_F(slot_pages, TheUnassignedSlidersMessageNamesAHeadAndATabOfTheWindow)
{
    open_window(5);
    load(0, L"\\plugin_audio_gain");
    frames(2);
    const std::wstring text = root().plugin_control->message().text();
    const std::wstring lead = L"No control sliders are assigned. You can assign them in ";
    ASSERT_EQ(text.rfind(lead, 0), 0u) << to_utf8(text);
    const std::wstring place = text.substr(lead.size());
    const std::size_t arrow = place.find(L" > ");
    ASSERT_NE(arrow, std::wstring::npos) << to_utf8(place);
    ASSERT_EQ(place.back(), L'.');
    const std::wstring head = place.substr(0, arrow);
    const std::wstring tab = place.substr(arrow + 3, place.size() - arrow - 4);
    shot("slot_controls_message");

    // The head is the one whose skin picture bears its name.
    const std::string picture = "menu_head_" + to_utf8(to_lower(head));
    const image_set* drawn = nullptr;
    for (const skin_image_info& info : skin_image_table())
        if (picture == info.name)
            drawn = get_skin().image_sets.at(std::size_t(info.number)).get();
    ASSERT_NE(drawn, nullptr) << "no head " << to_utf8(head);
    int page = -1;
    for (std::size_t p = 0; p < root().page_heads.size(); ++p)
        if (root().page_heads[p] && root().page_heads[p]->get_image() == drawn)
            page = int(p);
    ASSERT_GE(page, 0) << "no head shows " << picture;
    click(*root().page_heads[std::size_t(page)]);
    EXPECT_EQ(root().current_page, page);

    // The tab is a label of what the window shows now.
    std::function<bool(widget&)> shows_tab = [&](widget& w) {
        if (auto* l = dynamic_cast<label*>(&w); l && l->text() == tab)
            return true;
        for (int i = 0; i < w.child_count(); ++i)
            if (w.child_at(i)->imp().is_visible() && shows_tab(*w.child_at(i)))
                return true;
        return false;
    };
    EXPECT_TRUE(shows_tab(*gui->main->root()))
        << "no tab " << to_utf8(tab) << " on the " << to_utf8(head) << " page";
    shot("slot_controls_message_place");
}

TEST_F(slot_pages, ControlSlidersRunTheWayOfEachTracksRange)
{
    open_window(5);
    gui_plugin_control& control = *root().plugin_control;
    struct range {
        int track;
        float from, to;
    };
    const range ranges[] = {{0, 10.0f, 0.0f}, {1, 0.0f, 10.0f}, {0, 10.0f, 0.0f}};
    for (int t : {0, 1}) {
        project().select_track(t);
        load(0, L"\\plugin_audio_gain");
        parainfo& info = slot(0).parameters.at(0);
        ASSERT_NE(info.kind, parainfo::stepped);
        info.automation_target = 0;
        info.learned_minimum = ranges[t].from;
        info.learned_maximum = ranges[t].to;
        slot(0).rebuild_automation_slots();
    }
    for (const range& r : ranges) {
        project().select_track(r.track);
        app->imp->post_change(change_slot);
        frames(2);
        slider& s = control.cell_slider(0, 0);
        ASSERT_TRUE(s.imp().is_shown());
        EXPECT_EQ(s.is_inverted(), r.to < r.from) << "track " << r.track;
        // A press at the right end takes the range's "to" end.
        const point at = s.imp().absolute_position();
        const point right(at.x + s.width() - 1, at.y + s.height() / 2);
        for (int kind : {int(mouse_move), int(mouse_left_down), int(mouse_left_up)}) {
            gui->main->imp().dispatch_mouse(kind, right, 0);
            frames();
        }
        EXPECT_NEAR(s.value(), r.to, 0.01) << "track " << r.track;
    }
}
