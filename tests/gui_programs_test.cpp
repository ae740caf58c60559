// The programs page in the main window without a display: store, recall, lock, swap by drag,
// program files dropped from the browser, the page menu with the bank save, and the import of a
// VST 2 plug-in's presets.
#include "builtin_plugin_ids.h"
#include "main_window_fixture.h"

#include "core/plugins/plugin_interface.h"
#include "gui/main/gui_browser.h"
#include "gui/main/gui_browser_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/gui_plugin_programs.h"
#include "gui/main/gui_plugin_programs_imp.h"
#include "gui/main/gui_treeitem.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/view.h"
#include "platform/lock.h"
#include "platform/text.h"
#include "platform/window.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace tessaro;
using tessaro::test::main_window_fixture;
namespace fs = std::filesystem;

namespace
{


struct programs_fixture : main_window_fixture {
    gui_plugin_programs_imp& page() { return root().plugin_programs->imp_programs(); }
    plugin_imp& slot() { return track().selected_slot_ref(); }
    plugin_interface& plugin() { return *slot().plugin; }

    void with_gain()
    {
        ASSERT_TRUE(slot().load_plugin(test::gain_plugin, true));
        app->imp->post_change(4);
        frames(2);
    }
    // The gain on the page's slot with its first count programs stored and named P0, P1 and so on.
    void with_named_programs(int count)
    {
        open_window(13);
        with_gain();
        for (int i = 0; i < count; ++i) {
            slot().program_at(i)->capture(false);
            slot().program_at(i)->set_name(L"P" + std::to_wstring(i));
        }
    }
    // The shown row widgets of program i: its button and its name label.
    widget* row_widget(int i)
    {
        const int r = i - page().list->first_row();
        return r >= 0 && r < page().list->rows().child_count() ? page().list->rows().child_at(r) : nullptr;
    }
    image* button(int i) { return dynamic_cast<image*>(row_widget(i)->child_at(0)); }
    label* name(int i) { return dynamic_cast<label*>(row_widget(i)->child_at(1)); }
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
        const point at = centre(w);
        mouse(mouse_move, at);
        mouse(right ? mouse_right_down : mouse_left_down, at);
        mouse(right ? mouse_right_up : mouse_left_up, at);
    }
    void drag(widget* from, widget* to)
    {
        const point a = centre(from), b = centre(to);
        mouse(mouse_move, a);
        mouse(mouse_left_down, a);
        mouse(mouse_move, point(a.x, a.y + 4));
        mouse(mouse_move, b);
        mouse(mouse_left_up, b);
    }
};

} // namespace

TEST_F(programs_fixture, an_empty_slot_disables_the_page_and_rows_show_numbers_or_names)
{
    open_window(13);
    EXPECT_FALSE(root().plugin_programs->is_enabled());
    track().select_slot(2);
    app->imp->post_change(4);
    frames(2);
    EXPECT_EQ(page().header->text(), L"Slot 3");
    shot("programs_empty_slot");
    with_gain();
    EXPECT_TRUE(root().plugin_programs->is_enabled());
    EXPECT_EQ(name(4)->text(), L"005");
    slot().program_at(1)->capture(false);
    slot().program_at(1)->set_name(L"Soft");
    app->imp->post_change(5);
    frames(2);
    EXPECT_EQ(name(1)->text(), L"Soft");
    EXPECT_TRUE(button(1)->is_selected()) << "stored";
    EXPECT_FALSE(button(2)->is_selected());
    EXPECT_TRUE(name(0)->is_selected()) << "current";

    // Stepping wraps at both ends.
    page().step_program(-1);
    EXPECT_EQ(slot().current_program_index.get(), 127);
    page().step_program(+1);
    EXPECT_EQ(slot().current_program_index.get(), 0);
    shot("programs_gain");
}

