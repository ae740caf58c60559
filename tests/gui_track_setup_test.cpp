// The track setup page in the main window without a display: the port, channel and merge choices
// with the internal MIDI input kept through a track file, the groove controls and their defaults,
// the drum map rows with the swap by drag and Play, the groove and drum map file buttons, and the
// audio port names read anew at each showing.
#include "main_window_fixture.h"
#include "options_pages_support.h"

#include "app/change_kinds.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/midi_event.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/edit/gui_track_setup_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/view.h"
#include "platform/lock.h"
#include "platform/text.h"
#include "platform/window.h"

#include <cstring>
#include <fstream>

using namespace tessaro;
using tessaro::test::main_window_fixture;
namespace fs = std::filesystem;

namespace
{

// Adds helpers over the main window fixture for reaching the track setup page, reading its drum
// rows, sending mouse events and draining a track's live MIDI queue.
struct setup_fixture : main_window_fixture {
    gui_track_setup_imp& page() { return root().track_setup->imp_setup(); }

    void open(int tab)
    {
        // Page 6 of the main window holds the track setup; the two frames after the tab choice let
        // layout and drawing settle before a test reads widgets.
        open_window(6);
        page().select_tab(tab);
        frames(2);
    }
    // The records the dialog script took since the last call.
    std::vector<dialog_record> asked()
    {
        // Returns only the dialog records added since the previous call, then moves the mark.
        // Calling it and dropping the result clears older records, so a later size check counts
        // just the dialogs of the step under test.
        std::vector<dialog_record> r(dialog_script::records().begin() + std::ptrdiff_t(seen),
                                     dialog_script::records().end());
        seen = dialog_script::records().size();
        return r;
    }
    std::size_t seen = 0;

    widget* drum_row(int k)
    {
        // Rows are built only for the visible part of the list: the child index is the key minus
        // the first shown row. For example, with first row 34, key 36 is child 2. A key outside
        // the built rows gives null.
        const int r = k - page().drum_list->first_row();
        bar& rows = page().drum_list->rows();
        return r >= 0 && r < rows.child_count() ? rows.child_at(r) : nullptr;
    }
    // The row of key k shown at the top of the list.
    widget* show_key(int k)
    {
        // Scroll position k puts key k at the top; relayout and a frame rebuild the rows before
        // the lookup.
        page().drum_list->get_scrollbar().set_position(k);
        page().drum_list->relayout();
        frames();
        return drum_row(k);
    }
    std::wstring cell(int k, int column)
    {
        widget* row = drum_row(k);
        auto* l = row ? dynamic_cast<label*>(row->child_at(column)) : nullptr;
        // A missing row or a child that is not a label reads as "?", so the comparison fails
        // visibly instead of crashing.
        return l ? l->text() : L"?";
    }
    point centre(widget* w)
    {
        const point at = w->imp().absolute_position();
        return point(at.x + w->width() / 2, at.y + w->height() / 2);
    }
    void mouse(int kind, point at)
    {
        gui->main->imp().dispatch_mouse(kind, at, 0);
        frames();
    }
    std::vector<midi_event> take_live(track_imp& t)
    {
        // The live queue is filled under the track's live lock. Swapping it out under that lock
        // returns every event queued so far and leaves the queue empty for the next check.
        lock_scope guard(*t.live_lock);
        std::vector<midi_event> out;
        out.swap(t.live_queue);
        return out;
    }
};

const unsigned note_on_status = 0x90;

} // namespace

