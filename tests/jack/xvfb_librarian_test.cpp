// The librarian page of the program itself under a private X server, with a temporary data folder
// and a private JACK server whose probe hears the program's MIDI clock. The clips folder holds two
// clips saved with keywords, a copy made outside the program and a damaged clip file.
// "Rebuild" with "Yes" on the never-saved project asks where to save it: a cancelled save dialog
// cancels the rebuild, an answered one saves the project first. Then a project with Kars: three
// clips and two programs are saved through the browser page, a program and a clip are classified by
// clicking words and saved, and the words of a never-saved clip are greyed. "Rebuild" with "No"
// indexes the readable clips, names the damaged one, leaves the window usable and the transport
// running on JACK, and the index reaches the librarian file at the end.
#include "tests/options_window_support.h"

#include "app/instance_platform_standalone.h"
#include "platform/midi_driver.h"
#include "tests/jack/jack_server.h"
#include "tests/jack/output_probe.h"

#include "app/manager.h"
#include "app/manager_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/project/gui_manager.h"
#include "gui/project/gui_manager_imp.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tessaro;
using namespace tessaro::test;

namespace
{


const fs::path librarian_kars = "/usr/lib/vst/Kars-vst.so";

// Rows of the main window's lists at the default layout: the current track's clips (right), the
// selected slot's programs (bottom left) and the first keyword column of the librarian pane.
point librarian_clip_row(int i)
{
    return {900, 98 + 19 * i};
}
point librarian_program_row(int i)
{
    return {80, 421 + 19 * i};
}
point librarian_word_row(int i)
{
    return {200, 129 + 19 * i};
}

int librarian_brightest(const bitmap& b, const rect& r)
{
    int most = 0;
    for (const uint32_t c : pixels_of(b, r))
        most = std::max(most, int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF));
    return most;
}

} // namespace