TEST_F(programs_fixture, store_recall_lock_and_swap_by_drag)
{
    open_window(13);
    with_gain();
    // Store into program 3 with its row button, change a parameter, recall with the name.
    plugin().set_parameter(0, 0.25f);
    click(button(3));
    EXPECT_EQ(slot().current_program_index.get(), 3);
    EXPECT_TRUE(slot().program_at(3)->stored);
    plugin().set_parameter(0, 0.75f);
    click(name(0));
    click(name(3));
    EXPECT_FLOAT_EQ(plugin().get_parameter(0), 0.25f);
    EXPECT_EQ(root().view_slots[0], 3) << "the browser switches to programs";

    // A right click locks it; a locked program refuses a store, by the button and by a call.
    click(button(3), true);
    EXPECT_TRUE(slot().program_at(3)->locked);
    EXPECT_FALSE(button(3)->imp().has(flag_left));
    plugin().set_parameter(0, 0.5f);
    click(button(3));
    page().store_program(3);
    click(name(3));
    EXPECT_FLOAT_EQ(plugin().get_parameter(0), 0.25f);
    shot("programs_locked");
    // A program never stored takes no right click.
    EXPECT_FALSE(button(6)->imp().has(flag_right));

    // Dragging program 3's name onto program 6 swaps the two and recalls 6.
    slot().program_at(3)->set_name(L"Quarter");
    plugin().set_parameter(0, 0.9f);
    drag(name(3), name(6));
    EXPECT_EQ(slot().program_at(6)->name, L"Quarter");
    EXPECT_FALSE(slot().program_at(3)->stored);
    EXPECT_EQ(slot().current_program_index.get(), 6);
    EXPECT_FLOAT_EQ(plugin().get_parameter(0), 0.25f);
}

TEST_F(programs_fixture, program_files_dropped_from_the_browser_load_only_for_their_plug_in)
{
    open_window(0);
    with_gain();
    plugin().set_parameter(0, 0.4f);
    slot().program_at(0)->capture(false);
    ASSERT_TRUE(slot().program_at(0)->save_file(path("programs/Forty")));
    fs::copy_file(folder.dir / "programs" / "Forty.plugin_audio_gain",
                  folder.dir / "programs" / "Other.some_synth");
    gui_browser_imp& b = root().browser->imp_browser();
    b.select_kind(3);
    frames(2);
    auto row_named = [&](const std::wstring& stem) -> widget* {
        bar& rows = b.program_page->tree().rows();
        for (int r = 0; r < rows.child_count(); ++r)
            if (auto* item = dynamic_cast<gui_treeitem*>(rows.child_at(r));
                item && item->name()->text() == stem)
                return item->name();
        return nullptr;
    };
    ASSERT_NE(row_named(L"Forty"), nullptr);
    ASSERT_EQ(row_named(L"Other"), nullptr) << "the browser lists the slot's plug-in's programs only";
    gui_treeitem foreign;
    foreign.set_file(3, path("programs/Other.some_synth"));
    EXPECT_FALSE(page().can_drop(foreign.name(), 5));
    gui_treeitem clip_row;
    clip_row.set_file(4, path("programs/Forty.plugin_audio_gain"));
    EXPECT_FALSE(page().can_drop(clip_row.name(), 5));
    plugin().set_parameter(0, 0.8f);
    drag(row_named(L"Forty"), name(5));
    EXPECT_TRUE(slot().program_at(5)->stored);
    EXPECT_EQ(slot().current_program_index.get(), 5);
    EXPECT_FLOAT_EQ(plugin().get_parameter(0), 0.4f);
}