// Checks the tab's menu choices: each one is scripted, run and compared with the label text, then
// the track fields are checked.
TEST_F(setup_fixture, ports_channels_and_merge_are_chosen_from_menus_and_shown)
{
    open(0);
    gui_track_setup_imp& p = page();
    EXPECT_FALSE(p.groove_file_bar->imp().is_visible());
    EXPECT_FALSE(p.drum_file_bar->imp().is_visible());

    // Each case names the choose method through a member pointer, the scripted menu answer, the
    // label showing the result and its expected text. Cases for the same method run in order, so
    // the track keeps the value of the last one.
    struct {
        void (gui_track_setup_imp::*choose)();
        int answer;
        label* gui_track_setup_imp::*shown;
        std::wstring text;
    } cases[] = {
        {&gui_track_setup_imp::choose_midi_input_port, 1, &gui_track_setup_imp::midi_input, L"All"},
        {&gui_track_setup_imp::choose_midi_input_port, 18, &gui_track_setup_imp::midi_input, L"Internal"},
        {&gui_track_setup_imp::choose_midi_input_port, 0, &gui_track_setup_imp::midi_input, L"Off"},
        {&gui_track_setup_imp::choose_midi_output_port, 17, &gui_track_setup_imp::midi_output, L"Internal"},
        {&gui_track_setup_imp::choose_input_channel, 2, &gui_track_setup_imp::input_channel, L"1"},
        {&gui_track_setup_imp::choose_input_channel, 18, &gui_track_setup_imp::input_channel,
         L"Off: Sequencer"},
        {&gui_track_setup_imp::choose_recall_channel, 0, &gui_track_setup_imp::recall_channel, L"Selected"},
        {&gui_track_setup_imp::choose_audio_output_port, 1, &gui_track_setup_imp::audio_output,
         L"1: not assigned"},
        {&gui_track_setup_imp::choose_audio_input_port, 0, &gui_track_setup_imp::audio_input, L"Off"},
        {&gui_track_setup_imp::choose_clip_mode, 3, &gui_track_setup_imp::clip_mode,
         L"Always: Play selected Clips in any case"},
    };
    for (const auto& c : cases) {
        dialog_script::add_answer(c.answer);
        (p.*c.choose)();
        frames(2);
        EXPECT_EQ((p.*c.shown)->text(), c.text) << c.answer;
    }
    // Menu answers and stored values differ: for example, input channel answer 18 stores 16, and
    // audio output answer 1 stores 0.
    track_imp& t = track();
    EXPECT_EQ(t.midi_input_port, -2);
    EXPECT_EQ(t.midi_output_port, 16);
    EXPECT_EQ(t.input_channel, 16);
    EXPECT_EQ(t.recall_channel, -2);
    EXPECT_EQ(t.audio_output_port, 0);
    EXPECT_EQ(t.audio_input_port, -1);
    EXPECT_EQ(t.clip_mode, 2);

    // A dismissed menu changes nothing.
    dialog_script::add_answer(-1);
    // The scripted answer -1 stands for a dismissed menu; the port keeps its last value.
    p.choose_midi_output_port();
    EXPECT_EQ(t.midi_output_port, 16);

    // Track 1 may merge no track; track 5 only tracks 1 to 4.
    auto choosable = [](const std::vector<std::wstring>& items) {
        // Collects the names a user could pick. It skips item 0 and items starting with '*' or
        // '-', and strips a leading '~'. The same filter applies to both merge lists below.
        std::vector<std::wstring> out;
        for (std::size_t i = 1; i < items.size(); ++i)
            if (items[i][0] != L'*' && items[i][0] != L'-')
                out.push_back(items[i][0] == L'~' ? items[i].substr(1) : items[i]);
        return out;
    };
    // Track 1's list still has 65 entries, but none of them passes the filter.
    EXPECT_EQ(p.merge_items(0).size(), 65u);
    EXPECT_TRUE(choosable(p.merge_items(0)).empty());
    project().track_at(1).name = L"Bass";
    EXPECT_EQ(choosable(p.merge_items(4)),
              (std::vector<std::wstring>{L"Track 1", L"Bass", L"Track 3", L"Track 4"}));
    // With track 1 current, the choice is refused and merge_track stays -1.
    dialog_script::add_answer(3);
    p.choose_merge_track();
    EXPECT_EQ(t.merge_track, -1) << "track 1 cannot merge track 3";
    // Makes track 5 current; the posted change and two frames refresh the page so the next menu
    // acts on it.
    project().current_track_index = 4;
    app->imp->post_change(3);
    frames(2);
    dialog_script::add_answer(2);
    p.choose_merge_track();
    frames();
    // Answer 2 stores merge_track 1, the track renamed Bass above, and the label shows that name.
    EXPECT_EQ(project().track_at(4).merge_track, 1);
    EXPECT_EQ(p.merge->text(), L"Bass");

    // The check rows write the track and show it.
    const bool before = project().track_at(4).play_only_selected_clip;
    p.toggle_play_only_selected_clip();
    p.toggle_lock_clip_remote();
    frames();
    EXPECT_NE(project().track_at(4).play_only_selected_clip, before);
    EXPECT_TRUE(project().track_at(4).lock_clip_remote_);
    EXPECT_TRUE(p.lock_remote->is_selected());
    p.fade_inertia->set_value(25);
    // The fade dragger works in percent: 25 is stored as 0.25.
    EXPECT_FLOAT_EQ(project().track_at(4).fade_inertia, 0.25f);
    shot("track_setup_audio_midi");
}

