// Building a track strip and refreshing it from its track.
#include "gui/main/gui_track.h"

#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/slot_handle.h"
#include "gui/main/gui_track_imp.h"
#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/meter.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

std::optional<colour> skin_colour(int n)
{
    const skin& s = get_skin();
    // An index outside the skin's colour table, or an unset entry there, yields nullopt rather
    // than a colour.
    if (n < 0 || n >= int(s.colours.size()) || !s.colours[std::size_t(n)])
        return std::nullopt;
    return *s.colours[std::size_t(n)];
}

flexbar* new_bar(int arrangement)
{
    auto* b = new flexbar(arrangement);
    apply_skin_min_size(*b);
    return b;
}

image* new_button(int painter, int width)
{
    // Every button starts from the same image style. A painter of -1 keeps only that style;
    // set_track later gives the menu, mute and solo buttons their painters.
    image* b = style_image(new image, 0, 159);
    b->set_width(width);
    if (painter >= 0)
        apply_skin_painter(painter, *b);
    return b;
}

// Slider with its looks: the range (a falling one runs inverted), the background and the thumb.
slider* new_slider(bool horizontal, float from, float to, float step, float default_value, int painter,
                   int thumb)
{
    slider* s = new slider;
    apply_skin_min_size(*s);
    s->set_horizontal(horizontal);
    s->set_range(from, to, step, default_value);
    apply_skin_painter(painter, *s);
    s->set_thumb(get_skin_images(thumb), 0);
    // The drag flag lets the thumb follow the pointer while the button is held.
    s->imp().set_flag(flag_drag, true);
    return s;
}

bool is_fed(const track_imp& t)
{
    return t.fed;
}

} // namespace

gui_track::gui_track(instance* app) : imp_(std::make_unique<gui_track_imp>(this, app)) {}

gui_track::~gui_track() = default;

gui_track_imp::gui_track_imp(gui_track* owner_, instance* app_) : owner(owner_), app(app_)
{
    build();
}

// Creates the strip's widgets once; set_track fills them. It ends with track_index -1 and track
// null, so each handler that checks track does nothing until set_track runs.
void gui_track_imp::build()
{
    const int u = skin_unit();
    owner->set_arrangement(bar_down);
    owner->set_min_size(3 * u, 3 * u);
    owner->set_flexible(nullptr);

    name = owner->imp().add(new name_label(this));
    style_label(name, 12, L"");
    name->connect_clicked([this] { select(); });
    name->connect_right_pressed([this] { select(); });
    name->connect_right_clicked([this] { open_menu(); });
    name->connect_double_clicked([this] { toggle_editor_page(); });
    // These flags let the name take right clicks and be dragged onto another strip's name, which
    // swaps the two tracks.
    name->imp().set_flag(flag_right | flag_drag, true);

    button_row = owner->imp().add(new_bar(bar_right));
    menu_button = button_row->imp().add(new_button(-1, 4 * u));
    mute_button = button_row->imp().add(new_button(-1, 4 * u));
    solo_button = button_row->imp().add(new_button(-1, 4 * u));
    // The solo button stretches over the row's remaining width.
    button_row->set_flexible(solo_button);
    for (image* b : {menu_button, mute_button, solo_button})
        b->imp().set_flag(flag_right, true);
    menu_button->connect_clicked([this] { open_menu(); });
    // A right click on the menu button switches the track on or off.
    menu_button->connect_right_clicked([this] { toggle_on(); });
    mute_button->connect_clicked([this] { mute_clicked(); });
    mute_button->connect_right_clicked([this] { mute_exclusive(); });
    solo_button->connect_clicked([this] { solo_clicked(); });
    solo_button->connect_right_clicked([this] { solo_exclusive(); });

    // The tabs hold three pages: level panel, sends panel and MIDI label. set_track selects one of
    // them, or hides the tabs entirely.
    panel_switch = owner->imp().add(new tabs);
    apply_skin_min_size(*panel_switch);
    owner->set_flexible(panel_switch);

    // Level panel: meter and volume side by side, the show-sends button and the pan below.
    level_panel = panel_switch->imp().add(new_bar(bar_down));
    flexbar* levels = level_panel->imp().add(new_bar(bar_right));
    level_panel->set_flexible(levels);
    level_meter = levels->imp().add(new meter);
    level_meter->set_min_size(3, 3);
    level_meter->set_width(4 * u);
    apply_skin_painter(34, *level_meter);
    level_meter->set_image(get_skin_images(52));
    // Volume runs from 4.0 down to 0.0 in steps of 0.01, with 2.0 as the default, so per
    // new_slider it is inverted.
    volume = levels->imp().add(new_slider(false, 4.0f, 0.0f, 0.01f, 2.0f, 35, 53));
    volume->set_text_font(get_skin_fonts(1));
    volume->set_text_colour(skin_colour(51));
    volume->set_formatter(
        [](float x, std::wstring& out) { float_value_text(x, out, strings::float_percent_half); });
    volume->connect_changed([this](int) { volume_changed(); });
    levels->set_flexible(volume);
    flexbar* pan_row = level_panel->imp().add(new_bar(bar_right));
    show_sends_button = pan_row->imp().add(new_button(31, 4 * u));
    show_sends_button->connect_clicked([this] { show_sends(true); });
    // Pan runs from 0 to 1 with 0.5 as the default.
    pan = pan_row->imp().add(new_slider(true, 0.0f, 1.0f, 0.005f, 0.5f, 36, 54));
    pan->set_min_size(3 * u, 3 * u);
    pan->set_height(3 * u);
    pan->set_text_font(get_skin_fonts(1));
    pan->set_text_colour(skin_colour(51));
    pan->set_formatter([](float x, std::wstring& out) { float_value_text(x, out, strings::float_pan); });
    pan->connect_changed([this](int) { pan_changed(); });
    pan_row->set_flexible(pan);

    // Sends panel: target labels on top, the three send sliders, then the three switches.
    sends_panel = panel_switch->imp().add(new_bar(bar_down));
    flexbar* top = sends_panel->imp().add(new_bar(bar_right));
    flexbar* sliders = sends_panel->imp().add(new_bar(bar_right));
    sends_panel->set_flexible(sliders);
    // Three send columns. Each slider and target label captures its index n, so send_changed and
    // choose_send_target know which send it is.
    for (int n = 0; n < 3; ++n) {
        // Send levels run from 2.0 down to 0.0 with 1.0 as the default.
        slider* s = sliders->imp().add(new_slider(false, 2.0f, 0.0f, 0.001f, 1.0f, 37, 55));
        s->set_width(4 * u);
        s->connect_changed([this, n](int) { send_changed(n); });
        send_sliders[std::size_t(n)] = s;
        label* l = top->imp().add(new label);
        style_label(l, 11, L"");
        apply_skin_label_colours(4, *l);
        l->set_alignment(4);
        l->set_width(4 * u);
        apply_skin_painter(30, *l);
        l->connect_clicked([this, n] { choose_send_target(n); });
        target_labels[std::size_t(n)] = l;
    }
    flexbar* bottom = sends_panel->imp().add(new_bar(bar_right));
    show_levels_button = bottom->imp().add(new_button(31, 4 * u));
    show_levels_button->connect_clicked([this] { show_sends(false); });
    prepost_button = bottom->imp().add(new_button(32, 4 * u));
    prepost_button->connect_clicked([this] { toggle_prepost(); });
    thru_button = bottom->imp().add(new_button(33, 4 * u));
    thru_button->connect_clicked([this] { toggle_thru(); });

    midi_label = panel_switch->imp().add(new label);
    style_label(midi_label, 7, L"MIDI");
    midi_label->set_font(get_skin_fonts(4));
    apply_skin_label_colours(8, *midi_label);

    owner->set_width(12 * u);
    track_index = -1;
    track = nullptr;
}

