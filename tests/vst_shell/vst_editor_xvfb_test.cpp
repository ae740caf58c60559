// The plug-in's editor in a host's frame under a private X server: the project's test host opens
// it in a window of its own, the main window appears there as its child at the reported size, takes
// a click that switches the page, and goes when the host closes the editor.
#include "editor_host_support.h"
#include "held_song.h"
#include "process_state_guards.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "vst_plugin_fixture.h"
#include "widget_places.h"
#include "xvfb_display.h"

#include "app/change_kinds.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_vst_editor.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_pattern_head.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_roll.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/edit/gui_track_setup_imp.h"
#include "gui/edit/plugin_vst_gui.h"
#include "gui/edit/plugin_vst_gui_imp.h"
#include "gui/main/gui_browser.h"
#include "gui/main/gui_browser_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_transport.h"
#include "gui/main/gui_transport_imp.h"
#include "gui/project/gui_project_info.h"
#include "gui/project/gui_project_main.h"
#include "gui/project/gui_project_main_imp.h"
#include "gui/project/gui_project_render.h"
#include "gui/project/gui_project_render_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/archive.h"
#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/dialog_script.h"
#include "platform/editor_window.h"
#include "platform/lock.h"
#include "platform/window.h"
#include "platform/window_imp.h"
#include "vst_shell/vst.h"
#include "vst_shell/vst_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro::test;
namespace fs = std::filesystem;

namespace
{

// The project's own host program with the editor open in its frame, over the "gain" song's data
// folder with the skin: the editor's window and size as the host reports them.
struct editor_in_host {
    plugin_data data{"gain"};
    bool skin = copy_built_skin(data.folder.dir);
    host_process host{{TESSARO_VST_HOST, "editor", std::string(TESSARO_VST_DIR) + "/Tessaro.so"}};
    std::string failures;
    std::string report = host.line(failures);
    unsigned long child = 0;
    int width = 0, height = 0;
    bool opened = std::sscanf(report.c_str(), "child %lu %d %d", &child, &width, &height) == 3;
};

bitmap shot(unsigned long window, const std::string& name)
{
    return save_window_shot(window, name);
}

// The menu-head row, which shows the current page's head selected.
std::vector<uint32_t> heads(const bitmap& b)
{
    std::vector<uint32_t> out;
    for (int y = 4; y < 50 && y < b.height(); y += 3)
        for (int x = 0; x < b.width(); x += 3)
            if (x < 155 || x > 330) // back, forward and view toggle change with the history
                out.push_back(rgb_at(b, x, y));
    return out;
}

// The value labels of the audio options page's Inputs and Outputs rows in the plug-in build.
std::vector<uint32_t> box_pixels(const bitmap& b, int left, int top, int width, int height)
{
    std::vector<uint32_t> out;
    for (int y = top; y < top + height && y < b.height(); ++y)
        for (int x = left; x < left + width && x < b.width(); ++x)
            out.push_back(rgb_at(b, x, y));
    return out;
}
std::vector<uint32_t> inputs_value(const bitmap& b)
{
    return box_pixels(b, 232, 98, 114, 18);
}
std::vector<uint32_t> outputs_value(const bitmap& b)
{
    return box_pixels(b, 232, 122, 114, 18);
}

std::vector<std::pair<int, int>> size_requests;

vst2::VstIntPtr record_sizes(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32 index,
                             vst2::VstIntPtr value, void*, float)
{
    if (opcode == vst2::audioMasterSizeWindow)
        size_requests.emplace_back(index, int(value));
    return 0;
}

template <class F> bool pump_until(F done, int timeout_ms = 3000)
{
    for (int waited = 0; waited < timeout_ms && !done(); waited += 10)
        editor_window::pump_events(10);
    return done();
}

// The plug-in object in this process, with a host frame of the test's own.
struct VstEditorFrameXvfb : ::testing::Test {
    // The plug-in's window installs the pages' makers, and its editor reads the process skin from
    // the test's data folder.
    test::skin_set_aside skin_aside;
    test::kept_page_makers kept_makers;
    data_folder folder;
    std::unique_ptr<vst> plugin;
    vst2::AEffect* effect = nullptr;
    window frame;

