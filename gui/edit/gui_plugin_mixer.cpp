/*
 * Builds and drives the slot mixer page. build lays out a head of captions ending in the Auto box,
 * then eight rows of mute, solo and Output B pictures, five sliders and three meters, then a
 * notice for a track with no loaded slot. Each control's callback writes straight into the
 * matching field of the current track's slot through flag or level. refresh goes the other way: it
 * hides the rows of empty slots, sets pictures and slider positions from the slot fields without
 * firing their callbacks, and hands each shown row's meters to the engine feedback. The destructor
 * takes back any meter entries that still point at this page.
 */
#include "gui/edit/gui_plugin_mixer.h"

#include "app/constants.h"
#include "app/engine_feedback.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/meter.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"

#include <array>
#include <cmath>

namespace tessaro
{

namespace
{

// One row per slot index, 0 to 7, as passed to track().slot(i).
constexpr int mixer_rows = 8;
// Meter 0 follows level and pan, 1 input A and 2 input B, as set_level maps them.
constexpr int mixer_meters = 3;
constexpr int mixer_sliders = 5;

// Range, default and value text of each row slider, in the order of gui_plugin_mixer::row_slider.
struct mixer_slider_spec {
    float from, to, step, default_value;
    strings::float_displays text;
};
// The order must match the row_slider enum, because the enum value indexes this table. Level runs
// 0 to 4 with default 2; pan runs 0 to 1 in steps of 0.005, which gives 201 positions and a
// default of 0.5; the two input gains and the Output B send run 0 to 2 with default 1.
constexpr mixer_slider_spec mixer_slider_specs[mixer_sliders] = {
    {0.0f, 4.0f, 0.01f, 2.0f, strings::float_percent_half}, {0.0f, 1.0f, 0.005f, 0.5f, strings::float_pan},
    {0.0f, 2.0f, 0.01f, 1.0f, strings::float_percent},      {0.0f, 2.0f, 0.01f, 1.0f, strings::float_percent},
    {0.0f, 2.0f, 0.01f, 1.0f, strings::float_percent},
};

// Yields no colour when n is outside the skin's table or that entry is empty, so a short skin is
// never indexed out of range.
std::optional<colour> mixer_skin_colour(int n)
{
    const skin& s = get_skin();
    if (n < 0 || n >= int(s.colours.size()) || !s.colours[std::size_t(n)])
        return std::nullopt;
    return *s.colours[std::size_t(n)];
}

} // namespace

// Pointers to the widgets that build adds to the page. They are set once, when the page is
// constructed, and indexed by row and then by row_picture, meter number or row_slider.
struct gui_plugin_mixer::gui_plugin_mixer_imp {
    gui_plugin_mixer* owner = nullptr;
    instance* app = nullptr;
    flexbar* head = nullptr;
    image* auto_box = nullptr;
    label* notice = nullptr;
    std::array<flexbar*, mixer_rows> rows{};
    std::array<std::array<image*, 3>, mixer_rows> pictures{};
    std::array<std::array<meter*, mixer_meters>, mixer_rows> meters{};
    std::array<std::array<slider*, mixer_sliders>, mixer_rows> sliders{};

    // Looks up the project's current track on each call, so every handler acts on whichever track
    // is selected now. It assumes a project exists; only refresh checks for one.
    track_imp& track() const { return app->imp->project->current_track(); }
    plugin_imp& slot(int i) const { return track().slot(i); }
    engine_feedback& feedback() const { return app->imp->feedback; }

    void build();
    flexbar* build_row(int i);
    void refresh();

    // Any index other than mute or solo, which means output_b_picture, maps to the slot's chained
    // field. So the Output B picture switches chaining.
    shared_value<bool>& flag(plugin_imp& p, int which) const
    {
        return which == mute_picture ? p.mute : which == solo_picture ? p.solo : p.chained;
    }
    shared_value<float>& level(plugin_imp& p, int which) const
    {
        // The default branch serves output_b_slider.
        switch (which) {
        case level_slider:
            return p.level;
        case pan_slider:
            return p.pan;
        case input_a_slider:
            return p.input_a;
        case input_b_slider:
            return p.input_b;
        default:
            return p.output_b;
        }
    }