// Every stored program is written, one without a name under the number the list shows; names
// that would give one file get " (2)", " (3)", and what a name cannot hold in a path becomes "-".
TEST_F(programs_fixture, the_page_menu_saves_a_bank_with_one_file_per_stored_program)
{
    open_window(13);
    with_gain();
    const std::pair<int, const wchar_t*> named[] = {{0, L"Pad"}, {1, L"Pad"}, {2, L"Lead"}, {3, L""},
                                                    {4, L"A/B"}, {5, L"Pad"}, {6, L"004"},  {7, L""}};
    for (const auto& [i, text] : named) {
        plugin().set_parameter(0, 0.1f * float(i));
        slot().program_at(i)->capture(false);
        slot().program_at(i)->set_name(text);
    }
    slot().program_at(9)->set_name(L"Never stored");
    // Three items for a built-in: program changes thru, save all, reset all.
    dialog_script::add_answer(0);
    page().page_menu();
    ASSERT_EQ(dialog_script::records().back().items.size(), 3u);
    EXPECT_TRUE(slot().program_changes_thru.get());

    const std::size_t asked = dialog_script::records().size();
    dialog_script::add_answer(1);
    dialog_script::add_answer(1, L"My.Bank");
    page().page_menu();
    ASSERT_EQ(dialog_script::records().size(), asked + 2) << "a menu and the name; no message";
    EXPECT_EQ(dialog_script::records().back().caption, L"Save all Programs as Bank");
    const fs::path bank = folder.dir / "programs" / "My_Bank.plugin_audio_gain";
    ASSERT_TRUE(fs::is_directory(bank));
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(bank))
        files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"Pad.plugin_audio_gain", "Pad (2).plugin_audio_gain",
                                            "Pad (3).plugin_audio_gain", "Lead.plugin_audio_gain",
                                            "004.plugin_audio_gain", "A-B.plugin_audio_gain",
                                            "004 (2).plugin_audio_gain", "008.plugin_audio_gain"}));
    // Each file holds its own program: read back, it gives the value and the name it was stored with.
    struct written {
        const char* file;
        int program;
        const wchar_t* name;
    };
    for (const written& w :
         {written{"Pad.plugin_audio_gain", 0, L"Pad"}, written{"Pad (2).plugin_audio_gain", 1, L"Pad"},
          written{"Pad (3).plugin_audio_gain", 5, L"Pad"}, written{"004.plugin_audio_gain", 3, L""},
          written{"004 (2).plugin_audio_gain", 6, L"004"}, written{"008.plugin_audio_gain", 7, L""}}) {
        SCOPED_TRACE(w.file);
        ASSERT_TRUE(slot().program_at(20)->load_file(from_utf8((bank / w.file).string())));
        EXPECT_FLOAT_EQ(slot().program_at(20)->values.at(0).real, 0.1f * float(w.program));
        EXPECT_EQ(slot().program_at(20)->name, w.name);
        EXPECT_EQ(slot().program_at(w.program)->path, from_utf8((bank / w.file).string()));
    }

    // A cancelled name writes nothing.
    dialog_script::add_answer(1);
    dialog_script::add_answer(0);
    page().page_menu();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.dir / "programs"), fs::directory_iterator()), 1);

    // Reset all.
    dialog_script::add_answer(2);
    page().page_menu();
    EXPECT_FALSE(slot().program_at(0)->stored);
    EXPECT_EQ(slot().current_program_index.get(), 0);
}

// With no stored program there is nothing to write: the command says so at once, without asking
// for a bank name or making a folder.
TEST_F(programs_fixture, saving_all_programs_of_a_slot_without_stored_programs_says_so_and_makes_no_folder)
{
    open_window(13);
    with_gain();
    slot().program_at(2)->set_name(L"Named, never stored");
    const fs::path programs = folder.dir / "programs";
    const std::set<fs::path> before = test::entries_below(programs);
    dialog_script::add_answer(1);
    dialog_script::add_answer(1, L"Empty Bank");
    page().page_menu();
    ASSERT_EQ(dialog_script::records().size(), 2u) << "the menu and one message; no name asked";
    EXPECT_TRUE(test::is_message(dialog_script::records()[1], L"Save Error",
                                 L"The slot has no stored programs to save."));
    EXPECT_EQ(test::entries_below(programs), before);
    EXPECT_FALSE(fs::exists(programs / "Empty Bank.plugin_audio_gain"));
}

TEST_F(programs_fixture, a_bank_save_writes_its_files_after_leaving_the_project_lock)
{
    with_named_programs(40);
    const fs::path bank = folder.dir / "programs" / "watched";
    fs::create_directories(bank);
    // A watcher tries the project lock as the first file appears in the folder, as the engine
    // would in its next block.
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, bank.c_str(), IN_CREATE), 0);
    std::atomic<int> free_at_first_write{-1};
    std::thread watcher([&] {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return;
        lock_scope attempt(*project().project_lock, std::try_to_lock);
        free_at_first_write = attempt.owns() ? 1 : 0;
    });
    EXPECT_EQ(save_program_bank(app.get(), slot(), from_utf8(bank.string())), 40);
    watcher.join();
    close(fd);
    EXPECT_EQ(free_at_first_write.load(), 1);
}

// A bank save whose file for one program cannot be written leaves that program with the file it had,
// so that its Save still goes there; the programs written take their new files.
TEST_F(programs_fixture, a_bank_save_leaves_a_program_whose_file_failed_with_its_own_file)
{
    with_named_programs(2);
    program_imp& second = *slot().program_at(1);
    ASSERT_TRUE(second.save_file(folder.file("second")));
    const std::wstring own = second.path;
    const fs::path bank = folder.dir / "programs" / "blocked";
    // A folder where the second program's file would go: its rename fails.
    fs::create_directories(bank / to_utf8(path_file_name(second.file_name(L"P1"))));
    EXPECT_EQ(save_program_bank(app.get(), slot(), from_utf8(bank.string())), 1);
    EXPECT_EQ(slot().program_at(0)->path, slot().program_at(0)->file_name(from_utf8((bank / "P0").string())));
    EXPECT_EQ(second.path, own);
}

