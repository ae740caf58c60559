// The track states page and the remote page in the main window without a display: storing,
// recalling, locking and swapping states, hotkeys and Auto Assign, programs with their loading
// text, clip remote settings and clip remote map files, and rows that stay while a drag from
// them is under way.
#include "builtin_plugin_ids.h"
#include "main_window_fixture.h"

#include "core/model/clipmap.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/plugins/plugin_interface.h"
#include "gui/edit/gui_track_scenes.h"
#include "gui/edit/gui_track_scenes_imp.h"
#include "gui/main/keyrange.h"
#include "gui/project/gui_remote.h"
#include "gui/project/gui_remote_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "platform/window.h"

#include <fstream>
#include <functional>

using namespace tessaro;
using tessaro::test::main_window_fixture;
namespace fs = std::filesystem;

namespace
{


struct remote_fixture : main_window_fixture {
    gui_track_scenes_imp& states() { return root().track_scenes->imp_scenes(); }
    gui_remote_imp& remote() { return root().remote->imp_remote(); }
    scene_imp& scene(int n) { return track().scene(n); }
    snapshot_imp& snapshot(int n) { return project().snapshot_at(n); }

    // The shown row of index i in a list, and its cells.
    widget* row(view& list, int i)
    {
        const int r = i - list.first_row();
        return r >= 0 && r < list.rows().child_count() ? list.rows().child_at(r) : nullptr;
    }
    widget* cell(view& list, int i, int c)
    {
        widget* w = row(list, i);
        return w && c < w->child_count() ? w->child_at(c) : nullptr;
    }
    label* name_in(view& list, int i, int c = 1) { return dynamic_cast<label*>(cell(list, i, c)); }
    image* picture_in(view& list, int i, int c = 0) { return dynamic_cast<image*>(cell(list, i, c)); }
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
    void click(widget* w, bool right = false)
    {
        ASSERT_NE(w, nullptr);
        const point at = centre(w);
        mouse(mouse_move, at);
        mouse(right ? mouse_right_down : mouse_left_down, at);
        mouse(right ? mouse_right_up : mouse_left_up, at);
    }
    // A drag from one row label to another; between its start and its drop the engine recalls
    // states (change kind 7 arrives with every frame).
    void drag(widget* from, widget* to, int recalls = 0)
    {
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        const point a = centre(from), b = centre(to);
        mouse(mouse_move, a);
        mouse(mouse_left_down, a);
        mouse(mouse_move, point(a.x, a.y + 4));
        for (int k = 0; k < recalls; ++k) {
            track().pending_scene = -1;
            app->imp->post_change(7);
            frames();
        }
        mouse(mouse_move, b);
        mouse(mouse_left_up, b);
        frames();
    }
    void show_remote_tab(int t)
    {
        app->set_view_value(8, t);
        frames(2);
    }
    void add_note(int clip, int key = 60)
    {
        track().clip(clip).insert_event(0, midi_event(0x90, key, 100, 480));
    }
    const dialog_record& last_record() { return dialog_script::records().back(); }
    // Makes n current without a recall; the track states page scrolls to it when it is out of view.
    void scroll_to(int n)
    {
        track().current_scene = n;
        app->imp->post_change(7);
        frames(2);
    }
};

} // namespace

