// The program itself under a private X server, started as a new user may start it: with no audio
// device that runs (no JACK server, no usable ALSA device). A song of the project's test instrument
// is opened and rendered from the Render tab of the project page: the file holds the song's notes.
// Where to click comes from the same main window laid out off-screen in this process.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/project/gui_project_main.h"
#include "gui/project/gui_project_main_imp.h"
#include "gui/project/gui_project_render.h"
#include "gui/project/gui_project_render_imp.h"
#include "platform/utf.h"

#include "tests/options_window_twin.h"
#include "tests/program_process.h"
#include "tests/project_test_support.h"
#include "tests/vstplugins/vst_test_support.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using namespace tessaro;
using test::centre_of;

namespace
{

// The song, made by the program's own code: the test instrument on track 1 plays a clip of two
// notes, the first after a quarter's rest, from the playlist at 120 bpm.
void write_render_song(const fs::path& file)
{
    test::test_folder folder;
    auto app = test::start(folder, std::make_shared<test::platform_record>());
    app->imp->settings->imp->folder_lists[settings::vst_folder] = {
        {L"VST", from_utf8(tessaro_test::test_vst_path("instrument").parent_path().string())}};
    project_imp& project = *app->imp->project;
    track_imp& t = project.track_at(0);
    ASSERT_TRUE(t.slot(0).load_plugin(from_utf8(tessaro_test::test_vst_path("instrument").string()), true));
    pattern_imp& clip = t.clip(0);
    clip.insert_event(960, midi_event(0x90, 60, 100, 960));
    clip.insert_event(2880, midi_event(0x90, 67, 100, 480));
    t.playlist->add_part(0, 0);
    project.request_tempo(120);
    project.clip_switch = false;
    project.update_song_length();
    ASSERT_TRUE(project.save_file(from_utf8(file.string())));
}

// The loudest sample of a WAV file of 32-bit floats; -1 when it is not one.
float loudest_float_sample(const fs::path& file)
{
    const std::string bytes = test::read_bytes(file);
    if (bytes.size() <= 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes[20] != 3)
        return -1.0f;
    float loudest = 0.0f;
    for (std::size_t i = 44; i + 4 <= bytes.size(); i += 4) {
        float v = 0.0f;
        std::memcpy(&v, bytes.data() + i, 4);
        loudest = std::max(loudest, std::abs(v));
    }
    return loudest;
}

} // namespace

TEST(RenderWindow, RendersTheSongWithNoAudioDevice)
{
    const std::string plugins = tessaro_test::test_vst_path("instrument").parent_path().string();
    test::program_process p("render_window", "pathvst=" + plugins + "\n");
    fs::create_directories(p.root / "songs");
    const fs::path song = p.root / "songs" / "Song.tessaro_project";
    ASSERT_NO_FATAL_FAILURE(write_render_song(song));
    p.set_dialogs("echo " + song.string() + "\n");
    // Without a device the audio-error message comes once.
    ASSERT_TRUE(p.open_window());
    ASSERT_TRUE(p.open_by_keys("'^Song - Tessaro$'"));

    const auto [width, height] = xvfb::window_size(p.window);
    test::twin t(size(width, height), {}, 48000, 512);
    t.app->show_page(11);
    t.frame();
    gui_project_main_imp& page = t.gui->root->imp_root().project_main->imp_main();
    page.select_tab(2);
    t.frame();
    test::window_driver w{p.window};
    w.click(centre_of(*t.gui->root->imp_root().page_heads[11]));
    w.click(centre_of(*page.tab_bar->child_at(2)));
    test::window_shot(p.window, "render_window_no_device_render_tab");
    w.click(centre_of(*page.render->imp_render().start));
    const std::string box = xvfb::wait_for_window("'^Information$'", 30000);
    ASSERT_FALSE(box.empty());
    test::window_shot(box, "render_window_no_device_finished");
    ASSERT_TRUE(test::program_process::answer_box("Information", 0, 1));

    // The default Render folder of the data folder, in a folder named after the song.
    const fs::path master = p.root / "data" / "Userdata" / "Render" / "Song" / "Song.wav";
    ASSERT_TRUE(fs::exists(master));
    EXPECT_GT(loudest_float_sample(master), 0.1f) << "the song's notes are in the file";
    EXPECT_TRUE(p.close_without_saving());
}
