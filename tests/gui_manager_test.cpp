// The librarian page in the main window without a display: type tabs and modes, classifying saved
// clips by their words and saving them, ranked search results and opening them, the keyword lists'
// Setup menus, and the database rebuild with its question, its skipped files and its failures.
#include "main_window_fixture.h"
#include "test_files.h"

#include "app/manager_imp.h"
#include "gui/project/gui_manager.h"
#include "gui/project/gui_manager_imp.h"
#include "gui/project/gui_manager_sub_filetype.h"
#include "gui/project/gui_manager_sub_wordlist.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/view.h"
#include "platform/globals.h"
#include "platform/key_event.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window_imp.h"

#include <algorithm>
#include <fstream>

using namespace tessaro;
using tessaro::test::main_window_fixture;
namespace fs = std::filesystem;

namespace
{

struct manager_page_fixture : main_window_fixture {
    gui_manager_imp& page() { return root().manager->imp_manager(); }
    gui_manager_sub_filetype& pane() { return page().pane(page().type); }
    manager_imp& librarian() { return *app->imp->manager->imp; }

    void refresh()
    {
        app->imp->post_change(change_librarian);
        frames(2);
    }
    // The window on the clip files' setup mode, where Rebuild is.
    void open_clip_setup()
    {
        open_window(1);
        page().select_type(manager::clip);
        page().set_mode(gui_manager_imp::setup_mode);
        refresh();
    }
    // The list (column) and index of a word in the current pane, or -1.
    std::pair<int, int> find_word(const std::wstring& word)
    {
        for (int k = 0; k < 4; ++k) {
            const auto& words = pane().lists[std::size_t(k)]->words;
            const auto at = std::find(words.begin(), words.end(), word);
            if (at != words.end())
                return {k, int(at - words.begin())};
        }
        return {-1, -1};
    }
    void click_word(const std::wstring& word)
    {
        const auto [k, i] = find_word(word);
        ASSERT_GE(k, 0) << to_utf8(word);
        pane().lists[std::size_t(k)]->click_word(i);
        frames();
    }
    // The label of word i of list k as the view shows it.
    label* word_label(int k, int i)
    {
        view& v = *pane().lists[std::size_t(k)]->words_view;
        const int r = i - v.first_row();
        return dynamic_cast<label*>(v.rows().child_at(r)->child_at(0));
    }
    std::vector<std::pair<std::wstring, int>> results()
    {
        std::vector<std::pair<std::wstring, int>> out;
        for (const auto& hit : pane().results)
            out.push_back({path_stem(hit.path), hit.count});
        return out;
    }
    // A clip with one note saved as clips/<name>.tessaro_clip by the program.
    std::wstring save_clip(int n, const std::string& name)
    {
        track().select_clip(n);
        track().clip(n).insert_event(0, midi_event(0x90, 60 + n, 100, 240));
        const std::wstring p = path("clips/" + name + ".tessaro_clip");
        app->save_clip(p);
        return p;
    }
    std::vector<std::wstring> record_paths(manager::filetypes type)
    {
        std::vector<std::wstring> out;
        for (const auto& r : librarian().types[type].records)
            out.push_back(r.path);
        std::sort(out.begin(), out.end());
        return out;
    }
    const dialog_record* last_record(const std::string& kind)
    {
        const auto& all = dialog_script::records();
        for (auto r = all.rbegin(); r != all.rend(); ++r)
            if (r->kind == kind)
                return &*r;
        return nullptr;
    }

    // Three clips of the first track, classified with "bass" and "dark" on the page.
    std::vector<std::wstring> three_classified_clips()
    {
        open_window(1);
        page().select_type(manager::clip);
        page().set_mode(gui_manager_imp::setup_mode);
        frames();
        dialog_script::add_answer(0); // "Add Keywords"
        dialog_script::add_answer(1, L" Bass ; Dark;; ");
        pane().lists[0]->add_menu();
        std::vector<std::wstring> paths{save_clip(0, "one"), save_clip(1, "two"), save_clip(2, "three")};
        page().set_mode(gui_manager_imp::classify_mode);
        const std::vector<std::vector<std::wstring>> words{{L"bass"}, {L"bass", L"dark"}, {L"dark"}};
        for (int n = 0; n < 3; ++n) {
            track().select_clip(n);
            refresh();
            for (const std::wstring& w : words[std::size_t(n)])
                click_word(w);
            EXPECT_TRUE(page().save_button->is_enabled());
            page().save_button->on_mouse(mouse_left_click, point());
        }
        return paths;
    }
};

} // namespace

