// The audio options page over a scripted device list: driver choice, rate and block-size menus,
// channel assignment, the restart that applies each choice, and the notice of a driver that does
// not run.
#include "core/model/project_imp.h"
#include "gui/main/gui_options_audio.h"
#include "gui/main/gui_options_audio_imp.h"
#include "gui/toolkit/label.h"
#include "options_pages_support.h"
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Fixture for the audio page, with helpers that reach the page's implementation, the platform's
// running audio device and the driver notice.
class audio_page : public options_fixture
{
  public:
    gui_options_audio_imp& page_imp() { return options().audio->imp_audio(); }
    // Dereferences the platform's audio device without a check, so it needs a device to exist, as
    // the fixture's scripted list provides.
    audio_driver& driver() { return *app->imp->platform->audio_device(); }
    bool notice_shown() { return page_imp().driver_error->imp().is_shown(); }
    // Collects, in ascending order, every port index whose entry in the map equals the channel;
    // ports the tests turn off hold -1. For example, a map of {-1, 1, -1, 1} and channel 1 give
    // {1, 3}.
    std::vector<int> ports_of(const std::vector<int>& map, int channel)
    {
        std::vector<int> ports;
        for (int p = 0; p < int(map.size()); ++p)
            if (map[std::size_t(p)] == channel)
                ports.push_back(p);
        return ports;
    }
};

} // namespace

TEST(AudioOptionsNames, PortsAndBlockSizeItems)
{
    // Ports come in stereo pairs: even ports are the left side and odd ports the right side of
    // pair p / 2 + 1, so port 31 reads "16 R".
    const std::pair<int, const wchar_t*> ports[] = {{0, L"1 L"}, {1, L"1 R"}, {2, L"2 L"}, {31, L"16 R"}};
    for (const auto& [p, name] : ports)
        EXPECT_EQ(gui_options_audio_imp::port_name(p), name);
    // The latency shown is size / rate in milliseconds: 256 / 44100 * 1000 = 5.80 ms.
    EXPECT_EQ(gui_options_audio_imp::buffersize_items({256}, 44100.0),
              std::vector<std::wstring>{L"256 Bytes (5.80) ms"});
    // Forty sizes from 32 to 1280 in steps of 32. At 48000 Hz only item 32, which is 1056, begins
    // with the '~' mark.
    std::vector<int> sizes;
    for (int k = 1; k <= 40; ++k)
        sizes.push_back(32 * k);
    const auto items = gui_options_audio_imp::buffersize_items(sizes, 48000.0);
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(items[std::size_t(k)][0] == L'~', k == 32) << k;
}

TEST_F(audio_page, ListsTheDriversAndShowsTheRunningDevicesRateAndSize)
{
    // The fixture's driver must have started, or the rate and size labels would read nothing from
    // a running device.
    ASSERT_TRUE(app->imp->audio_running());
    EXPECT_EQ(page_imp().driver_count(), 2);
    EXPECT_EQ(page_imp().input_count(), 2);
    EXPECT_EQ(page_imp().output_count(), 2);
    EXPECT_FALSE(notice_shown());
    EXPECT_EQ(page_imp().rate_value->text(), L"44100 Hz");
    // The block-size label shows the device's block size as a bare number, with no unit.
    EXPECT_EQ(page_imp().size_value->text(), std::to_wstring(driver().imp().block_size()));
    shot("options_audio");
}