void gui_track_imp::set_track(int n)
{
    instance_imp& a = *app->imp;
    project_imp& p = *a.project;
    // An index outside the project's track range leaves the strip and its bound track unchanged.
    if (n < 0 || n >= project_imp::track_count)
        return;
    track_index = n;
    track_imp& t = p.track_at(n);
    track = &t;

    // An unnamed track shows its 1-based number: index 0 shows "Track 1".
    name->set_text(t.name.empty() ? L"Track " + std::to_wstring(n + 1) : t.name);
    name->repaint();
    const int font_style = a.settings ? a.settings->imp->font_style : 0;
    // Font style 0 pads all four sides by 3; other styles reduce the last two paddings to 1.
    name->imp().set_padding(3, 3, font_style == 0 ? 3 : 1, font_style == 0 ? 3 : 1);
    name->set_selected(int(p.current_track_index) == n);

    bool hidden = p.view_flag;
    if (hidden && a.main_window_present()) {
        const int page = app->get_page();
        // With the view flag set and a main window present, the strip stays visible only on pages
        // 3, 4, 5 and 13.
        hidden = page != 3 && page != 4 && page != 5 && page != 13;
    }
    const bool fed = is_fed(t);
    // A track is active if it has plug-ins, is fed or is flagged active, and is not hidden.
    // content also counts a MIDI input, so mute and solo stay usable on a MIDI-only track.
    const bool active = (t.has_plugins() || fed || bool(t.active)) && !hidden;
    const bool midi_input = t.midi_input_port >= 0;
    const bool content = active || midi_input;

    const bool sends = t.show_sends;
    panel_switch->select(sends ? static_cast<widget*>(sends_panel) : level_panel);
    // The button row is hidden while the sends panel is shown.
    button_row->imp().set_visible(!sends);

    // The feedback meters are keyed by position from the first visible track: track 10 with first
    // visible track 8 uses strip 2.
    const int strip = n - p.first_visible_track;
    if (active) {
        panel_switch->imp().set_shown(true);
        menu_button->set_selected(bool(t.on));
        bool any_target = false;
        for (int k = 0; k < track_imp::send_count; ++k)
            any_target = any_target || t.send_targets[std::size_t(k)] >= 0;
        show_sends_button->set_selected(any_target);
        show_levels_button->set_selected(any_target);
        const int current = p.current_track_index;
        // The strip is highlighted if it is the current track, sends to it, or the current track
        // sends to it.
        bool related = n == current;
        const track_imp& c = p.track_at(current);
        for (int k = 0; k < track_imp::send_count; ++k)
            related =
                related || t.send_targets[std::size_t(k)] == current || c.send_targets[std::size_t(k)] == n;
        level_meter->set_selected(related);
        volume->set_selected(related);
        for (slider* s : send_sliders)
            s->set_selected(related);
        prepost_button->set_selected(bool(t.sends_post));
        if (!sends) {
            a.feedback.set_strip_meter(strip, level_meter);
            // The meter dims when some send is set and thru is off.
            level_meter->set_dimmed(any_target && !t.send_thru);
            volume->set_value(t.volume);
            pan->set_value(t.pan);
        } else {
            for (int k = 0; k < track_imp::send_count; ++k) {
                send_sliders[std::size_t(k)]->set_value(t.send_levels[std::size_t(k)]);
                const int target = t.send_targets[std::size_t(k)];
                label* l = target_labels[std::size_t(k)];
                // No target shows empty. A target before this track shows "?", since
                // set_send_target never sets one. Otherwise the target shows its 1-based number:
                // target 11 shows "12".
                l->set_text(target < 0 ? L"" : target < n ? L"?" : std::to_wstring(target + 1));
                l->set_selected(target >= 0);
            }
            // The thru button is lit when send_thru is off.
            thru_button->set_selected(!t.send_thru);
        }
    } else {
        // An inactive track shows only the MIDI page if it has a MIDI input; otherwise the whole
        // panel area is hidden. Either way its meter feed is detached.
        if (midi_input) {
            panel_switch->imp().set_shown(true);
            panel_switch->select(midi_label);
        } else {
            panel_switch->imp().set_shown(false);
        }
        a.feedback.set_strip_meter(strip, nullptr);
        menu_button->set_selected(false);
    }
    // On the sends page the level meter is not shown, so the feed detaches from it.
    if (active && sends)
        a.feedback.set_strip_meter(strip, nullptr);

    mute_button->set_enabled(content);
    solo_button->set_enabled(content);
    mute_button->set_selected(bool(t.mute));
    solo_button->set_selected(bool(t.solo));
    // Right clicks reach the menu button only while the track is active.
    menu_button->imp().set_flag(flag_right, active);

    apply_skin_painter(active ? 24 : 19, *menu_button);
    apply_skin_painter(content ? 25 : 20, *mute_button);
    apply_skin_painter(content ? 26 : 21, *solo_button);
    // Painter 27 is for an active track, 28 for a fed active track or a MIDI-only one, and 22 for
    // everything else.
    apply_skin_painter(active ? (fed ? 28 : 27) : midi_input ? 28 : 22, *name);
    owner->relayout();
}

