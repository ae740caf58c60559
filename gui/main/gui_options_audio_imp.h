// The audio options page's record: the driver's lists as last read, and the page's actions.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

class audio_driver;
class flexbar;
class gui_options_audio;
class instance;
class label;
class view;
class widget;

class gui_options_audio_imp
{
  public:
    gui_options_audio_imp(gui_options_audio* owner, instance* app);

    // "1 L", "1 R", "2 L" ... "16 R".
    static std::wstring port_name(int p);
    // The menu texts of the block sizes: "%d Bytes (%.2f) ms", a new column every 32 sizes.
    static std::vector<std::wstring> buffersize_items(const std::vector<int>& sizes, double rate);

    // Copies the driver's lists, shows or hides the error notice, rebuilds the lists and values; in
    // the plug-in build's form, show_channels.
    void refresh();
    int driver_count() const;
    int input_count() const { return int(input_names.size()); }
    int output_count() const { return int(output_names.size()); }

    void choose_driver(int i);
    void samplerate_menu();
    void buffersize_menu();
    void input_port_menu(int c);
    void output_port_menu(int c);
    // Describes the driver's own settings (a JACK server's rate and size are its own).
    void open_panel();
    // Stops and runs the driver again under the project lock and prepares the project for it.
    void restart_driver();
    // The label of a channel's row: the first port that uses it, or "--".
    std::wstring port_text(bool input, int c) const;

    // The plug-in build's form: the host's stereo pairs in use, and the counts for the next start.
    // "%d", or "%d (%d after restart)" while the two differ; channel counts are two per pair.
    static std::wstring pairs_text(int channels, int channels_next);
    // Refreshes the two value labels of the plug-in build's form.
    void show_channels();
    // Pair menus "1" to "16": item n stores 2n + 2 channels for the next start.
    void choose_input_pairs();
    void choose_output_pairs();

    gui_options_audio* owner;
    instance* app;
    // The plug-in build: the host stands for the device, so the page shows only its channel pairs.
    bool host_form = false;
    label* inputs_value = nullptr;
    label* outputs_value = nullptr;
    flexbar* lists_bar = nullptr;
    flexbar* top_bar = nullptr;
    label* rate_value = nullptr;
    label* size_value = nullptr;
    label* driver_error = nullptr;
    view* driver_list = nullptr;
    view* input_list = nullptr;
    view* output_list = nullptr;
    std::vector<std::wstring> input_names;
    std::vector<std::wstring> output_names;
    std::vector<double> sample_rates;
    std::vector<int> block_sizes;

  private:
    void build_device_form();
    void build_host_form();
    void choose_pairs(bool input);
    audio_driver* driver() const;
    void port_menu(bool input, int c);
    widget* make_driver_row(int i);
    widget* make_channel_row(bool input, int c);
};

} // namespace tessaro
