// The project page in process: the Render tab's rows and run, the Surface tab's menus and the
// Notes tab's text and songlist, with the dialogs answered by the script.
#include "main_window_fixture.h"

#include "app/songlist.h"
#include "core/engine/render.h"
#include "gui/project/gui_project_info.h"
#include "gui/project/gui_project_info_imp.h"
#include "gui/project/gui_project_main.h"
#include "gui/project/gui_project_main_imp.h"
#include "gui/project/gui_project_options.h"
#include "gui/project/gui_project_options_imp.h"
#include "gui/project/gui_project_render.h"
#include "gui/project/gui_project_render_imp.h"
#include "gui/toolkit/bar.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "platform/globals.h"
#include "platform/text.h"

#include <fstream>

using namespace tessaro;
using namespace tessaro::test;
namespace fs = std::filesystem;

namespace
{

std::uint64_t project_test_frames(const fs::path& wav)
{
    std::ifstream in(wav, std::ios::binary);
    unsigned char h[44] = {};
    in.read(reinterpret_cast<char*>(h), 44);
    const std::uint64_t data = std::uint64_t(h[40]) | std::uint64_t(h[41]) << 8 | std::uint64_t(h[42]) << 16 |
                               std::uint64_t(h[43]) << 24;
    return h[32] ? data / h[32] : 0;
}

struct project_page : main_window_fixture {
    gui_project_main_imp* page = nullptr;

    void SetUp() override
    {
        settings_imp& s = *app->imp->settings->imp;
        fs::create_directories(folder.dir / "render");
        s.folder_lists[std::size_t(settings::render_folder)] = {{L"Render", path("render")}};
        s.chosen_folders[std::size_t(settings::render_folder)] = 0;
        open_window(11);
        page = &root().project_main->imp_main();
    }
    gui_project_render_imp& render() { return page->render->imp_render(); }
    gui_project_options_imp& surface() { return page->options->imp_options(); }
    gui_project_info_imp& notes() { return page->info->imp_info(); }
    const std::vector<dialog_record>& records() { return dialog_script::records(); }
    std::wstring last_text() { return records().empty() ? L"" : records().back().text; }
    void select(int tab)
    {
        page->select_tab(tab);
        frames(2);
    }
    // Track 1 with the gain stage: a track that processes audio into the master.
    void audio_track()
    {
        project().track_at(0).slot(0).load_plugin(L"\\plugin_audio_gain", true);
        project().rebuild_track_order_locked();
        project().request_tempo(120);
    }
};

} // namespace

TEST_F(project_page, tabs_follow_view_slot_eleven)
{
    EXPECT_EQ(page->pages->selected_index(), 0);
    EXPECT_TRUE(page->tab_bar->child_at(0)->is_selected());
    select(2);
    EXPECT_EQ(root().view_slots[11], 2);
    EXPECT_EQ(page->pages->selected_index(), 2);
    // Other code switches the tab through the slot and change kind 25.
    app->set_view_value(11, 1);
    frames(2);
    EXPECT_EQ(page->pages->selected_index(), 1);
    EXPECT_TRUE(page->tab_bar->child_at(1)->is_selected());
    EXPECT_FALSE(page->tab_bar->child_at(2)->is_selected());
}

