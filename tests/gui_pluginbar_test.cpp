// The slot bar without a display: what the strips show for empty, loaded and failed slots, the
// header's track selection and browser shortcut, the slot menu with its dialogs and the
// registry's plug-ins, and what the strips do with dropped strips and files.
#include "test_files.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_free_slot.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_plugin.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/main/gui_pluginbar.h"
#include "gui/main/gui_pluginbar_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/dialog_script.h"
#include "platform/utf.h"
#include "process_state_guards.h"

#include "builtin_plugin_ids.h"
#include "screenshot_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{

const std::wstring filter = L"\\plugin_audio_filter";


// A dragged file row or librarian label.
class file_source : public label, public dragged_file
{
  public:
    explicit file_source(dragged_file_info info) : info(std::move(info)) {}
    dragged_file_info dragged() const override { return info; }
    dragged_file_info info;
};

struct bar_fixture : ::testing::Test {
    static void SetUpTestSuite() { load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default"); }

    test::kept_page_makers kept_makers; // before the window, which installs the pages' makers
    fs::path dir = fs::temp_directory_path() / ("tessaro_slot_bar_" + std::to_string(getpid()));
    std::unique_ptr<instance> app;
    std::unique_ptr<gui_imp> gui;

    bar_fixture()
    {
        fs::remove_all(dir);
        fs::create_directories(dir / "vst");
        fs::create_directories(dir / "slots");
        fs::copy_file(fs::path(TESSARO_BINARY_DIR) / "tests" / "plugins" / "test_plugin_working.so",
                      dir / "vst" / "test_plugin_working.so");
        app = std::make_unique<instance>(test::w(dir / "data"));
        settings_imp& s = *app->imp->settings->imp;
        s.folder_lists[settings::vst_folder] = {{L"VST", test::w(dir / "vst")}};
        s.folder_lists[settings::slots_folder] = {{L"Slots", test::w(dir / "slots")}};
        s.chosen_folders[settings::vst_folder] = 0;
        s.chosen_folders[settings::slots_folder] = 0;
        app->imp->create_project();
        gui = std::make_unique<gui_imp>(nullptr, app.get());
        dialog_script::begin();
    }
    ~bar_fixture() override
    {
        dialog_script::end();
        gui.reset();
        app.reset();
        fs::remove_all(dir);
    }

    gui_pluginbar_imp& bar() { return gui->root->imp_root().slot_bar->imp_bar(); }
    gui_plugin_imp& strip(int n) { return bar().strips[std::size_t(n)]->imp_plugin(); }
    project_imp& project() { return *app->imp->project; }
    track_imp& track() { return project().current_track(); }
    plugin_imp& slot(int n) { return track().slot(n); }
    // Delivers what the model posted, as the GUI tick does.
    void frame()
    {
        const change_flags pending = app->imp->changes.take();
        for (int kind = 0; kind < change_kind_count; ++kind)
            if (pending.test(kind))
                gui->main->post_change(kind);
        gui->main->imp().deliver_changes();
    }
    std::wstring working() const { return test::w(dir / "vst" / "test_plugin_working.so"); }
    // The main window drawn off-screen; the slot bar's part is kept as a test artefact.
    void save_bar(const std::string& name)
    {
        canvas window(size(996, 630));
        gui->main->set_size(996, 630);
        gui->main->imp().set_canvas(&window);
        gui->main->imp().request(dialog_needs_layout | dialog_needs_repaint);
        gui->root->relayout();
        gui->main->imp().run_frame();
        gui->main->imp().set_canvas(nullptr);
        widget& bar_widget = *gui->root->imp_root().slot_bar;
        const point at = bar_widget.imp().absolute_position();
        const auto part =
            make_bitmap_from_canvas(rect(bar_widget.width(), bar_widget.height(), at.x, at.y), window);
        ASSERT_TRUE(part);
        canvas out(size(part->width(), part->height()));
        out.draw_bitmap(point(0, 0), *part, 255);
        screenshot::save(out, name);
        // The whole window as well, with the text of every label it shows checked.
        screenshot::save(window, name + "_window", *gui->main->root());
    }
};

} // namespace