TEST_F(setup_fixture, an_internal_midi_input_is_kept_by_a_track_file_and_older_values_still_load)
{
    open(0);
    const std::wstring file = path("tracks/internal.tessaro_track");
    // Each port value is written, overwritten with 0 and read back, so only a load that restores
    // the value can pass.
    for (int port : {16, -2, 15, -1}) {
        track().midi_input_port = port;
        ASSERT_TRUE(track().save_file(file));
        track().midi_input_port = 0;
        ASSERT_TRUE(track().load_file(file));
        EXPECT_EQ(track().midi_input_port, port);
    }
}

TEST_F(setup_fixture, groove_controls_write_their_fields_and_reset_shows_the_defaults)
{
    open(1);
    gui_track_setup_imp& p = page();
    EXPECT_TRUE(p.groove_file_bar->imp().is_visible());
    groove& g = *track().groove;
    // Writing a dragger updates the groove field and its own text, for example 12 shown as "+12".
    p.groove_draggers[0]->set_value(12);
    EXPECT_EQ(g.out_transpose, 12);
    EXPECT_EQ(p.groove_draggers[0]->text(), L"+12");
    p.groove_draggers[1]->set_value(50);
    EXPECT_EQ(g.out_velocity, 50);
    p.groove_draggers[8]->set_value(1);
    // Setting 1 on dragger 8 stores 2, the lowest value that dragger allows.
    EXPECT_EQ(g.swing_interval, 2) << "Interval stops at 2";
    dialog_script::add_answer(3);
    p.choose_groove_list(0);
    EXPECT_EQ(g.arp_mode, 3);
    EXPECT_EQ(p.groove_lists[0]->text(), L"Up/Down");
    p.toggle_groove_switch(1);
    EXPECT_TRUE(g.arp_octaves_first);

    // Answer 0 to the confirm box keeps every value; answer 1 resets the groove.
    dialog_script::add_answer(0);
    p.reset_groove();
    EXPECT_EQ(g.out_transpose, 12) << "No keeps the groove";
    dialog_script::add_answer(1);
    p.reset_groove();
    frames(2);
    EXPECT_EQ(asked().back().text, L"Reset Groove?");
    std::vector<std::wstring> shown;
    for (dragger* d : p.groove_draggers)
        shown.push_back(d->text());
    // After the reset, each dragger shows its default in display form, such as percentages for
    // some draggers and plain numbers for others.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"0", L"100%", L"100%", L"0%", L"2", L"12", L"50%", L"2",
                                                L"2", L"0%", L"100%", L"100%", L"0%", L"0%", L"0%", L"100%",
                                                L"100%", L"0%", L"0"}));
    std::vector<std::wstring> lists;
    for (label* l : p.groove_lists)
        lists.push_back(l->text());
    EXPECT_EQ(lists, (std::vector<std::wstring>{L"Up", L"Free", L"Pause", L"16", L"Off"}));
    for (image* i : p.groove_switches)
        EXPECT_FALSE(i->is_selected());
    // After a reset, the file name label is either empty or a single space.
    EXPECT_TRUE(p.groove_file_name->text().empty() || p.groove_file_name->text() == L" ");
    shot("track_setup_groove_reset");
    // A position far beyond the row count makes the second shot show the end of the sheet.
    p.groove_sheet->get_scrollbar().set_position(100000);
    p.groove_sheet->relayout();
    frames();
    shot("track_setup_groove_reset_end");
}

