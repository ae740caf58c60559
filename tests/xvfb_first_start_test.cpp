// The program's first start without a JACK server, on a private X server: the audio error's box
// comes over a main window already built and painted, and says which driver failed and why.
#include "program_process.h"
#include "screen_capture.h"
#include "xvfb_display.h"

#include "platform/popup_colours.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessaro;

namespace
{


// A window's position on the screen, from xdotool's geometry report.
point window_position(const std::string& id)
{
    const std::string text = xvfb::xdotool("getwindowgeometry " + id);
    const auto at = text.find("Position: ");
    int x = 0, y = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "Position: %d,%d", &x, &y) != 2)
        return point(-1, -1);
    return point(x, y);
}

// Bands of consecutive rows in the area holding a pixel that stands out from the background: the
// lines of text there.
int text_lines(const bitmap& b, const rect& area, uint32_t background)
{
    int lines = 0;
    bool in_line = false;
    for (int y = area.y; y < area.y + area.height && y < b.height(); ++y) {
        bool ink = false;
        for (int x = area.x; x < area.x + area.width && x < b.width() && !ink; ++x)
            ink = contrast_ratio(make_colour(test::rgb_at(b, x, y)), make_colour(background)) > 3;
        if (ink && !in_line)
            ++lines;
        in_line = ink;
    }
    return lines;
}

} // namespace

TEST(XvfbFirstStart, AudioErrorComesOverAPaintedWindowAndNamesTheDriver)
{
    test::program_process p("first_start");
    xvfb::xdotool("mousemove 1270 1010");
    p.start();
    const std::string window = p.window = xvfb::wait_for_window("'^Tessaro$'", 30000);
    ASSERT_FALSE(window.empty());
    const std::string box = xvfb::wait_for_window("'^Audio Error$'", 30000);
    ASSERT_FALSE(box.empty());

    const bitmap box_shot = test::capture_window_when(std::stoul(box), test::painted);
    test::save_window_shot(std::stoul(box), "first_start_audio_error_box");
    const bitmap under = test::capture_window_settled(std::stoul(window));
    test::save_window_shot(std::stoul(window), "first_start_window_under_the_box");
    const point window_at = window_position(window), box_at = window_position(box);
    const auto [box_w, box_h] = xvfb::window_size(box);

    // The main window carries the skin's icon.
    std::string icon;
    FILE* pipe =
        popen(("xprop -id " + window + " -f _NET_WM_ICON 32x _NET_WM_ICON 2>/dev/null").c_str(), "r");
    char buffer[256];
    if (pipe && std::fgets(buffer, sizeof buffer, pipe))
        icon = buffer;
    if (pipe)
        pclose(pipe);
    EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = 0x40, 0x40, ", 0), 0u) << icon;

    ASSERT_TRUE(test::program_process::answer_box("Audio Error", 0, 1));
    xvfb::xdotool("mousemove 1270 1010");
    const bitmap after = test::capture_window_settled(std::stoul(window));
    test::save_window_shot(std::stoul(window), "first_start_window_after_the_box");

    // Beside the box, the window showed then what it shows now: the head bar and the page area
    // were built and painted before the box came.
    ASSERT_GT(under.width(), 0);
    ASSERT_EQ(under.width(), after.width());
    const rect box_area(box_w, box_h, box_at.x - window_at.x, box_at.y - window_at.y);
    int differing = 0, compared = 0;
    for (const rect& part : {rect(948, 42, 24, 6), rect(672, 308, 162, 66)})
        for (int y = part.y; y < part.y + part.height; ++y)
            for (int x = part.x; x < part.x + part.width; ++x) {
                if (x >= box_area.x && x < box_area.x + box_area.width && y >= box_area.y &&
                    y < box_area.y + box_area.height)
                    continue;
                ++compared;
                differing += test::rgb_at(under, x, y) != test::rgb_at(after, x, y);
            }
    EXPECT_GT(compared, 20000);
    EXPECT_EQ(differing, 0);

    // Two lines of text right of the icon: the message and the driver's failure.
    ASSERT_GT(box_shot.width(), 0);
    EXPECT_EQ(text_lines(box_shot, rect(box_shot.width() - 80, 40, 64, 12), test::rgb_at(box_shot, 4, 4)), 2);
    EXPECT_TRUE(p.close_without_saving());
}

// A window forced larger than the skin keeps its size hints and shows the window colour beyond
// the background, not black or stale pixels.
TEST(XvfbFirstStart, WindowForcedLargerShowsTheWindowColourBeyondTheSkin)
{
    test::program_process p("forced_size");
    ASSERT_TRUE(p.open_window());
    xvfb::xdotool("windowsize --sync " + p.window + " 1100 760");
    xvfb::xdotool("mousemove 1270 1010");
    constexpr uint32_t window_colour = 0x1B1E23;
    const auto beyond = [](const bitmap& b) {
        return b.width() > 1000 && b.height() > 700 &&
               test::rgb_at(b, b.width() - 10, 100) == window_colour &&
               test::rgb_at(b, 500, b.height() - 10) == window_colour &&
               test::rgb_at(b, b.width() - 1, b.height() - 1) == window_colour;
    };
    const bitmap shot = test::capture_window_when(std::stoul(p.window), beyond);
    test::save_window_shot(std::stoul(p.window), "window_forced_larger");
    EXPECT_TRUE(beyond(shot)) << shot.width() << " x " << shot.height();
    // Every pixel outside the skin's 996 x 630 is the window colour.
    int others = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((x >= 996 || y >= 630) && test::rgb_at(shot, x, y) != window_colour)
                ++others;
    EXPECT_EQ(others, 0);
    FILE* pipe = popen(("xprop -id " + p.window + " WM_NORMAL_HINTS 2>/dev/null").c_str(), "r");
    std::string text;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    if (pipe)
        pclose(pipe);
    EXPECT_NE(text.find("minimum size: 996 by 630"), std::string::npos) << text;
    EXPECT_NE(text.find("maximum size: 996 by 630"), std::string::npos) << text;
    EXPECT_TRUE(p.close_without_saving());
}