TEST_F(bar_fixture, strips_show_empty_loaded_and_failed_slots)
{
    ASSERT_TRUE(slot(0).load_plugin(test::gain_plugin, true));
    ASSERT_TRUE(slot(2).load_plugin(filter, true));
    slot(2).set_name(L"");
    EXPECT_FALSE(slot(5).load_plugin(test::w(dir / "vst" / "Missing Synth.so"), true));
    track().select_slot(2);
    frame();

    EXPECT_EQ(strip(0).name->text(), L"Gainer");
    EXPECT_EQ(strip(2).name->text(), L"3") << "a loaded slot without a name shows its number";
    EXPECT_EQ(strip(5).name->text(), L"Missing Synth");
    EXPECT_EQ(strip(5).second_line(), L"Load error");
    EXPECT_EQ(strip(1).name->text(), L"");
    EXPECT_TRUE(strip(2).name->is_selected());
    EXPECT_FALSE(strip(0).name->is_selected());

    EXPECT_EQ(strip(0).menu_button->imp().background(), get_skin_painter(8));
    EXPECT_EQ(strip(0).name->imp().background(), get_skin_painter(11)) << "the gain is an effect";
    EXPECT_EQ(strip(1).menu_button->imp().background(), get_skin_painter(5));
    EXPECT_EQ(strip(1).name->imp().background(), get_skin_painter(7));
    EXPECT_TRUE(strip(0).editor_button->is_enabled());
    EXPECT_FALSE(strip(1).editor_button->is_enabled());
    EXPECT_TRUE(strip(0).menu_button->is_selected()) << "a loaded slot is on";

    // A stored program without a name shows its number; a named one its name.
    slot(0).current_program()->capture(false);
    EXPECT_EQ(strip(0).second_line(), L"001");
    slot(2).current_program()->capture(false);
    slot(2).current_program()->set_name(L"Soft Sweep");
    frame();
    save_bar("slot_bar_states");
    strip(0).toggle_bypass();
    frame();
    EXPECT_FALSE(strip(0).menu_button->is_selected());
    save_bar("slot_bar_bypassed_slot_1");

    // The header names the track, and its menu button is on for a track in use.
    EXPECT_EQ(bar().track_label->text(), L"Track 1");
    EXPECT_TRUE(bar().menu_button->is_selected());
    track().set_name(L"Bass");
    project().select_track(0);
    frame();
    EXPECT_EQ(bar().track_label->text(), L"Bass");
}

TEST_F(bar_fixture, arrows_wrap_round_the_tracks_and_the_rack_label_cycles_the_browser)
{
    bar().step_track(-1);
    EXPECT_EQ(project().current_track_index, 63);
    bar().step_track(+1);
    EXPECT_EQ(project().current_track_index, 0);

    dialog_script::add_answer(40);
    bar().choose_track();
    EXPECT_EQ(project().current_track_index, 40);
    const std::vector<std::wstring>& items = dialog_script::records().back().items;
    ASSERT_EQ(items.size(), 64u);
    EXPECT_EQ(items[0], L"Track 1");
    EXPECT_EQ(items[16], L"~Track 17");
    EXPECT_EQ(items[48], L"~Track 49");

    gui_root_imp& root = gui->root->imp_root();
    bar().browse();
    EXPECT_EQ(root.current_page, 0);
    std::vector<int> kinds{root.view_slots[0]};
    for (int i = 0; i < 3; ++i) {
        bar().browse();
        kinds.push_back(root.view_slots[0]);
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 5, 1}));
}