    // Flips the picture first and then writes its new state, so the field always matches what the
    // picture shows.
    void toggle_flag(int i, int which)
    {
        image* picture = pictures[std::size_t(i)][std::size_t(which)];
        picture->toggle_selected();
        flag(slot(i), which) = picture->is_selected();
        meters[std::size_t(i)][0]->repaint();
    }
    // Right click: this slot alone, on all eight slots.
    void only(int i, int which)
    {
        // Sets the flag on slot i and clears it on every other slot, including the hidden rows of
        // empty slots. For example, a right click on solo in row 2 leaves slot 2 as the only
        // soloed slot.
        for (int j = 0; j < mixer_rows; ++j) {
            flag(slot(j), which) = j == i;
            pictures[std::size_t(j)][std::size_t(which)]->set_selected(j == i);
            rows[std::size_t(j)]->repaint();
        }
    }
    void set_level(int i, int which)
    {
        const slider* s = sliders[std::size_t(i)][std::size_t(which)];
        const mixer_slider_spec& spec = mixer_slider_specs[which];
        // The value comes from the slider's index, not from a float it reports. For example, pan
        // index 100 gives 0 + 100 × 0.005 = 0.5.
        level(slot(i), which) = spec.from + float(s->index()) * spec.step;
        // Level and pan share meter 0. The Output B send has no meter, so m is -1 and nothing is
        // repainted.
        const int m = which == level_slider || which == pan_slider ? 0
                      : which == input_a_slider                    ? 1
                      : which == input_b_slider                    ? 2
                                                                   : -1;
        if (m >= 0)
            meters[std::size_t(i)][std::size_t(m)]->repaint();
    }
    void toggle_chain()
    {
        auto_box->toggle_selected();
        track().chain_slots = auto_box->is_selected();
    }
};

// Widgets are laid out in the order they are added to the downward bar: head, eight rows, then the
// notice.
void gui_plugin_mixer::gui_plugin_mixer_imp::build()
{
    const int u = skin_unit();
    owner->set_min_size(3 * u, 3 * u);
    owner->set_spacing(2);

    head = owner->imp().add(new flexbar(bar_right));
    head->set_height(3 * u);
    // These widths in skin units match the controls beneath them in each row. Only Output B, width
    // 10, gets no right margin.
    const std::pair<const wchar_t*, int> heads[] = {
        {L"State", 12}, {L"Level and Pan", 41}, {L"Input A", 16}, {L"Input B", 16}, {L"Output B", 10}};
    for (const auto& [text, width] : heads) {
        label* l = head->imp().add(style_label(new label, 10, text));
        apply_skin_label_colours(7, *l);
        l->set_width(width * u);
        if (width != 10)
            l->imp().set_margin(0, 2 * u, 0, 0);
    }
    label* auto_text = head->imp().add(style_label(new label, 6, L"Auto"));
    auto_text->set_width(6 * u);
    apply_skin_label_colours(5, *auto_text);
    // Clicking the box flips the track's chain_slots option.
    auto_box = head->imp().add(style_image(new image, 0, 19));
    auto_box->set_width(3 * u);
    auto_box->connect_clicked([this] { toggle_chain(); });

    for (int i = 0; i < mixer_rows; ++i)
        rows[std::size_t(i)] = owner->imp().add(build_row(i));

    notice = owner->imp().add(style_label(new label, 7,
                                          L"All slots are empty. You can load a slot with context menus of "
                                          L"the rack (left) or in the BROWSER."));
    apply_skin_label_colours(4, *notice);
}

// The callbacks capture i and which by value. The lambdas below hold references to the row arrays
// only while the row is being built.
flexbar* gui_plugin_mixer::gui_plugin_mixer_imp::build_row(int i)
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    row->set_min_size(3 * u, 3 * u);
    row->set_height(3 * u);
    auto& row_pictures = pictures[std::size_t(i)];
    auto& row_meters = meters[std::size_t(i)];
    auto& row_sliders = sliders[std::size_t(i)];
    auto picture = [&](int which, int image_set, int width) {
        image* p = row->imp().add(style_image(new image, 0, image_set));
        p->set_width(width);
        p->connect_clicked([this, i, which] { toggle_flag(i, which); });
        row_pictures[std::size_t(which)] = p;
        return p;
    };
    auto add_slider = [&](int which, int width) {
        const mixer_slider_spec& spec = mixer_slider_specs[which];
        slider* s = row->imp().add(style_slider(new slider, 1));
        s->set_range(spec.from, spec.to, spec.step, spec.default_value);
        apply_skin_painter(36, *s);
        s->set_text_font(get_skin_fonts(1));
        s->set_text_colour(mixer_skin_colour(51));
        s->set_text_at_rest(true);
        // The text kind is copied into the formatter, so it does not depend on the table entry.
        s->set_formatter([text = spec.text](float x, std::wstring& out) { float_value_text(x, out, text); });
        s->imp().set_flag(flag_drag, true);
        s->set_width(width);
        // The int the slider passes is ignored; set_level reads the slider's index itself.
        s->connect_changed([this, i, which](int) { set_level(i, which); });
        row_sliders[std::size_t(which)] = s;
    };
    auto add_meter = [&](int n, int margin_right) {
        meter* m = row->imp().add(new meter);
        m->set_min_size(3, 3);
        m->set_width(2 * u);
        m->set_fitted(true);
        m->imp().set_margin(0, margin_right, 0, 0);
        apply_skin_painter(34, *m);
        m->set_image(get_skin_images(52));
        row_meters[std::size_t(n)] = m;
    };
    // Under the heads: State 12u, Level and Pan 41u, Input A 16u, Input B 16u, Output B 10u, 2u apart.
    image* mute = picture(mute_picture, 92, 6 * u);
    image* solo = picture(solo_picture, 93, 6 * u);
    solo->imp().set_margin(0, 2 * u, 0, 0);
    // These flags are set together with the right-click handlers below, which make a slot the only
    // muted or soloed one.
    mute->imp().set_flag(flag_right, true);
    solo->imp().set_flag(flag_right, true);
    mute->connect_right_clicked([this, i] { only(i, mute_picture); });
    solo->connect_right_clicked([this, i] { only(i, solo_picture); });
    add_slider(level_slider, 21 * u);
    add_meter(0, 0);
    add_slider(pan_slider, 18 * u);
    // This margin after pan gives the 2u gap before Input A, matching the head.
    row_sliders[pan_slider]->imp().set_margin(0, 2 * u, 0, 0);
    add_slider(input_a_slider, 14 * u);
    add_meter(1, 2 * u);
    add_slider(input_b_slider, 14 * u);
    add_meter(2, 2 * u);
    // Picture index 2 maps to the slot's chained field, as flag shows.
    picture(output_b_picture, 94, 3 * u);
    // The send's slider reaches under the Auto head, which has no control of its own in the rows, so
    // that its value text stands beside the thumb.
    add_slider(output_b_slider, 15 * u);
    return row;
}

