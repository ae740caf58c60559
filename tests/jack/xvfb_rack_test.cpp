// The program itself under a private X server and a private JACK server: a project prepared with
// the program's own save functions puts the test instrument on track 1; xdotool switches the track
// on, plays the computer-keyboard piano, mutes, solos, drags the volume and master handles and
// scrolls the track bar, while a JACK client of the test measures the program's output.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin_palette.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/utf.h"
#include "platform/window_imp.h"

#include "tests/file_drag_source.h"
#include "tests/jack/jack_server.h"
#include "tests/jack/peak_meter.h"
#include "tests/program_process.h"
#include "tests/screen_capture.h"
#include "tests/screenshot_support.h"
#include "tests/xvfb_display.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{

// The largest magnitude per channel since the last reset.
struct peak_reader {
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    test::peak_meter peak[2];

    static int process(jack_nframes_t n, void* arg)
    {
        auto* me = static_cast<peak_reader*>(arg);
        for (int c = 0; c < 2; ++c)
            me->peak[c].hear(std::span(static_cast<const float*>(jack_port_get_buffer(me->ports[c], n)), n));
        return 0;
    }
    // The peaks over a fresh window after the program has had time to settle: for a check that
    // nothing sounds, where no state can be waited for.
    std::pair<float, float> measure(int settle_ms = 400)
    {
        xvfb::pause_ms(settle_ms);
        peak[0].reset();
        peak[1].reset();
        xvfb::pause_ms(300);
        return {peak[0].load(), peak[1].load()};
    }
    // The peaks once they show what the condition asks for (the program answers a click within a
    // few blocks, much later on a loaded machine), or the last ones when the time runs out.
    template <class condition> std::pair<float, float> measure_until(condition holds)
    {
        std::pair<float, float> last;
        xvfb::wait_until(
            [&] {
                last = measure(50);
                return holds(last.first, last.second);
            },
            30000, 0);
        return last;
    }
};

struct program : test::program_process {
    program()
        : program_process(
              "rack", "pathvst=" + (fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins").string() + "\n")
    {
        // The open dialog answers with the prepared project.
        set_dialogs("echo " + project_path().string() + "\n");
        fs::create_directories(root / "drop");
    }
    fs::path project_path() const { return root / "rack.tessaro_project"; }
    fs::path track_path() const { return root / "drop" / "dropped.tessaro_track"; }
};

// The settings and the project, written by the program's own classes: JACK with output ports 1
// and 2, the test instrument on tracks 1 (switched off) and 2.
void prepare(const program& p)
{
    setenv("XDG_CONFIG_HOME", (p.root / "config").c_str(), 1);
    const fs::path vst = fs::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so";
    instance app(from_utf8((p.root / "data").string()));
    settings_imp& s = *app.imp->settings->imp;
    s.audio_driver = 0;
    s.sample_rate = 48000;
    s.audio_outputs.assign(settings_imp::audio_port_count, -1);
    s.audio_outputs[0] = 0;
    s.audio_outputs[1] = 1;
    fs::create_directories(p.root / "data" / "Config");
    ASSERT_TRUE(app.imp->settings->save(from_utf8((p.root / "data" / "Config" / "standalone.ini").string())));
    app.imp->create_project();
    project_imp& project = *app.imp->project;
    track_imp& instrument = project.track_at(0);
    ASSERT_TRUE(instrument.slot(0).load_plugin(from_utf8(vst.string()), true));
    instrument.on = false;
    // Track 2 runs too (the solo test needs a listed track), but only the current track hears the piano.
    ASSERT_TRUE(project.track_at(1).slot(0).load_plugin(from_utf8(vst.string()), true));
    project.track_at(1).input_channel = track_imp::channel_off;
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(p.project_path().string())));
    // The track file dropped later: the instrument at volume 1.0 (half the default level).
    track_imp& dropped = project.track_at(5);
    ASSERT_TRUE(dropped.slot(0).load_plugin(from_utf8(vst.string()), true));
    dropped.name = L"Dropped";
    dropped.volume = 1.0f;
    ASSERT_TRUE(dropped.save_file(from_utf8(p.track_path().string())));
}

bitmap shot(const std::string& window, const std::string& name)
{
    return test::window_shot(window, name);
}