TEST_F(manager_page_fixture, type_tabs_follow_the_file_kind_and_save_only_in_classify_mode)
{
    open_window(1);
    refresh();
    EXPECT_TRUE(page().type_tabs[0]->is_selected());
    EXPECT_TRUE(page().search_button->is_selected());
    page().select_type(manager::clip);
    EXPECT_EQ(root().view_slots[0], 4);
    EXPECT_EQ(root().view_slots[1], 4);
    EXPECT_TRUE(page().type_tabs[4]->is_selected());
    EXPECT_FALSE(page().type_tabs[0]->is_selected());
    frames(2);
    // Another page switching slot 1 switches the librarian's type.
    app->set_view_value(1, 2);
    refresh();
    EXPECT_EQ(page().type, 2);
    EXPECT_EQ(root().view_slots[0], 2);

    page().select_type(manager::clip);
    refresh();
    // An empty clip has nothing to save; a never-saved clip has no name and cannot be classified.
    page().set_mode(gui_manager_imp::classify_mode);
    EXPECT_FALSE(page().save_button->is_enabled());
    EXPECT_FALSE(page().info_button->is_enabled());
    track().clip(0).insert_event(0, midi_event(0x90, 60, 100, 240));
    refresh();
    EXPECT_TRUE(page().save_button->is_enabled());
    EXPECT_TRUE(page().info_button->is_enabled());
    EXPECT_EQ(page().name_label->text(), L"");
    EXPECT_NE(pane().classify_text->text().find(L"The selected Clip cannot be classified yet."),
              std::wstring::npos);
    page().set_mode(gui_manager_imp::search_mode);
    EXPECT_FALSE(page().save_button->is_enabled());
    EXPECT_FALSE(page().rebuild_button->is_enabled());
    page().set_mode(gui_manager_imp::setup_mode);
    EXPECT_TRUE(page().rebuild_button->is_enabled());

    // The info button edits the clip's info; a cancel keeps it.
    dialog_script::add_answer(1, L"Warm bass");
    page().edit_info();
    EXPECT_EQ(track().clip(0).info, L"Warm bass");
    EXPECT_EQ(last_record("text")->caption, L"Clip Info");
    dialog_script::add_answer(0);
    page().edit_info();
    EXPECT_EQ(track().clip(0).info, L"Warm bass");
}