    void SetUp() override
    {
        size_requests.clear();
        plugin = std::make_unique<vst>(record_sizes, folder.path(), L"Tessaro");
        effect = plugin->get_effect();
        frame.set_size(1200, 800);
        frame.imp().show();
    }
    void TearDown() override { plugin.reset(); }
    vst2::VstIntPtr call(int opcode, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
    }
    std::pair<int, int> reported()
    {
        vst2::ERect* r = nullptr;
        call(vst2::effEditGetRect, &r);
        return r ? std::make_pair(r->right - r->left, r->bottom - r->top) : std::make_pair(0, 0);
    }
    window_imp& main_window() { return plugin->main_window().main->window::imp(); }
    // One MIDI message from the host, and the 64-frame block that takes it.
    void host_message(unsigned char status, unsigned char data1 = 0, unsigned char data2 = 0)
    {
        vst2::VstMidiEvent message{};
        message.type = vst2::kVstMidiType;
        message.byteSize = sizeof message;
        message.midiData[0] = char(status);
        message.midiData[1] = char(data1);
        message.midiData[2] = char(data2);
        struct {
            vst2::VstInt32 count = 1;
            vst2::VstIntPtr reserved = 0;
            vst2::VstEvent* list[1];
        } events;
        events.list[0] = reinterpret_cast<vst2::VstEvent*>(&message);
        call(vst2::effProcessEvents, &events);
        std::vector<std::vector<float>> buffers(16, std::vector<float>(64, 0.0f));
        std::vector<float*> io;
        for (auto& b : buffers)
            io.push_back(b.data());
        effect->processReplacing(effect, io.data(), io.data(), 64);
    }
    bool open() { return call(vst2::effEditOpen, reinterpret_cast<void*>(frame.imp().native_handle())) == 1; }
    struct session_click {
        bool kept = false;
        int start_page = -1;
        bitmap before;
    };
    // Opens the editor, has the host set the held song as its session and clicks the options head
    // through the server while the worker is held inside the load; kept once the dialog keeps the
    // click's release.
    session_click click_options_head_during_session_load(held_song& song)
    {
        session_click out;
        instance& app = *plugin->application;
        std::string session;
        {
            std::ifstream in(song.dir / "held.tessaro_project", std::ios::binary);
            session.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (session.empty() || !open() || !pump_until([&] {
                call(vst2::effEditIdle);
                return app.imp->main_window_visible();
            }))
            return out;
        gui_root_imp& root = plugin->main_window().root->imp_root();
        out.start_page = root.current_page;
        const widget& head = *root.page_heads[12];
        const point corner = head.imp().absolute_position();
        const unsigned long id = main_window().native_handle();
        const std::string at =
            std::to_string(corner.x + head.width() / 2) + " " + std::to_string(corner.y + head.height() / 2);
        xvfb::xdotool("mousemove --window " + std::to_string(id) + " 500 620");
        if (!pump_until([&] {
                call(vst2::effEditIdle);
                return main_window().exists();
            }))
            return out;
        out.before = shot(id, "vst_editor_before_session_click");

        // The host sets its session; the worker loads it and is held inside the load.
        std::ofstream(song.flag) << 2;
        if (effect->dispatcher(effect, vst2::effSetChunk, 0, vst2::VstIntPtr(session.size()), session.data(),
                               0.0f) != 1 ||
            !pump_until(
                [&] {
                    std::string word;
                    std::ifstream(song.flag) >> word;
                    return word == "held";
                },
                10000))
            return out;

        // The options head, clicked through the server while the worker holds the gate.
        xvfb::xdotool("mousemove --window " + std::to_string(id) + " " + at + " click 1");
        const auto& held = plugin->main_window().main->imp().held();
        out.kept = pump_until(
            [&] {
                call(vst2::effEditIdle);
                return !held.empty() && held.back().kind == held_input::pointer &&
                       held.back().mouse_kind == mouse_left_up;
            },
            10000);
        return out;
    }
    // The plug-in made again over the skin the build drew, for the screenshots.
    void remake_with_skin()
    {
        plugin.reset();
        copy_built_skin(folder.dir);
        plugin = std::make_unique<vst>(record_sizes, folder.path(), L"Tessaro");
        effect = plugin->get_effect();
    }
};

} // namespace

TEST_F(VstEditorFrameXvfb, TheHostFrameFollowsTheMainWindowSize)
{
    const size built = plugin->main_window().root->get_size();
    ASSERT_EQ(reported(), std::make_pair(built.width, built.height));
    ASSERT_TRUE(open());
    ASSERT_TRUE(main_window().embedded());
    EXPECT_EQ(main_window().client_size(), built);
    for (const auto& request : size_requests)
        EXPECT_EQ(request, std::make_pair(built.width, built.height));

    size_requests.clear();
    plugin->main_window().main->set_size(built.width + 60, built.height + 40);
    ASSERT_TRUE(pump_until([] { return !size_requests.empty(); }));
    editor_window::pump_events(50);
    EXPECT_EQ(size_requests, (std::vector<std::pair<int, int>>{{built.width + 60, built.height + 40}}));
    EXPECT_EQ(reported(), std::make_pair(built.width + 60, built.height + 40));
}

TEST_F(VstEditorFrameXvfb, CloseAndOpenKeepThePagesAndCloseTheSlotEditors)
{
    instance& app = *plugin->application;
    app.imp->settings->imp->folder_lists[settings::vst_folder] = {
        {L"VST", from_utf8(std::string(TESSARO_BINARY_DIR) + "/tests/vstplugins")}};
    plugin_imp& slot = app.imp->project->track_at(0).slot(0);
    ASSERT_TRUE(slot.load_plugin(
        from_utf8(std::string(TESSARO_BINARY_DIR) + "/tests/vstplugins/test_vst_instrument.so"), true));

    ASSERT_TRUE(open());
    EXPECT_TRUE(app.imp->main_window_visible());
    app.show_page(3);
    slot.show_editor(true);
    ASSERT_TRUE(slot.editor_window && slot.editor_window->is_open());

    call(vst2::effEditClose);
    EXPECT_FALSE(main_window().exists());
    EXPECT_FALSE(slot.editor_window);
    EXPECT_FALSE(app.imp->main_window_visible());
    // The widget tree survived: the same page comes back.
    ASSERT_TRUE(open());
    EXPECT_TRUE(main_window().exists());
    EXPECT_EQ(app.get_page(), 3);
    // A second open without a close keeps the window it has.
    const uintptr_t first = main_window().native_handle();
    ASSERT_TRUE(open());
    EXPECT_EQ(main_window().native_handle(), first);
    call(vst2::effEditClose);
    EXPECT_FALSE(main_window().exists());
}

// A song the worker loads while the editor is closed holds the project (here held inside the load,
// with a plug-in of the song live and asking for idle calls). An editor opened meanwhile shows its
// window but runs no frame: no page walk, no idle call, and the window counts as shown, so that the
// worker may load under it, only from the first idle call after the load.
TEST_F(VstEditorFrameXvfb, AnEditorOpenedDuringASongLoadRunsItsFirstFrameAfterIt)
{
    instance& app = *plugin->application;
    held_song song(app, 2);
    // The window is built before the load: building it waits for the worker.
    ASSERT_NE(reported(), std::make_pair(0, 0));
    ASSERT_TRUE(song.start());
    ASSERT_TRUE(open());
    EXPECT_TRUE(main_window().exists());
    call(vst2::effEditIdle);
    EXPECT_FALSE(app.imp->main_window_visible());

    song.release();
    ASSERT_TRUE(finish_worker(app));
    test_vst::state& loaded = held_song::first_effect(app);
    EXPECT_EQ(held_song::idle_calls(loaded), 0) << "no idle call while the worker loaded";
    call(vst2::effEditIdle);
    EXPECT_TRUE(app.imp->main_window_visible());
    EXPECT_EQ(held_song::idle_calls(loaded), 1);
    call(vst2::effEditClose);
    EXPECT_FALSE(main_window().exists());
}

// A host reopening its session sets the chunk and opens the editor at once: the window is built
// while the worker reads the session (a song with a synth), so building it waits for the worker,
// as the window's frames do, and the pages come up on the loaded rack. The race check runs this.
TEST_F(VstEditorFrameXvfb, AnEditorOpenedAsTheSessionIsSetShowsTheLoadedRack)
{
    std::string session;
    {
        data_folder other;
        instance maker(other.path());
        maker.imp->settings->imp->set_defaults();
        allow_test_plugins(maker);
        maker.imp->create_project();
        maker.imp->project->name = L"With a synth";
        ASSERT_TRUE(maker.imp->project->track_at(0).slot(0).load_plugin(
            from_utf8(tessaro_test::test_vst_path("instrument").string()), true));
        session = write_archive_text([&](oarchive& ar) { ar << *maker.imp->project; });
    }
    instance& app = *plugin->application;
    allow_test_plugins(app);
    ASSERT_EQ(effect->dispatcher(effect, vst2::effSetChunk, 0, vst2::VstIntPtr(session.size()),
                                 session.data(), 0.0f),
              1);
    EXPECT_NE(reported(), std::make_pair(0, 0));
    ASSERT_TRUE(open());
    ASSERT_TRUE(pump_until([&] {
        call(vst2::effEditIdle);
        lock_scope gate(app.imp->worker_gate);
        return app.imp->main_window_visible() && app.imp->project->name == L"With a synth";
    }));
    {
        lock_scope gate(app.imp->worker_gate);
        EXPECT_NE(app.imp->project->track_at(0).slot(0).plugin, nullptr);
    }
    call(vst2::effEditClose);
    EXPECT_FALSE(main_window().exists());
}

namespace
{

// The note-ons that reached the test instrument of track 1 so far.
int notes_heard(instance& app)
{
    int n = 0;
    for (const auto& list : held_song::first_effect(app).event_blocks)
        for (const test_vst::midi& m : list)
            n += (m.data[0] & 0xF0) == 0x90 && m.data[2] > 0;
    return n;
}

} // namespace

// The track setup page of the plug-in build names the host in place of devices: MIDI port 1 is the
// host and takes its events, the other ports are greyed and a track on one of them (a project of the
// program) hears nothing, the internal input takes no host events and stays through a save, and the
// audio pairs are those the host gives.
TEST_F(VstEditorFrameXvfb, TheTrackSetupPortsShowTheHost)
{
    remake_with_skin();
    instance& app = *plugin->application;
    const std::wstring vst_dir = from_utf8(std::string(TESSARO_BINARY_DIR) + "/tests/vstplugins");
    const std::wstring standalone_song = folder.file("standalone.tessaro_project");
    {
        // The program's project: track 1 plays the test instrument from MIDI input port 3.
        fs::create_directories(folder.dir / "program");
        instance program(folder.file("program"));
        program.imp->settings->imp->set_defaults();
        program.imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", vst_dir}};
        program.imp->create_project();
        track_imp& t = program.imp->project->track_at(0);
        ASSERT_TRUE(t.slot(0).load_plugin(vst_dir + L"/test_vst_instrument.so", true));
        t.midi_input_port = 2;
        t.input_channel = -1;
        ASSERT_TRUE(program.imp->project->save_file(standalone_song));
    }
    app.imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", vst_dir}};
    dialog_script::begin();
    app.imp->load_project(standalone_song);
    ASSERT_TRUE(dialog_script::records().empty()) << to_utf8(dialog_script::records()[0].text);
    ASSERT_EQ(app.imp->project->track_at(0).midi_input_port, 2);

    ASSERT_TRUE(open());
    app.show_page(6);
    gui_track_setup_imp& page = plugin->main_window().root->imp_root().track_setup->imp_setup();
    page.select_tab(0);
    // The host's idle calls run the window's frames, which deliver the page's changes.
    auto shows = [&](label* l, const std::wstring& text) {
        return pump_until([&] {
            call(vst2::effEditIdle);
            return l->text() == text;
        });
    };
    EXPECT_TRUE(shows(page.midi_input, L"3: Host")) << to_utf8(page.midi_input->text());

    // A note from the host on channel 1, and one block.
    auto host_note = [&] {
        host_message(0x90, 60, 100);
        return notes_heard(app);
    };
    EXPECT_EQ(host_note(), 0) << "port 3 has no source in the plug-in";

    std::vector<std::wstring> expected{L"Off", L"All", L"_1: Host"};
    for (int p = 2; p <= 16; ++p)
        expected.push_back(L"*" + std::to_wstring(p) + L":");
    expected.push_back(L"_Internal");
    dialog_script::add_answer(2);
    page.choose_midi_input_port();
    ASSERT_EQ(dialog_script::records().size(), 1u);
    EXPECT_EQ(dialog_script::records()[0].items, expected);
    EXPECT_EQ(app.imp->project->track_at(0).midi_input_port, 0);
    EXPECT_TRUE(shows(page.midi_input, L"1: Host")) << to_utf8(page.midi_input->text());
    EXPECT_EQ(host_note(), 1) << "the host's note reaches the track on the host port";
    const bitmap page_shot = shot(main_window().native_handle(), "vst_track_setup_audio_midi");
    EXPECT_GT(page_shot.width(), 0);

    // A greyed port cannot be chosen.
    dialog_script::add_answer(3);
    page.choose_midi_input_port();
    EXPECT_EQ(app.imp->project->track_at(0).midi_input_port, 0);

    dialog_script::add_answer(18);
    page.choose_midi_input_port();
    EXPECT_TRUE(shows(page.midi_input, L"Internal")) << to_utf8(page.midi_input->text());
    EXPECT_EQ(host_note(), 1) << "the internal input takes no host events";

    // The MIDI output offers the same ports without "All".
    dialog_script::add_answer(1);
    page.choose_midi_output_port();
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(dialog_script::records().back().items, expected);
    EXPECT_EQ(app.imp->project->track_at(0).midi_output_port, 0);
    EXPECT_TRUE(shows(page.midi_output, L"1: Host")) << to_utf8(page.midi_output->text());

    // The audio pairs are the host's: fresh settings give eight.
    dialog_script::add_answer(-1);
    page.choose_audio_input_port();
    std::vector<std::wstring> pairs{L"Off", L"_1"};
    for (int p = 2; p <= 8; ++p)
        pairs.push_back(std::to_wstring(p));
    EXPECT_EQ(dialog_script::records().back().items, pairs);
    dialog_script::add_answer(2);
    page.choose_audio_output_port();
    EXPECT_EQ(app.imp->project->track_at(0).audio_output_port, 1);
    EXPECT_TRUE(shows(page.audio_output, L"2")) << to_utf8(page.audio_output->text());

    const std::wstring saved = folder.file("internal.tessaro_project");
    ASSERT_TRUE(app.imp->project->save_file(saved));
    app.imp->project->track_at(0).midi_input_port = -1;
    app.imp->post_change(change_track);
    EXPECT_TRUE(shows(page.midi_input, L"All"));
    app.imp->load_project(saved);
    EXPECT_EQ(app.imp->project->track_at(0).midi_input_port, 16);
    EXPECT_TRUE(shows(page.midi_input, L"Internal")) << to_utf8(page.midi_input->text());
    dialog_script::end();
    call(vst2::effEditClose);
}

// A musician draws a note in the plug-in's clip editor and the host saves its session from a thread
// of its own while its GUI thread goes on idling (Ardour does on every save and on its backup every
// two minutes): the files saved before stay, so Save writes the clip again without asking, and the
// editor's Undo, clicked afterwards, takes the note back.
TEST_F(VstEditorFrameXvfb, UndoAfterTheHostTookTheSessionTakesTheClipEditBack)
{
    remake_with_skin();
    instance& app = *plugin->application;
    project_imp& project = *app.imp->project;
    track_imp& t = project.current_track();
    pattern_imp& clip = t.current_clip_ref();
    clip.insert_event(0, midi_event(0x90, 60, 100, 480));
    clip.grid = 4;
    // The project's file first: writing it empties the paths of what it holds.
    ASSERT_TRUE(project.save_file(folder.file("song.tessaro_project")));
    ASSERT_TRUE(t.save_file(folder.file("lead.tessaro_track")));
    ASSERT_TRUE(t.groove->save_file(folder.file("swing.tessaro_groove")));
    ASSERT_TRUE(clip.save_file(folder.file("riff.tessaro_clip")));
    const auto files = [&] {
        return std::vector<std::wstring>{project.file_path, t.file_path, t.groove->file_path, clip.path};
    };
    const std::vector<std::wstring> saved = files();

    ASSERT_TRUE(open());
    app.show_page(9);
    ASSERT_TRUE(pump_until([&] {
        call(vst2::effEditIdle);
        return app.imp->main_window_visible();
    }));
    gui_pattern_imp& editor = plugin->main_window().root->imp_root().pattern->imp_pattern();
    const std::string window_id = std::to_string(main_window().native_handle());
    const auto click = [&](const widget& w, point inside) {
        const point at = w.imp().absolute_position();
        xvfb::xdotool("mousemove --window " + window_id + " " + std::to_string(at.x + inside.x) + " " +
                      std::to_string(at.y + inside.y) + " click 1");
    };
    // A click one beat in, four rows above the first note.
    click(*editor.roll, {960 * 64 / 960 + 5, 146 - 4 * 7 + 3});
    ASSERT_TRUE(pump_until([&] {
        call(vst2::effEditIdle);
        return clip.events.size() == 2;
    })) << "the click drew no note";
    ASSERT_EQ(clip.events.count(960), 1u);

    // The host's save thread takes the session; its GUI thread idles meanwhile.
    std::atomic<bool> taken{false};
    std::string session;
    std::thread host([&] {
        void* data = nullptr;
        const vst2::VstIntPtr size = effect->dispatcher(effect, vst2::effGetChunk, 0, 0, &data, 0.0f);
        if (data && size > 0)
            session.assign(static_cast<const char*>(data), std::size_t(size));
        taken = true;
    });
    const bool answered = pump_until([&] {
        call(vst2::effEditIdle);
        return taken.load();
    });
    host.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(project_imp::reads_as_project(session));
    EXPECT_EQ(files(), saved);
    shot(main_window().native_handle(), "vst_clip_edit_after_the_host_session");

    click(*editor.head->undo_button,
          {editor.head->undo_button->width() / 2, editor.head->undo_button->height() / 2});
    EXPECT_TRUE(pump_until([&] {
        call(vst2::effEditIdle);
        return clip.events.size() == 1;
    })) << "Undo took no step back";
    EXPECT_EQ(clip.events.count(960), 0u);
    ASSERT_TRUE(pump_until([&] {
        call(vst2::effEditIdle);
        return editor.head->redo_button->is_enabled();
    }));
    shot(main_window().native_handle(), "vst_clip_undone_after_the_host_session");

    // Save, as the File menu gives it for the clip, goes to the clip's own file without a dialog.
    dialog_script::begin();
    app.set_view_value(0, 4);
    app.imp->file_menu(1);
    EXPECT_TRUE(dialog_script::records().empty());
    dialog_script::end();
    pattern_imp written(nullptr, nullptr);
    ASSERT_TRUE(read_archive_file(folder.file("riff.tessaro_clip"), [&](iarchive& ar) { ar >> written; }));
    EXPECT_EQ(written.events.size(), 1u);
    EXPECT_EQ(files(), saved);
    call(vst2::effEditClose);
}

// What went wrong while no editor was open is shown once the editor is open, not before.
TEST_F(VstEditorFrameXvfb, AStartUpProblemIsShownWhenTheEditorOpens)
{
    plugin.reset();
    dialog_script::begin();
    ::testing::internal::CaptureStderr();
    plugin = std::make_unique<vst>(record_sizes, folder.path(), L"Tessaro", L"The directory\n\nX\n\ndoes not exist!");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Tessaro: Initialization Error: The directory X does not exist!\n")
        << "the host's log gets one line";
    effect = plugin->get_effect();
    call(vst2::effEditIdle);
    EXPECT_TRUE(dialog_script::records().empty());
    ASSERT_TRUE(open());
    call(vst2::effEditIdle);
    ASSERT_EQ(dialog_script::records().size(), 1u);
    EXPECT_EQ(dialog_script::records()[0].caption, L"Initialization Error");
    EXPECT_EQ(dialog_script::records()[0].text, L"The directory\n\nX\n\ndoes not exist!");
    call(vst2::effEditIdle);
    EXPECT_EQ(dialog_script::records().size(), 1u) << "shown once";
    call(vst2::effEditClose);
    dialog_script::end();
}

// A host that calls idle on its GUI thread must never wait on a notice: the box is left open, the
// idle calls serve it, and its own OK takes it away. Each notice opens a box of its own. An idle
// call may also run the window's frame, whose cost a busy machine stretches: the fastest of three
// rounds must keep the deadline, which a box waiting for its answer misses by a second each time.
namespace
{

// The first label of the tree that shows that text.
label* find_label(widget& w, const std::wstring& text)
{
    if (auto* l = dynamic_cast<label*>(&w); l && l->text() == text)
        return l;
    for (int i = 0; i < w.child_count(); ++i)
        if (label* found = find_label(*w.child_at(i), text))
            return found;
    return nullptr;
}

} // namespace

// The editor is a child of the host's frame, which the window manager knows and the editor's own
// window it does not: a notice's box belongs to the frame, and shows centred over the editor,
// kept on the screen when the frame reaches past its edge.
TEST_F(VstEditorFrameXvfb, ANoticeBoxStandsOverTheEditorAndBelongsToTheHostsFrame)
{
    remake_with_skin();
    ASSERT_TRUE(open());
    call(vst2::effEditIdle);
    const std::string frame_id = std::to_string(frame.imp().native_handle());
    const std::string editor_id = std::to_string(main_window().native_handle());
    const auto shown = [] { return xvfb::xdotool("search --onlyvisible --name '^Session$'"); };
    std::string garbage = "not a project";
    const int screen_width = 1280, screen_height = 1024;
    struct place {
        int x, y;
        const char* shot;
    };
    for (const place& p :
         {place{60, 40, "vst_editor_notice_over_editor"}, place{700, 500, "vst_editor_notice_on_screen"}}) {
        xvfb::xdotool("windowmove " + frame_id + " " + std::to_string(p.x) + " " + std::to_string(p.y));
        ASSERT_TRUE(pump_until([&] {
            const auto at = placed(editor_id);
            return at[0] == p.x && at[1] == p.y;
        })) << "the frame did not move to "
            << p.x << ", " << p.y;
        const auto editor = placed(editor_id);
        effect->dispatcher(effect, vst2::effSetChunk, 0, vst2::VstIntPtr(garbage.size()), garbage.data(),
                           0.0f);
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return !shown().empty();
        })) << "no box for the rejected chunk";
        const std::string id = shown().substr(0, shown().find('\n'));
        EXPECT_EQ(transient_for(id), frame.imp().native_handle())
            << "the box belongs to " << transient_for(id) << ", not to the host's frame " << frame_id
            << " (the editor is " << editor_id << ")";
        const auto box = placed(id);
        const int left = std::clamp(editor[0] + (editor[2] - box[2]) / 2, 0, screen_width - box[2]);
        const int top = std::clamp(editor[1] + (editor[3] - box[3]) / 2, 0, screen_height - box[3]);
        EXPECT_EQ(std::make_pair(box[0], box[1]), std::make_pair(left, top))
            << "a box of " << box[2] << " x " << box[3] << " over the editor at " << editor[0] << ", "
            << editor[1] << " of " << editor[2] << " x " << editor[3];
        // Wholly over the editor, wherever the frame is.
        EXPECT_GE(box[0], editor[0]);
        EXPECT_GE(box[1], editor[1]);
        EXPECT_LE(box[0] + box[2], editor[0] + editor[2]);
        EXPECT_LE(box[1] + box[3], editor[1] + editor[3]);
        // The whole screen, once the box has painted.
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return painted(capture_window(std::strtoul(id.c_str(), nullptr, 10)));
        }));
        save_window_shot(root_window(), p.shot);
        xvfb::xdotool("key --window " + id + " Return");
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return shown().empty();
        })) << "OK did not take the box away";
    }
    call(vst2::effEditClose);
}