TEST_F(setup_fixture, drum_rows_show_the_map_and_a_dragged_name_swaps_two_keys)
{
    open(2);
    gui_track_setup_imp& p = page();
    drummap& map = *track().drum_map;
    dialog_script::add_answer(1);
    // Answer 1 confirms the reset to the General MIDI map, giving 47 keys from 35 to 81.
    p.reset_drummap_gm();
    frames(2);
    EXPECT_EQ(map.key_list.size(), 47u);
    EXPECT_EQ(map.key_list.front(), 35);
    EXPECT_EQ(map.key_list.back(), 81);
    ASSERT_NE(show_key(34), nullptr);
    // Key 34 has no name after the reset, so its Name column falls back to the Key Out text.
    EXPECT_EQ(cell(34, 7), cell(34, 2)) << "a key without a name shows its Key Out";
    EXPECT_EQ(cell(36, 7), L"Bass Drum 1");
    EXPECT_EQ(cell(36, 6), L"In");
    // The Name column takes the rest of the row: every General MIDI name shows whole in it.
    for (int k = 35; k <= 81; k += 8) {
        ASSERT_NE(show_key(k), nullptr);
        // Starting at 35 with a step of 8, every key from 35 to 81 is shown at the top in turn.
        // The min keeps the last group from reading key 82 or above.
        for (int n = k; n < std::min(k + 8, 82); ++n) {
            auto* name = dynamic_cast<label*>(drum_row(n)->child_at(7));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), map.names[n]);
            const spacing4& pad = name->imp().padding();
            // The name must fit inside the label's width minus its left and right padding,
            // measured with the font the label picks.
            EXPECT_LE(screen.text_extent(*name->fonts()->pick(*name), name->text()).width,
                      name->width() - pad.left - pad.right)
                << to_utf8(name->text());
        }
    }
    ASSERT_NE(show_key(34), nullptr);

    // Gives key 36 distinct Key Out, velocity, channel and mute values, so the swap can be traced
    // in both directions.
    map.key_out[36] = 40;
    map.velocity[36] = 80;
    map.channel[36] = 9;
    map.mute[36] = true;
    p.drum_list->relayout();
    frames();
    ASSERT_NE(drum_row(38), nullptr);
    const point from = centre(drum_row(36)->child_at(7)), to = centre(drum_row(38)->child_at(7));
    mouse(mouse_move, from);
    mouse(mouse_left_down, from);
    // The drag moves in two steps, first a short move and then onto row 38, before the release.
    mouse(mouse_move, point(from.x, from.y + 6));
    mouse(mouse_move, to);
    mouse(mouse_left_up, to);
    EXPECT_EQ(map.names[38], L"Bass Drum 1");
    EXPECT_EQ(map.names[36], L"Acoustic Snare");
    EXPECT_EQ(map.key_out[38], 40);
    // Key Out, velocity, channel, mute and name are swapped between the two keys. Key 36 takes key
    // 38's old Key Out, 38.
    EXPECT_EQ(map.key_out[36], 38);
    EXPECT_EQ(map.velocity[38], 80);
    EXPECT_EQ(map.channel[38], 9);
    EXPECT_TRUE(map.mute[38]);
    EXPECT_FALSE(map.mute[36]);
    // Only the Key In column keeps its key.
    EXPECT_EQ(cell(38, 1), note_to_text(38)) << "Key In stays";
    EXPECT_EQ(cell(38, 7), L"Bass Drum 1");

    // Rename: an empty name shows the Key Out note again; a cancel keeps the name.
    dialog_script::add_answer(0);
    // Answer 0 cancels the rename; answer 1 with an empty text clears the name.
    p.rename_key(38);
    EXPECT_EQ(map.names[38], L"Bass Drum 1");
    dialog_script::add_answer(1, L"");
    p.rename_key(38);
    frames();
    EXPECT_EQ(cell(38, 7), cell(38, 2));
    // Key Out and channel from their menus; Show hides the key from the drum grid.
    dialog_script::add_answer(42);
    p.choose_key_out(40);
    dialog_script::add_answer(10);
    // Channel answer 10 stores channel 9.
    p.choose_key_channel(40);
    p.toggle_show(40);
    EXPECT_EQ(map.key_out[40], 42);
    EXPECT_EQ(map.channel[40], 9);
    // row_of_key -1 means the key is taken off the drum grid.
    EXPECT_EQ(map.row_of_key[40], -1);
    shot("track_setup_drummap");
}