// The pixels of the strips' name row.
std::vector<uint32_t> strip_names(const bitmap& b)
{
    std::vector<uint32_t> out;
    for (int y = 396; y < 424 && y < b.height(); y += 2)
        for (int x = 162; x < 780 && x < b.width(); x += 2)
            out.push_back(test::rgb_at(b, x, y));
    return out;
}

void click(const std::string& w, int x, int y, int button = 1)
{
    xvfb::xdotool("mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y) + " click " +
                  std::to_string(button));
    xvfb::pause_ms(120);
}

void drag(const std::string& w, int x, int y0, int y1, int button = 1)
{
    const std::string at = "mousemove --window " + w + " ";
    xvfb::xdotool(at + std::to_string(x) + " " + std::to_string(y0) + " mousedown " + std::to_string(button));
    xvfb::pause_ms(100);
    for (int step = 1; step <= 4; ++step) {
        xvfb::xdotool(at + std::to_string(x) + " " + std::to_string(y0 + (y1 - y0) * step / 4));
        xvfb::pause_ms(60);
    }
    xvfb::xdotool("mouseup " + std::to_string(button));
    xvfb::pause_ms(120);
}

// Places in the 996 x 630 window: strip k's buttons and volume slider, the master strip, the
// track bar's scroll bar.
constexpr int strip_step = 78;
int strip_x(int k, int offset)
{
    return 163 + k * strip_step + offset;
}
constexpr int button_y = 434;
constexpr int master_x = 798;
// Strip 1's fader and pan slider, and the height and width of their thumbs.
const rect strip_fader(48, 83, 186, 439);
const rect strip_pan(48, 18, 186, 522);
constexpr int thumb_extent = 18;
constexpr int master_right_x = 825;

// A slider's value text on screen: the box of the pixels near the text colour inside the slider's
// frame, its ground and how many of its pixels are neither ground, ink nor a blend of the two.
struct value_text {
    rect box;
    screenshot::two_colours colours;
    int foreign = 0;
};