// Some plug-ins have no programs at all: "Save all as Programs" clicked on their page says there is
// nothing to save, in a box over the editor, without asking for a folder name or making a folder.
TEST_F(VstEditorFrameXvfb, SaveAllAsProgramsOfAPlugInWithoutProgramsSaysSoAndMakesNoFolder)
{
    remake_with_skin();
    // The editor is built first: the pages of plug-ins come with the main window.
    ASSERT_TRUE(open());
    instance& app = *plugin->application;
    const std::wstring vst_dir = from_utf8(std::string(TESSARO_BINARY_DIR) + "/tests/vstplugins");
    app.imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", vst_dir}};
    track_imp& track = app.imp->project->track_at(0);
    setenv("TEST_VST_NO_PROGRAMS", "1", 1);
    const bool loaded = track.slot(0).load_plugin(vst_dir + L"/test_vst_instrument.so", true);
    unsetenv("TEST_VST_NO_PROGRAMS");
    ASSERT_TRUE(loaded);
    track.select_slot(0);
    auto* page = dynamic_cast<plugin_vst_gui*>(track.slot(0).editor_page);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->page().program_count(), 0);
    const fs::path programs = to_utf8(app.imp->settings->get_folder(3));
    const auto entries = [&] {
        std::set<fs::path> found;
        std::error_code error;
        for (fs::recursive_directory_iterator i(programs, error), end; !error && i != end; i.increment(error))
            found.insert(i->path());
        return found;
    };
    const std::set<fs::path> before = entries();

    app.show_page(7);
    label* save_all = nullptr;
    ASSERT_TRUE(pump_until([&] {
        call(vst2::effEditIdle);
        save_all = find_label(*page, L"Save all as Programs");
        return save_all && lies_within(*save_all, *plugin->main_window().root->imp_root().page_area) &&
               main_window().exists();
    }));
    const point at = centre_of(*save_all);
    const std::string editor_id = std::to_string(main_window().native_handle());
    // The click runs the command inside the host's idle call, which a folder-name dialog holds until
    // answered (a box that only informs does not): a helper answers whichever comes, as a user
    // would, the folder name with a name.
    std::atomic<bool> done{false};
    std::string box, asked;
    std::array<int, 4> box_place{}, editor_place = placed(editor_id);
    unsigned long box_owner = 0;
    std::thread user([&] {
        xvfb::wait_until([&] {
            box = xvfb::xdotool("search --onlyvisible --name '^Save Error$'");
            asked = xvfb::xdotool("search --onlyvisible --name '^Save all Programs to folder$'");
            return !box.empty() || !asked.empty();
        });
        if (!box.empty()) {
            box.resize(box.find('\n'));
            box_place = placed(box);
            box_owner = transient_for(box);
            xvfb::wait_until([&] { return painted(capture_window(std::strtoul(box.c_str(), nullptr, 10))); });
            save_window_shot(root_window(), "vst_page_save_all_without_programs");
            xvfb::xdotool("key --window " + box + " Return");
        } else if (!asked.empty()) {
            // The dialog takes typed keys only once it has the focus, not sent to its window.
            xvfb::xdotool("windowfocus --sync " + asked.substr(0, asked.find('\n')) + " type 'My Bank'");
            xvfb::xdotool("key Return");
        }
        done = true;
    });
    xvfb::xdotool("mousemove --window " + editor_id + " " + std::to_string(at.x) + " " +
                  std::to_string(at.y) + " click 1");
    const bool answered = pump_until(
        [&] {
            call(vst2::effEditIdle);
            return done.load();
        },
        30000);
    if (!answered)
        xvfb::dismiss_everything();
    user.join();
    EXPECT_TRUE(asked.empty()) << "a folder name was asked for";
    EXPECT_EQ(entries(), before) << "a folder was made below " << programs;
    ASSERT_FALSE(box.empty()) << "nothing was said";
    EXPECT_EQ(box_owner, frame.imp().native_handle());
    EXPECT_GE(box_place[0], editor_place[0]);
    EXPECT_LE(box_place[0] + box_place[2], editor_place[0] + editor_place[2]);
    call(vst2::effEditClose);
}