TEST_F(remote_fixture, track_states_page_stores_recalls_locks_steps_renames_and_swaps)
{
    open_window(8);
    view& list = *states().scene_list;
    EXPECT_TRUE(states().track_caption->is_selected());
    EXPECT_EQ(name_in(list, 4)->text(), L"005");

    // Store state 1 at 0.8 and state 2 at 0.2: a store makes the state current, never pending.
    track().volume = 0.8f;
    click(picture_in(list, 0));
    track().volume = 0.2f;
    click(picture_in(list, 1));
    EXPECT_EQ(list.first_row(), 0) << "a store on a row shown leaves the list where it was";
    scroll_to(0);
    EXPECT_TRUE(scene(0).stored && scene(1).stored);
    EXPECT_FLOAT_EQ(scene(0).volume, 0.8f);
    EXPECT_EQ(track().pending_scene, -1);
    EXPECT_TRUE(picture_in(list, 1)->is_selected()) << "drawn selected while used";

    // A click on the name requests the recall; the store picture is empty while it waits on an
    // active track.
    track().active = true;
    click(name_in(list, 0));
    EXPECT_EQ(track().current_scene, 0);
    EXPECT_EQ(track().pending_scene, 0);
    EXPECT_EQ(picture_in(list, 0)->get_image(), nullptr);
    EXPECT_NE(picture_in(list, 1)->get_image(), nullptr);
    track().pending_scene = -1;
    app->imp->post_change(7);
    frames(2);
    EXPECT_NE(picture_in(list, 0)->get_image(), nullptr);

    // Ctrl + right click on the picture toggles the lock without a recall; a locked state
    // refuses Store.
    ctrl = true;
    click(picture_in(list, 1), true);
    ctrl = false;
    EXPECT_TRUE(scene(1).locked);
    EXPECT_EQ(track().current_scene, 1);
    EXPECT_EQ(track().pending_scene, -1);
    track().volume = 0.5f;
    click(picture_in(list, 1));
    EXPECT_FLOAT_EQ(scene(1).volume, 0.2f);
    // A state never stored takes no right click.
    click(picture_in(list, 6), true);
    EXPECT_FALSE(scene(6).locked);
    scroll_to(0);

    // The row menu with Ctrl held makes the state current without a recall too.
    ctrl = true;
    dialog_script::add_answer(-1);
    click(name_in(list, 0), true);
    ctrl = false;
    EXPECT_EQ(track().current_scene, 0);
    EXPECT_EQ(track().pending_scene, -1) << "Ctrl held: no recall from the row menu";

    // The menu of an empty state offers greyed items; rename to "a/b:c" stores "a-b-c".
    dialog_script::add_answer(-1);
    click(name_in(list, 5), true);
    EXPECT_EQ(last_record().items, (std::vector<std::wstring>{L"*Rename", L"#Reset"}));
    scroll_to(0);
    dialog_script::add_answer(0);
    dialog_script::add_answer(1, L"a/b:c");
    click(name_in(list, 0), true);
    EXPECT_EQ(scene(0).name, L"a-b-c");
    scroll_to(0);
    EXPECT_EQ(name_in(list, 0)->text(), L"a-b-c");

    // Step buttons wrap both ways and request each state.
    track().current_scene = 127;
    states().step_scene(+1);
    EXPECT_EQ(track().current_scene, 0);
    EXPECT_EQ(track().pending_scene, 0);
    states().step_scene(-1);
    EXPECT_EQ(track().current_scene, 127);
    EXPECT_EQ(track().pending_scene, 127);

    // Dragging state 1's name onto state 4's swaps them and requests 4.
    scroll_to(0);
    drag(name_in(list, 0), name_in(list, 3));
    EXPECT_EQ(scene(3).name, L"a-b-c");
    EXPECT_FALSE(scene(0).stored);
    EXPECT_EQ(track().current_scene, 3);
    EXPECT_EQ(track().pending_scene, 3);
    shot("track_states_page");

    // The Global tab; a right click on a caption opens the remote page's tab.
    click(states().global_caption);
    EXPECT_TRUE(states().global_caption->is_selected());
    EXPECT_FALSE(states().track_caption->is_selected());
    view& globals = *states().snapshot_list;
    click(picture_in(globals, 2));
    EXPECT_TRUE(snapshot(2).stored);
    EXPECT_EQ(project().current_snapshot, 2);
    EXPECT_EQ(project().pending_snapshot, -1);
    ctrl = true;
    dialog_script::add_answer(-1);
    click(name_in(globals, 2), true);
    ctrl = false;
    EXPECT_EQ(project().pending_snapshot, -1) << "Ctrl held: no recall from the global row menu";
    click(picture_in(globals, 2), true);
    EXPECT_TRUE(snapshot(2).locked);
    EXPECT_EQ(project().pending_snapshot, 2);
    shot("track_states_page_global");
    root().show_page(0);
    frames(2);
    click(states().track_caption, true);
    EXPECT_EQ(root().current_page, 8);
    EXPECT_EQ(root().view_slots[8], 2);
}

