// The program's main window with its engine on a private JACK server (dummy backend) and a private
// X server, driven by xdotool: a clip plays while its row's switch is held (the track's MIDI output,
// which carries the track input when no slot runs, read by a JACK client of the test); "Save all
// Clips" writes one file per filled clip inside the chosen folder; a clip exported as MIDI and
// imported into another row gives the same events. Screenshots go to the test artefacts.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_patterns_imp.h"
#include "gui/main/gui_platform.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/midi_driver.h"
#include "platform/race_check.h"
#include "platform/utf.h"
#include "platform/window_imp.h"

#include "tests/gui_thread_job.h"
#include "tests/jack/jack_server.h"
#include "tests/screenshot_support.h"
#include "tests/xvfb_display.h"

#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace tessaro;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{


// Keeps every note on and off that reaches its MIDI input.
struct midi_probe {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    std::mutex lock;
    std::vector<std::array<int, 3>> seen;

    static int process(jack_nframes_t n, void* self)
    {
        auto* me = static_cast<midi_probe*>(self);
        void* buffer = jack_port_get_buffer(me->in, n);
        tessaro::buffer_taken(buffer);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, buffer, i) == 0 && e.size == 3 && (e.buffer[0] & 0xE0) == 0x80) {
                std::lock_guard<std::mutex> g(me->lock);
                me->seen.push_back({e.buffer[0] & 0xF0, e.buffer[1], e.buffer[2]});
            }
        }
        tessaro::buffer_handed_on(buffer);
        return 0;
    }
    bool open()
    {
        client = test::open_client("tessaro_midi_probe");
        if (!client)
            return false;
        in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &midi_probe::process, this);
        return in && jack_activate(client) == 0;
    }
    std::vector<std::array<int, 3>> events()
    {
        std::lock_guard<std::mutex> g(lock);
        return seen;
    }
    ~midi_probe()
    {
        if (client)
            jack_client_close(client);
    }
};

// A data folder with the default skin, named by the key file; zenity answers with the text of a
// file the test writes before each dialog.
struct scratch {
    fs::path root = fs::temp_directory_path() / ("tessaro_clips_page_" + std::to_string(getpid()));
    scratch()
    {
        fs::remove_all(root);
        fs::create_directories(root / "data" / "GUI");
        fs::copy(fs::path(TESSARO_BINARY_DIR) / "data" / "GUI" / "Default", root / "data" / "GUI" / "Default",
                 fs::copy_options::recursive);
        fs::create_directories(root / "config" / "Vandelmoor");
        fs::create_directories(root / "vst");
        std::ofstream(root / "config" / "Vandelmoor" / "Tessaro.conf")
            << "path=" << (root / "data").string() << "\npathvst=" << (root / "vst").string() << "\n";
        fs::create_directories(root / "bin");
        std::ofstream(root / "bin" / "zenity") << "#!/bin/sh\ncat " << (root / "answer").string() << "\n";
        fs::permissions(root / "bin" / "zenity", fs::perms::owner_all);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("HOME", root.c_str(), 1);
        setenv("PATH", ((root / "bin").string() + ":" + getenv("PATH")).c_str(), 1);
    }
    ~scratch() { fs::remove_all(root); }
    void answer(const fs::path& text) { std::ofstream(root / "answer") << text.string() << "\n"; }
};

} // namespace

