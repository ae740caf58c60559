// The browser page and its file pages in the main window without a display: every kind lists the
// files the program saved, a double click loads them into the current track, slot or clip, the
// commands save where the librarian finds the file, and files dropped on the window load by their
// extensions.
#include "builtin_plugin_ids.h"
#include "main_window_fixture.h"

#include "app/manager.h"
#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"
#include "gui/main/gui_browser.h"
#include "gui/main/gui_browser_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/gui_plugin.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/main/gui_plugin_load.h"
#include "gui/main/gui_pluginbar.h"
#include "gui/main/gui_pluginbar_imp.h"
#include "gui/main/gui_treeitem.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "platform/globals.h"

#include <fstream>

using namespace tessaro;
using tessaro::test::main_window_fixture;

namespace
{


struct browser_fixture : main_window_fixture {
    gui_browser_imp& browser() { return root().browser->imp_browser(); }

    // One file of each kind, written by the program's own save functions.
    void save_one_of_each()
    {
        track_imp& t = track();
        ASSERT_TRUE(t.slot(0).load_plugin(test::gain_plugin, true));
        t.slot(0).program_at(0)->capture(false);
        t.slot(0).program_at(0)->set_name(L"Warm");
        ASSERT_TRUE(t.slot(0).program_at(0)->save_file(path("programs/Warm")));
        ASSERT_TRUE(t.slot(0).save_file(path("slots/Gain.Slot.tessaro_slot")));
        t.clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
        t.clip(0).set_name(L"Riff");
        ASSERT_TRUE(t.clip(0).save_file(path("clips/Riff.tessaro_clip")));
        ASSERT_TRUE(t.clip(0).export_midi_file(path("midis/Riff.mid")));
        t.set_name(L"Lead");
        ASSERT_TRUE(t.save_file(path("tracks/Lead.tessaro_track")));
        ASSERT_TRUE(project().save_file(path("projects/Song.tessaro_project")));
        project().reset(true);
        frames();
    }

    // The names the file page of the kind shows, in order.
    std::vector<std::wstring> listed(int kind)
    {
        std::vector<std::wstring> out;
        filetree& t = browser().file_page(kind)->tree();
        for (int r = 0; r < t.row_count(); ++r)
            out.push_back(t.row_node(r)->entry.name);
        return out;
    }
    int row_of(int kind, const std::wstring& name)
    {
        const std::vector<std::wstring> names = listed(kind);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int(i);
        return -1;
    }
};

} // namespace

TEST(gui_file, only_a_cancel_answer_is_refused)
{
    struct row {
        const wchar_t* text;
        bool accepted;
    };
    for (row r : {row{L"IDCANCEL", false}, row{L"", true}, row{L"idcancel", true}, row{L" ", true},
                  row{L"/tmp/a.mid", true}})
        EXPECT_EQ(is_dialog_accepted(r.text), r.accepted) << to_utf8(r.text);
}

TEST_F(browser_fixture, a_file_page_clamps_its_group_and_keeps_its_tree_without_groups)
{
    open_window(0);
    gui_file page(app.get());
    settings_imp& s = *app->imp->settings->imp;
    page.set_folder_kind(1);
    EXPECT_EQ(page.tree().root_path(), path("tracks"));

    // A kind without groups selects nothing and keeps the tree where it was.
    s.folder_lists[5].clear();
    gui_file fresh(app.get());
    fresh.set_folder_kind(5);
    EXPECT_EQ(fresh.tree().root_path(), L"");
    EXPECT_GT(fresh.tree().row_count(), 0) << "the drives";
    page.set_folder_kind(5);
    page.select_group(3);
    EXPECT_EQ(page.tree().root_path(), path("tracks"));

    // A chosen entry beyond the list selects the last group, a negative one the first.
    s.chosen_folders[4] = 7;
    page.set_folder_kind(4);
    EXPECT_EQ(page.tree().root_path(), path("clips"));
    s.chosen_folders[4] = -3;
    page.set_folder_kind(4);
    EXPECT_EQ(page.tree().root_path(), path("none"));
    EXPECT_EQ(s.chosen_folders[4], 0);
}

