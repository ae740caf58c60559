// The windows of hosted VST 2 editors on a private X server, opened through the slot: the test
// instrument's editor (it draws a known pattern with Xlib into the window it is given) and a
// Debian plug-in's editor. Every test here is named Xvfb* so that the group runs alone with
// ctest -R Xvfb.
#include "screen_capture.h"
#include "xvfb_display.h"

#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_editor.h"
#include "core/plugins/plugin_vst_imp.h"
#include "platform/archive.h"
#include "platform/editor_window.h"
#include "platform/shared_library.h"
#include "platform/window.h"
#include "platform/window_imp.h"
#include "slot_test_support.h"
#include "tests/vstplugins/test_vst_editor.h"
#include "tests/vstplugins/test_vst_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

using namespace tessaro;
using namespace slot_test;

namespace
{


const point main_position(100, 80);

// Stands for the main window: it records the keys that reach it.
class main_stand_in : public window
{
  public:
    std::vector<key_event> keys;
    bool on_key(const key_event& key) override
    {
        keys.push_back(key);
        return true;
    }
};

class editor_services : public test_services
{
  public:
    uintptr_t main_id = 0;
    bool visible = true;
    bool main_window_visible() override { return visible; }
    uintptr_t main_window_id() override { return main_id; }
    point main_window_position() override { return main_position; }
};

std::string id_text(uintptr_t id)
{
    std::ostringstream s;
    s << id;
    return s.str();
}

// Handles window events until done() holds or the time is up; whether done() held.
template <class F> bool pump_until(F done, int timeout_ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        editor_window::pump_events(10);
    }
    return true;
}

void pump_for(int ms)
{
    pump_until([] { return false; }, ms);
}

point window_position(const std::string& id)
{
    const std::string text = xvfb::xdotool("getwindowgeometry " + id);
    const auto at = text.find("Position: ");
    point p(-1, -1);
    if (at != std::string::npos)
        std::sscanf(text.c_str() + at, "Position: %d,%d", &p.x, &p.y);
    return p;
}

// Top-level windows on the server, to show that none is left behind.
std::string root_children();

int top_level_windows()
{
    const std::string out = root_children();
    const auto at = out.find(" child");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + out.rfind('\n', at) + 1);
}

class XvfbVstEditor : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir = scratch("vst_editor");
        fs::create_directories(dir / "vst");
        fs::copy_file(fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so",
                      dir / "vst" / "test_vst_instrument.so");
        app = std::make_unique<instance>(w(dir / "data"));
        app->imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", w(dir / "vst")}};
        loader = plugin_loader::create(app.get(), nullptr);
        services.loader = loader.get();
        main.imp().set_position(main_position.x, main_position.y);
        main.set_size(200, 100);
        main.imp().show();
        services.main_id = main.imp().native_handle();
        // Drawn once, so that what drawing keeps on the server is there before windows are counted.
        pump_until([&] { return main.imp().is_visible(); });
        pump_for(100);
        plugin_imp::create(app.get(), handle, &services);
    }
    void TearDown() override
    {
        handle.delete_plugin_imp();
        loader.reset();
        app.reset();
        fs::remove_all(dir);
    }

    plugin_imp& slot() { return *handle.imp; }
    void load_instrument()
    {
        ASSERT_TRUE(slot().load_plugin(w(dir / "vst" / "test_vst_instrument.so"), true));
    }
    test_vst::state& state()
    {
        auto* vst = dynamic_cast<plugin_vst*>(slot().plugin);
        return *reinterpret_cast<test_vst::state*>(
            vst->imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
    }
    std::string editor_id()
    {
        return slot().editor_window ? id_text(slot().editor_window->window_handle()) : "";
    }
    // Opens the editor and waits until its window is mapped.
    std::string open_editor()
    {
        slot().show_editor(true);
        EXPECT_TRUE(slot().editor_open);
        const std::string id = editor_id();
        EXPECT_TRUE(pump_until(
            [&] { return slot().editor_window && slot().editor_window->screen_rect().width > 0; }));
        return id;
    }

    fs::path dir;
    std::unique_ptr<instance> app;
    std::unique_ptr<plugin_loader> loader;
    editor_services services;
    main_stand_in main;
    slot_handle handle;
};

} // namespace