TEST(LibrarianWindow, RebuildSavesANewProjectOnYesAndIndexesTheReadableClips)
{
    if (find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    if (!fs::exists(librarian_kars))
        GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
    jack_server server("tessaro_librarian_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    output_probe probe;
    ASSERT_TRUE(probe.open());

    program p("librarian");
    fs::create_directories(p.root / "clips");
    {
        instance_config config;
        config.data_folder = w(p.root / "data");
        config.platform = std::make_unique<instance_platform_standalone>();
        instance app(std::move(config));
        auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
        const auto outputs = platform.midi()->get_output_names();
        const auto probe_port = std::find(outputs.begin(), outputs.end(), L"tessaro_probe:midi_in");
        ASSERT_NE(probe_port, outputs.end());
        settings_imp& s = *app.imp->settings->imp;
        // The program sends its MIDI clock to the probe while it plays.
        s.midi_outputs[0] = int(probe_port - outputs.begin());
        s.options.set(option_sync_master);
        s.folder_lists[settings::clips_folder] = {{L"Clips", w(p.root / "clips")}};
        s.chosen_folders[settings::clips_folder] = 0;
        s.folder_lists[settings::vst_folder] = {{L"VST", w(p.root / "vst")}, {L"Kars", w(librarian_kars.parent_path())}};
        s.midi_inputs[0] = -1;
        fs::create_directories(p.settings_file().parent_path());
        ASSERT_TRUE(app.imp->settings->save(w(p.settings_file())));
        pattern_imp& clip = app.imp->project->track_at(0).clip(0);
        clip.insert_event(0, midi_event(0x90, 60, 100, 240));
        clip.keywords = {L"bass"};
        ASSERT_TRUE(clip.save_file(w(p.root / "clips" / "one.tessaro_clip")));
        clip.keywords = {L"bass", L"dark"};
        ASSERT_TRUE(clip.save_file(w(p.root / "clips" / "two.tessaro_clip")));
        clip.keywords.clear();
        // Track 1 plays Kars in slot 1 and holds four clips of one note, none saved yet.
        track_imp& t = app.imp->project->track_at(0);
        ASSERT_TRUE(t.slot(0).load_plugin(w(librarian_kars), true));
        for (int c = 1; c < 4; ++c)
            t.clip(c).insert_event(0, midi_event(0x90, 60 + c, 100, 240));
        app.imp->project->rebuild_track_order_locked();
        ASSERT_TRUE(app.imp->project->save_file(w(p.root / "kars.tessaro_project")));
    }
    {
        // Words the musician set up: a column of each of the clips and the programs.
        manager words(nullptr);
        words.imp->set_column(L"bass", manager::clip, manager::keycolumns(0));
        words.imp->set_column(L"lead", manager::clip, manager::keycolumns(0));
        words.imp->set_column(L"bright", manager::program, manager::keycolumns(0));
        words.imp->set_column(L"dark", manager::program, manager::keycolumns(0));
        fs::create_directories(p.root / "data" / "Config");
        ASSERT_TRUE(words.save(w(p.root / "data" / "Config" / "manager.ini")));
    }
    fs::copy_file(p.root / "clips" / "two.tessaro_clip", p.root / "clips" / "copy.tessaro_clip");
    std::ofstream(p.root / "clips" / "broken.tessaro_clip") << "not a clip";

    {
        offscreen layout(p);
        ASSERT_TRUE(p.open_window(false));
        p.click(layout.head(1));
        layout.app->show_page(1);
        layout.frame();
        gui_manager_imp& page = layout.root().manager->imp_manager();
        const auto show_type = [&](int t) {
            p.click(centre_of(*page.type_tabs[std::size_t(t)]));
            page.select_type(t);
            layout.frame();
        };
        const auto show_mode = [&](label* button, int mode) {
            p.click(centre_of(*button));
            page.set_mode(mode);
            layout.frame();
        };
        // The mode buttons: the selected one has a look of its own, the other two look alike (their
        // left edges and top-left corners, where no text is).
        const auto check_modes = [&](const bitmap& shot, label* selected) {
            std::vector<uint32_t> chosen;
            std::vector<std::vector<uint32_t>> others;
            for (label* button : {page.search_button, page.classify_button, page.setup_button}) {
                const rect r = area_of(*button);
                std::vector<uint32_t> edge = pixels_of(shot, rect(2, r.height, r.x, r.y));
                const std::vector<uint32_t> corner = pixels_of(shot, rect(8, 2, r.x, r.y));
                edge.insert(edge.end(), corner.begin(), corner.end());
                if (button == selected)
                    chosen = edge;
                else
                    others.push_back(edge);
            }
            ASSERT_EQ(others.size(), 2u);
            EXPECT_EQ(others[0], others[1]) << "the two unselected mode buttons look alike";
            EXPECT_NE(chosen, others[0]) << "the selected mode button stands out";
        };
        show_type(manager::clip);
        show_mode(page.setup_button, gui_manager_imp::setup_mode);
        check_modes(p.shot("librarian_window_setup"), page.setup_button);

        // The save dialog notes each time it is asked; without an answer file it is cancelled.
        p.set_dialogs("echo >> " + (p.root / "asked").string() + "\ncat " + (p.root / "answer").string() + "\n");
        const auto times_asked = [&p] {
            return std::count(std::istreambuf_iterator<char>(std::ifstream(p.root / "asked").rdbuf()),
                              std::istreambuf_iterator<char>(), '\n');
        };
        p.click(centre_of(*page.rebuild_button));
        ASSERT_TRUE(program::answer_box("Rebuild databse", 0, 3)) << "Yes, with the save cancelled";
        ASSERT_TRUE(xvfb::wait_until([&] { return times_asked() == 1; }, 10000));

        // Had the cancelled rebuild gone on, its report would take this click.
        const fs::path song = p.root / "first.tessaro_project";
        std::ofstream(p.root / "answer") << song.string() << "\n";
        p.click(centre_of(*page.rebuild_button));
        ASSERT_TRUE(program::answer_box("Rebuild databse", 0, 3)) << "Yes, saved to a new file";
        ASSERT_TRUE(xvfb::wait_until([&] { return fs::exists(song); }, 10000)) << "saved before the rebuild";
        ASSERT_TRUE(program::answer_box("Rebuild databse", 0, 1)) << "the skipped file is named";
        EXPECT_EQ(times_asked(), 2);
        instance reader(w(p.root / "reader"));
        reader.imp->create_project();
        EXPECT_TRUE(reader.imp->project->load_file(w(song)));

        // The project with Kars, opened.
        std::ofstream(p.root / "answer") << (p.root / "kars.tessaro_project").string() << "\n";
        ASSERT_TRUE(p.open_by_keys("'^kars - Tessaro$'"));
        // Saved through the program: "Save As" of the browser page for the kind of its head.
        layout.app->show_page(0);
        layout.frame();
        gui_browser_imp& browser = layout.root().browser->imp_browser();
        const point save_as_at = centre_of(*browser.save_as);
        const point clips_head = centre_of(*browser.heads[gui_browser_imp::clips]);
        const point programs_head = centre_of(*browser.heads[gui_browser_imp::programs]);
        const auto save_as = [&p, save_as_at](const fs::path& path, const std::function<bool()>& saved) {
            std::ofstream(p.root / "answer") << path.string() << "\n";
            p.click(save_as_at);
            return xvfb::wait_until(saved, 10000);
        };
        const auto exists = [](const fs::path& path) { return [path] { return fs::exists(path); }; };
        p.click(layout.head(0));
        p.click(clips_head);
        const fs::path clips = p.root / "clips";
        ASSERT_TRUE(save_as(clips / "a.tessaro_clip", exists(clips / "a.tessaro_clip")));
        p.click(librarian_clip_row(1));
        ASSERT_TRUE(save_as(clips / "b.tessaro_clip", exists(clips / "b.tessaro_clip")));
        p.click(librarian_clip_row(2));
        ASSERT_TRUE(save_as(clips / "c.tessaro_clip", exists(clips / "c.tessaro_clip")));

        const fs::path programs = p.root / "programs";
        fs::create_directories(programs);
        const auto saved_programs = [&programs] {
            return std::distance(fs::directory_iterator(programs), fs::directory_iterator());
        };
        p.click(programs_head);
        ASSERT_TRUE(save_as(programs / "p1", [&] { return saved_programs() == 1; }));
        p.click(librarian_program_row(1));
        ASSERT_TRUE(save_as(programs / "p2", [&] { return saved_programs() == 2; }));

        // Classified in the librarian.
        p.click(layout.head(1));
        layout.app->show_page(1);
        show_type(manager::program);
        // Classify: the saved program 2 takes the first word of the column, and Save keeps it.
        show_mode(page.classify_button, gui_manager_imp::classify_mode);
        p.click(librarian_word_row(0));
        check_modes(p.shot("librarian_window_classify"), page.classify_button);
        p.click(centre_of(*page.save_button));
        // Clip 3 is saved and takes "bass"; clip 4 was never saved and its words are greyed.
        show_type(manager::clip);
        const rect word(90, 16, 166, 121);
        const bitmap saved_look = p.shot("librarian_window_classify_saved");
        p.click(librarian_word_row(0));
        const auto c_before = fs::last_write_time(clips / "c.tessaro_clip");
        xvfb::pause_ms(20);
        p.click(centre_of(*page.save_button));
        ASSERT_TRUE(xvfb::wait_until([&] { return fs::last_write_time(clips / "c.tessaro_clip") != c_before; },
                                     10000));
        p.click(librarian_clip_row(3));
        const bitmap unsaved_look = p.shot("librarian_window_classify_unsaved");
        EXPECT_LT(librarian_brightest(unsaved_look, word), librarian_brightest(saved_look, word))
            << "the words of a never-saved clip are greyed";
        show_mode(page.setup_button, gui_manager_imp::setup_mode);

        p.click(centre_of(*page.rebuild_button));
        ASSERT_TRUE(program::answer_box("Rebuild databse", 1, 3)) << "the question";
        const std::string box = xvfb::wait_for_window("'^Rebuild databse$'", 30000);
        ASSERT_FALSE(box.empty()) << "the skipped file is named";
        test::capture_window_when(std::stoul(box), test::painted, 30000);
        save_window_shot(std::stoul(box), "librarian_window_skipped");
        ASSERT_TRUE(program::answer_box("Rebuild databse", 0, 1));

        // The window takes clicks again: Search mode shows the rebuilt words.
        p.click(centre_of(*page.search_button));
        check_modes(p.shot("librarian_window_after_rebuild"), page.search_button);

        // The drivers run again: played, the program's clock reaches the probe and moves on.
        const int before_play = probe.event_count;
        p.key("space");
        EXPECT_TRUE(xvfb::wait_until(
            [&] {
                long long first = -1, last = -1;
                for (const auto& e : probe.received(before_play))
                    if (e.bytes[0] == 0xF8) {
                        (first < 0 ? first : last) = e.time;
                    }
                return first >= 0 && last > first;
            },
            10000))
            << "the clock advances after the rebuild";
        p.key("space");
        ASSERT_TRUE(p.close_without_saving());
    }
    manager stored(nullptr);
    ASSERT_TRUE(stored.load(w(p.root / "data" / "Config" / "manager.ini")));
    std::vector<std::wstring> paths;
    for (const auto& record : stored.imp->types[manager::clip].records)
        paths.push_back(record.path);
    std::sort(paths.begin(), paths.end());
    // Files that carry no keyword are not in the database: of the clips saved through the program
    // only c, classified, is.
    EXPECT_EQ(paths, (std::vector<std::wstring>{w(p.root / "clips" / "c.tessaro_clip"),
                                                w(p.root / "clips" / "copy.tessaro_clip"),
                                                w(p.root / "clips" / "one.tessaro_clip"),
                                                w(p.root / "clips" / "two.tessaro_clip")}));
    // The words clicked in Classify and saved: "bass" on clip c (read back from its file by the
    // rebuild), the program column's first word on program 2 only.
    const auto carriers = [&stored](manager::filetypes type, const std::wstring& word) {
        std::vector<std::wstring> found;
        const auto& t = stored.imp->types[type];
        if (const auto at = t.keyword_index.find(word); at != t.keyword_index.end())
            for (const int r : at->second)
                found.push_back(fs::path(t.records[std::size_t(r)].path).stem().wstring());
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(carriers(manager::clip, L"bass"), (std::vector<std::wstring>{L"c", L"copy", L"one", L"two"}));
    EXPECT_EQ(carriers(manager::program, L"bright"), std::vector<std::wstring>{L"p2"});
    EXPECT_EQ(stored.imp->types[manager::program].records.size(), 1u);
}