std::optional<value_text> find_value_text(const bitmap& b, rect slider, uint32_t ink)
{
    auto near_ink = [ink](uint32_t p) {
        for (int s : {0, 8, 16})
            if (std::abs(int(p >> s & 0xFF) - int(ink >> s & 0xFF)) > 48)
                return false;
        return true;
    };
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int y = slider.y + 2; y < slider.bottom() - 2; ++y)
        for (int x = slider.x + 2; x < slider.right() - 2; ++x)
            if (near_ink(test::rgb_at(b, x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    canvas c(size(b.width(), b.height()));
    c.draw_bitmap(point(0, 0), b, 255);
    value_text out;
    out.box = rect(right - left + 1, bottom - top + 1, left, top);
    const std::optional<screenshot::two_colours> found = screenshot::dominant_colours(c, out.box);
    if (!found)
        return std::nullopt;
    out.colours = *found;
    for (int y = out.box.y; y < out.box.bottom(); ++y)
        for (int x = out.box.x; x < out.box.right(); ++x)
            out.foreign += !screenshot::blend_of(test::rgb_at(b, x, y), found->ground, ink);
    return out;
}

} // namespace

TEST(XvfbRack, TrackStripsAndMasterStripDriveTheJackOutput)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    program p;
    prepare(p);
    if (HasFatalFailure())
        return;
    const std::string name = "tessaro_rack_" + std::to_string(getpid());
    test::jack_server server(name);
    ASSERT_TRUE(server.started());
    peak_reader reader;
    reader.client = test::open_client("rack_reader");
    ASSERT_NE(reader.client, nullptr);
    for (int c = 0; c < 2; ++c)
        reader.ports[c] = jack_port_register(reader.client, ("in_" + std::to_string(c + 1)).c_str(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(reader.client, &peak_reader::process, &reader);
    ASSERT_EQ(jack_activate(reader.client), 0);

    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", 15000);
    ASSERT_FALSE(p.window.empty());
    for (int c = 0; c < 2; ++c) {
        const std::string out = "Tessaro:out_" + std::to_string(c + 1);
        const ::testing::AssertionResult joined =
            test::connect_ports(reader.client, out, jack_port_name(reader.ports[c]));
        if (!joined)
            shot(p.window, "rack_without_ports"); // an error box would show here
        ASSERT_TRUE(joined);
    }
    xvfb::xdotool("windowfocus --sync " + p.window);

    // Ctrl+O opens the prepared project.
    ASSERT_TRUE(p.open_by_keys("'^rack - Tessaro$'")) << "the project is opened";
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty()) << "JACK runs";
    const bitmap start = shot(p.window, "rack_loaded");
    const std::string w = p.window;
    auto play = [&](bool down) {
        xvfb::xdotool(std::string(down ? "keydown" : "keyup") + " --window " + w + " z");
    };

    play(true);
    auto [left, right] = reader.measure();
    EXPECT_LT(std::max(left, right), 1e-4f) << "track 1 is off";
    play(false);

    click(w, strip_x(0, 10), button_y, 3); // the menu button's right click switches the track on
    play(true);
    std::tie(left, right) =
        reader.measure_until([](float l, float r) { return l > 0.1f && std::fabs(r - l) < 0.01f; });
    shot(w, "rack_on_playing");
    // The instrument's square wave at volume 2.0 and centre pan (gain 1 per side).
    const float base = left;
    EXPECT_GT(base, 0.1f);
    EXPECT_NEAR(right, base, 0.01f);

    auto silent = [](float l, float r) { return std::max(l, r) < 1e-4f; };
    click(w, strip_x(0, 35), button_y); // mute
    std::tie(left, right) = reader.measure_until(silent);
    EXPECT_LT(std::max(left, right), 1e-4f) << "muted";
    shot(w, "rack_muted");
    click(w, strip_x(0, 35), button_y);
    click(w, strip_x(1, 59), button_y); // solo of track 2
    std::tie(left, right) = reader.measure_until(silent);
    EXPECT_LT(std::max(left, right), 1e-4f) << "another track solo";
    shot(w, "rack_other_solo");
    click(w, strip_x(1, 59), button_y);
    std::tie(left, right) = reader.measure_until([&](float l, float) { return std::fabs(l - base) < 0.01f; });
    EXPECT_NEAR(left, base, 0.01f);

    // Volume: gain per side = volume x 0.5 at centre pan; the top of the slider is 4.0, its bottom 0.
    drag(w, strip_x(0, 46), 480, 300);
    std::tie(left, right) = reader.measure_until(
        [&](float l, float r) { return std::fabs(l - 2 * base) < 0.02f && std::fabs(r - 2 * base) < 0.02f; });
    shot(w, "rack_volume_top");
    EXPECT_NEAR(left, 2 * base, 0.02f);
    EXPECT_NEAR(right, 2 * base, 0.02f);
    drag(w, strip_x(0, 46), 480, 620);
    std::tie(left, right) = reader.measure_until([](float l, float r) { return std::max(l, r) < 1e-3f; });
    EXPECT_LT(std::max(left, right), 1e-3f) << "volume 0";
    drag(w, strip_x(0, 46), 480, 484); // near the middle: 2.0 within a few steps
    std::tie(left, right) =
        reader.measure_until([&](float l, float) { return l > 0.8f * base && l < 1.2f * base; });
    const float middle = left;
    EXPECT_GT(middle, 0.8f * base);
    EXPECT_LT(middle, 1.2f * base);

    // Master: a left drag sets both sides, a right drag on the right half only the right one.
    drag(w, master_x, 470, 480);
    std::tie(left, right) = reader.measure_until(
        [&](float l, float r) { return l > 0.1f * middle && l < 0.9f * middle && std::fabs(l - r) < 0.01f; });
    shot(w, "rack_master_both");
    EXPECT_GT(left, 0.1f * middle);
    EXPECT_LT(left, 0.9f * middle);
    EXPECT_NEAR(left, right, 0.01f);
    drag(w, master_right_x, 470, 620, 3);
    std::tie(left, right) =
        reader.measure_until([&](float l, float r) { return r < 1e-3f && l > 0.1f * middle; });
    EXPECT_LT(right, 1e-3f);
    EXPECT_GT(left, 0.1f * middle);
    drag(w, master_x, 470, 300);
    std::tie(left, right) = reader.measure_until(
        [&](float l, float r) { return std::fabs(l - middle) < 0.02f && std::fabs(r - middle) < 0.02f; });
    shot(w, "rack_master_top");
    EXPECT_NEAR(left, middle, 0.02f);
    EXPECT_NEAR(right, middle, 0.02f);
    play(false);

    // The track bar scrolls to track 64 and back.
    const std::vector<uint32_t> first_names = strip_names(shot(w, "rack_tracks_1_8"));
    auto names_now = [&] { return strip_names(test::capture_window(std::stoul(w))); };
    xvfb::xdotool("mousemove --window " + w + " 400 554 click --repeat 60 --delay 20 5");
    xvfb::wait_until([&] { return names_now() != first_names; }, 30000, 200);
    const bitmap last = shot(w, "rack_tracks_57_64");
    EXPECT_NE(strip_names(last), first_names);
    xvfb::xdotool("mousemove --window " + w + " 400 554 click --repeat 60 --delay 20 4");
    xvfb::wait_until([&] { return names_now() == first_names; }, 30000, 200);
    EXPECT_EQ(strip_names(shot(w, "rack_tracks_back")), first_names);
    (void)start;

    // A track file dragged from another program onto strip 4 loads into track 4, which becomes the
    // current track: with track 1 muted, the piano plays the dropped instrument at volume 1.0.
    click(w, strip_x(0, 35), button_y); // mute track 1
    const std::string text = xvfb::xdotool("getwindowgeometry " + w);
    int wx = 0, wy = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("Position: "), "Position: %d,%d", &wx, &wy), 2);
    const int tx = wx + strip_x(3, 35), ty = wy + 410;
    const test::drag_outcome outcome = test::drag_from_source(
        from_utf8(p.track_path().string()), L"tessaro-xdnd-source", point(1120, 860), size(120, 120),
        [&](test::file_drag_source& source, const std::string&) {
            xvfb::xdotool("mousemove 1180 920 mousedown 1");
            for (int step = 1; step <= 6; ++step)
                xvfb::xdotool("mousemove " + std::to_string(1180 + (tx - 1180) * step / 6) + " " +
                              std::to_string(920 + (ty - 920) * step / 6));
            xvfb::xdotool("mouseup 1");
            xvfb::wait_until([&] { return source.drags_ended > 0; }, 60000);
        });
    EXPECT_EQ(outcome.results, std::vector<bool>{true}) << "the drag ran";
    // The dropped track shows once strip 4's name row changes.
    const int strip_4 = strip_x(3, -2), strip_5 = strip_x(4, -2);
    auto strip_4_changed = [&](const std::vector<uint32_t>& names) {
        for (std::size_t i = 0; i < names.size() && i < first_names.size(); ++i) {
            const int x = 162 + int(i % ((780 - 162 + 1) / 2)) * 2;
            if (x >= strip_4 && x < strip_5 && names[i] != first_names[i])
                return true;
        }
        return false;
    };
    xvfb::wait_until([&] { return strip_4_changed(names_now()); }, 30000, 200);
    const std::vector<uint32_t> names_after = strip_names(shot(w, "rack_track_dropped"));
    ASSERT_EQ(names_after.size(), first_names.size());
    // Strip 1 loses its selection; strip 4 shows the new track; the others stay as they were.
    int changed_left = 0, changed_right = 0, unused = 0;
    for (std::size_t i = 0; i < names_after.size(); ++i) {
        const int x = 162 + int(i % ((780 - 162 + 1) / 2)) * 2;
        if (names_after[i] != first_names[i])
            (x >= strip_x(3, -2) && x < strip_x(4, -2) ? changed_right
             : x >= strip_x(1, -2)                     ? changed_left
                                                       : unused)++;
    }
    EXPECT_GT(changed_right, 0) << "strip 4 shows the dropped track";
    EXPECT_EQ(changed_left, 0) << "no other strip changed";
    xvfb::xdotool("windowfocus --sync " + w);
    play(true);
    std::tie(left, right) = reader.measure_until(
        [&](float l, float r) { return std::fabs(l - base / 2) < 0.02f && std::fabs(r - base / 2) < 0.02f; });
    play(false);
    EXPECT_NEAR(left, base / 2, 0.02f);
    EXPECT_NEAR(right, base / 2, 0.02f);
    jack_client_close(reader.client);
}

