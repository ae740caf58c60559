/*
 * Builds and drives the audio options page. The constructor picks the host form for the plug-in
 * build or the device form, whose top bar holds the panel button and the sample rate and buffer
 * size values, and whose lists show drivers and input and output channels. The lists build their
 * rows from a count and a row maker, which read the driver and the settings. Each menu choice
 * writes the settings, restart_driver restarts audio and brings the project into line, and refresh
 * re-reads the driver and lays out again; refresh also runs whenever the page is shown.
 */
#include "gui/main/gui_options_audio.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_caption_bar.h"
#include "gui/main/gui_options_audio_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/lock.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// Port slots per direction in the settings' maps: even slots are left channels and odd ones right,
// making 16 stereo pairs.
constexpr int audio_port_count = 32;

// A caption and its value label, as wide as they measure.
label* add_value_row(gui_caption_bar& top, const wchar_t* caption)
{
    flexbar* row = top.imp().add(new flexbar(bar_right));
    row->set_spacing(0);
    top.add_caption(row->imp().add(style_label(new label, 5, caption)), row);
    label* value = row->imp().add(style_label(new label, 9, L"-"));
    value->set_width(10 * skin_unit());
    // The row is sized to its measured contents after the value width is set, so the caption and
    // value keep their natural width instead of stretching.
    row->set_width(row->measure());
    return value;
}

} // namespace

gui_options_audio::gui_options_audio(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_options_audio_imp>(this, app))
{
}

gui_options_audio::~gui_options_audio() = default;

void gui_options_audio::on_visible(bool now_visible)
{
    // The driver is queried only when the page is shown, not when it is hidden.
    if (now_visible)
        imp_->refresh();
}

gui_options_audio_imp::gui_options_audio_imp(gui_options_audio* owner_, instance* app_)
    : owner(owner_), app(app_), host_form(app_->is_plugin_build())
{
    apply_skin_min_size(*owner);
    if (host_form)
        build_host_form();
    else
        build_device_form();
}

void gui_options_audio_imp::build_device_form()
{
    const int u = skin_unit();

    auto* top = owner->imp().add(new gui_caption_bar);
    top_bar = top;
    top_bar->set_height(4 * u);
    top_bar->set_spacing(1);
    label* panel = top_bar->imp().add(style_label(new label, 9, L"Open Panel"));
    panel->connect_clicked([this] { open_panel(); });
    rate_value = add_value_row(*top, L"Samplerate");
    rate_value->connect_clicked([this] { samplerate_menu(); });
    size_value = add_value_row(*top, L"Buffersize");
    size_value->connect_clicked([this] { buffersize_menu(); });
    driver_error = top_bar->imp().add(
        style_label(new label, 5, L"Driver Error! Restart the sound device and select again!"));
    // The error text takes the rest of the top bar; refresh shows it only while audio is not
    // running.
    top_bar->set_flexible(driver_error);

    owner->imp().add(style_image(new image, 6, 139));

    lists_bar = owner->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*lists_bar);
    owner->set_flexible(lists_bar);
    driver_list = lists_bar->imp().add(make_headed_list({L"Driver"}, {}));
    driver_list->set_width(30 * u);
    // Each list gets a count and a row maker; refresh lays the lists out again after updating what
    // the makers read.
    driver_list->set_creator([this] { return unsigned(driver_count()); },
                             [this](int i) { return make_driver_row(i); });
    add_sash(*lists_bar, driver_list);
    input_list = lists_bar->imp().add(make_headed_list({L"Input Channels", L"Port"}, {0, 6}, 0));
    input_list->set_width(40 * u);
    input_list->set_creator([this] { return unsigned(input_count()); },
                            [this](int c) { return make_channel_row(true, c); });
    add_sash(*lists_bar, input_list);
    output_list = lists_bar->imp().add(make_headed_list({L"Output Channels", L"Port"}, {0, 6}, 0));
    output_list->set_creator([this] { return unsigned(output_count()); },
                             [this](int c) { return make_channel_row(false, c); });
    lists_bar->set_flexible(output_list);
    refresh();
}

std::wstring gui_options_audio_imp::port_name(int p)
{
    // Port 0 is "1 L", port 1 is "1 R" and port 5 is "3 R": two ports per numbered pair.
    return format_wstring(L"%d ", p / 2 + 1) + (p % 2 == 0 ? L"L" : L"R");
}