TEST_F(manager_page_fixture, classify_search_rank_and_open_results)
{
    const std::vector<std::wstring> paths = three_classified_clips();
    EXPECT_EQ(page().name_label->text(), L"three");
    EXPECT_EQ(pane().classify_text->text(), L"");
    // A saved clip's words are enabled and show its keywords.
    const auto [k, i] = find_word(L"dark");
    EXPECT_TRUE(word_label(k, i)->is_enabled());
    EXPECT_TRUE(word_label(k, i)->is_selected());
    shot("librarian_classify");
    track().select_clip(5);
    refresh();
    EXPECT_FALSE(word_label(k, i)->is_enabled()) << "never-saved clip";
    EXPECT_FALSE(page().save_button->is_enabled());

    page().set_mode(gui_manager_imp::search_mode);
    click_word(L"bass");
    EXPECT_EQ(results(), (std::vector<std::pair<std::wstring, int>>{{L"one", 1}, {L"two", 1}}));
    click_word(L"dark");
    EXPECT_EQ(results(),
              (std::vector<std::pair<std::wstring, int>>{{L"two", 2}, {L"one", 1}, {L"three", 1}}));
    pane().select_result(0);
    frames();
    shot("librarian_search");
    // The rank head shows its whole text, and the rank cells line up under it.
    auto& rank = dynamic_cast<label&>(*pane().results_view->parent()->child_at(0)->child_at(1));
    ASSERT_EQ(rank.text(), L"Rank");
    canvas measure(size(1, 1));
    const spacing4& pad = rank.imp().padding();
    EXPECT_GE(rank.width(), measure.text_extent(*rank.fonts()->normal, L"Rank").width + pad.left + pad.right);
    EXPECT_EQ(pane().results_view->rows().child_at(0)->child_at(1)->width(), rank.width());
    // The name labels stand for their files when dragged.
    auto* name = dynamic_cast<gui_manager_sub_filetype::name_label*>(
        pane().results_view->rows().child_at(0)->child_at(0));
    ASSERT_NE(name, nullptr);
    const dragged_file_info dragged = name->dragged();
    EXPECT_EQ(dragged.kind, 4);
    EXPECT_EQ(dragged.path, paths[1]);
    EXPECT_TRUE(dragged.librarian);

    // A deleted file is left out.
    fs::remove(to_utf8(paths[0]));
    click_word(L"dark");
    click_word(L"dark");
    EXPECT_EQ(results(), (std::vector<std::pair<std::wstring, int>>{{L"two", 2}, {L"three", 1}}));
    click_word(L"dark");
    click_word(L"bass");
    EXPECT_TRUE(pane().results.empty()) << "no word selected";

    // Opening: the next empty clip, or with Ctrl the selected one.
    click_word(L"dark");
    ASSERT_EQ(results().size(), 2u);
    track().select_clip(1);
    pane().open_result(1);
    EXPECT_EQ(track().current_clip, 3);
    EXPECT_EQ(track().clip(3).path, paths[2]);
    track().select_clip(7);
    ctrl = true;
    pane().open_result(0);
    EXPECT_EQ(track().current_clip, 7);
    EXPECT_EQ(track().clip(7).path, paths[1]);
}

TEST_F(manager_page_fixture, setup_menus_add_move_delete_and_retitle)
{
    open_clip_setup();
    EXPECT_TRUE(pane().lists[1]->add_button->imp().is_visible());
    dialog_script::add_answer(0);
    dialog_script::add_answer(1, L" Bass ; Lead");
    pane().lists[1]->add_menu();
    frames();
    EXPECT_EQ(pane().lists[1]->words, (std::vector<std::wstring>{L"bass", L"lead"}));
    EXPECT_EQ(last_record("text")->caption, L"Add Keywords");

    // A registered file carries "lead", so the index keeps it after the word leaves the columns.
    const std::wstring p = save_clip(0, "lead");
    librarian().add_file(L"", p, manager::clip, L"", {L"lead"});
    dialog_script::add_answer(3); // Move to column 2
    pane().lists[1]->word_menu(1);
    frames();
    EXPECT_EQ(last_record("menu")->items,
              (std::vector<std::wstring>{L"Delete", L"_Move to Keywords", L"Move to Keywords",
                                         L"Move to Keywords", L"Move to Keywords"}));
    EXPECT_EQ(pane().lists[1]->words, std::vector<std::wstring>{L"bass"});
    EXPECT_EQ(pane().lists[2]->words, std::vector<std::wstring>{L"lead"});
    dialog_script::add_answer(0); // Delete
    pane().lists[2]->word_menu(0);
    frames();
    for (auto* list : pane().lists)
        EXPECT_EQ(std::count(list->words.begin(), list->words.end(), L"lead"), 0);
    EXPECT_EQ(librarian().search(manager::clip, {L"lead"}).size(), 1u);

    // Change Title: a text renames the column, an empty one or a cancel changes nothing.
    dialog_script::add_answer(1);
    dialog_script::add_answer(1, L"Style");
    pane().lists[0]->add_menu();
    frames();
    EXPECT_EQ(pane().lists[0]->head->text(), L"Style");
    for (int answer : {1, 0}) {
        dialog_script::add_answer(1);
        dialog_script::add_answer(answer, L"");
        pane().lists[0]->add_menu();
        EXPECT_EQ(pane().lists[0]->head->text(), L"Style");
    }
    refresh();
    EXPECT_EQ(pane().statistics_text->text(),
              L"1\tFiles\n\n0\tProjects\n0\tTrack\n0\tSlots\n0\tPrograms\n1\tClips\n"
              L"\n\n1\tKeywords\n\n0\tProjects\n0\tTrack\n0\tSlots\n0\tPrograms\n1\tClips\n");
    shot("librarian_setup");
}