namespace
{

// Runs the host's step (its idle call, after whatever it set going) until a box of that caption
// shows once the step has returned. A step that waits for the box instead holds the host's GUI
// thread: a helper answers the box once it has shown for ten seconds, a guard against a hang and
// no measure of time, and `held` tells the test so. The box's id; empty when none showed.
std::string box_after_step(const std::function<void()>& step, const std::string& caption, bool& held)
{
    std::atomic<bool> seen{false}, answered{false}, stop{false};
    std::thread guard([&] {
        if (!xvfb::wait_until([&] { return stop || !shown_box(caption).empty(); }, 60000, 20) || stop)
            return;
        if (xvfb::wait_until([&] { return seen || stop; }, 10000, 20))
            return;
        answered = true;
        xvfb::xdotool("search --name '^" + caption + "$' key --window %@ Return");
    });
    std::string id;
    pump_until(
        [&] {
            step();
            id = answered ? std::string() : shown_box(caption);
            return !id.empty() || answered;
        },
        60000);
    seen = !id.empty();
    stop = true;
    guard.join();
    held = answered;
    return id;
}

} // namespace

TEST_F(VstEditorFrameXvfb, ANoticeOpensABoxThatTheIdleCallDoesNotWaitFor)
{
    ASSERT_TRUE(open());
    call(vst2::effEditIdle);
    std::string garbage = "not a project";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        effect->dispatcher(effect, vst2::effSetChunk, 0, vst2::VstIntPtr(garbage.size()), garbage.data(), 0.0f);
        bool held = false;
        const std::string id = box_after_step([&] { call(vst2::effEditIdle); }, "Session", held);
        EXPECT_FALSE(held) << "the idle call waited for the box";
        ASSERT_FALSE(id.empty()) << "no box for the rejected chunk";
        xvfb::xdotool("key --window " + id + " Return");
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return shown_box("Session").empty();
        })) << "OK did not take the box away";
    }
    call(vst2::effEditClose);
}

// A box that only informs, over the editor in the host's frame, leaves the host's GUI thread free:
// the idle call that shows it returns while it shows, the box shows its text, and a click on its
// OK takes it away. The render's closing box comes from a click on Start in the window; the
// failed load's from a program change of the host whose songlist entry names a missing project.
TEST_F(VstEditorFrameXvfb, ABoxThatOnlyInformsLeavesTheIdleCallFree)
{
    remake_with_skin();
    instance& app = *plugin->application;
    settings_imp& s = *app.imp->settings->imp;
    fs::create_directories(folder.dir / "render");
    s.folder_lists[std::size_t(settings::render_folder)] = {{L"Render", folder.file("render")}};
    s.chosen_folders[std::size_t(settings::render_folder)] = 0;
    s.render_bars = 1;
    track_imp& track = app.imp->project->track_at(0);
    ASSERT_TRUE(track.slot(0).load_plugin(L"\\plugin_audio_gain", true));
    app.imp->project->rebuild_track_order_locked();
    app.imp->project->clip_switch = true;
    const std::wstring missing = folder.file("gone.tessaro_project");
    app.imp->settings->set_flag(option_start_on_first_note, true);
    s.songs->program_channel = 15;
    s.songs->set_entry(0, missing);
    ASSERT_TRUE(open());
    const std::string editor_id = std::to_string(main_window().native_handle());
    gui_project_main_imp& project_page = plugin->main_window().root->imp_root().project_main->imp_main();

    struct informing_case {
        const char* caption;
        const char* shot;
        std::function<void()> cause;
    };
    const std::vector<informing_case> cases{
        {"Information", "vst_editor_render_finished_box",
         [&] {
             app.show_page(11);
             project_page.select_tab(2);
             label* start = project_page.render->imp_render().start;
             ASSERT_TRUE(pump_until([&] {
                 call(vst2::effEditIdle);
                 return lies_within(*start, *plugin->main_window().root->imp_root().page_area);
             }));
             const point at = centre_of(*start);
             xvfb::xdotool("mousemove --window " + editor_id + " " + std::to_string(at.x) + " " +
                           std::to_string(at.y) + " click 1");
         }},
        {"Error", "vst_editor_failed_song_load_box", [&] {
             // A program change to entry 1 on channel 16, and the block that takes it.
             host_message(0xCF, 0);
         }}};
    for (const informing_case& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_NO_FATAL_FAILURE(c.cause());
        bool held = false;
        const std::string id = box_after_step([&] { call(vst2::effEditIdle); }, c.caption, held);
        EXPECT_FALSE(held) << "effEditIdle held the host's GUI thread until the box was answered";
        ASSERT_FALSE(id.empty()) << "no box showed once an idle call had returned";
        call(vst2::effEditIdle);
        EXPECT_EQ(shown_box(c.caption), id) << "the box went without an answer";
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return painted(capture_window(std::strtoul(id.c_str(), nullptr, 10)));
        }));
        save_window_shot(root_window(), c.shot);
        // OK is the box's one button, at its bottom right.
        const auto box = placed(id);
        xvfb::xdotool("mousemove --window " + id + " " + std::to_string(box[2] - 16 - 40) + " " +
                      std::to_string(box[3] - 16 - 12) + " click 1");
        EXPECT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return !box_exists(c.caption);
        })) << "OK did not take the box away";
    }
    EXPECT_TRUE(fs::exists(folder.dir / "render" / "Noname" / "Noname.wav")) << "the render ran";
    EXPECT_EQ(app.imp->project->file_path, L"") << "the missing song left the project as it was";
    call(vst2::effEditClose);
}

// The boxes that only inform belong to the editor's window: boxes of different texts show at once,
// the same text again replaces its box, and closing the editor or deleting the plug-in takes away
// every box still open.
TEST_F(VstEditorFrameXvfb, InformingBoxesGoWithTheEditorAndWithThePlugIn)
{
    ASSERT_TRUE(open());
    window& main = *plugin->main_window().main;
    const auto show = [&](const wchar_t* caption, const wchar_t* text) {
        bool held = false, shown = false;
        const std::string id = box_after_step(
            [&] {
                if (!std::exchange(shown, true))
                    main.show_message(caption, text);
                call(vst2::effEditIdle);
            },
            to_utf8(caption), held);
        EXPECT_FALSE(held) << "showing the box waited for its answer";
        return id;
    };
    // Mapped or not.
    const auto boxes_named = [](const std::string& caption) {
        const std::string ids = xvfb::xdotool("search --name '^" + caption + "$'");
        return std::count(ids.begin(), ids.end(), '\n');
    };
    const std::string first = show(L"First", L"One thing.");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(show(L"Second", L"Another thing.").empty());
    EXPECT_EQ(shown_box("First"), first) << "a second box took the first one away";
    ASSERT_FALSE(show(L"First", L"One thing.").empty());
    EXPECT_EQ(boxes_named("First"), 1) << "the same text again stands in one box";
    EXPECT_EQ(boxes_named("Second"), 1);

    call(vst2::effEditClose);
    EXPECT_TRUE(xvfb::wait_until([] { return !box_exists("First") && !box_exists("Second"); }))
        << "a box outlived the editor";

    ASSERT_TRUE(open());
    ASSERT_FALSE(show(L"Third", L"Left open.").empty());
    plugin.reset();
    EXPECT_TRUE(xvfb::wait_until([] { return !box_exists("Third"); })) << "a box outlived the plug-in";
}

