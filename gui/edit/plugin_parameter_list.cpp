/*
 * Builds and runs the Parameters and Outputs tabs for one plug-in slot. The views call
 * parameter_count/parameter_row and output_count/output_row on each layout, and each row's click
 * handlers call back here with the row index, which entry checks again before the table is
 * touched. Edits of the table the engine reads go through change_table under the track's slot
 * lock. MIDI learn crosses threads: toggle_learn arms learn_parameter, learn_controller records a
 * controller on the audio thread, and take_learned stores it on the GUI thread.
 */
#include "gui/edit/plugin_parameter_list.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/midi_event.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/parainfo.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/vst_page_maker.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/lock.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

constexpr int parameter_cell_colours = 4;
constexpr int parameter_cell_painter = 40;

// A positive width_units pins the cell to that many skin units wide with a 3-unit minimum height;
// 0 leaves the width free so the caller can make the cell flexible.
label* parameter_cell(flexbar& row, int width_units, const std::wstring& text)
{
    const int u = skin_unit();
    label* cell = row.imp().add(style_label(new label, 11, text));
    apply_skin_painter(parameter_cell_painter, *cell);
    apply_skin_label_colours(parameter_cell_colours, *cell);
    if (width_units > 0) {
        cell->set_min_size(width_units * u, 3 * u);
        cell->set_max_size(width_units * u, 0);
    }
    return cell;
}

// Head widths must equal the widths parameter_cell gives the row cells, or the cells no longer
// stand under their heads; a flexible head takes the free width instead.
void parameter_column_head(view& list, int width_units, const std::wstring& text, bool flexible)
{
    const int u = skin_unit();
    label* head = list.header().imp().add(style_label(new label, 4, text));
    apply_skin_painter(43, *head);
    apply_skin_label_colours(7, *head);
    if (flexible) {
        list.header().set_flexible(head);
    } else if (width_units > 0) {
        head->set_min_size(width_units * u, 3 * u);
        head->set_max_size(width_units * u, 0);
    }
}

label* parameter_button(flexbar& row, const std::wstring& text)
{
    label* b = row.imp().add(style_label(new label, 9, text));
    b->imp().set_flag(flag_left, true);
    return b;
}

void parameter_separator(flexbar& column)
{
    column.imp().add(style_image(new image, 6, 139));
}

// The lock a change of the slot's table is made under: the track's slot lock.
class parameter_table_guard
{
  public:
    // With no slot or no services no lock is taken, and the guarded change runs without one.
    explicit parameter_table_guard(plugin_imp* slot)
        : held(slot && slot->services ? slot->services->track_lock(slot) : nullptr)
    {
        if (held)
            held->enter();
    }
    ~parameter_table_guard()
    {
        if (held)
            held->leave();
    }
    parameter_table_guard(const parameter_table_guard&) = delete;
    parameter_table_guard& operator=(const parameter_table_guard&) = delete;

  private:
    slot_hold* held;
};

} // namespace

// Values 0 to 127 are controller numbers, with a leading ~ on every 16th: 32 gives "~CC 32", 33
// gives "CC 33". Any value not matched, -1 included, reads "Off".
std::wstring controller_label(int v)
{
    if (v >= 0 && v <= 127)
        return format_wstring(v % 16 == 0 ? L"~CC %d" : L"CC %d", v);
    if (v == parainfo::pitch_wheel)
        return L"~PW";
    if (v == parainfo::channel_pressure)
        return L"AT";
    return L"Off";
}

plugin_parameter_list::plugin_parameter_list(plugin_imp* slot_, plugin_interface* plugin_, bool generic_,
                                             std::function<void()> restart_)
    : slot(slot_), plugin(plugin_), generic(generic_), restart(std::move(restart_)),
      parameters(slot_ ? &slot_->parameters : nullptr), app(slot_ ? slot_->application : nullptr)
{
}