TEST(XvfbClipsPage, HeldRowPlaysAndSaveAllExportAndImportWork)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    scratch folder;
    test::jack_server server("tessaro_clips_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    midi_probe probe;
    ASSERT_TRUE(probe.open());

    instance_config config;
    config.data_folder = from_utf8((folder.root / "data").string());
    config.platform = std::make_unique<gui_platform>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    ASSERT_TRUE(app.imp->audio_running());
    const auto names = platform.midi()->get_output_names();
    const auto found = std::find(names.begin(), names.end(), L"tessaro_midi_probe:midi_in");
    ASSERT_NE(found, names.end());
    app.imp->settings->imp->midi_outputs[0] = int(found - names.begin());
    app.imp->open_midi();

    project_imp& project = *app.imp->project;
    track_imp& track = project.current_track();
    const std::pair<int, const wchar_t*> filled[] = {
        {0, L"held"}, {1, L"a/b"}, {2, L""}, {3, L"x"}, {4, L"x"}};
    for (const auto& [n, name] : filled) {
        track.clip(n).set_name(name);
        track.clip(n).insert_event(0, midi_event(0x90, 60 + n, 100, 1920));
    }
    track.clip(0).insert_event(1920, midi_event(0x90, 67, 90, 960));
    track.midi_output_port = 0;
    project.rebuild_track_order_locked();

    gui_imp gui(nullptr, &app);
    gui.main->set_close_handler([](dialog&) { return true; });
    gui.main->show();
    app.imp->post_change(change_project);
    gui.main->imp().deliver_changes();
    gui.main->imp().run_frame();
    gui_patterns_imp& page = gui.root->imp_root().patterns->imp_patterns();

    auto on_gui = [&](auto job) { return test::on_gui(app, job); };
    auto shot = [&](const std::string& name) { test::gui_shot(app, gui, name); };
    // Window coordinates of a row's switch (part 0) or name (part 1).
    auto row_at = [&](int row, int part) {
        return on_gui([&page, row, part] {
            widget* w = page.list->rows().child_at(row)->child_at(part);
            const point p = w->imp().absolute_position();
            return std::to_string(p.x + w->width() / 2) + " " + std::to_string(p.y + w->height() / 2);
        });
    };

    // Generous: the suite runs on a loaded machine, and under the sanitizers.
    constexpr int patience_ms = 30000;
    // Opens a menu with the click and walks it with the keys once it takes them (with a shot of
    // it first when named).
    auto menu = [&](const std::string& click, const std::string& keys, const std::string& shot_name = "") {
        xvfb::xdotool(click);
        if (xvfb::wait_for_window("tessaro-menu", patience_ms).empty() ||
            !xvfb::wait_for_keyboard_grab(patience_ms))
            return false;
        if (!shot_name.empty())
            shot(shot_name);
        xvfb::xdotool("key " + keys);
        return true;
    };
    auto sounding = [](const std::vector<std::array<int, 3>>& v) {
        int n = 0;
        for (const auto& e : v)
            n += e[0] == 0x90 && e[2] > 0 ? 1 : -1;
        return n;
    };
    const std::set<std::string> all_files{"held.tessaro_clip", "a-b.tessaro_clip", "003.tessaro_clip",
                                          "x.tessaro_clip", "x (2).tessaro_clip"};
    const fs::path all = folder.root / "all";
    fs::create_directories(all);
    const fs::path mid = folder.root / "held.mid";
    std::vector<std::array<int, 3>> while_held, after_release, later;
    std::set<std::string> written;
    std::string page_menu_at;
    std::thread driver([&] {
        const std::string id = xvfb::wait_for_window("'^Tessaro$'", patience_ms);
        if (!id.empty()) {
            const std::string w = "mousemove --window " + id + " ";
            shot("clips_page_start");
            // Hold clip 0's switch: the clip plays while held.
            xvfb::xdotool(w + row_at(0, 0) + " mousedown 1");
            xvfb::wait_until([&] { return !probe.events().empty(); }, patience_ms);
            while_held = probe.events();
            shot("clips_page_held");
            xvfb::xdotool("mouseup 1");
            // Released: once the sounding notes have ended, nothing more may come.
            xvfb::wait_until([&] { return sounding(probe.events()) == 0; }, patience_ms);
            after_release = probe.events();
            xvfb::pause_ms(1500);
            later = probe.events();

            // Page menu, third command: "Save all Clips to folder...".
            folder.answer(all);
            page_menu_at = on_gui([&page] {
                widget* b = page.owner->child_at(0)->child_at(0);
                const point p = b->imp().absolute_position();
                return std::to_string(p.x + 8) + " " + std::to_string(p.y + 8);
            });
            if (menu(w + page_menu_at + " click 1", "Down Down Down Return"))
                xvfb::wait_until(
                    [&] {
                        written.clear();
                        for (const auto& e : fs::directory_iterator(all))
                            written.insert(e.path().filename().string());
                        return written == all_files;
                    },
                    patience_ms);

            // Clip 0's menu: "Export MIDI..." (second from the end); row 6's: "Import MIDI...".
            folder.answer(mid);
            if (menu(w + row_at(0, 1) + " click 3", "Up Up Return", "clips_page_clip_menu"))
                xvfb::wait_until([&] { return fs::exists(mid); }, patience_ms);
            if (menu(w + row_at(6, 1) + " click 3", "Up Up Up Return"))
                xvfb::wait_until([&] { return on_gui([&track] { return track.clip(6).has_events(); }); },
                                 patience_ms);
            shot("clips_page_end");
        }
        xvfb::dismiss_everything();
        app.imp->on_gui_thread([&] { gui.main->close(); });
    });
    run_message_loop();
    driver.join();

    auto notes_on = [](const std::vector<std::array<int, 3>>& v) {
        int n = 0;
        for (const auto& e : v)
            n += e[0] == 0x90 && e[2] > 0 ? 1 : 0;
        return n;
    };
    ASSERT_FALSE(while_held.empty()) << "nothing played while the switch was held";
    EXPECT_EQ(while_held.front(), (std::array<int, 3>{0x90, 60, 100}));
    // Released: the sounding notes end, and nothing plays afterwards.
    ASSERT_FALSE(after_release.empty());
    EXPECT_EQ(after_release.back()[0] == 0x80 || after_release.back()[2] == 0, true);
    EXPECT_EQ(notes_on(later), notes_on(after_release));
    EXPECT_EQ(later.size(), after_release.size());

    EXPECT_EQ(written, all_files);

    auto rows = [](const event_map& m) {
        std::vector<std::tuple<int, int, int, int, int>> out;
        for (const auto& [tick, e] : m)
            out.emplace_back(tick, e.status(), e.data1(), e.data2(), e.length);
        return out;
    };
    ASSERT_TRUE(fs::exists(mid));
    EXPECT_EQ(rows(track.clip(6).copy_events()), rows(track.clip(0).copy_events()));
    EXPECT_FALSE(track.clip(6).copy_events().empty());
}
