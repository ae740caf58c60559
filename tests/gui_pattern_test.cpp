// The clip editor page in process: gestures on the note area, the lane and the ruler, the edit
// commands, the footer and the length dialog, checked in the clip and the song end.
#include "app/settings_imp.h"
#include "clip_rows.h"
#include "core/model/drummap.h"
#include "core/model/playlist_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_pattern_foot.h"
#include "gui/edit/gui_pattern_head.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_keys.h"
#include "gui/edit/gui_pattern_para.h"
#include "gui/edit/gui_pattern_roll.h"
#include "gui/edit/gui_pattern_time.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "main_window_fixture.h"
#include "platform/globals.h"
#include "platform/lock.h"
#include "platform/text.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

void write_text(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

struct clip_editor : main_window_fixture {
    gui_pattern_imp* frame = nullptr;

    void SetUp() override
    {
        open_window(9);
        frame = &root().pattern->imp_pattern();
        clip().grid = 4; // 16th notes, 240 ticks
        frames(2);
    }
    pattern_imp& clip() { return track().current_clip_ref(); }
    gui_pattern_roll& roll() { return *frame->roll; }

    // The note area's geometry at the default view: 64 pixels per quarter, rows of 7 pixels with
    // key 60 at y 146.
    static int x_of(int tick) { return tick * 64 / 960; }
    static int y_of(int key) { return 146 + (60 - key) * 7 + 3; }

    void note(int tick, int key, int length = 240, bool selected = false, int channel = 0)
    {
        midi_event e(0x90 | channel, key, 100, length);
        e.selected = selected;
        clip().insert_event(tick, e);
        app->imp->post_change(change_clip_editor);
    }
    // One gesture on a widget, with the modifiers held.
    void press(widget& w, point at, bool ctrl = false, bool shift = false, bool alt = false)
    {
        frames();
        key_event_modifiers keys(ctrl, shift, alt);
        w.on_mouse(mouse_left_press, at);
    }
    void drag(widget& w, point at, bool ctrl = false, bool shift = false, bool alt = false)
    {
        key_event_modifiers keys(ctrl, shift, alt);
        w.on_mouse(mouse_left_drag, at);
    }
    void release(widget& w, point at)
    {
        key_event_modifiers keys(false, false, false);
        w.on_mouse(mouse_left_click, at);
        frames();
    }

    // The copy of the current clip the player reads now, and its number among the track's copies.
    struct played {
        std::uint64_t serial = 0;
        event_map events;
        int length = 0;
    };
    played copy_played()
    {
        track_imp& t = track();
        played c;
        if (const published_clips* p = t.clips_published.acquire(t.clip_switch_writes.load())) {
            const clip_copy& shown = *p->clips[std::size_t(int(t.current_clip))];
            c.serial = p->serial;
            c.events = event_map(shown.events.begin(), shown.events.end());
            c.length = shown.length;
        }
        t.clips_published.release();
        return c;
    }
};

} // namespace

TEST_F(clip_editor, DrawMoveResizeAndUndoOneStepPerGesture)
{
    // Draw at the grid.
    press(roll(), {x_of(960) + 5, y_of(60)});
    release(roll(), {x_of(960) + 5, y_of(60)});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{960, 0x90, 60, 100, 240}}));
    EXPECT_TRUE(frame->head->undo_button->is_enabled());
    EXPECT_FALSE(frame->head->redo_button->is_enabled());

    // Move two keys up and one beat later.
    press(roll(), {x_of(960) + 2, y_of(60)});
    drag(roll(), {x_of(1920) + 2, y_of(62)});
    release(roll(), {x_of(1920) + 2, y_of(62)});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{1920, 0x90, 62, 100, 240}}));

    // Resize by the handle (the right quarter of the 16-pixel note).
    press(roll(), {x_of(1920) + 14, y_of(62)});
    drag(roll(), {x_of(1920 + 480) + 14, y_of(62)});
    release(roll(), {x_of(1920 + 480) + 14, y_of(62)});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{1920, 0x90, 62, 100, 720}}));

    // Alt-drag upward by 10 pixels raises the velocity by 10.
    press(roll(), {x_of(1920) + 5, y_of(62)}, false, false, true);
    drag(roll(), {x_of(1920) + 5, y_of(62) - 10}, false, false, true);
    release(roll(), {x_of(1920) + 5, y_of(62) - 10});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{1920, 0x90, 62, 110, 720}}));

    frame->undo();
    frames();
    EXPECT_EQ(rows(clip()), (std::vector<row>{{1920, 0x90, 62, 100, 720}}));
    frame->undo();
    EXPECT_EQ(rows(clip()), (std::vector<row>{{1920, 0x90, 62, 100, 240}}));
    frame->undo();
    EXPECT_EQ(rows(clip()), (std::vector<row>{{960, 0x90, 60, 100, 240}}));
    frame->redo();
    frames();
    EXPECT_EQ(rows(clip()), (std::vector<row>{{1920, 0x90, 62, 100, 240}}));
    EXPECT_TRUE(frame->head->redo_button->is_enabled());
}

TEST_F(clip_editor, CtrlDragCopiesAndACtrlClickLeavesNoCopyBehind)
{
    note(0, 60, 240, true);
    press(roll(), {5, y_of(60)}, true);
    drag(roll(), {x_of(960) + 5, y_of(60)}, true);
    release(roll(), {x_of(960) + 5, y_of(60)});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{0, 0x90, 60, 100, 240}, {960, 0x90, 60, 100, 240}}));
    EXPECT_FALSE(clip().events.begin()->second.selected);

    // Ctrl + click on the selected copy without moving, then a new note drawn and dragged: the
    // drawn note moves, nothing is copied.
    press(roll(), {x_of(960) + 5, y_of(60)}, true);
    release(roll(), {x_of(960) + 5, y_of(60)});
    press(roll(), {x_of(3840) + 5, y_of(64)});
    drag(roll(), {x_of(3840 + 960) + 5, y_of(64)});
    release(roll(), {x_of(3840 + 960) + 5, y_of(64)});
    EXPECT_EQ(
        rows(clip()),
        (std::vector<row>{{0, 0x90, 60, 100, 240}, {960, 0x90, 60, 100, 240}, {4800, 0x90, 64, 100, 240}}));
}

TEST_F(clip_editor, RubberBandRightPressDeleteAndShiftClick)
{
    note(480, 60);
    note(960, 62);
    note(0, 61, 7680); // spans the band without starting or ending in it
    note(1920, 70);
    frame->lane_select_toggle->set_selected(true);
    press(roll(), {x_of(240) + 2, y_of(60)});
    drag(roll(), {x_of(1200), y_of(62)});
    frames();
    shot("clip_editor_rubber_band");
    release(roll(), {x_of(1200), y_of(62)});
    std::vector<int> selected;
    for (const auto& [tick, e] : clip().events)
        if (e.selected)
            selected.push_back(e.data1());
    EXPECT_EQ(selected, (std::vector<int>{60, 62}));

    // Shift + click adds a note to the selection.
    press(roll(), {x_of(1920) + 5, y_of(70)}, false, true);
    release(roll(), {x_of(1920) + 5, y_of(70)});
    EXPECT_TRUE(std::prev(clip().events.end())->second.selected);

    // A right press on an unselected note deletes only that note.
    frame->lane_select_toggle->set_selected(false);
    frames();
    {
        key_event_modifiers keys(false, false, false);
        roll().on_mouse(mouse_right_press, {x_of(0) + 30, y_of(61)});
    }
    frames();
    EXPECT_EQ(clip().events.size(), 3u);
    frame->undo();
    EXPECT_EQ(clip().events.size(), 4u);
}

TEST_F(clip_editor, EditCommandsOnTheNumbersOfTheirParts)
{
    // Paste at quarter 8.
    note(1000, 60, 240, true);
    note(2000, 62, 240, true);
    frame->head->copy();
    frame->time_scrollbar->set_range(64, 4);
    frame->time_scrollbar->set_position(8);
    EXPECT_EQ(clip().view_start, 8);
    frame->head->edit_menu(11);
    std::vector<int> ticks;
    for (const auto& [tick, e] : clip().events)
        if (e.selected)
            ticks.push_back(tick);
    EXPECT_EQ(ticks, (std::vector<int>{7720, 8720}));

    // Quantize at grid 4 and Quantize Length at grid 16.
    clip().clear_events();
    clip().grid = 2;
    note(479, 60, 100, true);
    note(480, 61, 370, true);
    frame->head->edit_menu(13);
    EXPECT_EQ(rows(clip()), (std::vector<row>{{0, 0x90, 60, 100, 100}, {960, 0x90, 61, 100, 370}}));
    clip().grid = 4;
    frame->head->edit_menu(14);
    EXPECT_EQ(rows(clip()), (std::vector<row>{{0, 0x90, 60, 100, 240}, {960, 0x90, 61, 100, 480}}));

    // Delete Doubles.
    note(0, 60);
    frame->head->edit_menu(15);
    EXPECT_EQ(clip().events.size(), 2u);

    // Mute flips the selected notes of the edit channel.
    frame->head->edit_menu(0);
    frame->head->toggle_mute();
    for (const auto& [tick, e] : clip().events)
        EXPECT_TRUE(e.muted());
}