TEST_F(bar_fixture, the_slot_menu_loads_registry_plugins_and_runs_the_slot_commands)
{
    // The registry's built-ins and libraries follow the items; choosing one loads it here.
    dialog_script::add_answer(-1);
    strip(3).slot_menu();
    std::vector<std::wstring> items = dialog_script::records().back().items;
    ASSERT_GE(items.size(), 7u + 5u);
    EXPECT_EQ(items[0], L"*Rename...");
    EXPECT_EQ(items[6], L"#Reset");
    const auto at = [&](const std::wstring& path) {
        return int(std::find(items.begin(), items.end(), path) - items.begin());
    };
    ASSERT_LT(at(test::gain_plugin), int(items.size()));
    ASSERT_LT(at(working()), int(items.size()));
    EXPECT_EQ(track().selected_slot, 3) << "the menu selects its slot";

    dialog_script::add_answer(at(test::gain_plugin));
    strip(3).slot_menu();
    EXPECT_EQ(slot(3).plugin_name, test::gain_plugin);
    dialog_script::add_answer(at(working()));
    strip(4).slot_menu();
    EXPECT_EQ(slot(4).plugin_name, working());
    frame();
    EXPECT_EQ(strip(3).name->text(), L"Gainer");
    EXPECT_EQ(strip(4).name->text(), L"Test Synth");

    // A filled slot: the items are enabled and Bypass is offered, checked while the slot is off.
    dialog_script::add_answer(7);
    strip(3).slot_menu();
    items = dialog_script::records().back().items;
    EXPECT_EQ(items[0], L"Rename...");
    EXPECT_EQ(items[7], L"Bypass");
    EXPECT_FALSE(slot(3).active);
    dialog_script::add_answer(-1);
    strip(3).slot_menu();
    EXPECT_EQ(dialog_script::records().back().items[7], L"^Bypass");

    // Rename makes the text a file name.
    dialog_script::add_answer(0);
    dialog_script::add_answer(1, L"Lead/Pad");
    strip(3).slot_menu();
    EXPECT_EQ(slot(3).slot_name, L"Lead-Pad");

    // Load VST asks for a shared object library.
    dialog_script::add_answer(3);
    dialog_script::add_answer(0);
    strip(5).slot_menu();
    EXPECT_EQ(dialog_script::records().back().kind, "open_file");
    EXPECT_EQ(dialog_script::records().back().caption, L"Load VST");
    EXPECT_EQ(dialog_script::records().back().text, L"Plugin|*.so");

    // Save of a slot never saved asks where; a chosen slot file from the menu loads into the slot.
    const std::wstring saved = test::w(dir / "slots" / "lead.tessaro_slot");
    dialog_script::add_answer(4);
    dialog_script::add_answer(1, saved);
    strip(3).slot_menu();
    EXPECT_EQ(dialog_script::records().back().caption, L"Save Slot");
    ASSERT_TRUE(fs::exists(dir / "slots" / "lead.tessaro_slot"));
    dialog_script::add_answer(-1, saved);
    strip(6).slot_menu();
    EXPECT_EQ(slot(6).plugin_name, test::gain_plugin);
    EXPECT_EQ(slot(6).slot_name, L"Lead-Pad");

    // Reset empties the slot.
    dialog_script::add_answer(6);
    strip(6).slot_menu();
    EXPECT_EQ(slot(6).plugin, nullptr);
    EXPECT_EQ(slot(6).plugin_name, L"");
}

TEST_F(bar_fixture, dropped_strips_swap_and_dropped_files_load_into_the_strip)
{
    ASSERT_TRUE(slot(0).load_plugin(test::gain_plugin, true));
    ASSERT_TRUE(slot(0).save_file(test::w(dir / "slots" / "g.tessaro_slot")));
    frame();
    // Another strip: the slots swap.
    ASSERT_TRUE(strip(2).name->can_drop(strip(0).name, point(), false));
    strip(2).name->drop(strip(0).name, point(), false);
    EXPECT_EQ(slot(2).plugin_name, test::gain_plugin);
    EXPECT_EQ(slot(0).plugin, nullptr);

    // A slot file row loads into this slot and selects it.
    file_source slot_row({2, test::w(dir / "slots" / "g.tessaro_slot"), L"", false});
    ASSERT_TRUE(strip(5).name->can_drop(&slot_row, point(), false));
    strip(5).name->drop(&slot_row, point(), false);
    EXPECT_EQ(slot(5).plugin_name, test::gain_plugin);
    EXPECT_EQ(track().selected_slot, 5);

    // A plug-in row: a built-in name or an existing library loads; a missing file is refused.
    file_source plugin_row({9, working(), L"", false});
    strip(6).name->drop(&plugin_row, point(), false);
    EXPECT_EQ(slot(6).plugin_name, working());
    file_source missing({9, test::w(dir / "vst" / "gone.so"), L"", false});
    strip(7).name->drop(&missing, point(), false);
    EXPECT_EQ(slot(7).plugin, nullptr);
    EXPECT_EQ(dialog_script::records().back().caption, L"Warning");

    // Clips and projects are not taken.
    file_source clip_row({4, L"/x.tessaro_clip", L"", false});
    EXPECT_FALSE(strip(1).name->can_drop(&clip_row, point(), false));

    // Files from another program: a slot file loads into the strip it is dropped on; other kinds,
    // and several files at once, go on to the window's own handler.
    slot(1).unload_plugin(false, true);
    EXPECT_TRUE(strip(1).name->take_files({test::w(dir / "slots" / "g.tessaro_slot")}));
    EXPECT_EQ(slot(1).plugin_name, test::gain_plugin);
    EXPECT_FALSE(strip(3).name->take_files({L"/x/song.tessaro_project"}));
    EXPECT_FALSE(strip(3).name->take_files({test::w(dir / "slots" / "g.tessaro_slot"), L"/x/b.tessaro_slot"}));
    EXPECT_EQ(slot(3).plugin, nullptr);
}