std::vector<std::wstring> gui_options_audio_imp::buffersize_items(const std::vector<int>& sizes, double rate)
{
    std::vector<std::wstring> items;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        // The latency of one block in milliseconds: 256 at 44100 Hz gives 5.80 ms, and a rate of 0
        // shows 0.00 ms.
        const double ms = rate > 0 ? sizes[k] / rate * 1000.0 : 0.0;
        std::wstring item = format_wstring(L"%d Bytes (%.2f) ms", sizes[k], ms);
        // Every 32nd size after the first (the 33rd, the 65th and so on) gets a leading "~", as
        // port_menu marks its items 1 and 17.
        if (k != 0 && k % 32 == 0)
            item = L"~" + item;
        items.push_back(item);
    }
    return items;
}

audio_driver* gui_options_audio_imp::driver() const
{
    // Null when there is no platform object; every caller here checks for that.
    return app->imp->platform ? app->imp->platform->audio_device() : nullptr;
}

int gui_options_audio_imp::driver_count() const
{
    audio_driver* d = driver();
    return d ? int(d->get_driver_names().size()) : 0;
}

void gui_options_audio_imp::refresh()
{
    if (host_form) {
        show_channels();
        return;
    }
    audio_driver* d = driver();
    input_names = d ? d->get_input_names() : std::vector<std::wstring>();
    output_names = d ? d->get_output_names() : std::vector<std::wstring>();
    sample_rates.clear();
    block_sizes.clear();
    if (d) {
        d->get_samplerates(sample_rates);
        d->get_buffersizes(block_sizes);
    }
    const bool running = app->imp->audio_running();
    driver_error->imp().set_shown(!running);
    driver_error->repaint();
    // These show the instance's running rate and block size; a menu choice only changes them
    // through restart_driver.
    rate_value->set_text(format_wstring(L"%.0f Hz", app->imp->audio_sample_rate()));
    size_value->set_text(format_wstring(L"%d", app->imp->audio_block_size()));
    top_bar->relayout();
    driver_list->relayout();
    input_list->relayout();
    output_list->relayout();
}

widget* gui_options_audio_imp::make_driver_row(int i)
{
    audio_driver* d = driver();
    const std::vector<std::wstring> names = d ? d->get_driver_names() : std::vector<std::wstring>();
    // Names are fetched again for each row; an index past the list, or an empty name, gives a row
    // showing a single space.
    label* row = style_label(new label, 11, i < int(names.size()) ? names[std::size_t(i)] : std::wstring());
    if (row->text().empty())
        row->set_text(L" ");
    apply_skin_label_colours(4, *row);
    apply_skin_painter(40, *row);
    row->set_height(3 * skin_unit());
    // Marks the driver chosen in the settings, which need not be the one running.
    row->set_selected(i == app->imp->settings->imp->audio_driver);
    row->connect_clicked([this, i] { choose_driver(i); });
    return row;
}

std::wstring gui_options_audio_imp::port_text(bool input, int c) const
{
    const std::vector<int>& map =
        input ? app->imp->settings->imp->audio_inputs : app->imp->settings->imp->audio_outputs;
    // Returns the first slot mapped to channel c, scanning at most 32 slots; a shorter map is only
    // partly searched, and no match shows "--".
    for (int p = 0; p < audio_port_count && p < int(map.size()); ++p)
        if (map[std::size_t(p)] == c)
            return port_name(p);
    return L"--";
}

widget* gui_options_audio_imp::make_channel_row(bool input, int c)
{
    const std::vector<std::wstring>& names = input ? input_names : output_names;
    flexbar* row = make_list_row();
    label* name = row->imp().add(
        style_label(new label, 11,
                    c < int(names.size()) && !names[std::size_t(c)].empty() ? names[std::size_t(c)] : L" "));
    apply_skin_label_colours(4, *name);
    apply_skin_painter(40, *name);
    name->set_enabled(false);
    row->set_flexible(name);
    label* port = row->imp().add(style_label(new label, 11, port_text(input, c)));
    apply_skin_label_colours(4, *port);
    apply_skin_painter(40, *port);
    port->set_width(6 * skin_unit());
    port->connect_clicked([this, input, c] { input ? input_port_menu(c) : output_port_menu(c); });
    return row;
}

void gui_options_audio_imp::choose_driver(int i)
{
    app->imp->settings->imp->audio_driver = i;
    restart_driver();
    refresh();
}