namespace
{

// What the user at the screen saw of a box or dialog that held the host's GUI thread.
struct held_box_seen {
    std::string id;
    unsigned long owner = 0;
    std::array<int, 4> place{};
};

// The user at the screen, in a thread of the test's own while the host's GUI thread waits inside
// the editor: walks a menu first when given its keys, then finds the window of that title, notes
// whose it is and where it stands, takes a picture of the screen and answers. Our boxes are
// answered by a click on a button, counted from the right (a key sent to a box that then goes
// stays held in the server, and its repeats would answer the next box at once); zenity's dialogs
// by a key typed into them once they have the focus.
class screen_user
{
  public:
    struct answer {
        int button_from_right = -1;
        std::string key;
    };
    screen_user(std::string menu_keys, std::string title, answer how, std::string shot)
        : user_([=, this] {
              if (!menu_keys.empty()) {
                  if (xvfb::wait_for_window("tessaro-menu", 30000).empty() ||
                      !xvfb::wait_for_keyboard_grab(30000)) {
                      done_ = true;
                      return;
                  }
                  xvfb::xdotool("key " + menu_keys);
              }
              seen_.id = xvfb::wait_for_window("'^" + title + "$'", 60000);
              if (seen_.id.empty())
                  xvfb::cancel_dialogs(); // whatever showed instead must not hold the host
              if (!seen_.id.empty()) {
                  seen_.owner = transient_for(seen_.id);
                  seen_.place = placed(seen_.id);
                  xvfb::wait_until(
                      [&] { return painted(capture_window(std::strtoul(seen_.id.c_str(), nullptr, 10))); });
                  // A picture of the screen while a window of another depth shows (GTK's) comes in
                  // a form the capture does not read: then the window's own.
                  if (save_window_shot(root_window(), shot).width() <= 0)
                      save_window_shot(std::strtoul(seen_.id.c_str(), nullptr, 10), shot);
                  if (how.button_from_right >= 0) {
                      // The box's buttons: 80 x 24 pixels, 8 apart, 16 from its right and bottom edges.
                      const int x = seen_.place[2] - 16 - 40 - how.button_from_right * 88,
                                y = seen_.place[3] - 16 - 12;
                      xvfb::xdotool("mousemove --window " + seen_.id + " " + std::to_string(x) + " " +
                                    std::to_string(y) + " click 1");
                  } else {
                      xvfb::xdotool("windowfocus --sync " + seen_.id + " key " + how.key);
                  }
              }
              done_ = true;
          })
    {
    }
    ~screen_user()
    {
        if (user_.joinable())
            user_.join();
    }
    bool done() const { return done_; }
    // Once done.
    const held_box_seen& seen()
    {
        user_.join();
        return seen_;
    }

  private:
    std::atomic<bool> done_{false};
    held_box_seen seen_;
    std::thread user_;
};

// Runs the host's idle call until the user at the screen is done; what the user saw.
held_box_seen seen_while_idle(screen_user& user, const std::function<void()>& idle)
{
    if (!pump_until(
            [&] {
                idle();
                return user.done();
            },
            90000))
        xvfb::dismiss_everything();
    return user.seen();
}

} // namespace

// A question waits for its answer over the host's frame, so it must never hide behind it: like a
// notice it belongs to that frame and stands over the editor. "Reset
// Project?" comes from Ctrl+N typed in the editor and from the browser's Reset, "Reset all
// Clips?" from the clips page's menu; No keeps what was there and Yes resets it.
TEST_F(VstEditorFrameXvfb, AQuestionBelongsToTheHostsFrameAndStandsOverTheEditor)
{
    remake_with_skin();
    instance& app = *plugin->application;
    project_imp& project = *app.imp->project;
    ASSERT_TRUE(open());
    gui_root_imp& root = plugin->main_window().root->imp_root();
    const std::string editor_id = std::to_string(main_window().native_handle());
    ASSERT_TRUE(pump_until([&] {
        call(vst2::effEditIdle);
        return app.imp->main_window_visible() && main_window().exists();
    }));
    const auto editor = placed(editor_id);
    const auto click = [&](widget& w) {
        const point at = centre_of(w);
        xvfb::xdotool("mousemove --window " + editor_id + " " + std::to_string(at.x) + " " +
                      std::to_string(at.y) + " click 1");
    };
    // The page's widget once it is laid out where it shows.
    const auto shown_on_page = [&](int page, widget& w) {
        app.show_page(page);
        return pump_until([&] {
            call(vst2::effEditIdle);
            return lies_within(w, *root.page_area);
        });
    };
    widget& patterns_menu = *root.patterns->child_at(0)->child_at(0);

    struct question_case {
        const char* how;
        const char* menu_keys;
        bool yes;
        std::function<void()> ask;
        const char* shot;
    };
    const std::vector<question_case> cases{
        {"Reset Project? by Ctrl+N", "", false,
         [&] { xvfb::xdotool("windowfocus --sync " + editor_id + " key ctrl+n"); },
         "vst_editor_reset_question"},
        {"Reset Project? by the browser's Reset", "", true,
         [&] {
             app.set_view_value(0, 0);
             widget& reset = *root.browser->imp_browser().reset;
             ASSERT_TRUE(shown_on_page(0, reset));
             click(reset);
         },
         "vst_editor_browser_reset_question"},
        {"Reset all Clips? by the clips page's menu", "Down Return", false, [&] { click(patterns_menu); },
         "vst_editor_reset_clips_question"},
    };
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.how);
        project.current_track().set_name(L"Kept");
        project.current_track().clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
        // Yes is the first of the two buttons, No the last.
        screen_user user(c.menu_keys, "Warning", {c.yes ? 1 : 0, ""}, c.shot);
        ASSERT_NO_FATAL_FAILURE(c.ask());
        const held_box_seen seen = seen_while_idle(user, [&] { call(vst2::effEditIdle); });
        ASSERT_FALSE(seen.id.empty()) << "no question";
        EXPECT_EQ(seen.owner, frame.imp().native_handle())
            << "the question belongs to " << seen.owner << ", not to the host's frame";
        const int left = std::clamp(editor[0] + (editor[2] - seen.place[2]) / 2, 0, 1280 - seen.place[2]);
        const int top = std::clamp(editor[1] + (editor[3] - seen.place[3]) / 2, 0, 1024 - seen.place[3]);
        EXPECT_EQ(std::make_pair(seen.place[0], seen.place[1]), std::make_pair(left, top))
            << "a box of " << seen.place[2] << " x " << seen.place[3] << " over the editor at " << editor[0]
            << ", " << editor[1];
        // The answer took effect once the host's idle calls went on: the box goes as its command
        // goes on.
        EXPECT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return !box_exists("Warning");
        }));
        track_imp& track = project.current_track();
        EXPECT_EQ(track.name, c.yes ? L"" : L"Kept");
        EXPECT_EQ(track.clip(0).has_events(), !c.yes);
    }
    call(vst2::effEditClose);
}

// A click in the editor's window while the worker reads the host's session (held inside the load)
// is kept, not lost: the page it asks for shows once the load has ended.
TEST_F(VstEditorFrameXvfb, AClickDuringASessionLoadShowsItsPageAfterIt)
{
    remake_with_skin();
    instance& app = *plugin->application;
    held_song song(app, 2);
    const session_click click = click_options_head_during_session_load(song);
    ASSERT_TRUE(click.kept) << "the click came while the worker held the gate";
    gui_root_imp& root = plugin->main_window().root->imp_root();
    EXPECT_EQ(root.current_page, click.start_page) << "no page changes while the worker loads";

    song.release();
    EXPECT_TRUE(pump_until(
        [&] {
            call(vst2::effEditIdle);
            return root.current_page == 12;
        },
        10000))
        << "the kept click shows the options page";
    const unsigned long id = main_window().native_handle();
    xvfb::xdotool("mousemove --window " + std::to_string(id) + " 500 620");
    bitmap after;
    pump_until([&] {
        call(vst2::effEditIdle);
        after = shot(id, "vst_editor_session_click_replayed");
        return heads(after) != heads(click.before);
    });
    EXPECT_NE(heads(after), heads(click.before)) << "the window shows the options head selected";
    call(vst2::effEditClose);
}

// The host closes the editor while a click given to it waits for the worker's load, and opens it
// again: the click belonged to the closed window, so the new one runs nothing of it.
TEST_F(VstEditorFrameXvfb, AClickKeptDuringASessionLoadGoesWithTheEditorTheHostClosed)
{
    remake_with_skin();
    instance& app = *plugin->application;
    held_song song(app, 2);
    const session_click click = click_options_head_during_session_load(song);
    ASSERT_TRUE(click.kept) << "the click came while the worker held the gate";
    call(vst2::effEditClose);
    ASSERT_FALSE(main_window().exists());
    ASSERT_TRUE(open());

    song.release();
    // The first frame after the load runs whatever the window kept.
    ASSERT_TRUE(pump_until(
        [&] {
            call(vst2::effEditIdle);
            return app.imp->main_window_visible();
        },
        10000));
    call(vst2::effEditIdle);
    gui_root_imp& root = plugin->main_window().root->imp_root();
    EXPECT_EQ(root.current_page, click.start_page) << "the closed editor's click stayed with it";
    EXPECT_TRUE(plugin->main_window().main->imp().held().empty());
    const unsigned long id = main_window().native_handle();
    xvfb::xdotool("mousemove --window " + std::to_string(id) + " 500 620");
    pump_until([&] {
        call(vst2::effEditIdle);
        return heads(test::capture_window(id)) == heads(click.before);
    });
    const bitmap after = shot(id, "vst_editor_reopened_after_session_click");
    EXPECT_EQ(heads(after), heads(click.before)) << "the window shows the head it showed";
    call(vst2::effEditClose);
}