// A click on the name of a visible state recalls it and leaves the list where it was, so that the
// spot where "001" was clicked recalls "001" again after "002"; on the track states page's two tabs
// and on the remote page's state tabs. A current state out of view is scrolled to, by one row.
TEST_F(remote_fixture, a_click_on_a_visible_state_recalls_it_and_leaves_the_list_where_it_was)
{
    open_window(8);
    struct list_case {
        const char* name;
        std::function<view&()> list;
        std::function<void()> show;
        std::function<int()> current, pending;
    };
    const std::function<int()> scene_current = [&] { return int(track().current_scene); };
    const std::function<int()> scene_pending = [&] { return int(track().pending_scene); };
    const std::function<int()> snapshot_current = [&] { return int(project().current_snapshot); };
    const std::function<int()> snapshot_pending = [&] { return int(project().pending_snapshot); };
    const list_case cases[] = {
        {"Track", [&]() -> view& { return *states().scene_list; }, [&] { click(states().track_caption); },
         scene_current, scene_pending},
        {"Global", [&]() -> view& { return *states().snapshot_list; },
         [&] { click(states().global_caption); }, snapshot_current, snapshot_pending},
        {"Track States", [&]() -> view& { return *remote().lists[2]; }, [&] { show_remote_tab(2); },
         scene_current, scene_pending},
        {"Global States", [&]() -> view& { return *remote().lists[3]; }, [&] { show_remote_tab(3); },
         snapshot_current, snapshot_pending},
    };
    auto click_at = [&](point at) {
        mouse(mouse_move, at);
        mouse(mouse_left_down, at);
        mouse(mouse_left_up, at);
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        view& list = c.list();
        ASSERT_EQ(list.first_row(), 0);
        ASSERT_GT(list.visible_rows(), 3);
        const point first = centre(name_in(list, 0)), second = centre(name_in(list, 1));
        for (const auto& [at, index] : {std::pair{first, 0}, {second, 1}, {first, 0}}) {
            click_at(at);
            EXPECT_EQ(c.current(), index);
            EXPECT_EQ(c.pending(), index);
            EXPECT_EQ(list.first_row(), 0) << "the list scrolled after a click on state " << index + 1;
        }
        label* top = name_in(list, 0);
        ASSERT_NE(top, nullptr) << "state 1 is no longer shown";
        EXPECT_EQ(top->text(), L"001");
        EXPECT_TRUE(top->is_selected());
    }
    shot("track_states_click_keeps_the_list");

    // The step buttons walk past the last row shown: the list follows by one row.
    click(states().track_caption);
    view& list = *states().scene_list;
    const int shown = list.visible_rows();
    track().current_scene = shown - 1;
    states().step_scene(+1);
    frames(2);
    EXPECT_EQ(track().current_scene, shown);
    EXPECT_EQ(list.first_row(), 1);
    ASSERT_NE(name_in(list, shown), nullptr);
    EXPECT_TRUE(name_in(list, shown)->is_selected());
}