TEST_F(setup_fixture, play_sends_the_key_and_its_release_ends_that_note_even_while_recording)
{
    open(2);
    gui_track_setup_imp& p = page();
    track_imp& t = track();
    // Sending to the internal port makes play_key's events land in the live queue that take_live
    // drains.
    t.midi_output_port = track_imp::port_internal;
    drummap& map = *t.drum_map;
    map.key_out[36] = 38;
    map.channel[36] = 9;
    p.play_key(36, true);
    std::vector<midi_event> got = take_live(t);
    ASSERT_EQ(got.size(), 1u);
    // The message packs status, key and velocity into bytes: 0x90 | 9 | 38 << 8 | 100 << 16 =
    // 0x642699. That is note on for channel 9, Key Out 38, velocity 100.
    EXPECT_EQ(got[0].message, int(note_on_status | 9 | 38 << 8 | 100 << 16));
    // Key Out and the channel change while the key is held; recording starts; the release ends
    // the note that sounds.
    map.key_out[36] = 50;
    map.channel[36] = 2;
    project().recording = true;
    p.play_key(36, false);
    got = take_live(t);
    ASSERT_EQ(got.size(), 1u);
    // The release uses the key and channel that sounded (38 and 9), not the changed map. It
    // carries velocity 0 (0x2699), which ends the note. This holds even though recording has
    // started.
    EXPECT_EQ(got[0].message, int(note_on_status | 9 | 38 << 8));
    // While recording a press does nothing, nor does its release.
    p.play_key(36, true);
    p.play_key(36, false);
    EXPECT_TRUE(take_live(t).empty());
    project().recording = false;
    // Channel "In" plays on the current clip's edit channel.
    map.channel[36] = -1;
    // With the map channel at -1, the note takes the current clip's channel: 0x90 | 5 | 50 << 8 |
    // 100 << 16 = 0x643295.
    t.current_clip_ref().channel = 5;
    widget* row = show_key(36);
    ASSERT_NE(row, nullptr);
    const point at = centre(row->child_at(0));
    mouse(mouse_move, at);
    mouse(mouse_left_down, at);
    got = take_live(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, int(note_on_status | 5 | 50 << 8 | 100 << 16));
    // The button is released 200 pixels below where it was pressed.
    mouse(mouse_move, point(at.x, at.y + 200));
    mouse(mouse_left_up, point(at.x, at.y + 200));
    got = take_live(t);
    ASSERT_EQ(got.size(), 1u) << "a release outside the button ends the note";
    EXPECT_EQ(got[0].message, int(note_on_status | 5 | 50 << 8));
}

TEST_F(setup_fixture, a_held_play_outlives_track_refreshes_and_its_note_always_ends)
{
    open(2);
    track_imp& t = track();
    t.midi_output_port = track_imp::port_internal;
    t.drum_map->key_out[36] = 36;
    t.drum_map->channel[36] = 9;
    widget* row = show_key(36);
    ASSERT_NE(row, nullptr);
    const point at = centre(row->child_at(0));
    mouse(mouse_move, at);
    mouse(mouse_left_down, at);
    ASSERT_EQ(take_live(t).size(), 1u);

    // Recalls of track states post this change while the key is held: the row stays, so the
    // release reaches its button, and the waiting rebuild follows it.
    for (int n = 0; n < 3; ++n) {
        // The change is posted three times while the button is held. The row widget must be the
        // same object afterwards, so the held button still gets its release.
        app->imp->post_change(change_track);
        frames(2);
    }
    EXPECT_EQ(drum_row(36), row);
    t.drum_map->names[36] = L"Kick";
    mouse(mouse_left_up, at);
    std::vector<midi_event> got = take_live(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, int(note_on_status | 9 | 36 << 8));
    // The rebuild that was held back runs after the release and shows the new name.
    frames();
    EXPECT_EQ(cell(36, 7), L"Kick") << "the rebuild came after the release";

    // A rebuild that still takes the held button (the list scrolled) ends its note at once.
    mouse(mouse_move, at);
    mouse(mouse_left_down, at);
    ASSERT_EQ(take_live(t).size(), 1u);
    // Scrolling while the key is held forces a rebuild that removes the held button; its note ends
    // at that moment.
    page().drum_list->get_scrollbar().set_position(40);
    frames(2);
    got = take_live(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, int(note_on_status | 9 | 36 << 8));
    mouse(mouse_left_up, at);
    // The later mouse release finds no note to end, so nothing more is queued.
    EXPECT_TRUE(take_live(t).empty()) << "one note, one end";
}