TEST_F(clip_editor, FooterCycleValueAndRandomTime)
{
    project().editor_toolbar = true;
    frames();
    clip().grid = 0;
    note(0, 60, 240, true);
    note(3000, 62, 240, true);
    gui_pattern_foot& foot = *frame->foot;
    foot.pressed(gui_pattern_foot::cycle);
    foot.draggers[gui_pattern_foot::cycle]->set_value(960);
    foot.released(gui_pattern_foot::cycle);
    EXPECT_EQ(rows(clip()), (std::vector<row>{{120, 0x90, 62, 100, 240}, {960, 0x90, 60, 100, 240}}));
    foot.pressed(gui_pattern_foot::value);
    foot.draggers[gui_pattern_foot::value]->set_value(0);
    EXPECT_EQ(std::get<3>(rows(clip())[0]), 1);
    foot.draggers[gui_pattern_foot::value]->set_value(200);
    EXPECT_EQ(std::get<3>(rows(clip())[0]), 127);
    foot.released(gui_pattern_foot::value);
    frames();
    shot("clip_editor_footer");

    clip().clear_events();
    clip().set_length(16 * 3840);
    for (int i = 0; i < 32; ++i)
        note(i * 20, 60 + i % 12, 240, true);
    foot.random_engine.seed(7);
    foot.shuffle(clip_transform::random_time);
    int beyond = 0;
    for (const auto& [tick, e] : clip().events)
        beyond += tick > 32767;
    EXPECT_GT(beyond, 8);
}

namespace
{

// The topmost lane y whose value is at most v.
int lane_y(const gui_pattern_para& lane, int v)
{
    int y = 0;
    while (y + 1 < lane.height() && lane.value_at(y) > v)
        ++y;
    return y;
}

} // namespace

// A paste, a transform, a clip-wide command or a step of drawing on the lane makes one copy for
// the player, not one per event, and that copy is the clip as the command left it (events and length).
TEST_F(clip_editor, EachCommandHandsThePlayerOneCopyOfItsWholeResult)
{
    project().editor_toolbar = true;
    frame->lane_bar->set_height(128);
    frame->owner->relayout();
    frames(2);
    // Forty notes from tick 480 on, two of them twins, and controller 7 events from tick 0 on;
    // two of every three notes and every other controller selected.
    const auto fill = [&] {
        clip().clear_events();
        clip().set_length(2 * 3840);
        clip().grid = 3; // eighths
        clip().lane = 0;
        clip().view_start = 0;
        for (int i = 0; i < 40; ++i) {
            midi_event n(0x90, 48 + i % 24, 60 + i, 100 + 7 * i);
            n.selected = i % 3 != 0;
            clip().insert_event(480 + i * 130, n);
        }
        clip().insert_event(480, midi_event(0x90, 48, 60, 100));
        for (int i = 0; i < 20; ++i) {
            midi_event cc(0xB0, 7, 10 + 5 * i);
            cc.selected = i % 2 == 0;
            clip().insert_event(i * 250, cc);
        }
        app->imp->post_change(change_clip_editor);
        frames();
    };
    gui_pattern_head& head = *frame->head;
    gui_pattern_foot& foot = *frame->foot;
    gui_pattern_para& lane = *frame->para;
    const auto nothing = [] {};
    struct command_case {
        const char* name;
        std::function<void()> prepare, run;
    };
    const command_case cases[] = {
        {"paste at the view",
         [&] {
             head.copy();
             clip().view_start = 8;
         },
         [&] { head.paste(); }},
        {"duplicate", nothing, [&] { head.edit_menu(12); }},
        {"cut", nothing, [&] { head.edit_menu(9); }},
        {"quantize", nothing, [&] { head.edit_menu(13); }},
        {"quantize length", nothing, [&] { head.edit_menu(14); }},
        {"delete doubles", nothing, [&] { head.edit_menu(15); }},
        {"quantize and length to snap", nothing, [&] { head.edit_menu(16); }},
        {"remove all controller events", nothing, [&] { head.edit_menu(17); }},
        {"trim left", nothing, [&] { head.edit_menu(18); }},
        {"mute", nothing, [&] { head.toggle_mute(); }},
        {"extend press", nothing, [&] { foot.pressed(gui_pattern_foot::extend); }},
        {"extend step", [&] { foot.pressed(gui_pattern_foot::extend); },
         [&] { foot.draggers[gui_pattern_foot::extend]->set_value(180); }},
        {"cycle step", [&] { foot.pressed(gui_pattern_foot::cycle); },
         [&] { foot.draggers[gui_pattern_foot::cycle]->set_value(480); }},
        {"length step", [&] { foot.pressed(gui_pattern_foot::length); },
         [&] { foot.draggers[gui_pattern_foot::length]->set_value(300); }},
        {"value step", [&] { foot.pressed(gui_pattern_foot::value); },
         [&] { foot.draggers[gui_pattern_foot::value]->set_value(50); }},
        {">>", nothing, [&] { foot.extend_by(2.0); }},
        {"shuffle time", nothing, [&] { foot.shuffle(clip_transform::shuffle_time); }},
        {"shuffle length", nothing, [&] { foot.shuffle(clip_transform::shuffle_length); }},
        {"shuffle note", nothing, [&] { foot.shuffle(clip_transform::shuffle_note); }},
        {"shuffle velocity", nothing, [&] { foot.shuffle(clip_transform::shuffle_velocity); }},
        {"random time", nothing, [&] { foot.shuffle(clip_transform::random_time); }},
        {"random note", nothing, [&] { foot.shuffle(clip_transform::random_note); }},
        {"insert clip events", nothing,
         [&] {
             event_map other;
             for (int i = 0; i < 12; ++i)
                 other.emplace(i * 240, midi_event(0x90, 40 + i, 90, 120));
             clip().insert_clip_events(other, 3840, 60);
         }},
        {"lane move step",
         [&] {
             clip().lane = 4 + 7;
             lane.take_lane_snapshot();
         },
         [&] { lane.move_lane_snapshot(-5, 240); }},
        {"lane wheel", [&] { clip().lane = 4 + 7; },
         [&] {
             lane.on_wheel({1, 1}, -2);
         }},
        {"velocity draw press", nothing,
         [&] {
             press(lane, {x_of(870), lane_y(lane, 110)}, false, false, true);
         }},
        {"controller draw press", [&] { clip().lane = 4 + 7; },
         [&] {
             press(lane, {x_of(6000) + 1, lane_y(lane, 110)});
         }},
        {"controller draw step",
         [&] {
             clip().lane = 4 + 7;
             press(lane, {x_of(6000) + 1, lane_y(lane, 110)});
         },
         [&] {
             drag(lane, {x_of(6500) + 1, lane_y(lane, 20)});
         }},
        {"velocity erase press", nothing,
         [&] {
             key_event_modifiers keys(false, false, false);
             lane.on_mouse(mouse_right_press, {x_of(870) + 1, lane_y(lane, 110)});
         }},
        {"undo", [&] { head.edit_menu(13); }, [&] { frame->undo(); }},
    };
    foot.random_engine.seed(11);
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        c.prepare();
        const event_map before = clip().events;
        const std::uint64_t serial = copy_played().serial;
        c.run();
        const played after = copy_played();
        EXPECT_NE(clip().events, before) << "the command changed nothing";
        EXPECT_EQ(after.serial - serial, 1u) << "copies handed to the player";
        EXPECT_EQ(after.events, clip().events);
        EXPECT_EQ(after.length, clip().length);
        foot.released(gui_pattern_foot::extend);
        foot.released(gui_pattern_foot::cycle);
        foot.released(gui_pattern_foot::length);
        foot.released(gui_pattern_foot::value);
        release(lane, {0, 0});
    }
}