// A run before any audio driver ran, in CLIP mode: 512-frame blocks, wait cursor, the main window
// disabled while it runs, the stages on the "Start" label, and the closing message.
TEST_F(project_page, render_tab_runs_with_progress_and_reports)
{
    // The window in process has no device: its platform's blocks are 512 frames.
    audio_track();
    project().clip_switch = true;
    settings_imp& s = *app->imp->settings->imp;
    s.render_tracks = true;
    s.render_bars = 4;
    select(2);
    gui_project_render_imp& r = render();
    EXPECT_TRUE(r.bars_row->imp().is_visible());
    EXPECT_FALSE(r.tail_row->imp().is_visible());
    EXPECT_EQ(r.bars->value(), 4);
    EXPECT_EQ(r.destination->text(), path("render") + L"/Noname");

    // The format and rate menus store the chosen item and show it without markup.
    dialog_script::add_answer(1);
    r.choose_format();
    EXPECT_EQ(s.render_format, 1);
    EXPECT_EQ(r.format->text(), L"PCM 8 Bit");
    dialog_script::add_answer(1);
    r.choose_sample_rate();
    EXPECT_EQ(s.render_rate, 48000);
    EXPECT_EQ(r.rate->text(), L"48000 Hz");
    dialog_script::add_answer(-1);
    r.choose_sample_rate();
    EXPECT_EQ(s.render_rate, 48000);
    dialog_script::add_answer(0);
    r.choose_sample_rate();
    r.bars->set_value(1);
    EXPECT_EQ(s.render_bars, 1);

    std::vector<std::wstring> shown;
    std::vector<bool> enabled;
    int wait_cursor = 0;
    r.on_frame = [&](const std::wstring& text) {
        shown.push_back(text);
        enabled.push_back(gui->main->root()->is_enabled());
        wait_cursor += globals::get().cursor_kind == 1;
        if (text == L"Close files ...")
            shot("project_render_closing");
        else if (shown.size() == 12)
            shot("project_render_progress");
    };
    s.render_bars = 4; // 4 x 88200 frames in 512-frame blocks: 690 blocks, 21 progress reports
    r.refresh();
    dialog_script::add_answer(1);
    r.render_project();
    ASSERT_FALSE(records().empty());
    EXPECT_EQ(last_text(), L"Rendering finished successfully!");
    EXPECT_EQ(project().render_block_frames, 512);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[1], L"Open files ...");
    EXPECT_EQ(shown[2], L"4.6 %");
    EXPECT_EQ(shown[shown.size() - 2], L"Close files ...");
    EXPECT_EQ(shown.back(), L"Start");
    EXPECT_EQ(shown.size(), 2u + 21u + 2u);
    // Every frame of the run shows the wait cursor; the last one, the main window enabled again.
    EXPECT_EQ(wait_cursor, int(shown.size()));
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), false), long(shown.size()) - 1);
    EXPECT_TRUE(enabled.back());
    EXPECT_EQ(globals::get().cursor_kind, 0);
    EXPECT_TRUE(gui->main->root()->is_enabled());
    for (const char* name : {"Noname.wav", "Track 1.wav"})
        EXPECT_EQ(project_test_frames(folder.dir / "render" / "Noname" / name), 4u * 88200u) << name;
    r.on_frame = nullptr;

    // CLIP mode off: the tail row instead of the bar row, after change kind 26.
    project().clip_switch = false;
    app->imp->post_change(change_clip_mode);
    frames(2);
    EXPECT_FALSE(r.bars_row->imp().is_visible());
    EXPECT_TRUE(r.tail_row->imp().is_visible());
    shot("project_render_tab");
}

