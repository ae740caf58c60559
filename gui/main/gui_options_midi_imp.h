// The MIDI options page's record: the device names as last read and the page's actions.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

class dragger;
class gui_options_midi;
class instance;
class view;
class widget;

class gui_options_midi_imp
{
  public:
    gui_options_midi_imp(gui_options_midi* owner, instance* app);

    void refresh();
    void show_delay();
    int input_count() const { return int(input_names.size()); }
    int output_count() const { return int(output_names.size()); }
    void input_port_menu(int d);
    void output_port_menu(int d);
    void set_delay(int ms);
    // The first port (1 to 16) that uses the device, or "--".
    std::wstring port_text(bool input, int d) const;

    gui_options_midi* owner;
    instance* app;
    view* input_list = nullptr;
    view* output_list = nullptr;
    std::vector<std::wstring> input_names;
    std::vector<std::wstring> output_names;
    dragger* delay = nullptr;

  private:
    void port_menu(bool input, int d);
    widget* make_row(bool input, int d);
};

} // namespace tessaro