TEST_F(programs_fixture, the_presets_of_a_vst_plug_in_are_imported_from_the_page_menu)
{
    const fs::path test_vst =
        fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so";
    const fs::path mverb = "/usr/lib/vst/MVerb-vst.so";
    settings_imp& s = *app->imp->settings->imp;
    s.folder_lists[10] = {{L"Test", from_utf8(test_vst.parent_path().string())},
                          {L"System", L"/usr/lib/vst"}};
    open_window(13);
    for (const fs::path& library : {test_vst, mverb}) {
        SCOPED_TRACE(library.string());
        if (!fs::exists(library)) {
            ADD_FAILURE() << "missing " << library;
            continue;
        }
        slot().unload_plugin(false, true);
        ASSERT_TRUE(slot().load_plugin(from_utf8(library.string()), true));
        ASSERT_NE(slot().vst_programs(), nullptr);
        app->imp->post_change(4);
        frames(2);
        const int count = std::min(slot().vst_programs()->program_count(), 128);
        ASSERT_GT(count, 0);
        // Five items for a VST 2 plug-in; item 3 imports every preset.
        dialog_script::add_answer(3);
        page().page_menu();
        EXPECT_EQ(dialog_script::records().back().items.size(), 5u);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(slot().program_at(i)->stored) << i;
            EXPECT_EQ(slot().program_at(i)->name,
                      safe_path_component(slot().vst_programs()->program_name(i)));
        }
        // Extended mode is shown checked while bank mode is off, and choosing it flips bank mode.
        EXPECT_EQ(dialog_script::records().back().items[4][0], L'x');
        dialog_script::add_answer(4);
        page().page_menu();
        EXPECT_TRUE(slot().bank_mode.get());
        app->imp->post_change(5);
        frames(2);
        shot(library == mverb ? "programs_mverb_presets" : "programs_test_vst_presets");
    }
}

TEST_F(programs_fixture, the_program_menu_renames_annotates_saves_opens_and_resets)
{
    open_window(13);
    with_gain();
    plugin().set_parameter(0, 0.3f);
    page().store_program(2);
    // Rename: the text becomes a valid file name; a cancel changes nothing.
    dialog_script::add_answer(0);
    dialog_script::add_answer(1, L"Deep: Bass");
    page().program_menu(2);
    EXPECT_EQ(slot().program_at(2)->name, L"Deep- Bass");
    EXPECT_EQ(dialog_script::records().back().caption, L"Rename Program");
    dialog_script::add_answer(0);
    dialog_script::add_answer(0);
    page().program_menu(2);
    EXPECT_EQ(slot().program_at(2)->name, L"Deep- Bass");
    dialog_script::add_answer(1);
    dialog_script::add_answer(1, L"low and round");
    page().program_menu(2);
    EXPECT_EQ(slot().program_at(2)->info, L"low and round");

    // Save of a program never saved asks for a name, proposing the program's name.
    dialog_script::add_answer(3);
    dialog_script::add_answer(1, path("programs/Deep"));
    page().program_menu(2);
    EXPECT_EQ(dialog_script::records().back().caption, L"Save Program As");
    EXPECT_TRUE(fs::exists(folder.dir / "programs" / "Deep.plugin_audio_gain"));
    // The menu lists the saved file; choosing it loads it into another program and recalls it.
    plugin().set_parameter(0, 0.9f);
    dialog_script::add_answer(-1, path("programs/Deep.plugin_audio_gain"));
    page().program_menu(7);
    EXPECT_TRUE(slot().program_at(7)->stored);
    EXPECT_EQ(slot().current_program_index.get(), 7);
    EXPECT_FLOAT_EQ(plugin().get_parameter(0), 0.3f);

    // An empty program greys what needs content; Reset empties a stored one.
    dialog_script::add_answer(-1);
    page().program_menu(9);
    const std::vector<std::wstring>& empty_items = dialog_script::records().back().items;
    EXPECT_NE(std::find(empty_items.begin(), empty_items.end(), L"*Save"), empty_items.end());
    dialog_script::add_answer(5);
    page().program_menu(2);
    EXPECT_FALSE(slot().program_at(2)->stored);
}