TEST_F(project_page, render_tab_failures)
{
    gui_project_render_imp& r = render();
    select(2);
    // No track with audio, then an empty playlist.
    r.render_project();
    EXPECT_EQ(last_text(), L"Cannot render project because no track processes audio!");
    audio_track();
    project().clip_switch = false;
    r.render_project();
    EXPECT_EQ(last_text(), L"Cannot render project because the playlist is empty!");
    EXPECT_EQ(records().back().caption, L"Information");

    // A file in the place of the folder: No leaves it, Yes replaces it.
    project().clip_switch = true;
    std::ofstream(folder.dir / "render" / "Noname") << "a file";
    dialog_script::add_answer(0);
    r.render_project();
    EXPECT_EQ(records().back().kind, "yes_no");
    EXPECT_TRUE(fs::is_regular_file(folder.dir / "render" / "Noname"));
    dialog_script::add_answer(1);
    dialog_script::add_answer(1);
    r.render_project();
    EXPECT_EQ(last_text(), L"Rendering finished successfully!");
    EXPECT_TRUE(fs::is_directory(folder.dir / "render" / "Noname"));

    // A master file that is a link to the always-full device: the writes fail, every file is
    // closed and the run reports the error.
    fs::remove(folder.dir / "render" / "Noname" / "Noname.wav");
    fs::create_symlink("/dev/full", folder.dir / "render" / "Noname" / "Noname.wav");
    app->imp->settings->imp->render_bars = 2;
    dialog_script::add_answer(1);
    r.render_project();
    EXPECT_EQ(last_text(), L"An error occured while rendering!");
    EXPECT_FALSE(project().rendering);
    EXPECT_EQ(r.start->text(), L"Start");
    EXPECT_TRUE(gui->main->root()->is_enabled());
    fs::remove(folder.dir / "render" / "Noname" / "Noname.wav");

    // 256 bars of PCM 32 at 384 kHz and 30 bpm pass 4 GiB: refused before anything is written.
    fs::remove_all(folder.dir / "render" / "Noname");
    settings_imp& s = *app->imp->settings->imp;
    s.render_bars = 256;
    s.render_rate = 384000;
    s.render_format = 4;
    project().request_tempo(30);
    app->imp->transport->tempo = 30;
    r.render_project();
    EXPECT_NE(last_text().find(L"too long"), std::wstring::npos);
    EXPECT_NE(last_text().find(L"at most 174 bars"), std::wstring::npos) << to_utf8(last_text());
    EXPECT_FALSE(fs::exists(folder.dir / "render" / "Noname"));

    // No render folder chosen: the page says so, and the run asks for one.
    app->imp->settings->imp->chosen_folders[std::size_t(settings::render_folder)] = -1;
    r.refresh();
    EXPECT_NE(r.destination->text().find(L"No render folder"), std::wstring::npos);
    r.render_project();
    EXPECT_NE(last_text().find(L"No render folder is chosen"), std::wstring::npos);
    EXPECT_TRUE(gui->main->root()->is_enabled());
}

TEST_F(project_page, surface_rows_store_their_menu_choices)
{
    select(1);
    gui_project_options_imp& o = surface();
    project_surface& s = *project().surface;
    EXPECT_EQ(o.channel->text(), L"1");
    EXPECT_EQ(o.notes[0]->text(), L"Off");
    struct menu_case {
        int row; // -1 the channel
        int answer;
        int stored;
        const wchar_t* shown;
    };
    for (const menu_case c :
         {menu_case{-1, 0, -1, L"All"}, menu_case{-1, 1, 0, L"1"}, menu_case{-1, 17, 16, L"Off"},
          menu_case{0, 61, 60, L"C3"}, menu_case{0, 1, 0, L"C-2"}, menu_case{7, 128, 127, L"G8"},
          menu_case{7, 0, -1, L"Off"}}) {
        SCOPED_TRACE(c.answer);
        project().rebuild_remote_table = false;
        dialog_script::add_answer(c.answer);
        if (c.row < 0)
            o.choose_remote_channel();
        else
            o.choose_note(c.row);
        const int stored = c.row < 0 ? int(s.remote_channel)
                                     : int(s.note[std::size_t(gui_project_options_imp::row_notes[c.row])]);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ((c.row < 0 ? o.channel : o.notes[std::size_t(c.row)])->text(), c.shown);
        EXPECT_TRUE(project().rebuild_remote_table);
    }
    // A dismissed menu changes nothing.
    project().rebuild_remote_table = false;
    dialog_script::add_answer(-1);
    o.choose_note(0);
    EXPECT_EQ(s.note[project_surface::start_stop_note], 0);
    EXPECT_FALSE(project().rebuild_remote_table);
    // Out-of-range values never index a list unchecked.
    s.remote_channel = 40;
    s.note[project_surface::record_note] = 500;
    o.refresh();
    EXPECT_EQ(o.channel->text(), L"Off");
    EXPECT_EQ(o.notes[1]->text(), L"G8");
    s.remote_channel = 16;
    s.note[project_surface::record_note] = -1;
    o.refresh();
    shot("project_surface_tab");
}