void gui_track_imp::name_label::paint(canvas& c)
{
    label::paint(c);
    const gui_track_imp* s = owner_strip;
    // The second line needs both the track and the settings' font style.
    if (!s->track || !s->app->imp->settings)
        return;
    const track_imp& t = *s->track;
    std::wstring second;
    const int state = t.current_scene;
    // A stored scene shows its name, or "State %03d" when unnamed: scene 4 becomes "State 005".
    // Without one, the selected slot's plug-in name is used.
    if (const scene_imp* stored = t.scenes.find(state); stored && stored->stored) {
        const std::wstring& state_name = stored->name;
        second = state_name.empty() ? format_wstring(L"State %03d", state + 1) : state_name;
    } else {
        const int slot = t.selected_slot;
        const plugin_imp* p =
            slot >= 0 && slot < track_imp::slot_count ? t.slots[std::size_t(slot)]->get() : nullptr;
        if (p)
            second = p->slot_name;
    }
    if (second.empty())
        return;
    const bool style_0 = s->app->imp->settings->imp->font_style == 0;
    rect area(width(), height(), 0, 0);
    const int side = style_0 ? 2 : 3, top = style_0 ? 3 : 2;
    // Insets the label box by side and top on each edge. For a 100x40 label with style 0 this is a
    // 96x34 area at (2, 3).
    area = rect(area.width - 2 * side, area.height - 2 * top, side, top);
    const skin& sk = get_skin();
    const colour_set* colours = get_skin_colours(8);
    const std::optional<colour> col = colours ? colours->pick(*this) : std::nullopt;
    // Without a colour for this label's state, or without skin font 3, the second line is skipped.
    if (!col || sk.fonts.size() <= 3 || !sk.fonts[3])
        return;
    c.draw_text(*col, second, area, *sk.fonts[3], text_bottom_left);
}

} // namespace tessaro