void gui_plugin_mixer::gui_plugin_mixer_imp::refresh()
{
    // Without an instance, project or imp there is nothing to read, so the page keeps its last
    // state.
    if (!app || !app->imp || !app->imp->project)
        return;
    track_imp& t = track();
    auto_box->set_selected(bool(t.chain_slots));
    bool any = false;
    for (int i = 0; i < mixer_rows; ++i) {
        plugin_imp& p = slot(i);
        const bool shown = p.plugin != nullptr;
        any = any || shown;
        rows[std::size_t(i)]->imp().set_shown(shown);
        for (int n = 0; n < mixer_meters; ++n)
            feedback().set_output_meter(i, n, shown ? meters[std::size_t(i)][std::size_t(n)] : nullptr);
        if (!shown)
            continue;
        for (int which = 0; which < 3; ++which)
            pictures[std::size_t(i)][std::size_t(which)]->set_selected(flag(p, which));
        for (int which = 0; which < mixer_sliders; ++which) {
            slider* s = sliders[std::size_t(i)][std::size_t(which)];
            const mixer_slider_spec& spec = mixer_slider_specs[which];
            const float value = level(p, which);
            // The slider is silent while its index is set, so the changed callback does not fire
            // and write the rounded value back into the slot.
            s->set_silent(true);
            // The value is rounded to the nearest slider position. For example, level 1.234 gives
            // 123.4 + 0.5 = 123.9, which truncates to 123, shown as 1.23.
            s->set_index(int(std::trunc((value - spec.from) / spec.step + 0.5f)));
            s->set_silent(false);
        }
        for (meter* m : meters[std::size_t(i)])
            m->repaint();
    }
    // The notice shows only when all eight slots are empty.
    notice->imp().set_visible(!any);
    owner->relayout();
}

gui_plugin_mixer::gui_plugin_mixer(instance* app)
    : flexbar(bar_down), app_(app), imp_(std::make_unique<gui_plugin_mixer_imp>())
{
    // owner and app must be set before build and refresh, because both reach the widgets and the
    // track through them.
    imp_->owner = this;
    imp_->app = app;
    imp_->build();
    imp_->refresh();
}

gui_plugin_mixer::~gui_plugin_mixer()
{
    // Turns off the slot meters and clears only the entries that still point at this page's
    // meters; any other entry is left as it is.
    if (app_ && app_->imp) {
        engine_feedback& f = app_->imp->feedback;
        f.show_slot_meters(false);
        for (int i = 0; i < mixer_rows; ++i)
            for (int n = 0; n < mixer_meters; ++n)
                if (f.output_meter(i, n) == imp_->meters[std::size_t(i)][std::size_t(n)])
                    f.set_output_meter(i, n, nullptr);
    }
}

void gui_plugin_mixer::update(const change_kinds& kinds)
{
    // Checks the size before reading kind 4, so a shorter change list is ignored.
    if (kinds.size() > 4 && kinds[4])
        imp_->refresh();
}

void gui_plugin_mixer::on_visible(bool now_visible)
{
    // The engine's slot meter feed follows the page's visibility.
    if (app_ && app_->imp)
        app_->imp->feedback.show_slot_meters(now_visible);
}

void gui_plugin_mixer::refresh()
{
    imp_->refresh();
}

widget& gui_plugin_mixer::row(int i) const
{
    // Each accessor uses at(), so an index out of range throws std::out_of_range.
    return *imp_->rows.at(std::size_t(i));
}

slider& gui_plugin_mixer::row_slider_at(int i, row_slider which) const
{
    return *imp_->sliders.at(std::size_t(i)).at(std::size_t(which));
}

image& gui_plugin_mixer::row_picture_at(int i, row_picture which) const
{
    return *imp_->pictures.at(std::size_t(i)).at(std::size_t(which));
}

meter& gui_plugin_mixer::row_meter(int i, int n) const
{
    return *imp_->meters.at(std::size_t(i)).at(std::size_t(n));
}

image& gui_plugin_mixer::auto_box() const
{
    return *imp_->auto_box;
}

label& gui_plugin_mixer::notice() const
{
    return *imp_->notice;
}

} // namespace tessaro
