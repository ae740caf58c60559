/*
 * Builds the MIDI page: a delay slider over two lists of the system's input and output devices.
 * Rows are built on demand by the lists' creator callbacks from input_names and output_names.
 * refresh fills those names from the platform's MIDI driver each time the page is shown. The
 * settings hold, per direction, a map indexed by port whose entries are a device index or -1.
 * port_menu edits that map, reopens the MIDI ports and refreshes.
 */
#include "gui/main/gui_options_midi.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "gui/main/gui_options_midi_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/midi_driver.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// The number of ports per direction. Menus offer "Off" plus ports 1 to 16, and port_text looks at
// no more than 16 map entries.
constexpr int midi_port_count = 16;

} // namespace

gui_options_midi::gui_options_midi(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_options_midi_imp>(this, app))
{
}

gui_options_midi::~gui_options_midi() = default;

void gui_options_midi::on_visible(bool now_visible)
{
    if (now_visible)
        imp_->refresh();
}

gui_options_midi_imp::gui_options_midi_imp(gui_options_midi* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);

    flexbar* top = owner->imp().add(new flexbar(bar_right));
    top->set_height(4 * u);
    top->imp().add(style_label(new label, 5, L"Delay ms"));
    delay = top->imp().add(style_dragger(new dragger, 1));
    // The delay range is 0 to 1000 ms. The empty label that follows is made flexible and takes up
    // the rest of the bar's width.
    delay->set_range(0, 1000);
    delay->connect_changed([this](int v) { set_delay(v); });
    label* rest = top->imp().add(style_label(new label, 6, L" "));
    top->set_flexible(rest);

    owner->imp().add(style_image(new image, 6, 139));

    flexbar* lists = owner->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*lists);
    owner->set_flexible(lists);
    input_list = lists->imp().add(make_headed_list({L"Input Devices", L"Port"}, {0, 6}, 0));
    input_list->set_width(55 * u);
    input_list->set_creator([this] { return unsigned(input_count()); },
                            [this](int d) { return make_row(true, d); });
    // The sash resizes the input list from its right edge; the output list, being flexible, takes
    // whatever width remains.
    sash* s = lists->imp().add(style_sash(new sash, 0));
    s->set_target(input_list);
    s->set_relayout(lists);
    s->set_edge(sash_right);
    output_list = lists->imp().add(make_headed_list({L"Output Devices", L"Port"}, {0, 6}, 0));
    output_list->set_creator([this] { return unsigned(output_count()); },
                             [this](int d) { return make_row(false, d); });
    lists->set_flexible(output_list);
    // The devices are listed when the page shows: listing them makes the driver's backends, which
    // the start-up leaves until the window is up.
    show_delay();
}

void gui_options_midi_imp::refresh()
{
    // Without a platform or driver both lists come out empty. The relayouts then rebuild every row
    // through the creators.
    midi_driver* m = app->imp->platform ? app->imp->platform->midi_device() : nullptr;
    input_names = m ? m->get_input_names() : std::vector<std::wstring>();
    output_names = m ? m->get_output_names() : std::vector<std::wstring>();
    input_list->relayout();
    output_list->relayout();
    show_delay();
}

void gui_options_midi_imp::show_delay()
{
    // Silent, so that showing the stored delay does not call set_delay.
    delay->set_silent(true);
    delay->set_value(app->imp->settings->imp->midi_delay);
    delay->set_silent(false);
}

std::wstring gui_options_midi_imp::port_text(bool input, int d) const
{
    const std::vector<int>& map =
        input ? app->imp->settings->imp->midi_inputs : app->imp->settings->imp->midi_outputs;
    // Returns the first matching port. For example, a map of {-1, 3} and device 3 gives "2". A map
    // shorter than 16 is searched only as far as its size.
    for (int p = 0; p < midi_port_count && p < int(map.size()); ++p)
        if (map[std::size_t(p)] == d)
            return format_wstring(L"%d", p + 1);
    return L"--";
}

widget* gui_options_midi_imp::make_row(bool input, int d)
{
    const std::vector<std::wstring>& names = input ? input_names : output_names;
    flexbar* row = make_list_row();
    // A device index beyond the names last read gets an empty name, which is shown as a space.
    const std::wstring text = d < int(names.size()) ? names[std::size_t(d)] : std::wstring();
    label* name = row->imp().add(style_label(new label, 11, text.empty() ? L" " : text));
    apply_skin_label_colours(4, *name);
    apply_skin_painter(40, *name);
    name->set_enabled(false);
    row->set_flexible(name);
    label* port = row->imp().add(style_label(new label, 11, port_text(input, d)));
    apply_skin_label_colours(4, *port);
    apply_skin_painter(40, *port);
    port->set_width(6 * skin_unit());
    port->connect_clicked([this, input, d] { input ? input_port_menu(d) : output_port_menu(d); });
    return row;
}

void gui_options_midi_imp::input_port_menu(int d)
{
    port_menu(true, d);
}

void gui_options_midi_imp::output_port_menu(int d)
{
    port_menu(false, d);
}

void gui_options_midi_imp::port_menu(bool input, int d)
{
    std::vector<std::wstring> items{L"Off"};
    for (int p = 1; p <= midi_port_count; ++p)
        items.push_back((p == 1 ? L"_" : L"") + format_wstring(L"%d", p));
    const int k = options_menu(*owner, items);
    if (k < 0 || k > midi_port_count)
        return;
    std::vector<int>& map =
        input ? app->imp->settings->imp->midi_inputs : app->imp->settings->imp->midi_outputs;
    // Pads the map to 16 ports with -1. Then every port that held device d is cleared, so a device
    // ends up on at most one port. For example, picking "3" for device 5 clears any other 5 and
    // sets entry 2 to 5, replacing whatever device port 3 had. Item 0, "Off", only clears.
    map.resize(midi_port_count, -1);
    for (int& entry : map)
        if (entry == d)
            entry = -1;
    if (k > 0)
        map[std::size_t(k - 1)] = d;
    // The ports are reopened so the new map takes effect, then the page re-reads the driver.
    app->imp->open_midi();
    refresh();
}

void gui_options_midi_imp::set_delay(int ms)
{
    app->imp->settings->imp->midi_delay = ms;
}

} // namespace tessaro