TEST_F(manager_page_fixture, rebuild_indexes_the_folders_names_skipped_files_and_resets_the_project)
{
    const std::vector<std::wstring> paths = three_classified_clips();
    // A copy made outside the program, and a damaged clip file.
    fs::copy_file(to_utf8(paths[1]), folder.dir / "clips" / "copy.tessaro_clip");
    {
        std::ofstream(folder.dir / "clips" / "broken.tessaro_clip") << "not a clip";
    }
    librarian().add_file(L"", path("clips/copy.tessaro_clip"), manager::project, L"", {L"x"});
    page().set_mode(gui_manager_imp::setup_mode);
    track().name = L"Lost";

    // Cancel stops at once.
    dialog_script::add_answer(2);
    page().rebuild_database();
    EXPECT_EQ(track().name, L"Lost");

    dialog_script::add_answer(0); // No
    page().rebuild_database();
    EXPECT_EQ(record_paths(manager::clip),
              (std::vector<std::wstring>{path("clips/copy.tessaro_clip"), paths[0], paths[2], paths[1]}));
    EXPECT_EQ(track().name, L"");
    EXPECT_TRUE(gui->main->root()->is_enabled());
    const dialog_record* told = last_record("message");
    ASSERT_NE(told, nullptr);
    EXPECT_NE(told->text.find(L"1 file could not be read"), std::wstring::npos) << to_utf8(told->text);
    EXPECT_NE(told->text.find(path("clips/broken.tessaro_clip")), std::wstring::npos);
    EXPECT_EQ(librarian().types[manager::project].records.size(), 1u) << "other types are kept";

    // An exception while the files are read: reported, the window and the cursor are restored.
    librarian().reading_file = [](const std::wstring&) { throw std::runtime_error("disk gone"); };
    dialog_script::add_answer(0);
    page().rebuild_database();
    librarian().reading_file = nullptr;
    const dialog_record* error = last_record("error");
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->text.find(L"disk gone"), std::wstring::npos);
    EXPECT_TRUE(gui->main->root()->is_enabled());
    EXPECT_EQ(globals::get().cursor_kind, 0);
}

TEST_F(manager_page_fixture, rebuild_with_yes_saves_first_and_a_failed_save_stops_it)
{
    open_clip_setup();
    track().name = L"Kept";

    // A never-saved project: a cancelled save dialog cancels the rebuild.
    dialog_script::add_answer(1);
    dialog_script::add_answer(0);
    page().rebuild_database();
    EXPECT_EQ(last_record("save_file")->caption, L"Save Project As");
    EXPECT_EQ(track().name, L"Kept");

    // A save that fails is reported with the file's name; nothing is reset.
    const std::wstring bad = path("missing/folder/song.tessaro_project");
    dialog_script::add_answer(1);
    dialog_script::add_answer(1, bad);
    page().rebuild_database();
    const dialog_record* error = last_record("error");
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->text.find(bad), std::wstring::npos);
    EXPECT_EQ(track().name, L"Kept");

    const std::wstring good = path("projects/song.tessaro_project");
    dialog_script::add_answer(1);
    dialog_script::add_answer(1, good);
    page().rebuild_database();
    EXPECT_TRUE(fs::exists(to_utf8(good)));
    EXPECT_EQ(track().name, L"");

    // The rebuild leaves a new project without a file: Save asks for a name and, cancelled, leaves
    // the saved project as it was.
    EXPECT_EQ(app->imp->project->file_path, L"");
    const std::string saved = test::read_file(to_utf8(good));
    dialog_script::add_answer(0);
    root().handle_key({key_control, 'S'});
    EXPECT_EQ(last_record("save_file")->caption, L"Save Project As");
    EXPECT_EQ(test::read_file(to_utf8(good)), saved);
}