TEST(project_info_markup, lines_give_style_text_and_spaces)
{
    struct line_case {
        const wchar_t* line;
        info_line want;
    };
    for (const line_case& c : {
             line_case{L"  1#Title \t", {14, L"Title", 24, 8}},
             line_case{L"2#Part", {15, L"Part", 16, 0}},
             line_case{L"3#Small", {16, L"Small", 8, 0}},
             line_case{L"b#Bold", {17, L"Bold", 0, 0}},
             line_case{L"4#Bold", {17, L"Bold", 0, 0}},
             line_case{L"u#Item", {18, L"\u25AA Item", 0, 0}},
             line_case{L">#Item", {18, L"\u25AA Item", 0, 0}},
             line_case{L"x", {18, L"x", 0, 0}},
             line_case{L"", {18, L"", 0, 0}},
             line_case{L"9#nine", {18, L"9#nine", 0, 0}},
         }) {
        const info_line got = parse_info_line(c.line);
        EXPECT_EQ(got.style, c.want.style) << to_utf8(c.line);
        EXPECT_EQ(got.text, c.want.text) << to_utf8(c.line);
        EXPECT_EQ(got.space_before, c.want.space_before) << to_utf8(c.line);
        EXPECT_EQ(got.space_after, c.want.space_after) << to_utf8(c.line);
    }
}