// The note area starts its walk near the view's left edge, yet a note starting before the view
// that lasts into it is drawn, however it got its length: drawn so, lengthened by a command, put
// back by Undo, loaded from a file or recorded.
TEST_F(clip_editor, NotesReachingIntoTheViewFromBeforeItAreDrawn)
{
    gui_pattern_roll& roll = this->roll();
    gui_pattern_head& head = *frame->head;
    const std::wstring file = path("clips/long.tessaro_clip");
    // A note at tick 0 on key 60 that the cases lengthen to a bar.
    const auto short_note = [&] {
        midi_event e(0x90, 60, 100, 384);
        e.selected = true;
        clip().insert_event(0, e);
    };
    struct length_case {
        const char* name;
        std::function<void()> make;
    };
    const length_case cases[] = {
        {"drawn long", [&] { clip().insert_event(0, midi_event(0x90, 60, 100, 3840)); }},
        {"quantize length to a bar",
         [&] {
             short_note();
             clip().grid = 1;
             head.edit_menu(14);
         }},
        {"length to snap of a bar",
         [&] {
             short_note();
             clip().grid = 1;
             head.edit_menu(16);
         }},
        {"footer length",
         [&] {
             short_note();
             frame->foot->pressed(gui_pattern_foot::length);
             frame->foot->draggers[gui_pattern_foot::length]->set_value(1000);
             frame->foot->released(gui_pattern_foot::length);
         }},
        {"undo of a shortening",
         [&] {
             clip().insert_event(0, midi_event(0x90, 60, 100, 3840));
             head.edit_menu(0);
             clip().grid = 4;
             head.edit_menu(16);
             frame->undo();
         }},
        {"loaded",
         [&] {
             clip().insert_event(0, midi_event(0x90, 60, 100, 3840));
             ASSERT_TRUE(clip().save_file(file));
             clip().clear_events();
             ASSERT_TRUE(clip().load_file(file));
         }},
        {"recorded",
         [&] {
             clip().grid = 0;
             lock_scope held(track().player_lock());
             clip().record_event(0, midi_event(0x90, 60, 100));
             clip().record_event(3840, midi_event(0x80, 60, 0));
         }},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.name);
        clip().clear_events();
        clip().set_length(64 * 3840);
        clip().view_start = 0;
        c.make();
        for (int i = 0; i < 400; ++i)
            clip().insert_event(3840 * 2 + i * 96, midi_event(0x90, 61 + i % 8, 100, 90));
        clip().view_start = 2; // tick 1920: the note at 0 ends at 3840, in the view
        app->imp->post_change(change_clip_editor);
        frames();
        ASSERT_EQ(clip().events.begin()->second.length, 3840);
        int found = 0;
        for (const auto& r : roll.body_regions)
            if (r.tick == 0) {
                ++found;
                EXPECT_LT(r.area.x, 0);
                EXPECT_EQ(r.area.right(), roll.x_of(3840));
                EXPECT_GT(r.area.right(), 0);
            }
        EXPECT_EQ(found, 1) << "the note reaching into the view was not drawn";
    }
    shot("clip_editor_note_reaching_into_view");

    // Scrolled past its end, the note is not drawn; the notes in view still are.
    clip().view_start = 5;
    app->imp->post_change(change_clip_editor);
    frames();
    EXPECT_FALSE(roll.body_regions.empty());
    for (const auto& r : roll.body_regions)
        EXPECT_NE(r.tick, 0);
}

TEST_F(clip_editor, EveryLengthChangeMovesTheSongEndAtOnce)
{
    track().playlist->add_part(3840, track().current_clip);
    project().update_song_length();
    ASSERT_EQ(project().song_end, 3840 + clip().length);
    note(1000, 60, 240, true);

    // Set Clip Length: "2.9" bars; refused answers change nothing and say why.
    dialog_script::add_answer(1, L"2.9");
    frame->ask_clip_length();
    EXPECT_EQ(clip().length, 7680);
    EXPECT_EQ(project().song_end, 3840 + 7680);
    for (const wchar_t* bad : {L"1e12", L"nan", L"0", L"-1"}) {
        dialog_script::add_answer(1, bad);
        frame->ask_clip_length();
        EXPECT_EQ(clip().length, 7680) << to_utf8(bad);
    }
    int errors = 0;
    for (const auto& r : dialog_script::records())
        errors += r.text.find(L"number of bars") != std::wstring::npos;
    EXPECT_EQ(errors, 2);

    // Calculate Clip Length from the Mode menu.
    dialog_script::add_answer(6);
    frame->head->view_menu();
    EXPECT_EQ(clip().length, 3840);
    EXPECT_EQ(project().song_end, 3840 + 3840);

    // The ruler: the fourth quarter of bar 2.
    frame->time->on_mouse(mouse_left_click, {7 * 64 + 10, 2});
    EXPECT_EQ(clip().length, 7680);
    EXPECT_EQ(project().song_end, 3840 + 7680);

    // Paste beyond the end lengthens; Trim Left fits the length.
    frame->head->copy();
    clip().view_start = 16;
    frame->head->paste();
    EXPECT_EQ(clip().length, 5 * 3840);
    EXPECT_EQ(project().song_end, 6 * 3840);
    frame->head->edit_menu(18);
    EXPECT_EQ(clip().length, 4 * 3840);
    EXPECT_EQ(project().song_end, 5 * 3840);
}

TEST_F(clip_editor, LaneDrawsOnePerStepPaintsVelocitiesAndSelectsItsController)
{
    frames();
    gui_pattern_para& lane = *frame->para;
    const int h = lane.height();
    ASSERT_GT(h, 0);
    clip().lane = 4 + 7;
    frames();
    press(lane, {2, h / 2});
    for (int x = 3; x < x_of(3840); x += 3)
        drag(lane, {x, h / 2 + x % 5});
    release(lane, {x_of(3840), h / 2});
    int count = 0, last = -240;
    for (const auto& [tick, e] : clip().events) {
        EXPECT_EQ(e.status(), 0xB0);
        EXPECT_EQ(e.data1(), 7);
        EXPECT_GE(tick - last, 240);
        last = tick;
        ++count;
    }
    EXPECT_GE(count, 15);
    EXPECT_LE(count, 16);
    shot("clip_editor_lane");

    // Right-drag on the velocity lane paints every note it passes.
    clip().clear_events();
    clip().lane = 0;
    note(0, 60);
    note(480, 62);
    frames();
    {
        key_event_modifiers keys(false, false, false);
        lane.on_mouse(mouse_right_press, {1, 0});
        lane.on_mouse(mouse_right_drag, {x_of(480) + 1, 0});
        lane.on_mouse(mouse_right_click, {x_of(480) + 1, 0});
    }
    for (const auto& [tick, e] : clip().events)
        EXPECT_EQ(e.data2(), 127);

    // A rubber band on the lane of controller 3 selects only controller 3 of the edit channel.
    clip().clear_events();
    clip().insert_event(0, midi_event(0xB0, 3, 64));
    clip().insert_event(0, midi_event(0xB0, 4, 64));
    clip().insert_event(0, midi_event(0xB1, 3, 64));
    note(0, 60);
    clip().lane = 7;
    frame->lane_select_toggle->set_selected(true);
    frames();
    press(lane, {1, 0});
    drag(lane, {x_of(960), h - 1});
    release(lane, {x_of(960), h - 1});
    std::vector<int> selected;
    for (const auto& [tick, e] : clip().events)
        if (e.selected)
            selected.push_back(e.status() << 8 | e.data1());
    EXPECT_EQ(selected, (std::vector<int>{0xB003}));
}

TEST_F(clip_editor, InsertingAClipFileKeepsClip127)
{
    {
        pattern_imp source(nullptr, nullptr);
        source.reset();
        source.insert_event(0, midi_event(0x90, 36, 100, 240));
        source.insert_event(240, midi_event(0x90, 110, 100, 240));
        ASSERT_TRUE(source.save_file(path("clips/low.tessaro_clip")));
    }
    for (int current : {0, 127}) {
        track().set_current_clip(current);
        frames();
        clip().clear_events();
        note(7680, 50);
        dialog_script::add_answer(-1, path("clips/low.tessaro_clip"));
        {
            key_event_modifiers keys(false, true, false);
            roll().on_mouse(mouse_right_press, {x_of(960) + 3, y_of(60)});
        }
        frames();
        EXPECT_EQ(rows(clip()), (std::vector<row>{{960, 0x90, 60, 100, 240}, {7680, 0x90, 50, 100, 240}}))
            << current;
        if (current == 0) {
            EXPECT_FALSE(track().clip(127).has_events());
        }
    }
}

TEST_F(clip_editor, FollowSongPositionJumpsByTheVisibleWidth)
{
    clip().set_length(16 * 3840);
    app->imp->post_change(change_clip_editor);
    frames();
    frame->follow(8 * 960);
    EXPECT_EQ(clip().view_start, 0);
    frame->follow(9 * 960); // 582 / 64 = 9 quarters right of the view start
    EXPECT_EQ(clip().view_start, 9);
    frame->follow(8 * 960);
    EXPECT_EQ(clip().view_start, 8);
}

TEST_F(clip_editor, ScreenshotsOfThePianoRollAndTheDrumGrid)
{
    note(0, 60, 480, true);
    note(960, 64, 240);
    note(1920, 67, 960, false, 3);
    note(2880, 72, 240, true);
    frames();
    shot("clip_editor_piano_roll");

    track().drum_map->update_key_list();
    track().set_clip_editor_mode(1);
    frames(2);
    shot("clip_editor_drum_grid");
}

TEST_F(clip_editor, FailedLoadsSayWhichFileAndLeaveTheClipAndMap)
{
    note(0, 60);
    const std::wstring broken = path("clips/broken.tessaro_clip");
    write_text(folder.dir / "clips/broken.tessaro_clip", "not a clip");
    dialog_script::add_answer(-1, broken);
    frame->clip_file_menu();
    EXPECT_EQ(rows(clip()), (std::vector<row>{{0, 0x90, 60, 100, 240}}));

    const std::wstring map_file = path("clips/broken.tessaro_drummap");
    write_text(folder.dir / "clips/broken.tessaro_drummap", "not a map");
    dialog_script::add_answer(-1, map_file);
    frame->drummap_menu();
    EXPECT_EQ(track().editor_mode, 0);

    std::vector<std::wstring> named;
    for (const auto& r : dialog_script::records())
        if (r.text.find(L"broken") != std::wstring::npos)
            named.push_back(r.text);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_NE(named[0].find(broken), std::wstring::npos);
    EXPECT_NE(named[1].find(map_file), std::wstring::npos);
}