void plugin_parameter_list::list_page(widget* page)
{
    // Runs when the plug-in goes. On the GUI thread, or with no application to defer to, the page
    // is deleted at once. Otherwise the plug-in, slot and table pointers are dropped first so
    // nothing on the page reaches them, then the deletion is posted; the weak token expires if
    // these lists are destroyed before the post runs, and the deletion is then skipped.
    plugin_pages::add(plugin, page, [this, app = app, token = std::weak_ptr<int>(alive)](widget* going) {
        if (!app || !app->imp || app->imp->in_gui_thread()) {
            delete going;
            return;
        }
        // The plug-in and the slot's table go now: the page lets go of them and is deleted at
        // the next tick.
        slot = nullptr;
        plugin = nullptr;
        parameters = nullptr;
        app->imp->on_gui_thread([going, token] {
            if (!token.expired())
                delete going;
        });
    });
}

void plugin_parameter_list::unlist_page(widget* page)
{
    plugin_pages::forget(page);
}

plugin_parameter_list::~plugin_parameter_list()
{
    if (app && app->imp && app->imp->project)
        app->imp->project->set_controller_listener(nullptr);
}

instance* plugin_parameter_list::application() const
{
    return app;
}

void plugin_parameter_list::post(int kind) const
{
    if (app && app->imp)
        app->imp->post_change(kind);
}

// Returns nullptr for a negative or too large index and after the table pointer is dropped, so
// callers test the result rather than the count.
parainfo* plugin_parameter_list::entry(int n)
{
    if (!parameters || n < 0 || std::size_t(n) >= parameters->size())
        return nullptr;
    return &(*parameters)[std::size_t(n)];
}

// The lock is held exactly while f runs, so it is already released when callers re-lay out a view.
template <class F> void plugin_parameter_list::change_table(F&& f)
{
    parameter_table_guard guard(slot);
    f();
}

flexbar* plugin_parameter_list::build_parameters_tab()
{
    const int u = skin_unit();
    auto* column = new flexbar(bar_down);
    apply_skin_min_size(*column);

    auto* buttons = column->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*buttons);
    parameter_button(*buttons, L"All")->connect_clicked([this] { set_all_random(true); });
    parameter_button(*buttons, L"Assigned")->connect_clicked([this] { flag_assigned(); });
    parameter_button(*buttons, L"None")->connect_clicked([this] { set_all_random(false); });
    label* random = parameter_button(*buttons, L"Random");
    random->imp().set_margin(u, 0, 0, 0);
    random->connect_clicked([this] { randomize(); });
    random_amount = buttons->imp().add(style_dragger(new dragger, 1));
    random_amount->set_range(1, 100);
    // The starting value of 10 (range 1 to 100) is set silently, so building the tab fires no
    // change handler.
    random_amount->set_silent(true);
    random_amount->set_value(10);
    random_amount->set_silent(false);
    random_amount->set_int_display(
        [](int v, std::wstring& out) { int_value_text(v, out, strings::int_percent); });
    parameter_separator(*column);

    parameter_list = column->imp().add(style_view(new view, 1, false));
    column->set_flexible(parameter_list);
    view& list = *parameter_list;
    parameter_column_head(list, 25, L"Parameter", false);
    parameter_column_head(list, 26, L"Slider", true);
    parameter_column_head(list, 18, L"Value", false);
    parameter_column_head(list, 10, L"Control", false);
    parameter_column_head(list, 10, L"MIDI CC", false);
    parameter_column_head(list, 7, L"Min.", false);
    parameter_column_head(list, 7, L"Max.", false);
    parameter_column_head(list, 6, L"Rnd.", false);
    list.set_creator([this] { return unsigned(parameter_count()); },
                     [this](int n) { return parameter_row(n); });
    return column;
}

int plugin_parameter_list::parameter_count() const
{
    return parameters ? int(parameters->size()) : 0;
}