TEST_F(browser_fixture, every_kind_lists_its_saved_files_and_a_double_click_loads_them)
{
    save_one_of_each();
    std::filesystem::create_directories(folder.dir / "tracks" / "Live.Set");
    open_window(0);
    struct kind_row {
        int kind;
        std::wstring file;
        const char* shot;
    };
    for (const kind_row& k :
         {kind_row{0, L"Song.tessaro_project", "browser_projects"},
          kind_row{1, L"Lead.tessaro_track", "browser_tracks"},
          kind_row{2, L"Gain.Slot.tessaro_slot", "browser_slots"},
          kind_row{4, L"Riff.tessaro_clip", "browser_clips"}, kind_row{6, L"Riff.mid", "browser_midis"}}) {
        browser().select_kind(k.kind);
        frames(2);
        EXPECT_EQ(root().view_slots[0], k.kind);
        EXPECT_EQ(browser().pages->selected_index(), k.kind);
        EXPECT_NE(row_of(k.kind, k.file), -1) << to_utf8(k.file);
        shot(k.shot);
    }
    // Folders are listed first; a dotted name shows without its last part, as files do.
    EXPECT_EQ(listed(1), (std::vector<std::wstring>{L"Live.Set", L"Lead.tessaro_track"}));
    browser().select_kind(1);
    frames(2);
    gui_file& tracks = *browser().track_page;
    std::vector<std::wstring> shown;
    for (int r = 0; r < tracks.tree().rows().child_count(); ++r) {
        auto* row = dynamic_cast<gui_treeitem*>(tracks.tree().rows().child_at(r));
        ASSERT_NE(row, nullptr);
        shown.push_back(row->name()->text());
        if (r == 1) {
            EXPECT_EQ(row->file_kind(), 1);
            EXPECT_EQ(row->path(), path("tracks/Lead.tessaro_track"));
        }
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Live", L"Lead"}));

    // Double clicks: the track goes into the next empty track, the slot into the next empty slot,
    // the clip into the next empty clip, the MIDI file too.
    project().select_track(0);
    ASSERT_TRUE(track().slot(0).load_plugin(test::gain_plugin, true));
    browser().track_page->open_row(row_of(1, L"Lead.tessaro_track"));
    EXPECT_EQ(project().current_track_index.load(), 1);
    EXPECT_EQ(track().name, L"Lead");
    EXPECT_EQ(track().slot(0).plugin_name, test::gain_plugin);

    browser().select_kind(2);
    frames();
    browser().slot_page->open_row(row_of(2, L"Gain.Slot.tessaro_slot"));
    EXPECT_EQ(track().selected_slot.load(), 1);
    EXPECT_EQ(track().slot(1).plugin_name, test::gain_plugin);

    browser().select_kind(4);
    frames();
    browser().clip_page->open_row(row_of(4, L"Riff.tessaro_clip"));
    EXPECT_EQ(track().current_clip.load(), 1);
    EXPECT_EQ(track().clip(1).name, L"Riff");
    browser().select_kind(6);
    frames();
    browser().midi_page->open_row(row_of(6, L"Riff.mid"));
    EXPECT_EQ(track().current_clip.load(), 2);
    EXPECT_EQ(track().clip(2).events.size(), 1u);

    // Programs list only the files of the selected slot's plug-in.
    browser().select_kind(3);
    frames(2);
    EXPECT_EQ(listed(3), (std::vector<std::wstring>{L"Warm.plugin_audio_gain"}));
    shot("browser_programs");
    track().slot(1).program_at(0)->reset();
    track().slot(1).current_program_index = 0;
    browser().program_page->open_row(0);
    EXPECT_EQ(track().slot(1).program_at(0)->name, L"Warm");
    track().select_slot(5);
    app->imp->post_change(4);
    frames(2);
    EXPECT_TRUE(listed(3).empty());
    EXPECT_FALSE(browser().open->is_enabled());
    shot("browser_programs_empty_slot");
}

TEST_F(browser_fixture, the_buttons_follow_the_kind_and_save_where_the_librarian_finds_the_file)
{
    open_window(0);
    browser().select_kind(5);
    frames(2);
    EXPECT_EQ(browser().open->text(), L"Load");
    EXPECT_EQ(browser().refresh_label->text(), L"Rescan");
    EXPECT_EQ(root().view_slots[1], 0) << "the librarian keeps its kind";
    EXPECT_GT(browser().plugin_page->row_count(), 0) << "the built-in components";
    shot("browser_plugins");
    browser().select_kind(6);
    frames(2);
    EXPECT_EQ(browser().open->text(), L"Import");
    EXPECT_EQ(root().view_slots[1], 0);

    // A track that is not in use cannot be saved; once named it can, and Save asks for a file.
    browser().select_kind(1);
    frames(2);
    EXPECT_FALSE(browser().save->is_enabled());
    track().set_name(L"Keys");
    track().keywords.insert(L"groovy");
    app->imp->post_change(9);
    frames(2);
    ASSERT_TRUE(browser().save->is_enabled());
    dialog_script::add_answer(1, path("tracks/Keys"));
    browser().save->on_mouse(mouse_left_click, point(1, 1));
    frames(2);
    ASSERT_TRUE(std::filesystem::exists(folder.dir / "tracks" / "Keys.tessaro_track"));
    EXPECT_EQ(browser().info->text(), L"Keys");
    bool found = false;
    for (const manager::search_hit& hit : app->imp->manager->search(manager::track, {L"groovy"}))
        found |= hit.path == path("tracks/Keys.tessaro_track");
    EXPECT_TRUE(found);
    // The saved-track change reads the tree again.
    EXPECT_NE(row_of(1, L"Keys.tessaro_track"), -1);

    // The info button edits the current object's info text; a cancel keeps it.
    dialog_script::add_answer(1, L"new words");
    browser().edit_info();
    EXPECT_EQ(track().info, L"new words");
    dialog_script::add_answer(0);
    browser().edit_info();
    EXPECT_EQ(track().info, L"new words");
    EXPECT_EQ(dialog_script::records().back().caption, L"Track Info");
}

// The slot menu rescans the registry when its folders changed; the plug-in list shown meanwhile
// must not read the nodes that rescan freed, and shows the new tree with its open folders.
TEST_F(browser_fixture, the_plugin_list_follows_a_rescan_made_elsewhere)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder.dir / "vst");
    for (int i = 0; i < 40; ++i)
        std::ofstream(folder.dir / "vst" / ("synth" + std::to_string(100 + i) + ".so")) << "x";
    app->imp->settings->imp->folder_lists[settings::vst_folder] = {{L"Mine", path("vst")}};
    open_window(0);
    browser().select_kind(5);
    frames(2);
    gui_plugin_load& page = *browser().plugin_page;
    auto names = [&] {
        std::vector<std::wstring> out;
        bar& rows = page.tree().rows();
        for (int i = 0; i < rows.child_count(); ++i)
            out.push_back(dynamic_cast<gui_treeitem*>(rows.child_at(i))->name()->text());
        return out;
    };
    ASSERT_EQ(names().at(0), L"Mine");
    dynamic_cast<gui_treeitem*>(page.tree().rows().child_at(0))
        ->name()
        ->on_mouse(mouse_left_click, point(2, 2));
    frames();
    ASSERT_EQ(page.row_count(), 2 + 40) << "the folder, its 40 files and the built-in group";
    ASSERT_LT(page.tree().visible_rows(), page.row_count()) << "the list must scroll";

    fs::remove(folder.dir / "vst" / "synth100.so");
    app->imp->gear->imp->scan_plugins(true, {});
    page.tree().on_wheel(point(5, 5), 1);
    frames();
    EXPECT_EQ(page.row_count(), 2 + 39);
    EXPECT_EQ(page.tree().first_row(), 1);
    const std::vector<std::wstring> shown = names();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], L"synth101") << "the folder stays open";
    EXPECT_EQ(shown[1], L"synth102");
}