TEST(VstEditorXvfb, TheMainWindowOpensInTheHostFrameTakesClicksAndClosesWithTheEditor)
{
    editor_in_host in_host;
    ASSERT_TRUE(in_host.opened) << in_host.report << in_host.failures;
    EXPECT_EQ(in_host.failures, "");
    host_process& host = in_host.host;
    std::string& failures = in_host.failures;
    unsigned long& child = in_host.child;
    int &width = in_host.width, &height = in_host.height;

    const std::string id = std::to_string(child);
    EXPECT_EQ(xvfb::window_size(id), std::make_pair(width, height));
    xvfb::xdotool("mousemove --window " + id + " 500 620");
    xvfb::pause_ms(200);
    const bitmap before = shot(child, "vst_editor_open");
    ASSERT_EQ(before.width(), width);
    ASSERT_EQ(before.height(), height);
    // The options head.
    xvfb::xdotool("mousemove --window " + id + " 940 25 click 1");
    xvfb::xdotool("mousemove --window " + id + " 500 620");
    xvfb::pause_ms(300);
    const bitmap after = shot(child, "vst_editor_options_page");
    EXPECT_NE(heads(after), heads(before)) << "the click did not switch the page";

    // The options page opens on its audio tab, which in the plug-in build shows the host's pairs:
    // the fourth item of the Inputs menu keeps 4 pairs for the next start. The host keeps its 16
    // inputs until it creates the plug-in again, which then reports 8.
    const std::vector<uint32_t> fresh_value = inputs_value(after);
    xvfb::xdotool("mousemove --window " + id + " 288 107 click 1");
    ASSERT_TRUE(xvfb::wait_for_keyboard_grab()) << "no menu";
    xvfb::xdotool("key Down Down Down Down Return");
    xvfb::xdotool("mousemove --window " + id + " 500 620");
    bitmap chosen = after;
    for (int waited = 0; waited < 5000 && inputs_value(chosen) == fresh_value; waited += 100) {
        xvfb::pause_ms(100);
        chosen = shot(child, "vst_editor_audio_pairs_chosen");
    }
    EXPECT_NE(inputs_value(chosen), fresh_value) << "the Inputs value did not change";
    host.send("pins\n");
    EXPECT_EQ(host.line(failures), "pins 16 16\n");
    host.send("again\n");
    EXPECT_EQ(host.line(failures), "pins 8 16\n");
    const std::string reopened = host.line(failures);
    ASSERT_EQ(std::sscanf(reopened.c_str(), "child %lu %d %d", &child, &width, &height), 3)
        << reopened << failures;
    const std::string again_id = std::to_string(child);
    xvfb::xdotool("mousemove --window " + again_id + " 940 25 click 1");
    xvfb::xdotool("mousemove --window " + again_id + " 500 620");
    bitmap restarted = shot(child, "vst_editor_audio_pairs_after_restart");
    for (int waited = 0; waited < 5000 && heads(restarted) != heads(after); waited += 100) {
        xvfb::pause_ms(100);
        restarted = shot(child, "vst_editor_audio_pairs_after_restart");
    }
    EXPECT_EQ(heads(restarted), heads(after)) << "the options page did not open again";
    EXPECT_NE(inputs_value(restarted), fresh_value) << "\"4\" is not \"8\"";
    EXPECT_NE(inputs_value(restarted), inputs_value(chosen)) << "no restart note any more";
    EXPECT_EQ(outputs_value(restarted), outputs_value(after)) << "the outputs stay at 8";

    host.send("close\n");
    EXPECT_EQ(host.line(failures), "closed\n");
    EXPECT_EQ(host.exit_status(), 0) << failures;
    EXPECT_EQ(failures, "");
}

namespace
{

// The top-level windows from the top of the stack down, as the server has them.
std::vector<unsigned long> stacked_top_down()
{
    std::vector<unsigned long> ids;
    FILE* pipe = popen("xwininfo -root -children 2>/dev/null", "r");
    if (!pipe)
        return ids;
    char line[512];
    unsigned long id = 0;
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, " 0x%lx", &id) == 1)
            ids.push_back(id);
    pclose(pipe);
    return ids;
}

bool stands_above(unsigned long upper, unsigned long lower)
{
    const std::vector<unsigned long> ids = stacked_top_down();
    const auto a = std::find(ids.begin(), ids.end(), upper), b = std::find(ids.begin(), ids.end(), lower);
    return a != ids.end() && b != ids.end() && a < b;
}

} // namespace

// A host scanning its plug-ins on a desktop, where the library finds no data folder: the entry
// returns at once, without a box, says on its error output every place it looked, and runs on its
// built-in defaults without making a folder anywhere, even when the search ends beside the library.
TEST(VstEditorXvfb, WithoutADataFolderTheEntryReturnsAtOnceAndMakesNoFolder)
{
    data_folder place;
    const fs::path lib = place.dir / "lib" / "Tessaro.so";
    fs::create_directories(lib.parent_path());
    fs::copy_file(fs::path(TESSARO_VST_DIR) / "Tessaro.so", lib);
    // The registry value and Tessaro.ini name folders that are gone; the search ends at
    // <place>/Tessaro, which is missing as well.
    const fs::path config = place.dir / "xdg";
    fs::create_directories(config / "Vandelmoor");
    std::ofstream(config / "Vandelmoor" / "Tessaro.conf") << "path=" << (place.dir / "unplugged").string() << "\n";
    std::ofstream(lib.parent_path() / "Tessaro.ini") << (place.dir / "moved").string() << "\n";
    const auto entries = [&] {
        std::set<fs::path> found;
        for (const auto& e : fs::recursive_directory_iterator(place.dir))
            found.insert(e.path());
        return found;
    };
    const std::set<fs::path> before = entries();
    const std::string command = "XDG_CONFIG_HOME='" + config.string() + "' '" TESSARO_VST_HOST "' bare '" +
                                lib.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    long ms = -1, windows = -1;
    const std::size_t at = text.find("bare ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "bare ms=%ld windows=%ld", &ms, &windows), 2) << text;
    // The entry's cost is the benchmark's to measure; here it only must not wait for an answer
    // (a box waits until the host's alarm ends it after 20 s).
    EXPECT_LT(ms, 10000) << text;
    EXPECT_EQ(windows, 0) << text;
    for (const char* looked : {"unplugged", "moved", "Tessaro"})
        EXPECT_NE(text.find((place.dir / looked).string()), std::string::npos) << looked << " not named: " << text;
    EXPECT_NE(text.find("built-in defaults"), std::string::npos) << text;
    EXPECT_EQ(entries(), before) << "the plug-in made files or folders";
}

namespace
{

// The user types the keys of a menu once it shows and holds the keyboard, from a thread of its
// own: the menu's loop holds the host's idle call while it is open.
struct menu_typist {
    std::thread user;
    explicit menu_typist(const std::string& keys)
    {
        if (!keys.empty())
            user = std::thread([keys] {
                if (!xvfb::wait_for_window("tessaro-menu", 30000).empty() && xvfb::wait_for_keyboard_grab(30000))
                    xvfb::xdotool("key " + keys);
            });
    }
    ~menu_typist()
    {
        if (user.joinable())
            user.join();
    }
};

double milliseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Every question, text dialog and file chooser of the editor waits for its answer in the host's
// frame, and each the way the user asks for it there.
struct VstEditorDialogsXvfb : VstEditorFrameXvfb {
    struct asked {
        const char* what;
        // The window's title.
        std::string title;
        std::function<void()> ask;
        const char* menu_keys;
        const char* shot;
    };
    std::string editor_id;

    void open_and_show()
    {
        instance& app = *plugin->application;
        ASSERT_TRUE(open());
        editor_id = std::to_string(main_window().native_handle());
        widget& tempo = *plugin->main_window().root->imp_root().transport->imp_transport().tempo_box;
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return app.imp->main_window_visible() && main_window().exists() && tempo.width() > 0;
        }));
    }
    void click(widget& w, int count = 1)
    {
        const point at = centre_of(w);
        xvfb::xdotool("mousemove --window " + editor_id + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
                      " click --repeat " + std::to_string(count) + " --delay 60 1");
    }
    std::vector<asked> dialogs()
    {
        gui_root_imp& root = plugin->main_window().root->imp_root();
        widget& patterns_menu = *root.patterns->child_at(0)->child_at(0);
        return {
            {"the question \"Reset Project?\" (Ctrl+N)", "Warning",
             [this] { xvfb::xdotool("windowfocus --sync " + editor_id + " key ctrl+n"); }, "",
             "vst_editor_waiting_reset_question"},
            {"the text dialog \"Set Tempo\"", "Set Tempo",
             [this, &root] { click(*root.transport->imp_transport().tempo_box, 2); }, "", "vst_editor_set_tempo_dialog"},
            {"the text dialog \"Project Notes\"", "Project Notes",
             [this, &root] {
                 plugin->application->show_page(11);
                 gui_project_main_imp& page = root.project_main->imp_main();
                 page.select_tab(0);
                 label* edit = find_label(*page.info, L"Edit");
                 ASSERT_TRUE(edit);
                 ASSERT_TRUE(pump_until([&] {
                     call(vst2::effEditIdle);
                     return lies_within(*edit, *root.page_area);
                 }));
                 click(*edit);
             },
             "", "vst_editor_project_notes_dialog"},
            // The clips page's menu, third command: "Save all Clips to folder...".
            {"the folder note", "Select Folder", [this, &patterns_menu] { click(patterns_menu); },
             "Down Down Down Return", "vst_editor_folder_note"},
            {"the folder chooser", "Select Folder",
             [this, &patterns_menu] {
                 click(patterns_menu);
                 std::string note;
                 {
                     menu_typist keys("Down Down Down Return");
                     ASSERT_TRUE(pump_until(
                         [&] {
                             call(vst2::effEditIdle);
                             note = shown_box("Select Folder");
                             return !note.empty();
                         },
                         30000));
                 }
                 // The note's OK; the chooser follows under the same title.
                 xvfb::xdotool("windowfocus --sync " + note + " key Return");
                 ASSERT_TRUE(pump_until([&] {
                     call(vst2::effEditIdle);
                     return !box_exists_with_id("Select Folder", note);
                 }));
             },
             "", "vst_editor_folder_chooser"},
            {"the file chooser \"Open Project\" (Ctrl+O)", "Open Project",
             [this] { xvfb::xdotool("windowfocus --sync " + editor_id + " key ctrl+o"); }, "",
             "vst_editor_open_project_chooser"},
        };
    }
    static bool box_exists_with_id(const std::string& caption, const std::string& id)
    {
        const std::string ids = xvfb::xdotool("search --name '^" + caption + "$'");
        return ids.find(id + "\n") != std::string::npos;
    }
};