widget* plugin_parameter_list::parameter_row(int n)
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    apply_skin_min_size(*row);
    // With no table entry or no plug-in the row is left empty rather than missing, so the view
    // still gets one widget per index.
    const parainfo* p = entry(n);
    if (!p || !plugin)
        return row;

    const wchar_t* name_text = plugin->parameter_name(n);
    const std::wstring name = name_text ? name_text : L"";
    label* name_cell = parameter_cell(*row, 25, name);
    // Highlights the name of the parameter last reported as touched.
    name_cell->set_selected(n == touched_parameter);

    auto* s = row->imp().add(style_slider(new slider, 1));
    s->set_thumb(get_skin_images(50), 0);
    apply_skin_painter(16, *s);
    s->set_min_size(26 * u, 3 * u);
    s->set_max_size(26 * u, 0);
    // Space that stretches as the Slider head does, so that the cells stand under their heads.
    widget* stretch = row->imp().add(new widget);
    row->set_flexible(stretch);
    s->imp().set_flag(flag_drag, true);
    const int type = plugin->parameter_type(n);
    // The VST page drives each parameter as a 0 to 1 float with default 0.5; the generic page uses
    // the plug-in's own range for continuous parameters and a step count for stepped ones, and
    // sets no range for other types.
    if (!generic) {
        s->set_range(0.0f, 1.0f, 0.0001f, 0.5f);
        s->set_value(plugin->get_parameter(n));
    } else if (type == parainfo::continuous) {
        s->set_range(plugin->parameter_minimum(n), plugin->parameter_maximum(n),
                     plugin->parameter_resolution(n), plugin->parameter_default(n));
        s->set_value(plugin->get_parameter(n));
    } else if (type == parainfo::stepped) {
        s->set_steps(plugin->integer_maximum(n));
        // The index is set with the slider silent, so no change notification goes out.
        s->set_silent(true);
        s->set_index(plugin->get_integer_parameter(n));
        s->set_silent(false);
    }
    if (generic)
        s->set_enabled(!name.empty());

    const wchar_t* display = plugin->parameter_display(n);
    label* value = parameter_cell(*row, 18, display ? display : L"");
    // The handler holds the value cell, so its text follows the slider without a relayout.
    s->connect_changed([this, n, s, value](int) { slider_moved(n, s, value); });

    // Shows "Slider k" for automation_target k - 1 (target 0 reads "Slider 1") and is blank when
    // unassigned; either click opens the slider menu.
    label* control = parameter_cell(
        *row, 10, p->automation_target >= 0 ? format_wstring(L"Slider %d", p->automation_target + 1) : L"");
    control->imp().set_flag(flag_left | flag_right, true);
    control->connect_clicked([this, n] { slider_menu(n); });
    control->connect_right_clicked([this, n] { slider_menu(n); });

    // The engine maps controllers onto float parameters only. An empty space keeps the columns
    // under their heads.
    if (generic && type == parainfo::stepped) {
        // 30 units are the MIDI CC, Min., Max. and Rnd. widths added up: 10 + 7 + 7 + 6.
        widget* rest = row->imp().add(new widget);
        rest->set_min_size(30 * u, 3 * u);
        rest->set_max_size(30 * u, 0);
        return row;
    }

    // An armed learn shows LEARN on its row in place of the assigned controller; left click
    // toggles learn, right click opens the controller menu.
    std::wstring cc;
    if (n == learn_parameter.load())
        cc = L"LEARN";
    else if (p->remote_controller >= 0)
        cc = strip_menu_markup(controller_label(p->remote_controller));
    label* midi = parameter_cell(*row, 10, cc);
    midi->imp().set_flag(flag_left | flag_right, true);
    midi->connect_clicked([this, n] { toggle_learn(n); });
    midi->connect_right_clicked([this, n] { controller_menu(n); });

    // Min. and Max. show the learned range only when a control slider or a controller drives the
    // parameter; a click stores the plug-in's current value as that bound.
    const bool assigned = p->automation_target >= 0 || p->remote_controller >= 0;
    const wchar_t* format = generic ? L"%.3f" : L"%.4f";
    label* minimum =
        parameter_cell(*row, 7, assigned ? format_wstring(format, double(p->learned_minimum)) : L"");
    label* maximum =
        parameter_cell(*row, 7, assigned ? format_wstring(format, double(p->learned_maximum)) : L"");
    for (label* cell : {minimum, maximum}) {
        cell->set_enabled(assigned);
        cell->imp().set_flag(flag_left, true);
    }
    minimum->connect_clicked([this, n] { capture_minimum(n); });
    maximum->connect_clicked([this, n] { capture_maximum(n); });

    auto* check = row->imp().add(style_image(new image, 0, 19));
    apply_skin_painter(49, *check);
    // The check box at its own size, a 3u square, centred in the 6u column by margins: its
    // painter's ticked look would stretch across a wider cell.
    check->set_min_size(3 * u, 3 * u);
    check->set_size(3 * u, 3 * u);
    // With u = 5 the margins are 7 and 8, and 7 + 15 + 8 fills the 30-pixel column.
    check->imp().set_margin(3 * u / 2, 3 * u - 3 * u / 2, 0, 0);
    check->set_selected(p->random);
    check->imp().set_flag(flag_left, true);
    check->connect_clicked([this, n] { toggle_random(n); });
    return row;
}