TEST_F(setup_fixture, groove_files_save_load_and_refuse_a_cut_short_file_with_a_message)
{
    open(1);
    gui_track_setup_imp& p = page();
    groove& g = *track().groove;
    g.out_transpose = 7;
    g.arp_mode = 5;
    const std::wstring latin = path("grooves/Latin.tessaro_groove");
    fs::create_directories(folder.dir / "grooves");
    // Save on a groove never saved asks for a name.
    dialog_script::add_answer(1, latin);
    p.save_groove();
    frames(2);
    std::vector<dialog_record> r = asked();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, "save_file");
    EXPECT_EQ(r[0].caption, L"Save Groove As");
    EXPECT_EQ(p.groove_file_name->text(), L"Latin");
    // Save again writes the same file without asking.
    p.save_groove();
    // Once the groove has a path, Save writes it without any dialog.
    EXPECT_TRUE(asked().empty());

    // Resets the groove so the load must restore the saved values 7 and 5.
    g.reset();
    dialog_script::add_answer(1, latin);
    p.load_groove();
    frames(2);
    EXPECT_EQ(g.out_transpose, 7);
    EXPECT_EQ(g.arp_mode, 5);
    EXPECT_EQ(p.groove_file_name->text(), L"Latin");

    // A file cut short is refused with its name; the groove keeps its values and path.
    const fs::path cut = folder.dir / "grooves" / "Cut.tessaro_groove";
    {
        std::ifstream in(folder.dir / "grooves" / "Latin.tessaro_groove", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps only the first half of the saved bytes.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    asked();
    dialog_script::add_answer(1, from_utf8(cut.string()));
    p.load_groove();
    frames(2);
    r = asked();
    // Two records: the open dialog and the error box naming the file. Values and the shown file
    // name stay as they were.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].kind, "error");
    EXPECT_NE(r[1].text.find(L"Cut.tessaro_groove"), std::wstring::npos);
    EXPECT_EQ(g.out_transpose, 7);
    EXPECT_EQ(p.groove_file_name->text(), L"Latin");

    // A save that cannot write says so.
    dialog_script::add_answer(1, path("missing/folder/x.tessaro_groove"));
    // The folder does not exist, so the write fails and an error box follows the dialog.
    p.save_groove_as();
    r = asked();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].kind, "error");
    EXPECT_EQ(p.groove_file_name->text(), L"Latin");
}

TEST_F(setup_fixture, drum_map_files_and_reduce_keep_exactly_the_played_keys_shown)
{
    open(2);
    gui_track_setup_imp& p = page();
    track_imp& t = track();
    for (int key : {36, 38, 42})
        t.clip(0).insert_event(key * 10, midi_event(0x90, key, 100, 120));
    t.clip(3).insert_event(0, midi_event(0x99, 42, 90, 120));
    const std::vector<std::int32_t> before = t.drum_map->key_list;
    dialog_script::add_answer(0);
    p.reduce_drummap();
    EXPECT_EQ(t.drum_map->key_list, before) << "No changes nothing";
    // Answer 1 confirms the reduction to the keys used in the clips, kept in ascending order.
    dialog_script::add_answer(1);
    p.reduce_drummap();
    EXPECT_EQ(t.drum_map->key_list, (std::vector<std::int32_t>{36, 38, 42}));

    // Save As, a deleted file makes Save ask again, and a failed load keeps the map.
    const std::wstring file = path("kit.tessaro_drummap");
    dialog_script::add_answer(1, file);
    p.save_drummap_as();
    frames();
    EXPECT_EQ(p.drum_file_name->text(), L"kit");
    // After the saved file is deleted, Save asks for a name again. Answer 0 dismisses that dialog.
    fs::remove(folder.dir / "kit.tessaro_drummap");
    asked();
    dialog_script::add_answer(0);
    p.save_drummap();
    std::vector<dialog_record> r = asked();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].caption, L"Save Drummap As");
    // The file holds only a short text line, which load_drummap cannot read.
    std::ofstream(folder.dir / "bad.tessaro_drummap") << "22 serialization::archive 17 0 0 5";
    dialog_script::add_answer(1, path("bad.tessaro_drummap"));
    p.load_drummap();
    r = asked();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].caption, L"Load Drummap");
    EXPECT_EQ(r[1].kind, "error");
    // Both the open dialog and the error are recorded, and the reduced key list is left as it was.
    EXPECT_EQ(t.drum_map->key_list, (std::vector<std::int32_t>{36, 38, 42}));
}