TEST_F(bar_fixture, program_files_of_the_slots_own_plugin_apply_without_reloading_it)
{
    ASSERT_TRUE(slot(1).load_plugin(working(), true));
    program_imp& program = *slot(1).current_program();
    program.capture(false);
    program.set_name(L"Warm");
    ASSERT_TRUE(program.save_file(test::w(dir / "warm")));
    const fs::path file = dir / "warm.test_plugin_working";
    ASSERT_TRUE(fs::exists(file));
    program.reset();
    slot(1).set_name(L"Mine");
    frame();

    // A file row whose extension is the plug-in's safe stem (in any case) is taken, and applied.
    file_source upper_case({3, test::w(dir / "copy.TEST_PLUGIN_WORKING"), L"", false});
    EXPECT_TRUE(strip(1).name->can_drop(&upper_case, point(), false));
    file_source row({3, test::w(file), L"", false});
    ASSERT_TRUE(strip(1).name->can_drop(&row, point(), false));
    strip(1).name->drop(&row, point(), false);
    EXPECT_EQ(slot(1).current_program()->name, L"Warm");
    // The same on a slot holding another plug-in is refused.
    ASSERT_TRUE(slot(2).load_plugin(test::gain_plugin, true));
    EXPECT_FALSE(strip(2).name->can_drop(&row, point(), false));

    // A librarian label names the plug-in by its stem (an index rebuilt) or its file name (a
    // save): the slot holding that plug-in keeps it and its settings; another one is loaded.
    for (const std::wstring& named :
         {std::wstring(L"test_plugin_working"), std::wstring(L"Test_Plugin_Working.so")}) {
        slot(1).current_program()->reset();
        file_source label_row({3, test::w(file), named, true});
        strip(1).name->drop(&label_row, point(), false);
        EXPECT_EQ(slot(1).slot_name, L"Mine") << "the plug-in was loaded again for " << to_utf8(named);
        EXPECT_EQ(slot(1).current_program()->name, L"Warm");
    }
    file_source label_row({3, test::w(file), working(), true});
    strip(2).name->drop(&label_row, point(), false);
    EXPECT_EQ(slot(2).plugin_name, working());
    EXPECT_EQ(slot(2).current_program()->name, L"Warm");
}

// The rack with four plug-ins loaded, one of them with a stored program, for the test artefacts.
TEST_F(bar_fixture, rack_with_four_plugins)
{
    for (int n = 0; n < 4; ++n)
        ASSERT_TRUE(slot(n).load_plugin(n % 2 ? filter : test::gain_plugin, true));
    slot(1).current_program()->capture(false);
    track().select_slot(1);
    project().rebuild_track_order_locked();
    frame();
    for (int n = 0; n < 4; ++n)
        EXPECT_FALSE(strip(n).name->text().empty()) << n;
    save_bar("rack_four_plugins");
}

TEST_F(bar_fixture, a_file_dropped_onto_a_full_track_is_refused_with_a_message)
{
    for (int n = 0; n < 8; ++n)
        ASSERT_TRUE(slot(n).load_plugin(n == 3 ? filter : test::gain_plugin, true));
    EXPECT_EQ(free_slot_for_drop(app.get(), track()), -1);
    ASSERT_FALSE(dialog_script::records().empty());
    EXPECT_EQ(dialog_script::records().back().kind, "message");
    EXPECT_EQ(slot(7).plugin_name, test::gain_plugin);
    slot(3).unload_plugin(false, true);
    EXPECT_EQ(free_slot_for_drop(app.get(), track()), 3);
}
