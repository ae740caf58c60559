// The options page over scripted devices for the page tests: an application object on a temporary
// data folder with a fake audio device list and a fake MIDI backend, the default skin, and the
// options page painted off-screen in a dialog without a window.
#pragma once

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin.h"
#include "platform/audio_fake.h"
#include "platform/canvas.h"
#include "platform/dialog_script.h"
#include "platform/midi_fake.h"
#include "platform/utf.h"
#include "project_test_support.h"
#include "screenshot_support.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

namespace tessaro::test
{

struct options_devices {
    audio_fake_list* audio = nullptr;
    midi_fake* midi = nullptr;
};

inline standalone_devices options_scripted(options_devices& probe)
{
    standalone_devices d;
    d.audio_list = [&probe] {
        auto list = std::make_unique<audio_fake_list>(std::vector<std::string>{"Fake One", "Fake Two"});
        probe.audio = list.get();
        return list;
    };
    d.midi_backends = [&probe] {
        auto fake = std::make_unique<midi_fake>(std::vector<std::string>{"Keys", "Pads", "Drums"},
                                                std::vector<std::string>{"Synth", "Sampler"});
        probe.midi = fake.get();
        std::vector<std::unique_ptr<midi_backend>> list;
        list.push_back(std::move(fake));
        return list;
    };
    return d;
}

// The program's own start-up order in process: the main window over the scripted devices is built,
// takes its first changes and is painted off-screen, and only then does finish_start_up() open the
// devices (the test calls it).
class window_before_devices
{
  public:
    explicit window_before_devices(standalone_devices devices)
    {
        load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
        dialog_script::begin();
        instance_config config;
        config.data_folder = folder.path();
        config.platform = std::make_unique<instance_platform_standalone>(std::move(devices));
        config.devices_after_window = true;
        app = std::make_unique<instance>(std::move(config));
        gui = std::make_unique<gui_imp>(nullptr, app.get());
        gui->main->imp().set_canvas(&target);
        gui->main->set_size(target.width(), target.height());
        gui->root->imp_root().audio_error_pending = false;
        app->imp->post_change(change_project);
        gui->main->imp().deliver_changes();
        gui->main->imp().request(dialog_needs_layout | dialog_needs_repaint);
        gui->main->imp().run_frame();
    }
    ~window_before_devices()
    {
        gui->main->imp().set_canvas(nullptr);
        gui.reset();
        app.reset();
        dialog_script::end();
    }
    window_before_devices(const window_before_devices&) = delete;
    window_before_devices& operator=(const window_before_devices&) = delete;

    void show_page(int n)
    {
        app->show_page(n);
        gui->main->imp().run_frame();
    }

    data_folder folder;
    canvas target{size(996, 630)};
    std::unique_ptr<instance> app;
    std::unique_ptr<gui_imp> gui;
};

class options_fixture : public ::testing::Test
{
  public:
    static void SetUpTestSuite() { load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default"); }

    options_fixture()
    {
        dialog_script::begin();
        instance_config config;
        config.data_folder = folder.path();
        config.platform = std::make_unique<instance_platform_standalone>(options_scripted(devices));
        app = std::make_unique<instance>(std::move(config));
        harness = std::make_unique<widget_harness>(width, height);
        page = harness->add(new gui_options_main(app.get()), 0, 0, width, height);
    }
    ~options_fixture() override
    {
        harness.reset();
        app.reset();
        dialog_script::end();
    }

    settings_imp& settings() { return *app->imp->settings->imp; }
    gui_options_main_imp& options() { return page->imp_options(); }
    void show_tab(int n)
    {
        options().select_tab(n);
        harness->frame();
    }
    // Saves the page as it is painted now into the test artefacts.
    void shot(const std::string& name)
    {
        harness->paint_all();
        screenshot::save(harness->target(), name, *harness->root);
    }
    // The pixels of a check box's inner part (4 pixels in from its edges) in the accent colour or
    // near it: the tick or the filled box of an "on" check box; none while it is off.
    int tick_pixels(widget& box)
    {
        harness->paint_all();
        const colour accent = *get_skin().colours[51];
        const point at = box.imp().absolute_position();
        int count = 0;
        for (int y = at.y + 4; y < at.y + box.height() - 4; ++y)
            for (int x = at.x + 4; x < at.x + box.width() - 4; ++x) {
                const uint32_t p = screenshot::rgb_at(harness->target(), x, y);
                count += std::abs(int(p >> 16 & 0xFF) - accent.red()) < 60 &&
                         std::abs(int(p >> 8 & 0xFF) - accent.green()) < 60 &&
                         std::abs(int(p & 0xFF) - accent.blue()) < 60;
            }
        return count;
    }
    std::string settings_file() { return read_bytes(folder.dir / "Config" / "standalone.ini"); }
    bool save_settings() { return app->imp->settings->save(folder.path() + L"/Config/standalone.ini"); }

    static constexpr int width = 672;
    static constexpr int height = 440;
    data_folder folder;
    options_devices devices;
    std::unique_ptr<instance> app;
    std::unique_ptr<widget_harness> harness;
    gui_options_main* page = nullptr;
};

} // namespace tessaro::test