TEST_F(clip_editor, CtrlKeysOfTheMainWindowReachTheEditor)
{
    press(roll(), {x_of(960) + 5, y_of(60)});
    release(roll(), {x_of(960) + 5, y_of(60)});
    ASSERT_EQ(clip().events.size(), 1u);
    EXPECT_FALSE(root().handle_key({key_control, 'Z'}));
    frames();
    EXPECT_TRUE(clip().events.empty());
    root().handle_key({key_control, 'Y'});
    EXPECT_EQ(clip().events.size(), 1u);
    root().handle_key({key_control, 'A'});
    root().handle_key({key_control, 'C'});
    clip().view_start = 4;
    root().handle_key({key_control, 'V'});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{960, 0x90, 60, 100, 240}, {3840, 0x90, 60, 100, 240}}));
    root().handle_key({key_control, 'X'});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{960, 0x90, 60, 100, 240}}));
}

TEST_F(clip_editor, AuditionGoesToTheLiveQueueButNotWhileRecording)
{
    track().midi_output_port = 0; // a track that goes somewhere takes live events
    auto queued = [&] {
        std::vector<std::pair<int, int>> out;
        for (const auto& e : track().live_queue)
            out.emplace_back(e.data1(), e.data2());
        track().live_queue.clear();
        return out;
    };
    press(roll(), {x_of(960) + 5, y_of(60)});
    EXPECT_EQ(queued(), (std::vector<std::pair<int, int>>{{60, 100}}));
    release(roll(), {x_of(960) + 5, y_of(60)});
    EXPECT_EQ(queued(), (std::vector<std::pair<int, int>>{{60, 0}}));

    // The key column plays louder further right.
    gui_pattern_keys& keys = *frame->keys;
    keys.on_mouse(mouse_left_press, {keys.width() / 2, y_of(64)});
    keys.on_mouse(mouse_left_click, {keys.width() / 2, y_of(64)});
    EXPECT_EQ(queued(), (std::vector<std::pair<int, int>>{{64, 63}, {64, 0}}));

    project().recording = true;
    press(roll(), {x_of(1920) + 5, y_of(62)});
    release(roll(), {x_of(1920) + 5, y_of(62)});
    project().recording = false;
    EXPECT_TRUE(queued().empty());
}

TEST_F(clip_editor, DrumGridWithTheGeneralMidiMap)
{
    track().midi_output_port = 0;
    drummap& map = *track().drum_map;
    map.reset_general_midi();
    map.mute[40] = true;
    track().set_clip_editor_mode(1);
    frames(2);
    gui_drumgrid_edit& grid = *frame->drum_grid;
    const int pitch = frame->drum_row_pitch();
    // Row 3 shows key 38.
    press(grid, {x_of(960) + 5, 3 * pitch + 5});
    release(grid, {x_of(960) + 5, 3 * pitch + 5});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{960, 0x90, 38, 100, 240}}));

    // A note on a hidden key is not drawn.
    note(0, 20);
    frames();
    EXPECT_EQ(grid.body_regions.size(), 1u);

    // The key column sounds a muted key.
    track().live_queue.clear();
    gui_drumgrid_keys& keys = *frame->drum_keys;
    keys.on_mouse(mouse_left_press, {keys.width() - 1, 5 * pitch + 5});
    keys.on_mouse(mouse_left_click, {keys.width() - 1, 5 * pitch + 5});
    ASSERT_EQ(track().live_queue.size(), 2u);
    EXPECT_EQ(track().live_queue[0].data1(), 40);

    // Ctrl + wheel up narrows the zoom; the scroll range counts the grid's own rows.
    const int zoom = frame->zoom();
    {
        key_event_modifiers keys_held(true, false, false);
        grid.on_wheel({10, 10}, -1);
    }
    EXPECT_EQ(frame->zoom(), zoom - 1);
    frames();
    const int shown = int(map.key_list.size());
    EXPECT_EQ(frame->drum_scrollbar->get_scroller().total(), shown - frame->drum_bar->height() / pitch + 1);
    shot("clip_editor_drum_grid_general_midi");
}

// A drum name too long for its room: the longest words with a short form go first, one by one;
// what still does not fit is cut at its end, keeping a number at the end. Rooms count characters.
TEST(drum_names, ShortFormsFirstThenACutAtTheEndThatKeepsTheNumber)
{
    struct row {
        const wchar_t* name;
        std::size_t room;
        const wchar_t* shown;
    };
    const row rows[] = {
        {L"Acoustic Snare", 14, L"Acoustic Snare"},
        {L"Acoustic Snare", 13, L"Ac. Snare"},
        {L"Acoustic Bass Drum", 12, L"Ac. Bass Dr."},
        {L"Splash Cymbal", 12, L"Splash Cym"},
        {L"Low Wood Block", 11, L"Lo Wood Blk"},
        {L"closed hat", 9, L"cl. hat"},
        {L"Pedal Hi-Hat", 11, L"Ped. Hi-Hat"},
        {L"Ride Cymbal 2", 8, L"Ride\u2026 2"},
        {L"Kick from the old drum machine", 10, L"Kick from\u2026"},
        {L"Kick from the old drum machine", 1, L"\u2026"},
        {L"Kick", 0, L""},
    };
    for (const row& r : rows)
        EXPECT_EQ(short_drum_name(r.name, [&](const std::wstring& t) { return t.size() <= r.room; }), r.shown)
            << to_utf8(r.name) << " in " << r.room;
}

// The drum key column is the skin's metric 1 wide. Every one of the 47 General MIDI names shows
// whole or in a short form that fits its row, no two alike, so that the kit can be told apart; the
// lane's hint gives the whole name while the pointer is over its row. A long name of the user's
// own is cut at its end, and a key without a name shows its Key Out note.
TEST_F(clip_editor, DrumNamesFitTheKeyColumnAndTellTheGeneralMidiKitApart)
{
    drummap& map = *track().drum_map;
    map.reset_general_midi();
    track().set_clip_editor_mode(1);
    frames(2);
    gui_drumgrid_keys& keys = *frame->drum_keys;
    ASSERT_EQ(keys.width(), get_skin().metrics[1]);
    const font& f = *get_skin().fonts[6];
    const int room = keys.width() - 6;
    std::set<std::wstring> seen;
    for (int key = 35; key <= 81; ++key) {
        const std::wstring shown = keys.shown_name(screen, key);
        SCOPED_TRACE(to_utf8(map.names[key]) + " shows as " + to_utf8(shown));
        EXPECT_FALSE(shown.empty());
        EXPECT_LE(screen.text_extent(f, shown).width, room);
        EXPECT_TRUE(seen.insert(shown).second) << "another key shows the same";
        EXPECT_EQ(keys.full_name(key), map.names[key]);
    }

    // The pointer over the row of key 42 (the eighth shown) puts its whole name in the lane's hint.
    const int pitch = frame->drum_row_pitch();
    const point column = keys.imp().absolute_position();
    gui->main->imp().dispatch_mouse(mouse_move, point(column.x + 10, column.y + 7 * pitch + 5), 0);
    frames();
    EXPECT_EQ(frame->scale->hint, L"Closed Hi Hat");
    shot("clip_editor_drum_names_hint");
    gui->main->imp().dispatch_mouse(mouse_move, point(column.x + 10, column.y + 0 * pitch + 5), 0);
    frames();
    EXPECT_EQ(frame->scale->hint, L"Acoustic Bass Drum");
    gui->main->imp().dispatch_mouse(mouse_move, point(column.x - 20, column.y + 5), 0);
    frames();
    EXPECT_EQ(frame->scale->hint, L"");

    // Names of the user's own: a long one is cut at its end, a short one shows whole, none shows
    // the Key Out note.
    map.names[36] = L"Kick from the old drum machine";
    map.names[38] = L"Rim";
    map.names[40].clear();
    map.key_out[40] = 41;
    const std::wstring cut = keys.shown_name(screen, 36);
    EXPECT_LE(screen.text_extent(f, cut).width, room);
    EXPECT_EQ(cut.rfind(L"Kick", 0), 0u) << to_utf8(cut);
    EXPECT_EQ(cut.back(), L'\u2026') << to_utf8(cut);
    EXPECT_EQ(keys.shown_name(screen, 38), L"Rim");
    EXPECT_EQ(keys.shown_name(screen, 40), note_to_text(41));
    EXPECT_EQ(keys.full_name(36), L"Kick from the old drum machine");
    frame->drum_keys->repaint();
    shot("clip_editor_drum_names_own");
}