// A question or dialog opened in the editor waits for its answer without the host's thread: the
// idle call that opens it returns; the host's save (effGetChunk, from its GUI thread or another)
// returns while it still shows; closing the editor takes it away as cancelled and changes nothing,
// and so does closing the plug-in. The times are measured and printed, not asserted.
TEST_F(VstEditorDialogsXvfb, TheHostsCallsReturnWhileAQuestionOrDialogWaitsForItsAnswer)
{
    remake_with_skin();
    instance& app = *plugin->application;
    project_imp& project = *app.imp->project;
    ASSERT_NO_FATAL_FAILURE(open_and_show());
    const double tempo_before = project.next_tempo();
    for (const asked& c : dialogs()) {
        SCOPED_TRACE(c.what);
        project.current_track().set_name(L"Kept");
        project.current_track().clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
        project.notes = L"Kept notes";
        menu_typist keys(c.menu_keys);
        ASSERT_NO_FATAL_FAILURE(c.ask());
        bool held = false;
        const std::string id = box_after_step([&] { call(vst2::effEditIdle); }, c.title, held);
        ASSERT_FALSE(held) << "the idle call waited for the answer";
        ASSERT_FALSE(id.empty()) << "nothing showed";

        // The host saves from another thread while its GUI thread goes on with idle calls; the
        // user answers nothing meanwhile.
        std::atomic<int> bytes{-1};
        double save_ms = 0.0;
        std::thread save([&] {
            const auto start = std::chrono::steady_clock::now();
            void* data = nullptr;
            const int size = int(effect->dispatcher(effect, vst2::effGetChunk, 0, 0, &data, 0.0f));
            save_ms = milliseconds_since(start);
            bytes = size;
        });
        const bool saved = pump_until(
            [&] {
                call(vst2::effEditIdle);
                return bytes >= 0;
            },
            10000);
        if (!saved)
            xvfb::dismiss_everything(); // the guard that lets the save end
        save.join();
        EXPECT_TRUE(saved) << "the host's save waited for the answer";
        EXPECT_GT(bytes.load(), 0) << "the save wrote the project";
        // And from the host's GUI thread itself.
        void* data = nullptr;
        auto start = std::chrono::steady_clock::now();
        const int same_thread_bytes = int(effect->dispatcher(effect, vst2::effGetChunk, 0, 0, &data, 0.0f));
        const double same_thread_ms = milliseconds_since(start);
        EXPECT_GT(same_thread_bytes, 0);
        EXPECT_EQ(shown_box(c.title), id) << "the saves returned while it showed";

        start = std::chrono::steady_clock::now();
        call(vst2::effEditClose);
        const double close_ms = milliseconds_since(start);
        EXPECT_FALSE(main_window().exists());
        EXPECT_TRUE(xvfb::wait_until([&] { return !box_exists_with_id(c.title, id); }))
            << "it outlived the editor";
        std::printf("[ measured ] with %s up: effGetChunk %.1f ms (another thread), %.1f ms (the GUI thread); "
                    "effEditClose %.1f ms\n",
                    c.what, save_ms, same_thread_ms, close_ms);
        // Answered as Cancel or No.
        EXPECT_EQ(project.current_track().name, L"Kept");
        EXPECT_TRUE(project.current_track().clip(0).has_events());
        EXPECT_EQ(project.next_tempo(), tempo_before);
        EXPECT_EQ(project.notes, L"Kept notes");
        EXPECT_EQ(project.file_path, L"");
        ASSERT_NO_FATAL_FAILURE(open_and_show());
    }

    // The plug-in closed while a question waits: the close returns, the question goes with it.
    xvfb::xdotool("windowfocus --sync " + editor_id + " key ctrl+n");
    bool held = false;
    const std::string id = box_after_step([&] { call(vst2::effEditIdle); }, "Warning", held);
    ASSERT_FALSE(held);
    ASSERT_FALSE(id.empty());
    const auto start = std::chrono::steady_clock::now();
    plugin.reset();
    std::printf("[ measured ] with the question up: the plug-in's close %.1f ms\n", milliseconds_since(start));
    EXPECT_TRUE(xvfb::wait_until([&] { return !box_exists_with_id("Warning", id); })) << "it outlived the plug-in";
}

// A question answered while the host goes on: the command runs at the first idle call after the
// answer, Yes doing it and No leaving the project as it was.
TEST_F(VstEditorDialogsXvfb, AQuestionsCommandRunsWhenItIsAnswered)
{
    remake_with_skin();
    project_imp& project = *plugin->application->imp->project;
    ASSERT_NO_FATAL_FAILURE(open_and_show());
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        project.current_track().set_name(L"Kept");
        xvfb::xdotool("windowfocus --sync " + editor_id + " key ctrl+n");
        bool held = false;
        const std::string id = box_after_step([&] { call(vst2::effEditIdle); }, "Warning", held);
        ASSERT_FALSE(held) << "the idle call waited for the answer";
        ASSERT_FALSE(id.empty());
        call(vst2::effEditIdle);
        EXPECT_EQ(project.current_track().name, L"Kept") << "nothing happens before the answer";
        // Yes is the first of the two buttons, No the last: 80 x 24 pixels, 8 apart, 16 from the
        // box's right and bottom edges.
        const auto box = placed(id);
        const int x = box[2] - 16 - 40 - (yes ? 88 : 0), y = box[3] - 16 - 12;
        xvfb::xdotool("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        EXPECT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return !box_exists_with_id("Warning", id);
        }));
        EXPECT_EQ(project.current_track().name, yes ? L"" : L"Kept");
    }
    call(vst2::effEditClose);
}

// A song asked for by a program change while the editor shows loads on the worker, as it does
// with the editor closed: the host's idle calls return while the load runs (the worker held inside
// it), and the window shows the loaded song after it.
TEST_F(VstEditorFrameXvfb, ASongAskedForWhileTheEditorShowsLoadsWithoutTheIdleCall)
{
    remake_with_skin();
    instance& app = *plugin->application;
    held_song song(app, 2);
    ASSERT_TRUE(open());
    ASSERT_TRUE(pump_until([&] {
        call(vst2::effEditIdle);
        return app.imp->main_window_visible() && main_window().exists();
    }));
    const auto worker_held = [&] {
        std::string word;
        std::ifstream(song.flag) >> word;
        return word == "held";
    };
    // A load that holds the idle call is let go after ten seconds of being held.
    std::atomic<bool> returned_while_held{false}, idle_held{false}, stop{false};
    std::thread guard([&] {
        if (!xvfb::wait_until([&] { return stop || worker_held(); }, 60000, 20) || stop)
            return;
        if (xvfb::wait_until([&] { return returned_while_held || stop; }, 10000, 20))
            return;
        idle_held = true;
        song.release();
    });
    std::ofstream(song.flag) << 2;
    std::thread([&] { app.imp->request_song(2); }).join();
    pump_until(
        [&] {
            call(vst2::effEditIdle);
            if (worker_held())
                returned_while_held = true;
            return returned_while_held || idle_held;
        },
        60000);
    stop = true;
    guard.join();
    EXPECT_FALSE(idle_held) << "the idle call loaded the song itself";
    EXPECT_TRUE(returned_while_held);
    song.release();
    const std::wstring loaded = from_utf8((song.dir / "held.tessaro_project").string());
    EXPECT_TRUE(pump_until(
        [&] {
            call(vst2::effEditIdle);
            // Read where the worker's load is over.
            lock_scope hold(app.imp->worker_gate, std::try_to_lock);
            return hold.owns() && app.imp->project->file_path == loaded && app.imp->main_window_visible();
        },
        20000))
        << "the song loaded and the window shows again";
    call(vst2::effEditClose);
}

// Every question and dialog of the editor belongs to the host's frame, so that the window manager
// keeps it above the frame that waits for it, and stands centred over the editor, the file
// choosers (which take no owner from zenity) and the text dialogs too. Cancelled, each changes
// nothing.
TEST_F(VstEditorDialogsXvfb, EveryDialogBelongsToTheHostsFrameAndStandsOverTheEditor)
{
    remake_with_skin();
    project_imp& project = *plugin->application->imp->project;
    ASSERT_NO_FATAL_FAILURE(open_and_show());
    const auto editor = placed(editor_id);
    const unsigned long frame_id = frame.imp().native_handle();
    const double tempo_before = project.next_tempo();
    // A clip to save, for the folder's note and chooser.
    project.current_track().clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
    for (const asked& c : dialogs()) {
        SCOPED_TRACE(c.what);
        menu_typist keys(c.menu_keys);
        ASSERT_NO_FATAL_FAILURE(c.ask());
        bool held = false;
        const std::string id = box_after_step([&] { call(vst2::effEditIdle); }, c.title, held);
        ASSERT_FALSE(id.empty()) << "nothing showed";
        // Where it stands once it has mapped and the editor has placed it.
        std::array<int, 4> at{};
        unsigned long owner = 0;
        const auto over_the_editor = [&] {
            at = placed(id);
            const int left = std::clamp(editor[0] + (editor[2] - at[2]) / 2, 0, 1280 - at[2]);
            const int top = std::clamp(editor[1] + (editor[3] - at[3]) / 2, 0, 1024 - at[3]);
            return at[0] == left && at[1] == top;
        };
        // By the clock: each look asks the server twice.
        xvfb::wait_until(
            [&] {
                call(vst2::effEditIdle);
                owner = transient_for(id);
                return owner == frame_id && over_the_editor();
            },
            10000, 10);
        EXPECT_EQ(owner, frame_id) << "it belongs to " << owner << ", not to the host's frame";
        EXPECT_TRUE(over_the_editor()) << "a window of " << at[2] << " x " << at[3] << " at " << at[0] << ", "
                                       << at[1] << "; the editor at " << editor[0] << ", " << editor[1]
                                       << " of " << editor[2] << " x " << editor[3];
        pump_until([&] {
            call(vst2::effEditIdle);
            return painted(capture_window(std::strtoul(id.c_str(), nullptr, 10)));
        });
        // A picture of the screen while a window of another depth shows (GTK's) comes in a form
        // the capture does not read: then the window's own.
        if (save_window_shot(root_window(), c.shot).width() <= 0)
            save_window_shot(std::strtoul(id.c_str(), nullptr, 10), c.shot);
        if (c.title == "Warning") {
            // No, the last of the box's buttons.
            xvfb::xdotool("mousemove --window " + id + " " + std::to_string(at[2] - 16 - 40) + " " +
                          std::to_string(at[3] - 16 - 12) + " click 1");
        } else {
            xvfb::xdotool("windowfocus --sync " + id + " key Escape");
        }
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return !box_exists_with_id(c.title, id);
        })) << "it did not end";
        // The command that asked goes on at an idle call after the answer, and the editor takes
        // input again only then: the next case's click waits for it, as a user's would.
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return !plugin->application->imp->dialogs_waiting.load();
        })) << "the command that asked did not end";
    }
    EXPECT_EQ(project.next_tempo(), tempo_before);
    std::error_code error;
    const fs::path clips = to_utf8(plugin->application->imp->settings->get_folder(settings::clips_folder));
    EXPECT_TRUE(!fs::exists(clips, error) || fs::is_empty(clips, error)) << "a clip was saved without a folder chosen";
    call(vst2::effEditClose);
}