TEST_F(XvfbVstEditor, OpensAtItsRectangleBesideTheMainWindowWithThePluginsDrawing)
{
    load_instrument();
    slot().set_name(L"Lead Synth");
    const std::string id = open_editor();
    ASSERT_FALSE(id.empty());
    test_vst::state& s = state();
    EXPECT_EQ(s.editor_opens, 1);
    EXPECT_EQ(s.editor_parent, slot().editor_window->window_handle());
    // The window existed on the server when the effect's own connection first used it.
    EXPECT_TRUE(s.parent_known_on_open);
    EXPECT_EQ(xvfb::window_size(id), std::make_pair(300, 200));
    // Never placed: beside the main window.
    EXPECT_EQ(window_position(id), point(main_position.x + 162, main_position.y + 90));
    EXPECT_EQ(xvfb::xdotool("getwindowname " + id), "Lead Synth\n");
    EXPECT_NE(xvfb::xdotool("getwindowname " + id), "");
    FILE* p = popen(("xprop -id " + id + " WM_TRANSIENT_FOR WM_CLASS").c_str(), "r");
    char line[256];
    std::string props;
    while (p && std::fgets(line, sizeof line, p))
        props += line;
    if (p)
        pclose(p);
    std::ostringstream main_hex;
    main_hex << "0x" << std::hex << services.main_id;
    EXPECT_NE(props.find("window id # " + main_hex.str()), std::string::npos) << props;
    EXPECT_NE(props.find("\"plugin."), std::string::npos) << props;

    // Idle calls about every 40 ms: counted loosely, the machine may be busy.
    pump_for(200);
    s.editor_idles = 0;
    pump_for(1000);
    EXPECT_GE(s.editor_idles, 8);
    EXPECT_LE(s.editor_idles, 27);

    // What the plug-in drew, kept as an artefact.
    const bitmap shot = tessaro::test::save_window_shot(std::stoul(id), "vst_editor");
    ASSERT_EQ(shot.width(), 300);
    ASSERT_EQ(shot.height(), 200);
    EXPECT_EQ(tessaro::test::rgb_at(shot, 5, 100), test_vst::pattern_left);
    EXPECT_EQ(tessaro::test::rgb_at(shot, 20, 20), test_vst::pattern_square);
    EXPECT_EQ(tessaro::test::rgb_at(shot, 299, 199), test_vst::pattern_right);
}

TEST_F(XvfbVstEditor, FollowsTheEditorsSizeAskedForOrChangedOnItsOwn)
{
    load_instrument();
    const std::string id = open_editor();
    test_vst::state& s = state();
    s.request_width = 400;
    s.request_height = 250;
    EXPECT_TRUE(pump_until([&] { return xvfb::window_size(id) == std::make_pair(400, 250); }));
    // An editor that grows without telling the host.
    s.grow_width = 320;
    s.grow_height = 240;
    EXPECT_TRUE(pump_until([&] { return xvfb::window_size(id) == std::make_pair(320, 240); }));
    EXPECT_EQ(slot().editor_window->screen_rect(), rect(320, 240, 262, 170));
}

TEST_F(XvfbVstEditor, AnEditorThatKnowsItsSizeOnlyAfterOpeningGetsItAtTheNextIdle)
{
    load_instrument();
    state().size_known_after_idle = true;
    slot().show_editor(true);
    const std::string id = editor_id();
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(pump_until([&] { return xvfb::window_size(id) == std::make_pair(300, 200); }));
}

TEST_F(XvfbVstEditor, TheWindowManagersCloseAndEscapeReachTheSlotOnceAndReopeningKeepsThePlace)
{
    load_instrument();
    test_vst::state& s = state();
    std::string id = open_editor();
    // Placed by the user somewhere else, then closed by the window manager.
    xvfb::xdotool("windowmove " + id + " 300 260");
    EXPECT_TRUE(pump_until([&] { return window_position(id) == point(300, 260); }));
    s.send_wm_close = true;
    EXPECT_TRUE(pump_until([&] { return !slot().editor_open; }));
    EXPECT_EQ(slot().editor_window, nullptr);
    EXPECT_EQ(s.editor_closes, 1);
    EXPECT_EQ(slot().editor_rect, rect(300, 200, 300, 260));

    id = open_editor();
    EXPECT_EQ(window_position(id), point(300, 260));
    // Two Escapes in a row: the first closes, the second meets no window.
    xvfb::xdotool("windowfocus " + id);
    xvfb::xdotool("key --window " + id + " Escape Escape");
    EXPECT_TRUE(pump_until([&] { return !slot().editor_open; }));
    pump_for(200);
    EXPECT_EQ(s.editor_opens, 2);
    EXPECT_EQ(s.editor_closes, 2);

    // The place travels with the slot.
    const std::string text = write_archive_text([&](oarchive& ar) { ar << slot(); });
    slot_handle other;
    plugin_imp::create(app.get(), other, &services);
    ASSERT_TRUE(read_archive_text(text, [&](iarchive& ar) { ar >> *other; }));
    EXPECT_EQ(other->editor_rect, rect(300, 200, 300, 260));
}

TEST_F(XvfbVstEditor, KeysTheEditorLeavesReachTheMainWindow)
{
    load_instrument();
    const std::string id = open_editor();
    xvfb::xdotool("key --window " + id + " a");
    EXPECT_TRUE(pump_until([&] { return !main.keys.empty(); }));
    ASSERT_FALSE(main.keys.empty());
    EXPECT_EQ(main.keys.front().kind, key_character);
    EXPECT_EQ(main.keys.front().code, 'a');
    EXPECT_TRUE(slot().editor_open);
}