// A tab shown for the first time scrolls its current entry into view once its list is laid out.
TEST_F(remote_fixture, a_tab_opened_the_first_time_shows_its_current_entry)
{
    open_window(8);
    track().current_clip = 127;
    track().current_scene = 127;
    project().current_snapshot = 100;
    for (int t : {1, 2, 3}) {
        show_remote_tab(t);
        view& list = *remote().lists[std::size_t(t)];
        const int current = t == 3 ? 100 : 127;
        ASSERT_GT(list.visible_rows(), 0) << "tab " << t;
        EXPECT_EQ(list.first_row(), current - list.visible_rows() + 1) << "tab " << t;
        EXPECT_NE(row(list, current), nullptr) << "tab " << t;
        if (t == 1)
            shot("remote_clips_entry_128");
    }
}

// Every row menu's Rename stores what was typed, an empty text too; only a cancel keeps the name.
TEST_F(remote_fixture, row_renames_store_an_empty_name_and_a_cancel_keeps_it)
{
    open_window(8);
    ASSERT_TRUE(track().selected_slot_ref().load_plugin(test::gain_plugin, true));
    plugin_imp& slot = track().selected_slot_ref();
    slot.program_at(3)->stored = true;
    add_note(3);
    scene(3).capture();
    snapshot(3).capture();
    frames(2);
    struct row {
        const char* menu;
        std::function<void()> open;
        std::function<std::wstring&()> name;
    };
    const row rows[] = {
        {"track states page, track state", [&] { states().scene_menu(3); },
         [&]() -> std::wstring& { return scene(3).name; }},
        {"track states page, global state", [&] { states().snapshot_menu(3); },
         [&]() -> std::wstring& { return snapshot(3).name; }},
        {"program row", [&] { remote().program_menu(3); },
         [&]() -> std::wstring& { return slot.program_at(3)->name; }},
        {"clip row", [&] { remote().clip_menu(3); }, [&]() -> std::wstring& { return track().clip(3).name; }},
        {"track state row", [&] { remote().scene_menu(3); },
         [&]() -> std::wstring& { return scene(3).name; }},
        {"global state row", [&] { remote().snapshot_menu(3); },
         [&]() -> std::wstring& { return snapshot(3).name; }},
    };
    for (const row& r : rows) {
        r.name() = L"Old";
        dialog_script::add_answer(0);
        dialog_script::add_answer(0);
        r.open();
        EXPECT_EQ(r.name(), L"Old") << r.menu << ": a cancel keeps the name";
        dialog_script::add_answer(0);
        dialog_script::add_answer(1, L"");
        r.open();
        EXPECT_EQ(last_record().caption.rfind(L"Rename", 0), 0u) << r.menu;
        EXPECT_EQ(r.name(), L"") << r.menu << ": an empty answer clears the name";
    }
}

TEST_F(remote_fixture, a_drag_of_a_state_row_survives_recalls_while_it_is_under_way)
{
    open_window(8);
    for (int n : {2, 5})
        scene(n).capture();
    scene(2).name = L"two";
    track().active = true;
    app->imp->post_change(7);
    frames(2);
    // The track states page's list and the remote page's Track States list.
    drag(name_in(*states().scene_list, 2), name_in(*states().scene_list, 5), 6);
    EXPECT_EQ(scene(5).name, L"two") << "the drag outlived the refreshes that came meanwhile";
    EXPECT_EQ(track().pending_scene, 5);

    show_remote_tab(2);
    view& list = *remote().lists[2];
    drag(name_in(list, 5), name_in(list, 2), 6);
    EXPECT_EQ(scene(2).name, L"two");
    EXPECT_FALSE(remote().rows[2].waiting()) << "the waiting refresh ran after the drop";
}