TEST_F(browser_fixture, dropped_files_load_by_extension_and_stop_where_they_must)
{
    save_one_of_each();
    open_window(0);
    project().select_track(0);
    root().load_dropped_files({path("tracks/Lead.tessaro_track"), path("slots/Gain.Slot.tessaro_slot"),
                               path("clips/Riff.tessaro_clip"), path("midis/Riff.mid"),
                               path("programs/Warm.plugin_audio_gain"), path("notes.txt")});
    EXPECT_EQ(track().name, L"Lead");
    EXPECT_EQ(track().slot(1).plugin_name, test::gain_plugin);
    EXPECT_EQ(track().clip(1).name, L"Riff");
    EXPECT_EQ(track().clip(2).events.size(), 1u);

    // Only the first project of a drop loads.
    std::filesystem::copy_file(folder.dir / "projects" / "Song.tessaro_project",
                               folder.dir / "projects" / "Other.tessaro_project");
    root().load_dropped_files({path("projects/Song.tessaro_project"), path("projects/Other.tessaro_project"),
                               path("tracks/Lead.tessaro_track")});
    EXPECT_EQ(project().file_path, path("projects/Song.tessaro_project"));
    EXPECT_EQ(project().track_at(1).name, L"");

    // Twelve plug-in libraries that cannot load: the ninth is the last one tried.
    std::vector<std::wstring> libraries;
    for (int i = 0; i < 12; ++i)
        libraries.push_back(path("missing" + std::to_string(i) + ".so"));
    const std::size_t before = dialog_script::records().size();
    root().load_dropped_files(libraries);
    EXPECT_EQ(dialog_script::records().size() - before, 9u);
}