// The lane's velocity edit changes what the player reads in place: it waits for the track's player
// lock. Another thread holds the lock until the edit is seen waiting (the GUI thread asleep), and
// the clip must not change before it lets go. (Mute, Act. and controller values take the lock
// earlier in the same command, for the undo step or the selection, so this cannot tell them apart.)
TEST_F(clip_editor, LaneVelocityEditWaitsForThePlayerLock)
{
    struct edit_case {
        const char* name;
        int lane;
        midi_event event;
        std::function<void()> edit;
        std::function<int(const midi_event&)> value;
    };
    const edit_case cases[] = {
        {"velocity", 0, midi_event(0x90, 60, 100, 240), [&] { frame->para->set_value(0, 30, false); },
         [](const midi_event& e) { return e.data2(); }},
    };
    const pid_t gui_thread = gettid();
    auto asleep = [&] {
        std::ifstream stat("/proc/self/task/" + std::to_string(gui_thread) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        clip().clear_events();
        midi_event e = c.event;
        e.selected = true;
        const midi_event& held = clip().insert_event(0, e)->second;
        clip().lane = c.lane;
        frames();
        const int before = c.value(held);
        std::atomic<bool> locked{false}, editing{false}, changed_while_locked{false};
        std::thread holder([&] {
            lock_scope scope(track().player_lock());
            locked = true;
            while (!editing)
                std::this_thread::yield();
            bool waiting = false;
            while (!waiting && !changed_while_locked) {
                waiting = asleep();
                changed_while_locked = c.value(held) != before;
            }
        });
        while (!locked)
            std::this_thread::yield();
        editing = true;
        c.edit();
        holder.join();
        EXPECT_FALSE(changed_while_locked) << "the edit did not wait for the player lock";
        EXPECT_NE(c.value(clip().events.begin()->second), before) << "the edit took place";
    }
}

// While recording, a note the recorder holds on the edit channel shows as a 16th-note stub at its
// start; a held note of another channel does not, and without the recording nothing is drawn.
TEST_F(clip_editor, HeldNotesOfTheRecordingShowAsStubs)
{
    frames();
    gui_pattern_roll& r = roll();
    auto painted = [&] {
        canvas c(size(r.width(), r.height()));
        r.paint(c);
        std::vector<std::uint32_t> out;
        // Inside the 16 pixels at tick 960 on key 60, and at tick 1920 on key 62.
        for (const point at : {point{x_of(960) + 8, y_of(60)}, point{x_of(1920) + 8, y_of(62)}}) {
            const std::uint8_t* p = c.pixels() + std::size_t(at.y) * c.stride() + std::size_t(at.x) * 4;
            out.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        }
        return out;
    };
    const auto empty = painted();
    clip().held_notes.prepare();
    clip().held_notes.hold(60, 960, 100);
    clip().held_notes.hold(1 * 256 + 62, 1920, 100);
    EXPECT_EQ(painted(), empty) << "not recording";
    project().recording = true;
    const auto held = painted();
    EXPECT_NE(held[0], empty[0]) << "the stub on the edit channel";
    EXPECT_EQ(held[1], empty[1]) << "another channel";
    shot("clip_editor_held_note_stub");
    project().recording = false;
    clip().held_notes.clear();
}

// With "Highlight playing notes" on, the key column lights the keys the current slot is sounding
// on the clip's channel, and only while they sound.
TEST_F(clip_editor, KeyColumnLightsTheNotesTheSlotSounds)
{
    plugin_imp& slot = track().selected_slot_ref();
    ASSERT_TRUE(slot.load_plugin(L"\\plugin_midi_thru", true));
    ASSERT_TRUE(slot.allocate_buffers(16));
    auto play = [&slot](int status, int key, int velocity) {
        std::vector<float> l(16), r(16), ol(16), orr(16);
        event_map in, out;
        midi_event e;
        e.message = status | (key << 8) | (velocity << 16);
        in.insert({0, e});
        slot.process_block(nullptr, -1, false, nullptr, nullptr, {l.data(), r.data()}, {ol.data(), orr.data()},
                           16, in, out);
    };
    gui_pattern_keys& keys = *frame->keys;
    const point origin = keys.imp().absolute_position();
    // The middle of key 62's row, a white key away from every black one.
    auto key_pixel = [&] {
        frame->on_tick();
        frames();
        return screenshot::rgb_at(screen, origin.x + keys.width() - 3, origin.y + y_of(62));
    };
    option_bits& options = app->imp->settings->imp->options;
    options.set(15, false);
    const uint32_t resting = key_pixel();

    play(0x90, 62, 100);
    EXPECT_EQ(key_pixel(), resting) << "lit with the option off";
    options.set(15);
    const uint32_t lit = key_pixel();
    EXPECT_NE(lit, resting) << "not lit while it sounds";
    clip().channel = 1;
    EXPECT_EQ(key_pixel(), resting) << "lit for another channel";
    clip().channel = 0;
    EXPECT_EQ(key_pixel(), lit);
    play(0x80, 62, 0);
    EXPECT_EQ(key_pixel(), resting) << "still lit after the note ended";

    // A page not shown looks at nothing; the first tick after it shows again catches up.
    app->show_page(0);
    frames();
    ASSERT_FALSE(root().pattern->imp().is_visible()) << "the clip page still shows";
    play(0x90, 62, 100);
    frame->on_tick();
    app->show_page(9);
    frames();
    EXPECT_EQ(key_pixel(), lit) << "not lit once the page shows again";
}

namespace
{

// The rows of the selected events only.
std::vector<row> selected_rows(const pattern_imp& clip)
{
    std::vector<row> out;
    for (const auto& [tick, e] : clip.events)
        if (e.selected)
            out.emplace_back(tick, e.status(), e.data1(), e.data2(), e.length);
    return out;
}

} // namespace

// A press on an unselected value of the lane draws over it, as on empty ground: the velocity lane
// changes only the note under the pointer, a controller lane changes the event there and goes on
// drawing new ones.
TEST_F(clip_editor, LanePressOnAnExistingValueDrawsOverIt)
{
    gui_pattern_para& lane = *frame->para;
    frame->lane_bar->set_height(128);
    frame->owner->relayout();
    frames(2);
    const int high = lane_y(lane, 95), low = lane_y(lane, 31);
    const int v_high = lane.value_at(high), v_low = lane.value_at(low);
    ASSERT_GT(v_high, v_low + 30);

    clip().lane = 0;
    note(0, 60);
    note(480, 64);
    frames();
    press(lane, {1, high});
    drag(lane, {8, low}); // the same cell
    drag(lane, {x_of(480) + 1, low});
    release(lane, {x_of(480) + 1, low});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{0, 0x90, 60, v_low, 240}, {480, 0x90, 64, 100, 240}}));
    EXPECT_EQ(selected_rows(clip()), (std::vector<row>{{0, 0x90, 60, v_low, 240}}));
    shot("clip_editor_lane_velocity_drawn_over");

    clip().clear_events();
    clip().lane = 4 + 7;
    clip().insert_event(0, midi_event(0xB0, 7, 100));
    clip().insert_event(960, midi_event(0xB0, 7, 20));
    app->imp->post_change(change_clip_editor);
    frames();
    press(lane, {1, high});
    drag(lane, {x_of(240) + 1, low});
    drag(lane, {x_of(480) + 1, low});
    release(lane, {x_of(480) + 1, low});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{0, 0xB0, 7, v_high, 0},
                                              {240, 0xB0, 7, v_low, 0},
                                              {480, 0xB0, 7, v_low, 0},
                                              {960, 0xB0, 7, 20, 0}}));
    EXPECT_EQ(selected_rows(clip()), (std::vector<row>{{480, 0xB0, 7, v_low, 0}}));
    shot("clip_editor_lane_controller_drawn_over");

    // A press on the selected value moves it, as before.
    press(lane, {x_of(480) + 1, low});
    drag(lane, {x_of(720) + 1, low});
    release(lane, {x_of(720) + 1, low});
    EXPECT_EQ(rows(clip()), (std::vector<row>{{0, 0xB0, 7, v_high, 0},
                                              {240, 0xB0, 7, v_low, 0},
                                              {720, 0xB0, 7, v_low, 0},
                                              {960, 0xB0, 7, 20, 0}}));
}