// The program builds its window, and refreshes every page, before the start-up opens the devices.
// The track setup page shown for the first time after that names the driver's channels of track 1's
// audio output port 1, not "1: not assigned"; shown again after the pair was changed while it was
// hidden, it names the new pair.
TEST(track_setup_in_main_window, EachShowingNamesTheChannelsOfTheRunningDriver)
{
    test::options_devices devices;
    test::window_before_devices run(test::options_scripted(devices));
    instance& app = *run.app;
    gui_track_setup_imp& setup = run.gui->root->imp_root().track_setup->imp_setup();
    // The page was refreshed before start-up, so no channel names could be read yet.
    ASSERT_EQ(setup.audio_output->text(), L"1: not assigned") << "refreshed before the driver ran";
    app.finish_start_up();
    ASSERT_TRUE(app.imp->audio_running());

    run.show_page(6);
    ASSERT_TRUE(run.gui->root->imp_root().track_setup->imp().is_visible());
    EXPECT_EQ(setup.audio_output->text(), L"1: L(Fake Out 1)   R(Fake Out 2)");
    screenshot::save(run.target, "main_window_track_setup_first_showing");

    // Page 12 hides the track setup while the output pair is swapped. Showing page 6 again must
    // read the names anew.
    run.show_page(12);
    std::vector<int>& outputs = app.imp->settings->imp->audio_outputs;
    std::swap(outputs[0], outputs[1]);
    run.show_page(6);
    EXPECT_EQ(setup.audio_output->text(), L"1: L(Fake Out 2)   R(Fake Out 1)");
}

// Groove and drum map files a newer version wrote are refused with a box that names the file and
// says why; what the track has stays as it was.
TEST_F(setup_fixture, groove_and_drum_map_files_of_a_newer_version_are_refused_and_say_why)
{
    open(1);
    gui_track_setup_imp& p = page();
    track_imp& t = track();
    t.groove->out_transpose = 7;
    t.drum_map->names[36] = L"Kick";
    // Saving first gives each kind a valid file to copy and a file path that a refused load must
    // keep.
    ASSERT_TRUE(t.groove->save_file(path("Latin.tessaro_groove")));
    ASSERT_TRUE(t.drum_map->save_file(path("Kit.tessaro_drummap")));
    struct kind {
        const char* file;
        const char* from;
        const char* to;
        void (gui_track_setup_imp::*load)();
    };
    // Each kind pairs a text expected in its saved file with the text that replaces it, and the
    // load method to run.
    const kind kinds[] = {
        {"Latin.tessaro_groove", "archive 3 0 27 ", "archive 3 0 28 ", &gui_track_setup_imp::load_groove},
        {"Kit.tessaro_drummap", "archive 3 0 0 ", "archive 3 0 1 ", &gui_track_setup_imp::load_drummap},
    };
    for (const kind& k : kinds) {
        std::string bytes = test::read_file(folder.dir / k.file);
        const auto at = bytes.find(k.from);
        ASSERT_NE(at, std::string::npos) << k.file;
        // Replaces the first match, then writes the result under the name "Newer" with the
        // original extension.
        bytes.replace(at, std::strlen(k.from), k.to);
        const std::string newer = std::string("Newer") + fs::path(k.file).extension().string();
        test::write_file(folder.dir / newer, bytes);
        // Values are changed after saving, so a refused load that changes nothing leaves these new
        // values in place.
        t.groove->out_transpose = 3;
        t.drum_map->names[36] = L"Mine";
        asked();
        dialog_script::add_answer(1, path(newer));
        (p.*k.load)();
        frames(2);
        const std::vector<dialog_record> r = asked();
        // Two records: the open dialog and the error box. The error text must contain both the
        // file name and the reason.
        ASSERT_EQ(r.size(), 2u) << k.file;
        EXPECT_EQ(r[1].kind, "error");
        EXPECT_NE(r[1].text.find(from_utf8(newer)), std::wstring::npos) << to_utf8(r[1].text);
        EXPECT_NE(r[1].text.find(L"saved by a newer version of Tessaro"), std::wstring::npos)
            << to_utf8(r[1].text);
        EXPECT_EQ(t.groove->out_transpose, 3) << k.file;
        EXPECT_EQ(t.drum_map->names[36], L"Mine") << k.file;
        EXPECT_EQ(t.groove->file_path, path("Latin.tessaro_groove")) << k.file;
        EXPECT_EQ(t.drum_map->file_path, path("Kit.tessaro_drummap")) << k.file;
    }
}