// A host that hides its plug-in window without closing the editor (a close button that only hides
// it) and shows it again, raised, stacks its frame over a question or dialog that waits there,
// while the editor drops every click as long as that holds its input: the editor shown again brings
// it back up, and so does a click on the editor while another window covers it. Our own box and
// zenity's dialog (another program's window) alike, in the project's own host program. The tempo
// box is found in an editor of this process, laid out alike.
TEST_F(VstEditorDialogsXvfb, AWaitingQuestionOrDialogComesBackOverTheEditorShownAgainOrClicked)
{
    remake_with_skin();
    ASSERT_NO_FATAL_FAILURE(open_and_show());
    const point tempo =
        centre_of(*plugin->main_window().root->imp_root().transport->imp_transport().tempo_box);
    call(vst2::effEditClose);
    plugin.reset();

    editor_in_host in_host;
    ASSERT_TRUE(in_host.opened) << in_host.report << in_host.failures;
    host_process& host = in_host.host;
    std::string& failures = in_host.failures;
    const int height = in_host.height;
    const std::string editor = std::to_string(in_host.child);

    struct waiting_case {
        const char* what;
        std::string title;
        std::string ask;
        const char* shot;
    };
    const std::vector<waiting_case> cases{
        {"the text dialog \"Set Tempo\"", "Set Tempo",
         "mousemove --window " + editor + " " + std::to_string(tempo.x) + " " + std::to_string(tempo.y) +
             " click --repeat 2 --delay 60 1",
         "vst_host_set_tempo"},
        {"the question \"Reset Project?\" (Ctrl+N)", "Warning",
         "windowfocus --sync " + editor + " key ctrl+n", "vst_host_question"},
    };
    for (const waiting_case& c : cases) {
        SCOPED_TRACE(c.what);
        xvfb::xdotool(c.ask);
        const std::string id = xvfb::wait_for_window("'^" + c.title + "$'", 60000);
        ASSERT_FALSE(id.empty()) << "nothing showed";
        const unsigned long shown = std::stoul(id);

        host.send("hide\n");
        unsigned long frame = 0;
        const std::string hidden = host.line(failures);
        ASSERT_EQ(std::sscanf(hidden.c_str(), "hidden %lu", &frame), 1) << hidden << failures;
        EXPECT_FALSE(xvfb::xdotool("search --onlyvisible --name '^" + c.title + "$'").empty())
            << "it went with the host's window hidden";
        host.send("show\n");
        ASSERT_EQ(host.line(failures), "shown\n") << failures;
        EXPECT_TRUE(xvfb::wait_until([&] { return stands_above(shown, frame); }))
            << "it stays under the host's window shown again";
        xvfb::wait_until([&] { return painted(capture_window(shown)); });
        // A picture of the screen while a window of another depth shows (GTK's) comes in a form
        // the capture does not read: then the window's own.
        const std::string shown_again = std::string(c.shot) + "_over_the_editor_shown_again";
        if (save_window_shot(root_window(), shown_again).width() <= 0)
            save_window_shot(shown, shown_again);

        // Another window over its middle; the editor's corner (the host's frame and the editor
        // stand at the screen's corner) left free.
        const auto at = placed(id);
        const point corner(6, height - 6);
        ASSERT_FALSE(corner.x >= at[0] && corner.x < at[0] + at[2] && corner.y >= at[1] &&
                     corner.y < at[1] + at[3])
            << "the editor's corner is under it: nothing to click";
        window cover;
        cover.imp().set_title(L"Cover");
        cover.imp().set_position(at[0] + at[2] / 2 - 60, at[1] + at[3] / 2 - 40);
        cover.set_size(120, 80);
        cover.imp().show();
        if (canvas* paint = cover.imp().get_canvas()) {
            paint->fill_rect(rect(120, 80, 0, 0), make_colour(0xC04040), 255);
            paint->blit_to_window(rect(120, 80, 0, 0));
        }
        const unsigned long cover_id = cover.imp().native_handle();
        ASSERT_TRUE(xvfb::wait_until([&] { return stands_above(cover_id, shown); }));
        xvfb::xdotool("mousemove --window " + editor + " " + std::to_string(corner.x) + " " +
                      std::to_string(corner.y) + " click 1");
        EXPECT_TRUE(xvfb::wait_until([&] { return stands_above(shown, cover_id); }))
            << "a click on the editor left it under another window";
        const std::string raised = std::string(c.shot) + "_raised_by_a_click";
        if (save_window_shot(root_window(), raised).width() <= 0)
            save_window_shot(shown, raised);
        cover.imp().destroy();

        // No, the last of the box's buttons; Escape in the dialog.
        if (c.title == "Warning")
            xvfb::xdotool("mousemove --window " + id + " " + std::to_string(at[2] - 16 - 40) + " " +
                          std::to_string(at[3] - 16 - 12) + " click 1");
        else
            xvfb::xdotool("windowfocus --sync " + id + " key Escape");
        EXPECT_TRUE(xvfb::wait_until([&] {
            return xvfb::xdotool("search --onlyvisible --name '^" + c.title + "$'").empty();
        })) << "it did not end";
        EXPECT_TRUE(xvfb::wait_for_dialogs_of(host.pid)) << "the dialog's process did not end";
    }
    host.send("close\n");
    EXPECT_EQ(host.line(failures), "closed\n");
    EXPECT_EQ(host.exit_status(), 0) << failures;
    EXPECT_EQ(failures, "");
}

// A window manager puts a title and a border around a dialog: a tall dialog ("Open Project",
// zenity's file chooser) and a question near the screen's edge keep that whole frame on the screen,
// their buttons with it. The window manager is played by the frame size given to the host's frame,
// which stands for the dialog's own until the window manager has framed it; without a window
// manager the dialog stands where its frame's corner would.
TEST_F(VstEditorDialogsXvfb, ADialogKeepsTheWindowManagersFrameOnTheScreen)
{
    remake_with_skin();
    ASSERT_NO_FATAL_FAILURE(open_and_show());
    const std::string frame_id = std::to_string(frame.imp().native_handle());
    // Left, right, top and bottom, as _NET_FRAME_EXTENTS gives them.
    const int left_side = 4, right_side = 4, title = 48, bottom_side = 24;
    std::system(("xprop -id " + frame_id + " -f _NET_FRAME_EXTENTS 32c -set _NET_FRAME_EXTENTS '" +
                 std::to_string(left_side) + ", " + std::to_string(right_side) + ", " +
                 std::to_string(title) + ", " + std::to_string(bottom_side) + "'")
                    .c_str());
    const int screen_width = 1280, screen_height = 1024;
    struct frame_case {
        const char* what;
        std::string title;
        std::string keys;
        point frame_at;
    };
    for (const frame_case& c :
         {frame_case{"the file chooser \"Open Project\" (Ctrl+O)", "Open Project", "ctrl+o", {40, 420}},
          frame_case{"the question \"Reset Project?\" (Ctrl+N)", "Warning", "ctrl+n", {700, 700}}}) {
        SCOPED_TRACE(c.what);
        xvfb::xdotool("windowmove " + frame_id + " " + std::to_string(c.frame_at.x) + " " +
                      std::to_string(c.frame_at.y));
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            const auto at = placed(editor_id);
            return at[0] == c.frame_at.x && at[1] == c.frame_at.y;
        }));
        const auto editor = placed(editor_id);
        xvfb::xdotool("windowfocus --sync " + editor_id + " key " + c.keys);
        bool held = false;
        const std::string id = box_after_step([&] { call(vst2::effEditIdle); }, c.title, held);
        ASSERT_FALSE(id.empty()) << "nothing showed";
        // Where it stands once the editor has placed it: its frame centred over the editor, kept on
        // the screen.
        std::array<int, 4> at{};
        int left = 0, top = 0, outer_width = 0, outer_height = 0;
        const auto placed_so = [&] {
            at = placed(id);
            outer_width = at[2] + left_side + right_side;
            outer_height = at[3] + title + bottom_side;
            left = std::clamp(editor[0] + (editor[2] - outer_width) / 2, 0, screen_width - outer_width);
            top = std::clamp(editor[1] + (editor[3] - outer_height) / 2, 0, screen_height - outer_height);
            return transient_for(id) == frame.imp().native_handle() && at[0] == left && at[1] == top;
        };
        xvfb::wait_until(
            [&] {
                call(vst2::effEditIdle);
                return placed_so();
            },
            10000, 10);
        EXPECT_GT(editor[1] + (editor[3] + outer_height) / 2, screen_height)
            << "centred, it would not reach past the screen's bottom";
        EXPECT_EQ(std::make_pair(at[0], at[1]), std::make_pair(left, top))
            << "a window of " << at[2] << " x " << at[3] << "; the editor at " << editor[0] << ", "
            << editor[1] << " of " << editor[2] << " x " << editor[3];
        EXPECT_LE(at[1] + title + at[3] + bottom_side, screen_height) << "its frame ends below the screen";
        EXPECT_LE(at[0] + left_side + at[2] + right_side, screen_width)
            << "its frame ends right of the screen";
        pump_until([&] {
            call(vst2::effEditIdle);
            return painted(capture_window(std::strtoul(id.c_str(), nullptr, 10)));
        });
        const std::string shot = c.title == "Warning" ? "vst_editor_question_framed_at_the_edge"
                                                      : "vst_editor_open_project_framed_at_the_bottom";
        if (save_window_shot(root_window(), shot).width() <= 0)
            save_window_shot(std::strtoul(id.c_str(), nullptr, 10), shot);
        if (c.title == "Warning")
            xvfb::xdotool("mousemove --window " + id + " " + std::to_string(at[2] - 16 - 40) + " " +
                          std::to_string(at[3] - 16 - 12) + " click 1");
        else
            xvfb::xdotool("windowfocus --sync " + id + " key Escape");
        ASSERT_TRUE(pump_until([&] {
            call(vst2::effEditIdle);
            return !box_exists_with_id(c.title, id) && !plugin->application->imp->dialogs_waiting.load();
        })) << "it did not end";
    }
    call(vst2::effEditClose);
}