TEST_F(XvfbVstEditor, AnEffectsIdleRequestGivesTheOpenEditorsIdleAtTheNextTick)
{
    load_instrument();
    open_editor();
    test_vst::state& s = state();
    s.host(s.effect, vst2::audioMasterIdle, 0, 0, nullptr, 0.0f);
    const int before = s.editor_idles;
    app->imp->on_tick();
    EXPECT_EQ(s.editor_idles, before + 1);
    // Served once.
    app->imp->on_tick();
    EXPECT_EQ(s.editor_idles, before + 1);
}

TEST_F(XvfbVstEditor, ClosingTwiceOrAfterThePluginIsGoneIsHarmless)
{
    const int before = top_level_windows();
    load_instrument();
    open_editor();
    // A close request still queued while the slot unloads its plug-in.
    state().send_wm_close = true;
    pump_for(100);
    slot().unload_plugin(false, true);
    EXPECT_EQ(slot().editor_window, nullptr);
    EXPECT_FALSE(slot().editor_open);
    pump_for(100);
    slot().show_editor(false);
    EXPECT_EQ(top_level_windows(), before);

    // The instance goes while its editor is open: the editor closes first, the window goes with it.
    load_instrument();
    open_editor();
    plugin_interface* instance = slot().plugin;
    services.release_plugin(instance);
    EXPECT_FALSE(slot().editor_window->is_open());
    slot().plugin = nullptr;
    slot().show_editor(false);
    slot().show_editor(false);
    EXPECT_EQ(slot().editor_window, nullptr);
    EXPECT_EQ(top_level_windows(), before);
}

TEST_F(XvfbVstEditor, NoWindowWithoutAVisibleMainWindow)
{
    load_instrument();
    services.visible = false;
    slot().show_editor(true);
    EXPECT_FALSE(slot().editor_open);
    EXPECT_EQ(slot().editor_window, nullptr);
}

namespace
{

// A Debian plug-in with an X11 editor (DISTRHO's 3 Band EQ, OpenGL on the server's software
// renderer); TESSARO_EDITOR_PLUGIN names another. Each cycle keeps the editor open for
// TESSARO_EDITOR_IDLE_MS (a few seconds in all by default).
fs::path real_plugin()
{
    const char* chosen = std::getenv("TESSARO_EDITOR_PLUGIN");
    return chosen ? fs::path(chosen) : fs::path("/usr/lib/vst/3BandEQ-vst.so");
}

int idle_ms_per_cycle()
{
    const char* ms = std::getenv("TESSARO_EDITOR_IDLE_MS");
    return ms ? std::max(0, std::atoi(ms)) : 50;
}

std::string root_children()
{
    std::string out;
    FILE* pipe = popen("xwininfo -root -children 2>/dev/null", "r");
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe))
        out += line;
    if (pipe)
        pclose(pipe);
    return out;
}

// LeakSanitizer names a leaking frame's library only while it is mapped: the plug-in and the GL
// libraries it draws with stay loaded until the end, so that their own leaks can be suppressed by
// name. The loader still opens and closes its own handle in every cycle.
void keep_third_party_mapped(const fs::path& plugin)
{
    static auto* kept = new std::vector<std::unique_ptr<shared_library>>;
    for (const fs::path& library :
         {plugin, fs::path("libGLX_mesa.so.0"), fs::path("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so")})
        if (auto handle = shared_library::open(from_utf8(library.string())))
            kept->push_back(std::move(handle));
}

bool window_exists(const std::string& id)
{
    return std::system(("xwininfo -id " + id + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

TEST_F(XvfbVstEditor, ADebianPluginsEditorOpensIdlesAndClosesTwentyTimes)
{
    const fs::path path = real_plugin();
    if (!fs::exists(path))
        GTEST_SKIP() << path.string() << " is not installed";
    keep_third_party_mapped(path);
    app->imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", w(path.parent_path())}};
    int windows_after_first = -1;
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(slot().load_plugin(w(path), true)) << to_utf8(loader->last_error());
        ASSERT_TRUE(slot().plugin->has_editor());
        slot().show_editor(true);
        ASSERT_TRUE(slot().editor_open) << cycle;
        const std::string id = editor_id();
        pump_for(idle_ms_per_cycle());
        EXPECT_TRUE(slot().editor_window && slot().editor_window->is_open()) << cycle;
        if (cycle == 0) {
            const auto [width, height] = xvfb::window_size(id);
            EXPECT_GT(width, 1);
            EXPECT_GT(height, 1);
            pump_for(300);
            tessaro::test::save_window_shot(std::stoul(id), "debian_vst_editor");
        }
        slot().show_editor(false);
        EXPECT_FALSE(slot().editor_open);
        slot().unload_plugin(false, true);
        pump_for(10);
        // Neither the window nor any other editor window of ours is left, and nothing piles up.
        EXPECT_FALSE(window_exists(id)) << cycle;
        const std::string windows = root_children();
        EXPECT_EQ(windows.find(plugin_vst_editor::window_class()), std::string::npos) << windows;
        if (cycle == 0)
            windows_after_first = top_level_windows();
        else
            EXPECT_EQ(top_level_windows(), windows_after_first) << cycle << "\n" << windows;
    }
}