// The value texts of strip 1's fader and pan slider, set by dragging to both ends and by pressing
// on the middle, show under the pointer beside the thumb, on a ground of their own at 4.5:1.
TEST(XvfbRack, FaderAndPanValueTextsStayReadableBesideTheThumb)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    program p;
    prepare(p);
    if (HasFatalFailure())
        return;
    test::jack_server server("tessaro_value_text_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    // The program must find the server up: a client of the test's own waits for it first.
    jack_client_t* waiter = test::open_client("tessaro_value_text_waiter");
    ASSERT_NE(waiter, nullptr);
    jack_client_close(waiter);
    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", 15000);
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(p.open_by_keys("'^rack - Tessaro$'")) << "the project is opened";
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty()) << "JACK runs";
    const std::string w = p.window;
    click(w, strip_x(0, 10), button_y, 3); // track 1 on
    const skin_palette palette = read_skin_palette(
        bitmap(from_utf8((fs::path(TESSARO_BINARY_DIR) / "data" / "GUI" / "Default" / "palette").string())));
    const uint32_t ink = palette[51];

    struct position {
        const char* what;
        rect slider;
        point press, release; // in the window
        rect thumb;
    };
    const rect& f = strip_fader;
    const rect& n = strip_pan;
    const int fx = f.x + f.width / 2, fy = f.y + f.height / 2, ny = n.y + n.height / 2,
              nx = n.x + n.width / 2;
    const int f_mid = f.y + (f.height - thumb_extent) / 2, n_mid = n.x + (n.width - thumb_extent) / 2;
    const position positions[] = {
        {"fader at 100 %", f, point(fx, fy), point(fx, f.y - 150), rect(f.width, thumb_extent, f.x, f.y)},
        {"fader at 0 %", f, point(fx, fy), point(fx, f.bottom() + 150),
         rect(f.width, thumb_extent, f.x, f.bottom() - thumb_extent)},
        {"fader at 50 %", f, point(fx, fy), point(fx, fy), rect(f.width, thumb_extent, f.x, f_mid)},
        {"pan at 0 %", n, point(nx, ny), point(n.x - 150, ny), rect(thumb_extent, n.height, n.x, n.y)},
        {"pan at 100 %", n, point(nx, ny), point(n.right() + 150, ny),
         rect(thumb_extent, n.height, n.right() - thumb_extent, n.y)},
        {"pan at 50 %", n, point(nx, ny), point(nx, ny), rect(thumb_extent, n.height, n_mid, n.y)},
    };
    auto pixels_of = [](const bitmap& b, rect r) {
        std::vector<uint32_t> out;
        for (int y = r.y; y < r.bottom(); ++y)
            for (int x = r.x; x < r.right(); ++x)
                out.push_back(test::rgb_at(b, x, y));
        return out;
    };
    bitmap last = test::capture_window_settled(std::stoul(w));
    for (const position& at : positions) {
        const std::string move = "mousemove --window " + w + " ";
        xvfb::xdotool(move + std::to_string(at.press.x) + " " + std::to_string(at.press.y) + " mousedown 1");
        for (int step = 1; step <= 4; ++step)
            xvfb::xdotool(move + std::to_string(at.press.x + (at.release.x - at.press.x) * step / 4) + " " +
                          std::to_string(at.press.y + (at.release.y - at.press.y) * step / 4));
        xvfb::xdotool("mouseup 1");
        // The value text shows while the pointer is over the slider.
        xvfb::xdotool(move + std::to_string(at.press.x) + " " + std::to_string(at.press.y));
        // The slider once it shows the new value and holds still.
        bitmap shot = test::capture_window_when(
            std::stoul(w),
            [&](const bitmap& b) {
                return pixels_of(b, at.slider) != pixels_of(last, at.slider) &&
                       find_value_text(b, at.slider, ink).has_value();
            },
            30000);
        {
            canvas c(size(shot.width(), shot.height()));
            c.draw_bitmap(point(0, 0), shot, 255);
            std::string name = std::string("xvfb_") + at.what;
            std::replace(name.begin(), name.end(), ' ', '_');
            name.erase(std::remove(name.begin(), name.end(), '%'), name.end());
            screenshot::save(c, name);
        }
        const std::optional<value_text> text = find_value_text(shot, at.slider, ink);
        ASSERT_TRUE(text) << at.what << ": no value text";
        const point centre(text->box.x + text->box.width / 2, text->box.y + text->box.height / 2);
        EXPECT_FALSE(centre.x >= at.thumb.x && centre.x < at.thumb.right() && centre.y >= at.thumb.y &&
                     centre.y < at.thumb.bottom())
            << at.what << ": the text is under the thumb";
        EXPECT_GE(screenshot::contrast(ink, text->colours.ground), 4.5) << at.what;
        EXPECT_EQ(text->foreign, 0) << at.what << ": the box of the text shows more than the text";
        last = std::move(shot);
    }
}
