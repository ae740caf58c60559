// The MIDI options page over a scripted MIDI backend: port assignment with its moves and "Off",
// the reopening that applies it, and the delay.
#include "gui/main/gui_options_midi.h"
#include "gui/main/gui_options_midi_imp.h"
#include "gui/toolkit/dragger.h"
#include "options_pages_support.h"

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Fixture for the MIDI page, reached through its own tab.
class midi_page : public options_fixture
{
  public:
    gui_options_midi_imp& page_imp() { return options().midi->imp_midi(); }
};

} // namespace

TEST_F(midi_page, AssigningPortsMovesThemBetweenDevicesAndReopensThePorts)
{
    // Showing the tab reads the scripted backend's device names.
    show_tab(1);
    EXPECT_EQ(page_imp().input_names, (std::vector<std::wstring>{L"Keys", L"Pads", L"Drums"}));
    EXPECT_EQ(page_imp().output_names, (std::vector<std::wstring>{L"Synth", L"Sampler"}));
    // Settings index by port and hold a device index, with -1 meaning none. Port 1 (index 0)
    // starts on "Pads".
    std::vector<int>& inputs = settings().midi_inputs;
    std::fill(inputs.begin(), inputs.end(), -1);
    inputs[0] = 1; // "Pads" on port 1

    // Item 0 is "Off" and item n is port n, so answer 3 moves "Pads" from index 0 to index 2 and
    // its device is opened again.
    dialog_script::add_answer(3);
    page_imp().input_port_menu(1);
    EXPECT_EQ(inputs[0], -1);
    EXPECT_EQ(inputs[2], 1);
    EXPECT_EQ(page_imp().port_text(true, 1), L"3");
    EXPECT_TRUE(devices.midi->input_open(1)) << "the ports were reopened";
    const auto& menu = dialog_script::records().back().items;
    ASSERT_EQ(menu.size(), 17u);
    EXPECT_EQ(menu[0], L"Off");
    EXPECT_EQ(menu[1], L"_1");
    EXPECT_EQ(menu[16], L"16");

    // Port 3 given to "Keys" leaves "Pads" with its next port, or none.
    inputs[9] = 1;
    dialog_script::add_answer(3);
    page_imp().input_port_menu(0);
    EXPECT_EQ(inputs[2], 0);
    EXPECT_EQ(page_imp().port_text(true, 1), L"10");
    EXPECT_EQ(page_imp().port_text(true, 0), L"3");
    // "Off" clears every port of "Pads", and its device is then closed.
    dialog_script::add_answer(0);
    page_imp().input_port_menu(1);
    EXPECT_EQ(page_imp().port_text(true, 1), L"--");
    EXPECT_FALSE(devices.midi->input_open(1));

    // Item 16 gives port 16 (index 15) to "Sampler", and its output opens.
    dialog_script::add_answer(16);
    page_imp().output_port_menu(1);
    EXPECT_EQ(settings().midi_outputs[15], 1);
    EXPECT_TRUE(devices.midi->open_outputs.count(1));
    shot("options_midi");
}

TEST_F(midi_page, TheDelayDraggerStoresEachChange)
{
    settings().midi_delay = 40;
    show_tab(1);
    EXPECT_EQ(page_imp().delay->value(), 40);
    // The dragger clamps 1200 to 1000 before storing it.
    page_imp().delay->set_value(1200);
    EXPECT_EQ(settings().midi_delay, 1000);
}