TEST_F(audio_page, ChoosingAPortMovesTheChannelAndRestartsTheDriver)
{
    // The test holds a reference into the settings so that the menu's changes can be checked
    // there. Every port is cleared first, then port 0 ("1 L") is given to channel 1.
    std::vector<int>& inputs = settings().audio_inputs;
    std::fill(inputs.begin(), inputs.end(), -1);
    inputs[0] = 1; // channel 1 on port 1 L
    // The count of driver loads so far is the baseline against which each restart is counted.
    const std::size_t loads = devices.audio->loads.size();
    // Items 1 to 16 are the left ports of pairs 1 to 16 and items 17 to 32 the right ports, so
    // item 19 is "3 R", which is port 5.
    dialog_script::add_answer(19); // 3 R
    page_imp().input_port_menu(1);
    EXPECT_EQ(ports_of(inputs, 1), std::vector<int>{5});
    EXPECT_EQ(page_imp().port_text(true, 1), L"3 R");
    EXPECT_EQ(devices.audio->loads.size(), loads + 1) << "the driver restarts";
    // After the restart the device's input mask has only bit 1 set, with channel 1 the one channel
    // assigned.
    EXPECT_EQ(driver().imp().input_mask, 0x2u) << "the device runs with the channel in use";
    // The menu the last call showed: "Off" followed by 32 ports. Only the items of pair 1 are
    // checked for the '~' mark here.
    const auto& menu = dialog_script::records().back().items;
    ASSERT_EQ(menu.size(), 33u);
    EXPECT_EQ(menu[1], L"~1 L");
    EXPECT_EQ(menu[17], L"~1 R");
    EXPECT_EQ(menu[32], L"16 R");

    // Port 3 R given to channel 0 takes it from channel 1; "Off" clears every port of a channel and
    // still restarts.
    dialog_script::add_answer(19);
    // Port 5 chosen for channel 0 moves it there, and channel 1 is left with no port, shown as
    // "--".
    page_imp().input_port_menu(0);
    EXPECT_EQ(ports_of(inputs, 0), std::vector<int>{5});
    EXPECT_TRUE(ports_of(inputs, 1).empty());
    EXPECT_EQ(page_imp().port_text(true, 1), L"--");
    // Channel 0 is given a second port, "4 R", so that "Off" has two ports to clear.
    inputs[7] = 0;
    dialog_script::add_answer(0);
    page_imp().input_port_menu(0);
    EXPECT_TRUE(ports_of(inputs, 0).empty());
    // Three chosen items produced three restarts.
    EXPECT_EQ(devices.audio->loads.size(), loads + 3);
    // A dismissed menu changes nothing and restarts nothing.
    dialog_script::add_answer(-1);
    page_imp().output_port_menu(0);
    EXPECT_EQ(devices.audio->loads.size(), loads + 3);
}

TEST_F(audio_page, RateAndBlockSizeAreStoredAndApplied)
{
    // The rates come from the scripted driver in this order, so answer 1 picks 48000 Hz.
    const auto& rates = page_imp().sample_rates;
    ASSERT_EQ(rates, (std::vector<double>{44100, 48000}));
    dialog_script::add_answer(1);
    // The rate is stored in the settings, applied to the device and reported by the app.
    page_imp().samplerate_menu();
    EXPECT_EQ(settings().sample_rate, 48000.0);
    EXPECT_EQ(driver().imp().sample_rate(), 48000.0);
    EXPECT_EQ(app->imp->audio_sample_rate(), 48000.0);
    EXPECT_EQ(page_imp().rate_value->text(), L"48000 Hz");

    // Only the first size is asserted here. Answer 2 is expected to store 256.
    const auto& sizes = page_imp().block_sizes;
    ASSERT_EQ(sizes.front(), 64);
    dialog_script::add_answer(2); // 256
    page_imp().buffersize_menu();
    EXPECT_EQ(settings().block_size, 256);
    EXPECT_EQ(driver().imp().block_size(), 256);
    EXPECT_EQ(page_imp().size_value->text(), L"256");
    // The item text now uses the new rate: 256 / 48000 * 1000 = 5.33 ms.
    EXPECT_EQ(dialog_script::records().back().items[2], L"256 Bytes (5.33) ms");
}

// A device that cannot open keeps its choice and the page says it does not run; choosing it again
// once the device is back runs it and hides the notice.
TEST_F(audio_page, ADeviceThatFailsKeepsItsChoiceAndShowsTheNotice)
{
    // The scripted device refuses to open from here on.
    devices.audio->script.load_fails = true;
    page_imp().choose_driver(1);
    EXPECT_EQ(settings().audio_driver, 1);
    EXPECT_FALSE(app->imp->audio_running());
    EXPECT_TRUE(notice_shown());
    // A frame is run so that the notice is laid out and painted before the screenshot.
    harness->frame();
    shot("options_audio_not_running");
    dialog_script::add_answer(1);
    // The panel shows a message box, answered with 1, whose text reports that the driver is not
    // running.
    page_imp().open_panel();
    EXPECT_NE(dialog_script::records().back().text.find(L"not running"), std::wstring::npos);

    devices.audio->script.load_fails = false;
    // The same driver chosen again reloads it now that loading succeeds. Driver 1 is the one named
    // "Fake Two".
    page_imp().choose_driver(1);
    EXPECT_TRUE(app->imp->audio_running());
    EXPECT_FALSE(notice_shown());
    EXPECT_EQ(devices.audio->loads.back(), "Fake Two");
}