TEST_F(remote_fixture, state_tabs_hotkeys_auto_assign_indirect_defaults_and_lock_all)
{
    open_window(8);
    show_remote_tab(2);
    EXPECT_TRUE(remote().captions[2]->is_selected());
    EXPECT_FALSE(remote().captions[0]->is_selected());
    view& list = *remote().lists[2];
    for (int n : {0, 2, 5})
        scene(n).capture();
    app->imp->post_change(7);
    frames(2);

    // Hotkey C3 for state 5 takes it from state 2.
    remote().set_scene_hotkey(2, 60);
    dialog_script::add_answer(61);
    click(cell(list, 5, 2));
    EXPECT_EQ(scene(5).remote_note, 60);
    EXPECT_EQ(scene(2).remote_note, -1);
    frames(2);
    EXPECT_FALSE(name_in(list, 5, 2)->text().empty());
    EXPECT_TRUE(name_in(list, 2, 2)->text().empty());
    EXPECT_FALSE(cell(list, 1, 2)->imp().is_shown()) << "cells of an unused state are hidden";

    // Auto Assign from C3: the used states get 60, 61, 62 and no other state keeps those notes.
    scene(9).remote_note = 61;
    dialog_script::add_answer(5);
    remote().auto_assign_scenes();
    EXPECT_EQ(scene(0).remote_note, 60);
    EXPECT_EQ(scene(2).remote_note, 61);
    EXPECT_EQ(scene(5).remote_note, 62);
    EXPECT_EQ(scene(9).remote_note, -1) << "note 61 belongs to one state only";

    // Change on, a recall flag, and the recall settings as defaults.
    dialog_script::add_answer(2);
    click(cell(list, 2, 3));
    EXPECT_EQ(scene(2).launch_mode, 2);
    frames(2);
    EXPECT_EQ(name_in(list, 2, 3)->text(), L"Instant");
    const bool slots = scene(2).recall_slots;
    click(cell(list, 2, 5));
    EXPECT_EQ(scene(2).recall_slots, !slots);
    dialog_script::add_answer(2);
    click(name_in(list, 2), true);
    EXPECT_EQ(project().defaults->launch_default, 2);
    EXPECT_EQ(project().defaults->recall_slots, !slots);

    // Lock All locks only the used states.
    project().defaults->recall_master = true;
    remote().lock_all(1, true);
    EXPECT_TRUE(scene(0).locked && scene(2).locked && scene(5).locked);
    EXPECT_FALSE(scene(1).locked);
    shot("remote_track_states");

    // Global states: Auto Assign from C-2 over states 0, 1 and 40; Indirect hides the per-part
    // cells at once; Ctrl + right click on Store locks without a recall.
    show_remote_tab(3);
    view& globals = *remote().lists[3];
    for (int n : {0, 1, 40})
        snapshot(n).capture();
    snapshot(7).remote_note = 1;
    project().rebuild_remote_table = false;
    dialog_script::add_answer(0);
    remote().auto_assign_snapshots();
    EXPECT_EQ(snapshot(0).remote_note, 0);
    EXPECT_EQ(snapshot(1).remote_note, 1);
    EXPECT_EQ(snapshot(40).remote_note, 2);
    EXPECT_EQ(snapshot(7).remote_note, -1);
    EXPECT_TRUE(project().rebuild_remote_table);
    frames(2);
    click(cell(globals, 1, 10));
    EXPECT_TRUE(snapshot(1).indirect);
    frames(2);
    for (int c = 5; c <= 9; ++c)
        EXPECT_FALSE(cell(globals, 1, c)->imp().is_shown()) << c;
    EXPECT_TRUE(cell(globals, 1, 4)->imp().is_shown()) << "Master stays";
    ctrl = true;
    click(picture_in(globals, 1), true);
    ctrl = false;
    EXPECT_TRUE(snapshot(1).locked);
    EXPECT_EQ(project().current_snapshot, 1);
    EXPECT_EQ(project().pending_snapshot, -1);
    dialog_script::add_answer(2);
    click(name_in(globals, 1), true);
    EXPECT_TRUE(project().defaults->indirect);
    EXPECT_EQ(project().pending_snapshot, 1) << "the menu selects with a recall";
    shot("remote_global_states");
}

