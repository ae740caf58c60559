// The librarian page of the program itself under a private X server, with a temporary data folder
// and a private JACK server whose probe hears the program's MIDI clock: the clips folder holds two clips saved with keywords, a copy made outside the
// program and a damaged clip file. "Rebuild" with "Yes" on the never-saved project asks where to save
// it: a cancelled save dialog cancels the rebuild, an answered one saves the project before the
// rebuild. "Rebuild" with "No" indexes the three readable clips, names the damaged one, leaves the
// window usable, the transport runs on JACK again, and the index reaches the librarian file at the
// end.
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
#include "gui/project/gui_manager.h"
#include "gui/project/gui_manager_imp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tessaro;
using namespace tessaro::test;

namespace
{

::testing::Environment* const display = ::testing::AddGlobalTestEnvironment(new xvfb::environment);

} // namespace

TEST(LibrarianWindow, RebuildSavesANewProjectOnYesAndIndexesTheReadableClips)
{
    if (find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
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
        app.imp->create_project();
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
        s.folder_lists[settings::vst_folder] = {{L"VST", w(p.root / "vst")}};
        s.midi_inputs[0] = -1;
        fs::create_directories(p.settings_file().parent_path());
        ASSERT_TRUE(app.imp->settings->save(w(p.settings_file())));
        pattern_imp& clip = app.imp->project->track_at(0).clip(0);
        clip.insert_event(0, midi_event(0x90, 60, 100, 240));
        clip.keywords = {L"bass"};
        ASSERT_TRUE(clip.save_file(w(p.root / "clips" / "one.tessaro_clip")));
        clip.keywords = {L"bass", L"dark"};
        ASSERT_TRUE(clip.save_file(w(p.root / "clips" / "two.tessaro_clip")));
    }
    fs::copy_file(p.root / "clips" / "two.tessaro_clip", p.root / "clips" / "copy.tessaro_clip");
    std::ofstream(p.root / "clips" / "broken.tessaro_clip") << "not a clip";
    // The program starts with an empty index.
    fs::remove(p.root / "data" / "Config" / "manager.ini");

    {
        offscreen layout(p);
        ASSERT_TRUE(p.open_window(false));
        p.click(layout.head(1));
        layout.app->show_page(1);
        layout.frame();
        gui_manager_imp& page = layout.root().manager->imp_manager();
        p.click(centre_of(*page.type_tabs[manager::clip]));
        page.select_type(manager::clip);
        layout.frame();
        p.click(centre_of(*page.setup_button));
        page.set_mode(gui_manager_imp::setup_mode);
        layout.frame();
        p.shot("librarian_window_setup");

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

        p.click(centre_of(*page.rebuild_button));
        ASSERT_TRUE(program::answer_box("Rebuild databse", 1, 3)) << "the question";
        const std::string box = xvfb::wait_for_window("'^Rebuild databse$'", 30000);
        ASSERT_FALSE(box.empty()) << "the skipped file is named";
        test::capture_window_when(std::stoul(box), test::painted, 30000);
        save_window_shot(std::stoul(box), "librarian_window_skipped");
        ASSERT_TRUE(program::answer_box("Rebuild databse", 0, 1));

        // The window takes clicks again: Search mode shows the rebuilt words.
        p.click(centre_of(*page.search_button));
        p.shot("librarian_window_after_rebuild");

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
    EXPECT_EQ(paths, (std::vector<std::wstring>{w(p.root / "clips" / "copy.tessaro_clip"),
                                                w(p.root / "clips" / "one.tessaro_clip"),
                                                w(p.root / "clips" / "two.tessaro_clip")}));
}