TEST_F(browser_fixture, a_slot_row_dragged_onto_a_slot_strip_loads_there)
{
    save_one_of_each();
    open_window(0);
    browser().select_kind(2);
    frames(2);
    auto* row = dynamic_cast<gui_treeitem*>(browser().slot_page->tree().rows().child_at(0));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->path(), path("slots/Gain.Slot.tessaro_slot"));
    gui_plugin_imp& strip = root().slot_bar->imp_bar().strips.at(3)->imp_plugin();
    ASSERT_NE(strip.name, nullptr);
    auto centre = [](widget* w) {
        const point at = w->imp().absolute_position();
        return point(at.x + w->width() / 2, at.y + w->height() / 2);
    };
    const point from = centre(row->name()), to = centre(strip.name);
    dialog_imp& d = gui->main->imp();
    for (auto [kind, at] : {std::pair{int(mouse_move), from}, std::pair{int(mouse_left_down), from},
                            std::pair{int(mouse_move), point(from.x, from.y + 4)},
                            std::pair{int(mouse_move), to}, std::pair{int(mouse_left_up), to}}) {
        d.dispatch_mouse(kind, at, 0);
        frames();
    }
    EXPECT_EQ(track().slot(3).plugin_name, test::gain_plugin);
    EXPECT_EQ(track().slot(3).file_path, path("slots/Gain.Slot.tessaro_slot"));
    shot("browser_slot_dropped_on_strip");
}

// The Plugins tab scans once on its first visit after the folders changed, each progress text in a
// frame of its own, restores the arrow cursor, opens and closes folders and loads a double-clicked
// plug-in into the selected slot; an empty registry shows the rescan hint.
TEST_F(browser_fixture, the_plugins_tab_scans_once_opens_folders_and_loads_on_double_click)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder.dir / "vst");
    std::ofstream(folder.dir / "vst" / "lead.so") << "x";
    app->imp->settings->imp->folder_lists[settings::vst_folder] = {{L"Mine", path("vst")}};
    gear_imp& registry = *app->imp->gear->imp;
    app->imp->gear->set_changed();
    open_window(0);
    const unsigned before = registry.tree_version;
    browser().select_kind(5);
    frames(2);
    gui_plugin_load& page = *browser().plugin_page;
    EXPECT_FALSE(registry.changed);
    EXPECT_EQ(registry.tree_version, before + 1) << "one scan";
    EXPECT_EQ(page.shown_tab(), 1);
    EXPECT_EQ(globals::get().cursor_kind, 0) << "the arrow is back";
    browser().select_kind(0);
    frames(2);
    browser().select_kind(5);
    frames(2);
    EXPECT_EQ(registry.tree_version, before + 1) << "no second scan";

    auto row = [&](const std::wstring& name) -> gui_treeitem* {
        bar& rows = page.tree().rows();
        for (int i = 0; i < rows.child_count(); ++i)
            if (auto* item = dynamic_cast<gui_treeitem*>(rows.child_at(i));
                item && item->name()->text() == name)
                return item;
        return nullptr;
    };
    ASSERT_EQ(page.row_count(), 2) << "the folder and the built-in group";
    ASSERT_NE(row(L"Mine"), nullptr);
    row(L"Mine")->name()->on_mouse(mouse_left_click, point(2, 2));
    frames();
    EXPECT_EQ(page.row_count(), 3);
    EXPECT_NE(row(L"lead"), nullptr);
    row(L"Mine")->expander()->on_mouse(mouse_left_click, point(2, 2));
    frames();
    EXPECT_EQ(page.row_count(), 2);
    row(L"Built-in Components")->name()->on_mouse(mouse_left_click, point(2, 2));
    frames();
    row(L"MIDI")->name()->on_mouse(mouse_left_click, point(2, 2));
    frames();
    shot("browser_plugins_open");
    ASSERT_NE(row(L"MIDI Thru"), nullptr);
    track().select_slot(4);
    app->imp->settings->set_flag(3, false);
    row(L"MIDI Thru")->name()->on_mouse(mouse_left_press, point(2, 2));
    row(L"MIDI Thru")->name()->on_mouse(mouse_left_double_click, point(2, 2));
    frames();
    const int loaded = track().selected_slot;
    EXPECT_EQ(track().slot(loaded).plugin_name, L"\\plugin_midi_thru");

    // No registry tree at all: the hint.
    registry.tree.children.clear();
    ++registry.tree_version;
    page.rebuild();
    frames();
    EXPECT_EQ(page.shown_tab(), 0);
    EXPECT_EQ(page.message().text(), L"Click on Rescan to scan for plugins!");
    shot("browser_plugins_empty");
}
