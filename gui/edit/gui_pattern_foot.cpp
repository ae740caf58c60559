/*
 * A footer bar of buttons and four draggers that reshape the clip's selected events through one
 * clip_transform. A press takes a snapshot of the clip, pushes an undo step and resets the
 * dragger's value. Each change while the dragger is held then reapplies the transform to that
 * snapshot, and the release ends the drag. The halve and double buttons and the shuffle and random
 * labels act at once, each posting change_clip_editor when it changed something.
 */
#include "gui/edit/gui_pattern_foot.h"
#include "gui/toolkit/dialog.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "core/model/drummap.h"
#include "core/model/pattern_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_skin.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"

namespace tessaro
{

using namespace pattern_view;

namespace
{

const wchar_t* const captions[4] = {L"Extend", L"Cycle", L"Length", L"Value"};

} // namespace

gui_pattern_foot::gui_pattern_foot(gui_pattern_imp* frame_) : flexbar(bar_right), frame(frame_)
{
    const int u = frame->unit;
    set_min_size(3 * u, 3 * u);
    set_height(3 * u);
    // A label with a click handler gets style 9 and is a button; one without gets style 4, the
    // skin's colours and alignment 5, and is a caption.
    auto text = [&](const wchar_t* caption, int width, std::function<void()> click) {
        auto* l = add(*this, new label);
        style_label(l, click ? 9 : 4, caption);
        l->set_width(width * u);
        if (click) {
            l->connect_clicked(std::move(click));
        } else {
            apply_skin_label_colours(6, *l);
            l->set_alignment(5);
        }
        return l;
    };
    text(L"<<", 6, [this] { extend_by(0.5); });
    text(L">>", 6, [this] { extend_by(2.0); });
    for (int k = 0; k < 4; ++k) {
        auto* d = add(*this, new dragger);
        style_dragger(d, 1);
        d->set_width(8 * u);
        if (k == extend)
            d->imp().set_margin(2 * u, 0, 0, 0);
        // Cycle is a signed shift with a coarse step of 10, so it has an int range; the others are
        // factors shown as a number (Extend, up to 32) or a percent.
        if (k == cycle) {
            d->set_range(-960, 960);
            d->set_coarse_step(10);
        } else {
            d->set_float_range(0.0f, k == extend ? 32.0f : 10.0f, 0.01f, 10);
            const auto display = k == extend ? strings::float_number : strings::float_percent;
            d->set_float_display(
                [display](float x, std::wstring& out) { float_value_text(x, out, display); });
        }
        d->set_horizontal(k != value);
        d->set_fixed_text(captions[k]);
        const auto kind = transform_kind(k);
        d->connect_pressed([this, kind] { pressed(kind); });
        d->connect_released([this, kind] { released(kind); });
        d->connect_changed([this, kind](int) { apply(kind); });
        draggers[k] = d;
    }
    text(L"Shuffle:", 9, nullptr);
    text(L"Time", 8, [this] { shuffle(clip_transform::shuffle_time); });
    text(L"Length", 8, [this] { shuffle(clip_transform::shuffle_length); });
    text(L"Note", 8, [this] { shuffle(clip_transform::shuffle_note); });
    text(L"Velo.", 8, [this] { shuffle(clip_transform::shuffle_velocity); });
    text(L"Random:", 9, nullptr);
    text(L"Time", 8, [this] { shuffle(clip_transform::random_time); });
    text(L"Note", 8, [this] { shuffle(clip_transform::random_note); });
}

gui_pattern_foot::~gui_pattern_foot() = default;

int gui_pattern_foot::step() const
{
    return clip_transform::step(frame->clip().grid_ticks(), is_control_down());
}

// Active is cleared first, so a change fired by set_value or by a failed snapshot reaches apply as
// a different kind and does nothing. The caption is blanked so the value shows while the dragger
// is held. The value starts at the identity, 0 for Cycle or 100 (factor 1.0) for the rest. Cycle's
// range is then narrowed to the span measured on the snapshot.
void gui_pattern_foot::pressed(transform_kind kind)
{
    active = -1;
    pattern_imp& c = frame->clip();
    if (!transform.take_snapshot(c))
        return;
    dragger& d = *draggers[kind];
    d.set_fixed_text(L"");
    d.set_silent(true);
    d.set_value(kind == cycle ? 0 : 100);
    d.set_silent(false);
    c.push_undo();
    active = kind;
    if (kind == extend || kind == cycle)
        transform.measure();
    if (kind == cycle) {
        d.set_silent(true);
        d.set_range(-transform.span, transform.span);
        d.set_value(0);
        d.set_silent(false);
    }
    apply(kind);
}

void gui_pattern_foot::released(transform_kind kind)
{
    draggers[kind]->set_fixed_text(captions[kind]);
    active = -1;
}

void gui_pattern_foot::apply(transform_kind kind)
{
    if (active != kind)
        return;
    pattern_imp& c = frame->clip();
    const dragger& d = *draggers[kind];
    // The dragger's value is in hundredths: 150 gives a factor of 1.5.
    const double factor = d.value() * 0.01;
    bool done = false;
    switch (kind) {
    case extend:
        // The last argument is true except in the drum grid without Shift.
        done = transform.apply_extend(c, factor, step(), !frame->drum_mode() || is_shift_down());
        break;
    case cycle:
        done = transform.apply_cycle(c, d.value(), step());
        break;
    case length:
        done = transform.apply_length(c, factor, step());
        break;
    case value:
        done = transform.apply_value(c, factor);
        break;
    }
    if (done)
        frame->post(change_clip_editor);
}

// Unlike a drag, the factor is applied once: the dragger shows it (50 or 200) silently, so apply
// is not run again.
void gui_pattern_foot::extend_by(double factor)
{
    pattern_imp& c = frame->clip();
    if (!transform.take_snapshot(c))
        return;
    transform.measure();
    dragger& d = *draggers[extend];
    d.set_silent(true);
    d.set_value(int(factor * 100));
    d.set_silent(false);
    c.push_undo();
    transform.apply_extend(c, factor, step(), !frame->drum_mode() || is_shift_down());
    frame->post(change_clip_editor);
}

void gui_pattern_foot::shuffle(int kind)
{
    std::vector<int> keys;
    // Only the random note draw gets keys: those from the selected slot's low to high key, within
    // 0 to 127, that the drum map shows. The other kinds pass an empty list.
    if (kind == clip_transform::random_note) {
        track_imp& t = frame->track();
        const plugin_imp& slot = t.selected_slot_ref();
        for (int k = int(slot.low_key); k <= int(slot.high_key) && k < 128; ++k)
            if (k >= 0 && t.drum_map->show[k])
                keys.push_back(k);
    }
    if (transform.shuffle(frame->clip(), clip_transform::shuffle_kind(kind), step(), keys, random_engine))
        frame->post(change_clip_editor);
}

} // namespace tessaro