// A stroke on the lane acts on every 16th step between one pointer position and the next, whatever
// the speed: one motion event over five steps paints the velocities or draws the controller values
// of the line between them, or erases every controller value it crosses, as many slow motions do.
// Drawing on the velocity lane still changes only the note selected at the press.
TEST_F(clip_editor, AFastLaneStrokeActsOnEveryStepItCrosses)
{
    gui_pattern_para& lane = *frame->para;
    frame->lane_bar->set_height(128);
    frame->owner->relayout();
    frames(2);
    ASSERT_EQ(lane.height(), 128);
    const auto y = [&](int v) { return 127 - v; }; // one pixel per value
    ASSERT_EQ(lane.value_at(y(100)), 100);
    const auto with_steps = [](int status, int d1, const std::vector<int>& values) {
        std::vector<row> out;
        for (std::size_t i = 0; i < values.size(); ++i)
            out.emplace_back(int(i) * 240, status, d1, values[i], status == 0x90 ? 240 : 0);
        return out;
    };
    const std::vector<int> line{100, 80, 60, 40, 20};
    const std::vector<int> flat(5, 64);
    struct stroke_case {
        const char* name;
        int lane;
        std::vector<row> before;
        bool right;
        int from_tick, from_value, to_tick, to_value;
        std::vector<row> after;
    };
    const auto cc = [](int tick, int number, int value) { return row{tick, 0xB0, number, value, 0}; };
    // Controller 7 on every step and one step beyond the stroke, controller 8 on one step: the
    // erasing stroke leaves controller 8 and the value beyond it.
    const std::vector<row> controllers{cc(0, 7, 64),   cc(240, 7, 64), cc(480, 7, 64), cc(480, 8, 64),
                                       cc(720, 7, 64), cc(960, 7, 64), cc(1200, 7, 64)};
    const std::vector<row> notes = with_steps(0x90, 60, flat), kept{controllers[3], controllers[6]};
    const std::vector<stroke_case> cases{
        {"velocity right drag", 0, notes, true, 0, 100, 960, 20, with_steps(0x90, 60, line)},
        {"velocity right drag leftwards", 0, notes, true, 960, 20, 0, 100, with_steps(0x90, 60, line)},
        {"velocity left draw", 0, notes, false, 0, 100, 960, 20, with_steps(0x90, 60, {100, 64, 64, 64, 64})},
        {"controller left draw", 4 + 7, {}, false, 0, 100, 960, 20, with_steps(0xB0, 7, line)},
        {"controller right drag", 4 + 7, controllers, true, 0, 100, 960, 20, kept},
    };
    for (const stroke_case& s : cases) {
        SCOPED_TRACE(s.name);
        clip().clear_events();
        clip().lane = s.lane;
        for (const auto& [tick, status, d1, d2, length] : s.before)
            clip().insert_event(tick, midi_event(status, d1, d2, length));
        app->imp->post_change(change_clip_editor);
        frames();
        const point from{x_of(s.from_tick) + 1, y(s.from_value)}, to{x_of(s.to_tick) + 1, y(s.to_value)};
        if (s.right) {
            key_event_modifiers keys(false, false, false);
            lane.on_mouse(mouse_right_press, from);
            lane.on_mouse(mouse_right_drag, to);
            lane.on_mouse(mouse_right_click, to);
            frames();
        } else {
            press(lane, from);
            drag(lane, to);
            release(lane, to);
        }
        EXPECT_EQ(rows(clip()), s.after);
        if (s.lane != 0 && !s.right) {
            EXPECT_EQ(selected_rows(clip()), (std::vector<row>{s.after.back()})) << "the last value drawn";
        }
        frame->undo();
        frames();
        EXPECT_EQ(rows(clip()), s.before) << "one Undo takes the stroke back";
    }
}

// A press and release without motion on an unselected value sets it to the pointer's height, on the
// velocity lane as on a controller lane: only that event changes and becomes the selected one, and
// one Undo gives the old value back.
TEST_F(clip_editor, LaneClickOnAnUnselectedValueSetsIt)
{
    gui_pattern_para& lane = *frame->para;
    frame->lane_bar->set_height(128);
    frame->owner->relayout();
    frames(2);
    const int low = lane_y(lane, 31);
    const int v = lane.value_at(low);
    ASSERT_LT(v, 40);
    struct lane_case {
        const char* name;
        int lane;
        midi_event first, second;
    };
    for (const lane_case& l :
         {lane_case{"velocity", 0, midi_event(0x90, 60, 100, 240), midi_event(0x90, 64, 100, 240)},
          lane_case{"controller 7", 4 + 7, midi_event(0xB0, 7, 100), midi_event(0xB0, 7, 100)}}) {
        SCOPED_TRACE(l.name);
        clip().clear_events();
        clip().lane = l.lane;
        midi_event selected = l.first;
        selected.selected = true;
        clip().insert_event(0, selected);
        clip().insert_event(480, l.second);
        app->imp->post_change(change_clip_editor);
        frames();
        const std::vector<row> before = rows(clip());

        press(lane, {x_of(480) + 1, low});
        release(lane, {x_of(480) + 1, low});
        std::vector<row> after = before;
        std::get<3>(after[1]) = v;
        EXPECT_EQ(rows(clip()), after);
        EXPECT_EQ(selected_rows(clip()), (std::vector<row>{after[1]}));
        if (l.lane == 0)
            shot("clip_editor_lane_velocity_clicked");

        frame->undo();
        frames();
        EXPECT_EQ(rows(clip()), before) << "one Undo takes the click back";
    }
}

// A press and release without motion on a value's bar sets that value alone to the pointer's
// height, whether the value is selected (a note just drawn is), unselected, or one of several
// selected; the selection stays as it was unless the value was unselected. A drag from a selected
// bar moves every selected value together. One Undo gives back the clip.
TEST_F(clip_editor, LaneClickSetsTheClickedValueAloneAndADragMovesTheSelection)
{
    gui_pattern_para& lane = *frame->para;
    frame->lane_bar->set_height(128);
    frame->owner->relayout();
    frames(2);
    const int low = lane_y(lane, 31);
    const int v = lane.value_at(low);
    const int raised = lane.value_at(low - 20, false) - lane.value_at(low, false);
    ASSERT_LT(v, 40);
    ASSERT_EQ(raised, 20);
    struct click_case {
        const char* name;
        int lane;
        std::vector<bool> selected;
        bool drag;
        std::vector<int> values;
        std::vector<bool> selected_after;
    };
    const click_case cases[] = {
        {"selected bar alone", 0, {false, true, false}, false, {100, v, 80}, {false, true, false}},
        {"unselected bar, one selected", 0, {true, false, false}, false, {100, v, 80}, {false, true, false}},
        {"selected bar among others", 0, {true, true, true}, false, {100, v, 80}, {true, true, true}},
        {"drag from a selected bar", 0, {true, true, false}, true, {120, 110, 80}, {true, true, false}},
        {"controller among selected", 4 + 7, {true, true, true}, false, {100, v, 80}, {true, true, true}},
    };
    const int ticks[] = {0, 480, 960};
    const int keys[] = {60, 64, 67};
    const int values[] = {100, 90, 80};
    for (const click_case& k : cases) {
        SCOPED_TRACE(k.name);
        clip().clear_events();
        clip().lane = k.lane;
        for (std::size_t i = 0; i < 3; ++i) {
            midi_event e =
                k.lane == 0 ? midi_event(0x90, keys[i], values[i], 240) : midi_event(0xB0, 7, values[i]);
            e.selected = k.selected[i];
            clip().insert_event(ticks[i], e);
        }
        app->imp->post_change(change_clip_editor);
        frames();
        const std::vector<row> before = rows(clip());

        const point bar{x_of(480) + 1, low};
        press(lane, bar);
        if (k.drag)
            drag(lane, {bar.x, bar.y - 20});
        release(lane, k.drag ? point{bar.x, bar.y - 20} : bar);
        std::vector<row> after = before;
        std::vector<row> selected_after;
        for (std::size_t i = 0; i < 3; ++i) {
            std::get<3>(after[i]) = k.values[i];
            if (k.selected_after[i])
                selected_after.push_back(after[i]);
        }
        EXPECT_EQ(rows(clip()), after);
        EXPECT_EQ(selected_rows(clip()), selected_after);
        EXPECT_EQ(copy_played().events, clip().events) << "the copy the player reads";
        if (k.lane == 0 && !k.drag && k.selected_after[0])
            shot("clip_editor_lane_selected_velocity_clicked");

        frame->undo();
        frames();
        EXPECT_EQ(rows(clip()), before) << "one Undo takes the gesture back";
    }
}

// Duplicate puts selected copies on their originals: a press on them acts on the copies on top,
// in the piano roll and in the drum grid.
TEST_F(clip_editor, DuplicatedNotesMoveAndDeleteAsTheCopiesOnTop)
{
    struct view_case {
        const char* name;
        int mode;
        int first_key, second_key;
    };
    for (const view_case& v : {view_case{"piano roll", 0, 60, 64}, view_case{"drum grid", 1, 36, 38}}) {
        SCOPED_TRACE(v.name);
        clip().clear_events();
        track().drum_map->reset_general_midi();
        track().set_clip_editor_mode(v.mode);
        gui_pattern_roll& view = v.mode == 0 ? roll() : *frame->drum_grid;
        const auto at = [&](int tick, int key) {
            if (v.mode == 0)
                return point(x_of(tick) + 5, y_of(key));
            return point(x_of(tick) + 5, track().drum_map->row_of_key[key] * frame->drum_row_pitch() + 5);
        };
        note(0, v.first_key, 240, true);
        note(960, v.second_key, 240, true);
        frames(2);
        frame->head->edit_menu(12);
        frames();

        press(view, at(0, v.first_key));
        drag(view, at(1920, v.first_key));
        release(view, at(1920, v.first_key));
        const std::vector<row> moved{{0, 0x90, v.first_key, 100, 240},
                                     {960, 0x90, v.second_key, 100, 240},
                                     {1920, 0x90, v.first_key, 100, 240},
                                     {2880, 0x90, v.second_key, 100, 240}};
        EXPECT_EQ(rows(clip()), moved);
        EXPECT_EQ(selected_rows(clip()), (std::vector<row>{moved[2], moved[3]}));
        if (v.mode == 0)
            shot("clip_editor_duplicates_moved");

        // Duplicated again, a right press on the copy on top deletes the selected copies.
        frame->head->edit_menu(12);
        frames();
        {
            key_event_modifiers keys(false, false, false);
            view.on_mouse(mouse_right_press, at(1920, v.first_key));
        }
        frames();
        EXPECT_EQ(rows(clip()), moved);
        EXPECT_EQ(selected_rows(clip()), std::vector<row>{});
    }
}

