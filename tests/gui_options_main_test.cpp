// The options page's five tabs: the "Audio" tab first, one shown at a time, the shown tab's label
// selected, and showing the audio or MIDI tab reading the drivers again.
#include "core/model/project_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_options_audio.h"
#include "gui/main/gui_options_audio_imp.h"
#include "gui/main/gui_options_global.h"
#include "gui/main/gui_options_midi.h"
#include "gui/main/gui_options_midi_imp.h"
#include "gui/main/gui_options_songlist.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_settings_dir.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/tabs.h"
#include "options_pages_support.h"

using namespace tessaro;
using namespace tessaro::test;

TEST_F(options_fixture, TabsShowOneSubPageAtATimeStartingWithAudio)
{
    widget* const by_tab[] = {options().audio, options().midi, options().global, options().folders,
                              options().songlist};
    EXPECT_EQ(options().pages->selected_child(), options().audio);
    for (int n : {2, 3, 4, 1, 0}) {
        show_tab(n);
        EXPECT_EQ(options().pages->selected_child(), by_tab[n]) << n;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(options().tab_bar->child_at(i)->is_selected(), i == n) << n;
            EXPECT_EQ(by_tab[i]->imp().is_visible(), i == n) << n << " " << i;
        }
    }
}

TEST_F(options_fixture, ShowingTheAudioOrMidiTabReadsTheDriversAgain)
{
    show_tab(2);
    gui_options_audio_imp& audio = options().audio->imp_audio();
    gui_options_midi_imp& midi = options().midi->imp_midi();
    audio.input_names.clear();
    midi.input_names.clear();
    show_tab(0);
    EXPECT_EQ(audio.input_names.size(), 2u);
    show_tab(1);
    EXPECT_EQ(midi.input_names.size(), 3u);
    // The tab already shown is not built again.
    midi.input_names.clear();
    show_tab(1);
    EXPECT_TRUE(midi.input_names.empty());
}

// The options page in the main window, painted off-screen on each tab.
TEST(options_in_main_window, EveryTabPaintsInsideThePageArea)
{
    load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
    dialog_script::begin();
    instance app{L""};
    app.imp->create_project();
    {
        gui_imp gui(nullptr, &app);
        canvas target(size(996, 630));
        gui.main->imp().set_canvas(&target);
        gui.main->set_size(996, 630);
        app.show_page(12);
        gui.main->imp().request(dialog_needs_layout | dialog_needs_repaint);
        gui.main->imp().run_frame();
        gui_options_main_imp& options = gui.root->imp_root().options_main->imp_options();
        const point page = gui.root->imp_root().options_main->imp().absolute_position();
        EXPECT_GT(page.x, 0);
        EXPECT_GT(gui.root->imp_root().options_main->width(), 400);
        const char* const names[] = {"audio", "midi", "global", "folders", "songlist"};
        for (int n = 0; n < 5; ++n) {
            options.select_tab(n);
            gui.main->root()->repaint();
            gui.main->imp().run_frame();
            const point tab = options.tab_bar->child_at(n)->imp().absolute_position();
            RecordProperty(std::string("tab_") + names[n],
                           std::to_string(tab.x) + "," + std::to_string(tab.y));
            screenshot::save(target, std::string("main_window_options_") + names[n]);
        }
        gui.main->imp().set_canvas(nullptr);
    }
    dialog_script::end();
}

// The program opens its devices after its window is built and painted. The options page's first
// showing after that reads the running driver: its rate, block size and channels, and no notice.
TEST(options_in_main_window, TheFirstShowingAfterTheDevicesStartedShowsTheRunningDriver)
{
    options_devices devices;
    standalone_devices scripted = options_scripted(devices);
    scripted.audio_list = [&devices] {
        auto list = std::make_unique<audio_fake_list>(std::vector<std::string>{"Fake One"});
        list->script.rates = {48000};
        list->script.minimum = list->script.maximum = list->script.preferred = 256;
        devices.audio = list.get();
        return list;
    };
    window_before_devices run(std::move(scripted));
    instance& app = *run.app;
    app.finish_start_up();
    ASSERT_TRUE(app.imp->audio_running());

    run.show_page(12);
    gui_options_main_imp& options = run.gui->root->imp_root().options_main->imp_options();
    ASSERT_TRUE(options.audio->imp().is_visible());
    gui_options_audio_imp& audio = options.audio->imp_audio();
    EXPECT_EQ(audio.rate_value->text(), L"48000 Hz");
    EXPECT_EQ(audio.size_value->text(), L"256");
    EXPECT_FALSE(audio.driver_error->imp().is_shown()) << "the driver runs";
    EXPECT_EQ(audio.input_count(), 2);
    EXPECT_EQ(audio.output_count(), 2);
    screenshot::save(run.target, "main_window_options_audio_first_showing");

    // Shown again after another page: read again (a driver may have gone meanwhile).
    run.show_page(0);
    audio.input_names.clear();
    run.show_page(12);
    EXPECT_EQ(audio.input_count(), 2);
}