TEST_F(remote_fixture, program_rows_show_the_loading_text_and_swap_by_drag)
{
    open_window(8);
    ASSERT_TRUE(track().selected_slot_ref().load_plugin(test::gain_plugin, true));
    app->imp->post_change(4);
    frames(2);
    view& list = *remote().lists[0];
    plugin_imp& slot = track().selected_slot_ref();
    slot.plugin->set_parameter(0, 0.25f);
    click(picture_in(list, 1));
    EXPECT_TRUE(slot.program_at(1)->stored);
    slot.program_at(1)->set_name(L"two");
    slot.plugin->set_parameter(0, 0.75f);
    app->imp->post_change(5);
    frames(2);
    // A name click applies the program; its loading text is painted by a frame inside the
    // label's own click handler, which leaves the rows (and the clicked label) in place.
    label* clicked = name_in(list, 1);
    clicked->imp().set_flag(flag_focus, true);
    const point at = centre(clicked);
    mouse(mouse_move, at);
    mouse(mouse_left_down, at);
    gui->main->imp().dispatch_mouse(mouse_left_up, at, 0);
    ASSERT_TRUE(name_in(list, 1)->imp().has(flag_focus)) << "the clicked label was rebuilt in its handler";
    EXPECT_EQ(name_in(list, 1)->text(), L"Loading two ...");
    frames(2);
    EXPECT_FLOAT_EQ(slot.plugin->get_parameter(0), 0.25f);
    EXPECT_EQ(remote().loading_row, -1);
    EXPECT_EQ(name_in(list, 1)->text(), L"two");

    remote().show_loading(5);
    EXPECT_EQ(name_in(list, 5)->text(), L"Loading 006 ...");
    screenshot::save(screen, "remote_programs_loading", *gui->main->root());
    remote().show_loading(-1);
    frames(2);
    EXPECT_EQ(name_in(list, 5)->text(), L"006");

    drag(name_in(list, 1), name_in(list, 4));
    EXPECT_EQ(slot.program_at(4)->name, L"two");
    EXPECT_EQ(slot.current_program_index.get(), 4);
    shot("remote_programs");
}