// The generic page writes stepped parameters by index and other non-continuous types not at all;
// for those the value cell keeps its old text.
void plugin_parameter_list::slider_moved(int n, slider* s, label* value)
{
    if (!plugin || !s)
        return;
    const int type = plugin->parameter_type(n);
    if (!generic || type == parainfo::continuous)
        plugin->set_parameter(n, s->value());
    else if (type == parainfo::stepped)
        plugin->set_integer_parameter(n, s->index());
    else
        return;
    if (value) {
        const wchar_t* display = plugin->parameter_display(n);
        value->set_text(display ? display : L"");
    }
}

// Arming installs a project listener that passes incoming MIDI to learn_controller; a second click
// disarms.
void plugin_parameter_list::toggle_learn(int n)
{
    if (!slot)
        return;
    if (learn_parameter.load() == -1) {
        learn_parameter.store(n);
        if (app && app->imp && app->imp->project)
            app->imp->project->set_controller_listener(
                [this](const midi_event& event) { return learn_controller(event); });
    } else {
        // The listener stays installed and declines every event until it is replaced or cleared.
        learn_parameter.store(-1);
    }
    parameter_list->relayout();
    // The remote map is rebuilt under the slot lock after both arming and disarming.
    change_table([this] { slot->rebuild_remote_map(); });
}

// Declines the event (false) when nothing is armed, the slot is gone, or the slot listens on one
// channel (midi_channel not -1) that the event is not on.
bool plugin_parameter_list::learn_controller(const midi_event& event)
{
    const int n = learn_parameter.load();
    if (n < 0 || !slot)
        return false;
    const int wanted = slot->midi_channel;
    if (wanted != -1 && wanted != event.channel())
        return false;
    // The parameter is stored before the controller, whose release store pairs with take_learned's
    // acquire exchange, so the parameter read there matches. data1 is masked to 0 to 127.
    learned_parameter.store(n, std::memory_order_relaxed);
    learned_controller.store(event.data1() & 0x7F, std::memory_order_release);
    learn_parameter.store(-1);
    if (slot->services)
        slot->services->flag_parameter_change();
    return true;
}

void plugin_parameter_list::take_learned()
{
    // The exchange takes the controller and resets it to -1 in one step, so each learned
    // controller is stored once.
    const int controller = learned_controller.exchange(-1, std::memory_order_acquire);
    if (controller < 0 || !slot)
        return;
    const int n = learned_parameter.load(std::memory_order_relaxed);
    change_table([&] {
        if (parainfo* p = entry(n))
            p->remote_controller = controller;
        slot->rebuild_remote_map();
    });
    if (parameter_list)
        parameter_list->relayout();
}

void plugin_parameter_list::controller_menu(int n)
{
    std::vector<std::wstring> items;
    // Menu item i stands for controller value i - 1: item 0 is -1, which reads "Off", and item 1
    // is controller 0.
    for (int v = -1; v <= parainfo::channel_pressure; ++v)
        items.push_back(controller_label(v));
    const int i = popup_menu(items, app ? app->get_dialog() : nullptr, -1);
    if (i >= 0)
        choose_controller(n, i - 1);
}

void plugin_parameter_list::choose_controller(int n, int controller)
{
    if (!slot)
        return;
    // Choosing a controller by hand ends any armed learn.
    learn_parameter.store(-1);
    change_table([&] {
        if (parainfo* p = entry(n))
            p->remote_controller = controller;
        slot->rebuild_remote_map();
    });
    parameter_list->relayout();
}