// A note drawn, moved or copied onto a note of the same key, channel and start replaces it, in
// the piano roll and the drum grid: the clip and the copy the player reads keep the arriving note
// with its own length and velocity, and one Undo brings back both as they were. Notes of the moving
// selection never replace one another, a note on another channel stays, and a click without
// moving replaces nothing.
TEST_F(clip_editor, ANoteArrivingOnAnIdenticalNoteReplacesIt)
{
    struct placed_note {
        int tick, key, velocity, length;
        bool selected = false;
        int channel = 0;
    };
    enum gesture_kind { move_to_960, draw_at_960, copy_to_960, move_by_240, click };
    struct gesture_case {
        const char* name;
        gesture_kind gesture;
        // Keys as indexes: 0 is the view's first key, 1 its second. Notes of one tick in their order
        // in the clip: an arriving note comes after those it found there.
        std::vector<placed_note> start, after;
    };
    const gesture_case cases[] = {
        {"move onto",
         move_to_960,
         {{0, 0, 100, 240, true}, {960, 0, 80, 480}, {960, 0, 70, 120, false, 1}, {960, 1, 90, 240}},
         {{960, 0, 70, 120, false, 1}, {960, 1, 90, 240}, {960, 0, 100, 240}}},
        // The note there is 4 pixels wide: the press beside it draws at its tick.
        {"draw onto", draw_at_960, {{960, 0, 80, 60}}, {{960, 0, 100, 240}}},
        {"copy onto",
         copy_to_960,
         {{0, 0, 100, 240, true}, {960, 0, 80, 480}},
         {{0, 0, 100, 240}, {960, 0, 100, 240}}},
        {"selection moving over itself",
         move_by_240,
         {{0, 0, 100, 240, true}, {240, 0, 90, 240, true}, {480, 0, 70, 960}},
         {{240, 0, 100, 240}, {480, 0, 90, 240}}},
        {"click without moving",
         click,
         {{0, 0, 80, 480}, {0, 0, 100, 240, true}},
         {{0, 0, 80, 480}, {0, 0, 100, 240}}},
    };
    struct view_case {
        const char* name;
        int mode;
        int keys[2];
    };
    for (const view_case& v : {view_case{"piano roll", 0, {60, 64}}, view_case{"drum grid", 1, {36, 38}}}) {
        SCOPED_TRACE(v.name);
        track().drum_map->reset_general_midi();
        track().set_clip_editor_mode(v.mode);
        gui_pattern_roll& view = v.mode == 0 ? roll() : *frame->drum_grid;
        const auto at = [&](int tick, int key, int dx = 5) {
            if (v.mode == 0)
                return point(x_of(tick) + dx, y_of(key));
            return point(x_of(tick) + dx, track().drum_map->row_of_key[key] * frame->drum_row_pitch() + 5);
        };
        const auto expected = [&](const std::vector<placed_note>& notes) {
            std::vector<row> out;
            for (const placed_note& n : notes)
                out.emplace_back(n.tick, 0x90 | n.channel, v.keys[n.key], n.velocity, n.length);
            return out;
        };
        for (const gesture_case& c : cases) {
            SCOPED_TRACE(c.name);
            clip().clear_events();
            for (const placed_note& n : c.start) {
                midi_event e(0x90 | n.channel, v.keys[n.key], n.velocity, n.length);
                e.selected = n.selected;
                clip().insert_event(n.tick, e);
            }
            app->imp->post_change(change_clip_editor);
            frames(2);
            const int k = v.keys[0];
            switch (c.gesture) {
            case move_to_960:
            case copy_to_960:
                press(view, at(0, k), c.gesture == copy_to_960);
                drag(view, at(960, k), c.gesture == copy_to_960);
                release(view, at(960, k));
                break;
            case draw_at_960:
                press(view, at(960, k, 10));
                release(view, at(960, k, 10));
                break;
            case move_by_240:
                press(view, at(0, k));
                drag(view, at(240, k));
                release(view, at(240, k));
                break;
            case click:
                press(view, at(0, k));
                release(view, at(0, k));
                break;
            }
            EXPECT_EQ(rows(clip()), expected(c.after));
            EXPECT_EQ(copy_played().events, clip().events) << "the copy the player reads";
            if (c.gesture == draw_at_960 && v.mode == 0)
                shot("clip_editor_note_drawn_onto_its_twin");
            frame->undo();
            frames();
            EXPECT_EQ(rows(clip()), expected(c.start)) << "undone";
            EXPECT_EQ(copy_played().events, clip().events) << "the copy the player reads, undone";
            frame->redo();
            frames();
            EXPECT_EQ(rows(clip()), expected(c.after)) << "redone";
        }
    }
}

// Quantize and "Quantize and Length to Snap" leave one note of a key and channel per tick: a
// quantised note that lands on another of its key, selected or not, becomes one note with it (the
// longest length, the highest velocity), in the clip and in the copy the player reads. One Undo
// gives back the notes as they were.
TEST_F(clip_editor, QuantizeLeavesOneNoteOfAKeyAndChannelPerTick)
{
    const std::tuple<const char*, int, std::vector<row>> commands[] = {
        {"Quantize", 13, {{0, 0x90, 60, 110, 480}, {0, 0x90, 62, 100, 240}, {960, 0x90, 60, 100, 240}}},
        {"Quantize and Length to Snap",
         16,
         {{0, 0x90, 60, 110, 240}, {0, 0x90, 62, 100, 240}, {960, 0x90, 60, 100, 240}}},
    };
    for (const auto& [name, item, after] : commands) {
        SCOPED_TRACE(name);
        clip().clear_events();
        clip().grid = 4; // 240
        clip().insert_event(0, midi_event(0x90, 60, 70, 480));
        for (const auto& [tick, key, velocity, length] :
             {std::tuple{10, 60, 110, 120}, {20, 62, 100, 240}, {960, 60, 100, 240}}) {
            midi_event e(0x90, key, velocity, length);
            e.selected = true;
            clip().insert_event(tick, e);
        }
        frames();
        const std::vector<row> before = rows(clip());
        frame->head->edit_menu(item);
        frames();
        EXPECT_EQ(rows(clip()), after);
        EXPECT_EQ(copy_played().events, clip().events) << "the copy the player reads";
        frame->undo();
        frames();
        EXPECT_EQ(rows(clip()), before) << "undone";
        EXPECT_EQ(copy_played().events, clip().events) << "the copy the player reads, undone";
    }
}

// A selected velocity bar dragged so that it slips a grid step sideways moves its note onto a note
// of the same key, channel and start, which it replaces as a move in the note area does; notes of
// other keys and channels there stay. A drag that only changes values moves nothing in time: the
// selected copies Duplicate put on their originals keep them. One Undo gives back the clip.
TEST_F(clip_editor, AVelocityBarMovedInTimeReplacesItsTwin)
{
    gui_pattern_para& lane = *frame->para;
    frame->lane_bar->set_height(128);
    frame->owner->relayout();
    frames(2);
    const int low = lane_y(lane, 40), high = lane_y(lane, 60);
    const int raised = lane.value_at(high, false) - lane.value_at(low, false);
    ASSERT_GT(raised, 10);
    struct lane_move_case {
        const char* name;
        bool duplicate;
        point to;
        std::vector<row> after;
    };
    const lane_move_case cases[] = {
        // 18 pixels at 64 pixels per quarter: 270 ticks, one step of the 16th grid.
        {"slipped sideways onto its twin",
         false,
         {1 + 18, low},
         {{240, 0x90, 64, 90, 240}, {240, 0x91, 60, 80, 240}, {240, 0x90, 60, 100, 240}}},
        {"raised copies on their originals",
         true,
         {1, high},
         {{0, 0x90, 60, 100, 240},
          {0, 0x90, 60, 100 + raised, 240},
          {240, 0x90, 60, 80, 480},
          {240, 0x90, 64, 90, 240},
          {240, 0x91, 60, 80, 240}}},
    };
    clip().lane = 0;
    for (const lane_move_case& c : cases) {
        SCOPED_TRACE(c.name);
        clip().clear_events();
        note(0, 60, 240, true);
        clip().insert_event(240, midi_event(0x90, 60, 80, 480));
        clip().insert_event(240, midi_event(0x90, 64, 90, 240));
        clip().insert_event(240, midi_event(0x91, 60, 80, 240));
        frames();
        if (c.duplicate) {
            frame->head->edit_menu(12);
            frames();
        }
        const std::vector<row> before = rows(clip());
        press(lane, {1, low});
        drag(lane, c.to);
        release(lane, c.to);
        EXPECT_EQ(rows(clip()), c.after);
        EXPECT_EQ(copy_played().events, clip().events) << "the copy the player reads";
        if (!c.duplicate)
            shot("clip_editor_velocity_bar_moved_onto_its_twin");
        frame->undo();
        frames();
        EXPECT_EQ(rows(clip()), before) << "undone";
    }
}