// A rebuild answered No resets a saved project too: the title and the file go, and Save asks for a
// name instead of writing the empty project over the saved one.
TEST_F(manager_page_fixture, rebuild_with_no_leaves_a_project_without_file_and_save_asks_for_a_name)
{
    open_clip_setup();
    track().name = L"Lead";
    track().clip(0).insert_event(0, midi_event(0x90, 60, 100, 240));
    const std::wstring saved_path = path("projects/song.tessaro_project");
    ASSERT_TRUE(app->imp->project->save_file(saved_path));
    const std::string saved = test::read_file(to_utf8(saved_path));
    frames();
    ASSERT_EQ(gui->main->window::imp().title(), L"song - Tessaro");

    dialog_script::add_answer(0); // No
    page().rebuild_database();
    EXPECT_EQ(track().name, L"");
    EXPECT_EQ(app->imp->project->file_path, L"");
    frames();
    EXPECT_EQ(gui->main->window::imp().title(), L"Tessaro");

    // Ctrl+S asks as Save As does: cancelled, the saved file stays; answered, the new file is written.
    dialog_script::add_answer(0);
    root().handle_key({key_control, 'S'});
    const dialog_record* asked = last_record("save_file");
    ASSERT_NE(asked, nullptr) << "Save wrote the reset project without asking";
    EXPECT_EQ(asked->caption, L"Save Project As");
    EXPECT_EQ(test::read_file(to_utf8(saved_path)), saved);
    const std::size_t dialogs = dialog_script::records().size();
    const std::wstring other = path("projects/other.tessaro_project");
    dialog_script::add_answer(1, other);
    root().handle_key({key_control, 'S'});
    ASSERT_EQ(dialog_script::records().size(), dialogs + 1);
    EXPECT_EQ(dialog_script::records().back().caption, L"Save Project As");
    EXPECT_TRUE(fs::exists(to_utf8(other)));
    EXPECT_EQ(app->imp->project->file_path, other);
    EXPECT_EQ(test::read_file(to_utf8(saved_path)), saved);
}

TEST_F(manager_page_fixture, a_program_result_loads_its_plugin_first_unless_ctrl_finds_it_in_the_slot)
{
    open_window(1);
    plugin_imp& first = track().slot(0);
    ASSERT_TRUE(first.load_plugin(L"\\plugin_audio_gain", true));
    program_imp& program = *first.program_at(0);
    program.capture(false);
    program.keywords = {L"quiet"};
    ASSERT_TRUE(program.save_file(path("programs/Quiet.tessaro_program")));
    const std::wstring saved = program.path;
    const auto hits = librarian().search(manager::program, {L"quiet"});
    ASSERT_EQ(hits.size(), 1u);

    page().select_type(manager::program);
    page().set_mode(gui_manager_imp::search_mode);
    pane().reset_search();
    refresh();
    const auto [k, i] = find_word(L"quiet");
    ASSERT_GE(k, 0);
    pane().lists[std::size_t(k)]->click_word(i);
    ASSERT_EQ(pane().results.size(), 1u);

    // Without Ctrl: the plug-in goes into the next empty slot, then the program into it.
    track().select_slot(0);
    pane().open_result(0);
    EXPECT_EQ(track().selected_slot, 1);
    ASSERT_NE(track().slot(1).plugin, nullptr);
    EXPECT_EQ(track().slot(1).current_program()->path, saved);

    // With Ctrl and the plug-in already in the selected slot: only the program.
    track().select_slot(0);
    plugin_interface* before = track().slot(0).plugin;
    ctrl = true;
    pane().open_result(0);
    EXPECT_EQ(track().selected_slot, 0);
    EXPECT_EQ(track().slot(0).plugin, before);
    EXPECT_EQ(track().slot(2).plugin, nullptr);
    EXPECT_EQ(track().slot(0).current_program()->path, saved);
}