TEST_F(project_page, notes_tab_formats_edits_and_opens_the_songlist)
{
    gui_project_info_imp& n = notes();
    project().notes = L"1#Session notes\nPlain line of text\n2#Second part\nu#A bullet";
    app->imp->post_change(change_project_pages);
    frames(2);
    bar& content = n.text->content();
    // Heading, 8 px, text, 16 px, heading 2, bullet.
    ASSERT_EQ(content.child_count(), 6);
    EXPECT_EQ(static_cast<label*>(content.child_at(0))->text(), L"Session notes");
    EXPECT_EQ(content.child_at(1)->height(), 8);
    EXPECT_EQ(static_cast<label*>(content.child_at(2))->text(), L"Plain line of text");
    EXPECT_EQ(content.child_at(3)->height(), 16);
    EXPECT_EQ(static_cast<label*>(content.child_at(5))->text(), L"\u25AA A bullet");
    shot("project_notes_tab");

    // "Edit": cancel keeps the notes, a text replaces them.
    dialog_script::add_answer(0);
    n.edit_notes();
    EXPECT_EQ(project().notes.substr(0, 15), L"1#Session notes");
    dialog_script::add_answer(1, L"3#Changed");
    n.edit_notes();
    EXPECT_EQ(records().back().caption, L"Project Notes");
    EXPECT_EQ(project().notes, L"3#Changed");
    ASSERT_EQ(content.child_count(), 1);
    EXPECT_EQ(static_cast<label*>(content.child_at(0))->text(), L"Changed");

    // "Tutorials" without the file: a message, nothing changes.
    n.load_tutorials();
    EXPECT_NE(last_text().find(L"does not exist!"), std::wstring::npos);

    // The tutorial songlist names files of another machine; those in the projects folder's
    // Tutorials sub-folder take their place. Missing files give greyed rows.
    fs::create_directories(folder.dir / "projects" / "Tutorials");
    project().notes.clear();
    project().save_file(path("projects/Tutorials/Preparation.tessaro_project"));
    project().file_path.clear();
    songlist list;
    list.set_entry(0, L"C:\\Elsewhere\\Tutorials\\Preparation.tessaro_project");
    list.set_entry(1, L"/elsewhere/Missing.tessaro_project");
    fs::create_directories(folder.dir / "data" / "Userdata" / "Songlists");
    const std::wstring file = app->get_userdata_folder() + L"/Songlists/Tutorials.tessaro_songlist";
    ASSERT_TRUE(list.save(file));
    n.load_tutorials();
    frames(2);
    const songlist& loaded = *app->imp->settings->imp->songs;
    EXPECT_EQ(loaded.get_entry(0), path("projects/Tutorials/Preparation.tessaro_project"));
    EXPECT_EQ(loaded.get_entry(1), path("projects/Tutorials/Missing.tessaro_project"));
    // The welcome text of a new project beside a tutorial songlist.
    ASSERT_GE(content.child_count(), 2);
    EXPECT_EQ(static_cast<label*>(content.child_at(0))->text(), L"Welcome to Tessaro!");

    bar& rows = n.list->rows();
    ASSERT_GE(rows.child_count(), 2);
    EXPECT_TRUE(rows.child_at(0)->child_at(0)->is_enabled());
    EXPECT_EQ(static_cast<label*>(rows.child_at(0)->child_at(1))->text(), L"001");
    EXPECT_EQ(static_cast<label*>(rows.child_at(0)->child_at(2))->text(), L"Preparation");
    EXPECT_FALSE(rows.child_at(1)->child_at(0)->is_enabled());
    EXPECT_FALSE(rows.child_at(1)->child_at(2)->is_enabled());
    shot("project_notes_songlist");

    // The play image opens the project; its row is then selected and the text names it.
    n.open_songlist_entry(0);
    frames(3);
    EXPECT_EQ(project().file_path, path("projects/Tutorials/Preparation.tessaro_project"));
    EXPECT_TRUE(n.list->rows().child_at(0)->child_at(0)->is_selected());
    EXPECT_EQ(static_cast<label*>(content.child_at(0))->text(), L"Preparation");

    // "Browse" loads another songlist as it is: its dead entries stay.
    songlist other;
    other.set_entry(5, L"/elsewhere/Missing.tessaro_project");
    ASSERT_TRUE(other.save(path("Live.tessaro_songlist")));
    dialog_script::add_answer(-1, path("Live.tessaro_songlist"));
    n.browse_songlist();
    EXPECT_EQ(records().back().kind, "file_menu");
    EXPECT_EQ(app->imp->settings->imp->songs->get_entry(5), L"/elsewhere/Missing.tessaro_project");
    EXPECT_EQ(app->imp->settings->imp->songs->get_entry(0), L"");

    // Row 128 reads "128".
    n.list->get_scrollbar().set_position(127);
    frames(2);
    bar& last_rows = n.list->rows();
    EXPECT_EQ(static_cast<label*>(last_rows.child_at(last_rows.child_count() - 1)->child_at(1))->text(),
              L"128");
}

// Explorer and Tutorials say what they could not open instead of doing nothing.
TEST_F(project_page, explorer_and_tutorials_report_what_they_cannot_open)
{
    // No file manager can be started.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(folder.dir / "no_programs");
    setenv("PATH", (folder.dir / "no_programs").c_str(), 1);
    render().explore_render_folder();
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_FALSE(records().empty());
    EXPECT_EQ(records().back().caption, L"Information");
    EXPECT_NE(last_text().find(path("render")), std::wstring::npos) << "the box names the folder";

    // A first run leaves an empty tutorial songlist: Tutorials says there are none, and the
    // songlist shown stays.
    const std::wstring file = app->get_userdata_folder() + L"/Songlists/Tutorials.tessaro_songlist";
    fs::create_directories(fs::path(to_utf8(file)).parent_path());
    ASSERT_TRUE(songlist().save(file));
    songlist& shown = *app->imp->settings->imp->songs;
    shown.set_entry(0, path("projects/Mine.tessaro_project"));
    const std::size_t asked = records().size();
    notes().load_tutorials();
    ASSERT_EQ(records().size(), asked + 1);
    EXPECT_NE(last_text().find(L"holds no tutorials"), std::wstring::npos);
    EXPECT_EQ(shown.get_entry(0), path("projects/Mine.tessaro_project"));
}