void plugin_parameter_list::slider_menu(int n)
{
    // The items come from a constant text split at "|"; item i sets target i - 1, so item 0 clears
    // the assignment.
    std::vector<std::wstring> items = split_text(get_constant(47), L"|");
    const int i = popup_menu(items, app ? app->get_dialog() : nullptr, -1);
    if (i >= 0)
        choose_slider(n, i - 1);
}

void plugin_parameter_list::choose_slider(int n, int target)
{
    if (!slot)
        return;
    change_table([&] {
        // One control slider drives at most one parameter.
        if (target >= 0 && parameters)
            for (parainfo& p : *parameters)
                if (p.automation_target == target) {
                    p.automation_target = -1;
                    break;
                }
        if (parainfo* p = entry(n))
            p->automation_target = target;
    });
    // Automation slots are rebuilt after the table lock is released, and the controls page is told
    // of the change.
    parameter_list->relayout();
    slot->rebuild_automation_slots();
    post(change_controls_page);
}

void plugin_parameter_list::capture_minimum(int n)
{
    if (!plugin)
        return;
    // The bound is the plug-in's current value, read before the lock is taken.
    const float v = plugin->get_parameter(n);
    change_table([&] {
        if (parainfo* p = entry(n))
            p->learned_minimum = v;
    });
    parameter_list->relayout();
}

void plugin_parameter_list::capture_maximum(int n)
{
    if (!plugin)
        return;
    const float v = plugin->get_parameter(n);
    change_table([&] {
        if (parainfo* p = entry(n))
            p->learned_maximum = v;
    });
    parameter_list->relayout();
}

void plugin_parameter_list::toggle_random(int n)
{
    if (parainfo* p = entry(n))
        p->random = !p->random;
    parameter_list->relayout();
}

void plugin_parameter_list::set_all_random(bool flag)
{
    if (parameters)
        for (parainfo& p : *parameters)
            p.random = flag;
    parameter_list->relayout();
}

// Adds flags and never clears one: a parameter with neither controller nor control slider keeps
// its current flag.
void plugin_parameter_list::flag_assigned()
{
    if (parameters)
        for (parainfo& p : *parameters)
            if (p.remote_controller != -1 || p.automation_target != -1)
                p.random = true;
    parameter_list->relayout();
}

// Silences the current track's notes before moving each flagged parameter.
void plugin_parameter_list::randomize()
{
    if (app && app->imp && app->imp->project)
        app->imp->project->current_track().all_notes_off();
    const int a = random_amount ? random_amount->value() : 10;
    // A move of at most half the amount, in percent of the parameter's range, either way.
    std::uniform_real_distribution<float> draw(-0.5f, 0.5f);
    if (parameters && plugin)
        for (std::size_t j = 0; j < parameters->size(); ++j) {
            const parainfo& p = (*parameters)[j];
            if (!p.random)
                continue;
            const float range = p.kind == parainfo::stepped ? float(p.integer_maximum - p.integer_minimum)
                                                            : p.maximum - p.minimum;
            // With a = 10, a range of 1 and a draw of 0.3, the move is 0.1 * 1 * 0.3 = 0.03, so
            // 0.5 becomes 0.53.
            float x = float(a * 0.01) * range * draw(random_engine) + plugin->get_parameter(int(j));
            // The clamp is to the learned range, not the parameter's own minimum and maximum.
            if (x < p.learned_minimum)
                x = p.learned_minimum;
            else if (x > p.learned_maximum)
                x = p.learned_maximum;
            plugin->set_parameter(int(j), x);
        }
    parameter_list->relayout();
}

flexbar* plugin_parameter_list::build_outputs_tab()
{
    auto* column = new flexbar(bar_down);
    apply_skin_min_size(*column);
    // An empty bar and a separator stand where the Parameters tab has its buttons.
    auto* empty = column->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*empty);
    parameter_separator(*column);
    output_list = column->imp().add(style_view(new view, 1, false));
    column->set_flexible(output_list);
    parameter_column_head(*output_list, 6, L"Port", false);
    parameter_column_head(*output_list, 24, L"Output Track", false);
    parameter_column_head(*output_list, 0, L"Name", true);
    parameter_column_head(*output_list, 10, L"Channels", false);
    output_list->set_creator([this] { return unsigned(output_count()); },
                             [this](int n) { return output_row(n); });
    return column;
}