// The plug-in build's form: the host's pairs in use and for the next start, nothing of a device.
TEST(AudioOptionsHostForm, ShowsThePairsAndKeepsAChoiceForTheNextStart)
{
    // No fixture runs here, so the skin is loaded before any widget is built.
    load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
    data_folder folder;
    instance_config config;
    config.data_folder = folder.path();
    // A fresh data folder and the plug-in build flag give the host form of the page.
    config.plugin_build = true;
    instance app(std::move(config));
    ASSERT_TRUE(app.is_plugin_build());
    // Dialog answers are scripted between begin() and end(). The harness is closed in its own
    // scope before end() runs.
    dialog_script::begin();
    settings_imp& s = *app.imp->settings->imp;
    {
        widget_harness harness(options_fixture::width, options_fixture::height);
        auto* page =
            harness.add(new gui_options_main(&app), 0, 0, options_fixture::width, options_fixture::height);
        gui_options_audio_imp& audio = page->imp_options().audio->imp_audio();
        ASSERT_TRUE(audio.host_form);
        EXPECT_FALSE(audio.driver_list) << "no driver, rate, block-size or channel controls";
        EXPECT_FALSE(audio.rate_value);
        // The labels count channel pairs. "8" stands for the host's 16 channels in use.
        EXPECT_EQ(audio.inputs_value->text(), L"8");
        EXPECT_EQ(audio.outputs_value->text(), L"8");

        // Item n of either menu keeps 2n + 2 channels for the next start; a dismissed menu keeps all.
        const struct {
            bool input;
            int answer;
            int inputs_next, outputs_next;
            const wchar_t *inputs_text, *outputs_text;
        } steps[] = {
            {true, 3, 8, 16, L"8 (4 after restart)", L"8"},
            {false, 15, 8, 32, L"8 (4 after restart)", L"8 (16 after restart)"},
            {false, -1, 8, 32, L"8 (4 after restart)", L"8 (16 after restart)"},
            {false, 7, 8, 16, L"8 (4 after restart)", L"8"},
            {true, 0, 2, 16, L"8 (1 after restart)", L"8"},
            {true, 7, 16, 16, L"8", L"8"},
        };
        for (const auto& step : steps) {
            dialog_script::add_answer(step.answer);
            // The member to call is chosen per step; both menus share one answer queue.
            step.input ? audio.choose_input_pairs() : audio.choose_output_pairs();
            EXPECT_EQ(s.host_inputs_next, step.inputs_next) << step.answer;
            EXPECT_EQ(s.host_outputs_next, step.outputs_next) << step.answer;
            EXPECT_EQ(audio.inputs_value->text(), step.inputs_text) << step.answer;
            EXPECT_EQ(audio.outputs_value->text(), step.outputs_text) << step.answer;
        }
        const dialog_record& menu = dialog_script::records().back();
        // The last menu holds 16 items, "1" to "16" pairs.
        ASSERT_EQ(menu.items.size(), 16u);
        EXPECT_EQ(menu.items[0], L"1");
        EXPECT_EQ(menu.items[15], L"16");

        // The counts in use change only at a start; the page reads them whenever it is shown.
        dialog_script::add_answer(3);
        audio.choose_input_pairs();
        // 4 output channels are shown as "2" pairs, beside the "8" pairs kept for the next start.
        s.host_outputs = 4;
        // Switching tabs away and back makes the page read the counts again.
        page->imp_options().select_tab(2);
        harness.frame();
        page->imp_options().select_tab(0);
        harness.frame();
        EXPECT_EQ(audio.outputs_value->text(), L"2 (8 after restart)");
        s.host_outputs = 16;
        // Calling show_channels directly reads the counts again without a tab switch.
        audio.show_channels();
        harness.paint_all();
        screenshot::save(harness.target(), "options_audio_plugin_build", *harness.root);
    }
    dialog_script::end();
}