// A note drag stays in the clip it started in: when another clip becomes current under it, the
// drag ends and that clip keeps its notes.
TEST_F(clip_editor, ANoteDragEndsWhenItsClipIsNoLongerCurrent)
{
    track().clip(1).insert_event(0, midi_event(0x90, 50, 90, 240));
    track().clip(1).select_all(true);
    note(0, 60, 240, true);
    frames();
    press(roll(), {5, y_of(60)});
    drag(roll(), {x_of(960) + 5, y_of(60)});
    track().set_current_clip(1);
    drag(roll(), {x_of(1920) + 5, y_of(62)});
    release(roll(), {x_of(1920) + 5, y_of(62)});
    EXPECT_EQ(rows(track().clip(0)), (std::vector<row>{{960, 0x90, 60, 100, 240}}));
    EXPECT_EQ(rows(track().clip(1)), (std::vector<row>{{0, 0x90, 50, 90, 240}}));
    EXPECT_EQ(selected_rows(track().clip(1)), (std::vector<row>{{0, 0x90, 50, 90, 240}}));
}

// The lane's gestures stay in their clip too: a move's release and a right drag after another
// clip became current leave that clip's values and their selection alone (here as Duplicate
// leaves them, a selected copy on its original).
TEST_F(clip_editor, ALaneGestureLeavesTheClipThatBecameCurrentAlone)
{
    gui_pattern_para& lane = *frame->para;
    frame->lane_bar->set_height(128);
    frame->owner->relayout();
    frames(2);
    const int y = lane_y(lane, 64);
    pattern_imp& other = track().clip(1);
    other.lane = clip().lane = 4 + 7;
    other.insert_event(480, midi_event(0xB0, 7, 50));
    midi_event copy(0xB0, 7, 50);
    copy.selected = true;
    other.insert_event(480, copy);
    other.insert_event(960, midi_event(0xB0, 7, 20));
    const std::vector<row> kept{{480, 0xB0, 7, 50, 0}, {480, 0xB0, 7, 50, 0}, {960, 0xB0, 7, 20, 0}};
    midi_event moved(0xB0, 7, 100);
    moved.selected = true;
    clip().insert_event(0, moved);
    app->imp->post_change(change_clip_editor);
    frames();

    press(lane, {1, y});
    drag(lane, {x_of(240) + 1, y});
    track().set_current_clip(1);
    drag(lane, {x_of(480) + 1, y});
    release(lane, {x_of(480) + 1, y});
    EXPECT_EQ(rows(track().clip(0)), (std::vector<row>{{240, 0xB0, 7, 100, 0}}));
    EXPECT_EQ(rows(other), kept);
    EXPECT_EQ(selected_rows(other), (std::vector<row>{{480, 0xB0, 7, 50, 0}}));

    track().set_current_clip(0);
    frames();
    {
        key_event_modifiers keys(false, false, false);
        lane.on_mouse(mouse_right_press, {x_of(1920) + 1, y});
        track().set_current_clip(1);
        lane.on_mouse(mouse_right_drag, {x_of(960) + 1, y});
        lane.on_mouse(mouse_right_click, {x_of(960) + 1, y});
    }
    frames();
    EXPECT_EQ(rows(other), kept);
    EXPECT_EQ(selected_rows(other), (std::vector<row>{{480, 0xB0, 7, 50, 0}}));
}

// Showing another clip leaves that clip's view start as it was stored, even where the last
// clip's scroll position lies beyond the new clip's range.
TEST_F(clip_editor, ShowingAShorterClipKeepsItsOwnViewStart)
{
    clip().set_length(32 * 3840);
    app->imp->post_change(change_clip_editor);
    frames();
    frame->time_scrollbar->set_position(100);
    frames();
    ASSERT_EQ(clip().view_start, 100);
    track().clip(1).set_length(8 * 3840);
    track().clip(1).view_start = 3;
    track().set_current_clip(1);
    app->imp->post_change(change_clip_editor);
    frames(2);
    EXPECT_EQ(track().clip(1).view_start, 3);
    EXPECT_EQ(frame->time_scrollbar->position(), 3);
    EXPECT_EQ(track().clip(0).view_start, 100);
}

// A clip shortened while its view stands near its old end starts its view where the scroll bar can
// reach, however it got shorter; the scroll bar then brings the notes back into view.
TEST_F(clip_editor, AShortenedClipKeepsItsViewWithinReach)
{
    const scroller& s = frame->time_scrollbar->get_scroller();
    struct shorten_case {
        const char* name;
        std::function<void()> shorten;
        int quarters;
    };
    const shorten_case cases[] = {
        {"length button, 2 bars",
         [&] {
             dialog_script::add_answer(1, L"2");
             frame->ask_clip_length();
         },
         8},
        {"length button, 5 bars",
         [&] {
             dialog_script::add_answer(1, L"5");
             frame->ask_clip_length();
         },
         20},
        {"Calculate Clip Length",
         [&] {
             dialog_script::add_answer(6);
             frame->head->view_menu();
         },
         8},
        // A click on the ruler's upper half ends the clip after the quarter clicked.
        {"ruler",
         [&] {
             frame->time->on_mouse(mouse_left_click, {0, 1});
         },
         0},
        {"shortened while another clip was shown",
         [&] {
             track().set_current_clip(1);
             frames();
             track().clip(0).set_length(2 * 3840);
             track().set_current_clip(0);
             app->imp->post_change(change_clip);
         },
         8},
    };
    for (const shorten_case& c : cases) {
        SCOPED_TRACE(c.name);
        track().set_current_clip(0);
        clip().clear_events();
        clip().set_length(32 * 3840);
        note(0, 60);
        note(7 * 960, 64);
        frames();
        frame->time_scrollbar->set_position(32 * 4); // the thumb dragged to the end
        frames();
        const int end_start = 32 * 4 - s.visible();
        ASSERT_EQ(clip().view_start, end_start);

        c.shorten();
        frames(2);
        const int quarters = c.quarters > 0 ? c.quarters : end_start + 1;
        ASSERT_EQ(clip().length, quarters * 960);
        const int last_start = std::max(0, quarters - s.visible());
        EXPECT_EQ(clip().view_start, last_start);
        EXPECT_EQ(s.position(), last_start);
        if (last_start == 0) {
            EXPECT_EQ(roll().body_regions.size(), 2u) << "the notes show at once";
        }
        if (&c == &cases[0])
            shot("clip_editor_shortened_clip");

        // Shift+wheel up scrolls back to the clip's start, where both notes show.
        {
            key_event_modifiers keys(false, true, false);
            roll().on_wheel({10, 10}, -200);
        }
        frames();
        EXPECT_EQ(clip().view_start, 0);
        EXPECT_EQ(roll().body_regions.size(), 2u);
    }
}

// Remove All Controller Events erases every non-note event of every channel and leaves the notes
// and their selection as they were.
TEST_F(clip_editor, RemoveAllControllerEventsLeavesTheNotesAndTheirSelection)
{
    note(0, 60, 240, true);
    note(480, 62);
    clip().insert_event(0, midi_event(0xB0, 7, 100));
    clip().insert_event(240, midi_event(0xE3, 0, 70));
    clip().insert_event(240, midi_event(0xC0, 5, 0));
    clip().insert_event(960, midi_event(0xB1, 1, 20));
    note(960, 64, 240, true);
    clip().lane = 4 + 7;
    frame->head->edit_menu(17);
    EXPECT_EQ(
        rows(clip()),
        (std::vector<row>{{0, 0x90, 60, 100, 240}, {480, 0x90, 62, 100, 240}, {960, 0x90, 64, 100, 240}}));
    EXPECT_EQ(selected_rows(clip()), (std::vector<row>{{0, 0x90, 60, 100, 240}, {960, 0x90, 64, 100, 240}}));
    EXPECT_EQ(clip().lane, 0);
    frame->undo();
    EXPECT_EQ(clip().events.size(), 7u);
}

// The page opened for the first time after another one: the time scroll bar's range comes from
// the note view's real width, so a one-bar clip that fits the view has a thumb as wide as the bar.
struct clip_editor_later : main_window_fixture {
};

TEST_F(clip_editor_later, TheTimeScrollBarFitsTheViewWhenThePageFirstShows)
{
    open_window(0);
    app->show_page(9);
    frames(2);
    gui_pattern_imp& page = root().pattern->imp_pattern();
    const scroller& s = page.time_scrollbar->get_scroller();
    ASSERT_GT(page.roll->width(), 0);
    EXPECT_EQ(s.total(), 4);
    EXPECT_EQ(s.visible(), page.roll->width() / page.zoom());
    EXPECT_FALSE(s.is_enabled());
}