TEST_F(remote_fixture, clip_rows_auto_assign_and_clip_maps_that_load_save_and_refuse)
{
    open_window(8);
    show_remote_tab(1);
    view& list = *remote().lists[1];
    for (int n : {0, 2, 7})
        add_note(n);
    track().clip(2).remote_thru = true;
    track().clips_changed();
    app->imp->post_change(6);
    frames(2);
    EXPECT_EQ(name_in(list, 0, 1)->text(), L"Off");
    EXPECT_FALSE(cell(list, 1, 1)->imp().is_shown());
    EXPECT_TRUE(remote().rest_head->imp().has(flag_visible)) << "Play only selected Clip is on";

    // Auto Assign from C3, answering Yes to the reset.
    dialog_script::add_answer(5);
    dialog_script::add_answer(1);
    remote().auto_assign_clips();
    int key = 60;
    for (int n : {0, 2, 7}) {
        const pattern_imp& c = track().clip(n);
        EXPECT_EQ(c.remote_mode, 2) << n;
        EXPECT_EQ(c.remote_key_low, key);
        EXPECT_EQ(c.remote_key_high, key);
        EXPECT_EQ(c.remote_root_key, key);
        EXPECT_FALSE(c.remote_transpose);
        EXPECT_EQ(c.remote_sync, 1);
        ++key;
    }
    EXPECT_EQ(track().clip_mode, 1);
    EXPECT_FALSE(track().play_only_selected_clip);
    frames(2);
    EXPECT_EQ(name_in(list, 2, 1)->text(), L"Legato");
    EXPECT_FALSE(remote().rest_head->imp().has(flag_visible));
    shot("remote_clip_control");

    // Hold from the Mode menu, then Save, Reset and Load give back the same settings; Thru stays.
    dialog_script::add_answer(4);
    click(cell(list, 2, 1));
    EXPECT_TRUE(track().clip(2).remote_hold);
    EXPECT_EQ(track().clip(2).remote_mode, 2);
    track().clip(7).remote_sens = 30;
    const std::wstring file = path("clips/map.tessaro_clipmap");
    dialog_script::add_answer(1, file);
    remote().save_clipmap();
    ASSERT_TRUE(fs::exists(folder.dir / "clips/map.tessaro_clipmap"));
    dialog_script::add_answer(1);
    EXPECT_TRUE(remote().reset_clipmap());
    EXPECT_EQ(track().clip(2).remote_mode, 0);
    EXPECT_TRUE(track().clip(2).remote_thru) << "a reset leaves Thru";
    dialog_script::add_answer(1, file);
    remote().load_clipmap();
    EXPECT_EQ(track().clip(2).remote_mode, 2);
    EXPECT_TRUE(track().clip(2).remote_hold);
    EXPECT_EQ(track().clip(7).remote_key_low, 62);
    EXPECT_EQ(track().clip(7).remote_sens, 30);
    EXPECT_TRUE(track().clip(2).remote_thru);

    // A map cut short is refused with a message naming it; the clips keep their settings.
    std::string text;
    {
        std::ifstream in(folder.dir / "clips/map.tessaro_clipmap");
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    {
        std::ofstream out(folder.dir / "clips/short.tessaro_clipmap");
        out << text.substr(0, text.size() / 2);
    }
    const std::size_t before = dialog_script::records().size();
    dialog_script::add_answer(1, path("clips/short.tessaro_clipmap"));
    remote().load_clipmap();
    ASSERT_EQ(dialog_script::records().size(), before + 2);
    EXPECT_EQ(last_record().kind, "error");
    EXPECT_NE(last_record().text.find(L"short.tessaro_clipmap"), std::wstring::npos);
    EXPECT_EQ(track().clip(2).remote_mode, 2);
    EXPECT_EQ(track().clip(7).remote_key_low, 62);

    // A map a newer version wrote is refused as well, and the message says why.
    {
        std::string newer = text;
        newer.replace(newer.find("archive 3 0 27 "), 15, "archive 3 0 28 ");
        std::ofstream out(folder.dir / "clips/newer.tessaro_clipmap");
        out << newer;
    }
    dialog_script::add_answer(1, path("clips/newer.tessaro_clipmap"));
    remote().load_clipmap();
    EXPECT_EQ(last_record().kind, "error");
    EXPECT_NE(last_record().text.find(L"newer.tessaro_clipmap"), std::wstring::npos);
    EXPECT_NE(last_record().text.find(L"saved by a newer version of Tessaro"), std::wstring::npos)
        << to_utf8(last_record().text);
    EXPECT_EQ(track().clip(2).remote_mode, 2);
    EXPECT_EQ(track().clip(7).remote_key_low, 62);

    // A save that fails is reported.
    dialog_script::add_answer(1, path("none/missing/x.tessaro_clipmap"));
    remote().save_clipmap();
    EXPECT_EQ(last_record().kind, "error");
    EXPECT_NE(last_record().text.find(L"x.tessaro_clipmap"), std::wstring::npos);
}

TEST(clipmap_load, keeps_low_not_above_high_and_percentages_in_range)
{
    tessaro::test::test_folder folder;
    clipmap map;
    map.entries[3].remote_key_low = 90;
    map.entries[3].remote_key_high = 20;
    map.entries[3].remote_sens = 250;
    map.entries[3].remote_rest = -4;
    const std::wstring file = from_utf8((folder.dir / "m.tessaro_clipmap").string());
    ASSERT_TRUE(map.save_file(file));
    clipmap loaded;
    ASSERT_TRUE(loaded.load_file(file));
    EXPECT_EQ(loaded.entries[3].remote_key_low, 20);
    EXPECT_EQ(loaded.entries[3].remote_key_high, 90);
    EXPECT_EQ(loaded.entries[3].remote_sens, 100);
    EXPECT_EQ(loaded.entries[3].remote_rest, 0);
}