int plugin_parameter_list::output_count() const
{
    return plugin ? plugin->output_count() : 0;
}

// Route -2 is Local and -1 Off; an index past the slot's routes also reads Local. A track outside
// 0 to max_track, or no project, gives empty text; an unnamed track reads by its 1-based number,
// so route 2 gives "Track 3".
std::wstring plugin_parameter_list::routing_text(int n) const
{
    const int route =
        slot && n >= 0 && n < slot->output_route_count() ? slot->output_routing[std::size_t(n)] : -2;
    if (route == -2)
        return L"Local";
    if (route == -1)
        return L"Off";
    if (route < 0 || route > plugin_imp::max_track || !app || !app->imp || !app->imp->project)
        return L"";
    const std::wstring& name = app->imp->project->track_at(route).name;
    return name.empty() ? format_wstring(L"Track %d", route + 1) : name;
}

widget* plugin_parameter_list::output_row(int n)
{
    auto* row = new flexbar(bar_right);
    apply_skin_min_size(*row);
    if (!plugin)
        return row;
    label* port = parameter_cell(*row, 6, format_wstring(L"%d", n + 1));
    port->set_enabled(false);
    label* route = parameter_cell(*row, 24, routing_text(n));
    route->imp().set_flag(flag_left, true);
    route->connect_clicked([this, n] { routing_menu(n); });
    const wchar_t* name_text = plugin->output_name(n);
    label* name = parameter_cell(*row, 0, name_text ? name_text : L"");
    name->set_enabled(false);
    row->set_flexible(name);
    label* channels = parameter_cell(*row, 10, format_wstring(L"%d", plugin->output_channels(n)));
    channels->set_enabled(false);
    return row;
}

std::vector<std::wstring> plugin_parameter_list::routing_items() const
{
    // Item 0 is Local, item 1 Off, and track t follows at item t + 2, so an item index is always
    // its route plus 2.
    std::vector<std::wstring> items{L"Local", L"_Off"};
    project_imp* project = app && app->imp ? app->imp->project.get() : nullptr;
    const int current = project ? int(project->current_track_index) : 0;
    for (int t = 0; t <= plugin_imp::max_track; ++t) {
        const std::wstring& name = project ? project->track_at(t).name : std::wstring();
        std::wstring prefix;
        // Tracks up to the current one, and past it every 16th track, get a one-character prefix.
        if (t <= current)
            prefix = t % 16 == 0 ? L"-" : L"*";
        else if (t % 16 == 0)
            prefix = L"~";
        items.push_back(prefix + (name.empty() ? format_wstring(L"Track %d", t + 1) : name));
    }
    return items;
}

void plugin_parameter_list::routing_menu(int n)
{
    const int route =
        slot && n >= 0 && n < slot->output_route_count() ? slot->output_routing[std::size_t(n)] : -2;
    // route + 2 preselects the current item: -2 selects Local, 3 selects the fourth track.
    const int i = popup_menu(routing_items(), app ? app->get_dialog() : nullptr, route + 2);
    if (i >= 0)
        choose_routing(n, i);
}

void plugin_parameter_list::choose_routing(int n, int item)
{
    if (!slot)
        return;
    {
        // The plug-in re-reads its connections while its track sits out the blocks.
        parameter_table_guard guard(slot);
        if (n >= 0 && n < slot->output_route_count())
            slot->output_routing[std::size_t(n)] = item - 2;
        if (restart)
            restart();
    }
    // Track order is rebuilt under the project lock, taken only after the slot lock is released,
    // and a track change is posted.
    if (slot->services) {
        lock* project = slot->services->project_lock();
        if (project)
            project->enter();
        slot->services->rebuild_track_order();
        if (project)
            project->leave();
    }
    post(change_track);
    if (output_list)
        output_list->relayout();
}

} // namespace tessaro