void gui_options_audio_imp::samplerate_menu()
{
    std::vector<std::wstring> items;
    for (double r : sample_rates)
        items.push_back(format_wstring(L"%.0f Hz", r));
    const int k = options_menu(*owner, items);
    // A cancelled menu or an out-of-range answer changes nothing; the rates are those cached by
    // the last refresh.
    if (k < 0 || k >= int(sample_rates.size()))
        return;
    app->imp->settings->imp->sample_rate = sample_rates[std::size_t(k)];
    restart_driver();
    refresh();
}

void gui_options_audio_imp::buffersize_menu()
{
    // The items give latency at the current running rate, not the rate stored in the settings.
    const int k = options_menu(*owner, buffersize_items(block_sizes, app->imp->audio_sample_rate()));
    if (k < 0 || k >= int(block_sizes.size()))
        return;
    app->imp->settings->imp->block_size = block_sizes[std::size_t(k)];
    restart_driver();
    refresh();
}

void gui_options_audio_imp::input_port_menu(int c)
{
    port_menu(true, c);
}

void gui_options_audio_imp::output_port_menu(int c)
{
    port_menu(false, c);
}

void gui_options_audio_imp::port_menu(bool input, int c)
{
    std::vector<std::wstring> items{L"Off"};
    // Item 0 is Off; items 1 to 16 are the left ports 0, 2, up to 30, and items 17 to 32 the right
    // ports 1, 3, up to 31. For example, item 3 maps to port 4 and item 17 to port 1.
    for (int k = 1; k <= 32; ++k) {
        const int p = k <= 16 ? 2 * (k - 1) : 2 * (k - 17) + 1;
        items.push_back((k == 1 || k == 17 ? L"~" : L"") + port_name(p));
    }
    const int k = options_menu(*owner, items);
    if (k < 0 || k > 32)
        return;
    std::vector<int>& map =
        input ? app->imp->settings->imp->audio_inputs : app->imp->settings->imp->audio_outputs;
    // The map becomes exactly 32 slots long; any new slots are -1, meaning unassigned.
    map.resize(audio_port_count, -1);
    // Channel c is first cleared from every slot, so it ends up in at most one port; choosing Off
    // stops after this.
    for (int& entry : map)
        if (entry == c)
            entry = -1;
    if (k > 0)
        map[std::size_t(k <= 16 ? 2 * (k - 1) : 2 * (k - 17) + 1)] = c;
    restart_driver();
    refresh();
}

void gui_options_audio_imp::open_panel()
{
    audio_driver* d = driver();
    if (!d)
        return;
    d->imp().open_control_panel();
    const std::vector<std::wstring> names = d->get_driver_names();
    const int chosen = app->imp->settings->imp->audio_driver;
    // A negative or out-of-range choice is reported as "No driver".
    const std::wstring name =
        chosen >= 0 && chosen < int(names.size()) ? names[std::size_t(chosen)] : std::wstring(L"No driver");
    std::wstring text;
    if (!app->imp->audio_running())
        text = name + L" is not running: choose the driver, sample rate or buffer size again to retry.";
    else if (name == L"JACK")
        text =
            format_wstring(L"The JACK server sets its own sample rate and buffer size: %.0f Hz, %d frames. "
                           L"Change them in the server's settings; this page follows the server.",
                           app->imp->audio_sample_rate(), app->imp->audio_block_size());
    else
        text = format_wstring(L"%ls has no control panel of its own: choose the sample rate, buffer size and "
                              L"channels on this page (now %.0f Hz, %d frames).",
                              name.c_str(), app->imp->audio_sample_rate(), app->imp->audio_block_size());
    options_information(*owner, text);
}

void gui_options_audio_imp::restart_driver()
{
    instance_imp& a = *app->imp;
    project_imp* project = a.project.get();
    // Without a project, only the driver restarts.
    if (!project) {
        a.stop_audio();
        a.run_audio();
        return;
    }
    // Holds the project's lock across the restart and the project's update, so no other holder of
    // that lock sees the project between the old and new settings.
    lock_scope hold(*project->project_lock);
    a.stop_audio();
    a.run_audio();
    project->update_block_size();
    // The rate is cut to whole hertz: 44100.7 becomes 44100.0.
    project->set_sample_rate(double(int(a.audio_sample_rate())));
    project->rebuild_track_order();
}

} // namespace tessaro
