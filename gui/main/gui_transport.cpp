/*
 * Builds and runs the footer's transport bar. The constructor builds the buttons, the position
 * display and the tempo box into the owning flexbar, and it registers a timer callback keyed by
 * the widget's address. On each tick, on_tick copies the project's transport record into the
 * button states, the position text and the tempo box; the destructor removes the callback. Most
 * handlers only send requests to the project, and the display catches up on a later tick. The
 * tempo box counts hundredths of a beat per minute above min_tempo.
 */
#include "gui/main/gui_transport.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_transport_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

namespace tessaro
{

gui_transport_imp::gui_transport_imp(gui_transport* owner_, instance* app_) : owner(owner_), app(app_)
{
    build();
}

void gui_transport_imp::build()
{
    const int u = skin_unit();
    owner->set_arrangement(bar_right);
    // Adds a styled image button wired to its click handler. A new group gets a margin of one skin
    // unit that sets it apart from the previous group.
    auto button = [&](int kind, int image_set, bool new_group, auto click) {
        image* b = owner->imp().add(style_image(new image, kind, image_set));
        if (new_group)
            b->imp().set_margin(u, 0, 0, 0);
        b->connect_clicked(click);
        return b;
    };
    loop_button = button(3, 23, false, [this] { toggle_loop(); });
    clip_mode_button = button(3, 24, false, [this] { toggle_clip_mode(); });
    start_button = button(4, 26, true, [this] { start(); });
    stop_button = button(4, 27, false, [this] { stop(); });
    record_button = button(4, 28, false, [this] { toggle_record(); });
    // The record button also takes right clicks, which call record_drop.
    record_button->imp().set_flag(flag_right, true);
    record_button->connect_right_clicked([this] { record_drop(); });
    position_display = owner->imp().add(style_label(new label, 3, L""));
    position_display->imp().set_margin(u, 0, 0, 0);
    position_display->connect_clicked([this] { toggle_display(); });
    rewind_button = button(4, 29, true, [this] { rewind(); });
    backward_button = button(4, 30, false, [this] { bar_back(); });
    forward_button = button(4, 31, false, [this] { bar_forward(); });
    tempo_box = owner->imp().add(style_dragger(new dragger, 4));
    tempo_box->imp().set_margin(u, 0, 0, 0);
    tempo_box->set_fonts(get_skin_fonts(5));
    // Steps of a hundredth of a beat per minute: a left drag and a wheel notch move whole ones, a
    // right drag the hundredths.
    tempo_box->set_float_range(float(min_tempo), float(max_tempo), 0.01f, 100);
    tempo_box->set_wheel_step(100);
    tempo_box->set_float_display(
        [](float x, std::wstring& out) { float_value_text(x, out, strings::float_number); });
    tempo_box->connect_changed([this](int) { tempo_changed(); });
    tempo_box->connect_double_clicked([this] { ask_tempo(); });
    sync_button = button(3, 25, true, [this] { release_sync(); });
    // Only a host can drive the transport.
    sync_button->set_enabled(app->is_plugin_build());
    // With a project present, the requested tempo is shown at once; otherwise the first tick fills
    // the box.
    if (app->imp->project)
        show_tempo(app->imp->project->tempo_request);
}

// Negative and non-finite positions read as 0. In the musical form, bars hold four quarter notes
// and each quarter note has 960 ticks, so 9.5 reads "3 : 2 : 480". In the time form, seconds are
// position / (tempo / 60), so 240 quarter notes at 120 bpm read "0 : 2 : 0 sec". A tempo that is
// not finite or not above 0 returns false.
bool gui_transport_imp::position_text(double position, double tempo, bool musical, std::wstring& out)
{
    if (!std::isfinite(position))
        position = 0.0;
    position = std::max(position, 0.0);
    if (musical) {
        const long long whole = static_cast<long long>(position);
        const int tick = int((position - double(whole)) * 960.0);
        out = format_wstring(L"%lld : %lld : %03d", whole / 4 + 1, whole % 4 + 1, tick);
        return true;
    }
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        return false;
    const long long s = static_cast<long long>(position / (tempo / 60.0));
    out = format_wstring(L"%lld : %lld : %lld sec", s / 3600, (s / 60) % 60, s % 60);
    return true;
}

void gui_transport_imp::on_tick()
{
    instance_imp& a = *app->imp;
    const project_imp* p = a.project.get();
    const transport_state* tr = p ? p->transport() : nullptr;
    if (!p || !tr)
        return;
    clip_mode_button->set_selected(bool(p->clip_switch));
    // The plug-in build counts pending host-sync requests and rests the transport controls. The
    // standalone program only selects the sync button.
    if (app->is_plugin_build())
        show_host_sync(shown_host_sync());
    else
        sync_button->set_selected(bool(p->host_sync));
    loop_button->set_selected(bool(tr->loop_on));
    start_button->set_selected(bool(tr->playing));
    record_button->set_selected(bool(p->recording));

    const double position = tr->song_position;
    // The plug-in build's device is the host, which is never started: its blocks move the position.
    // The first frame, drawn before the audio runs, shows the position the audio will start from.
    if (!a.audio_running() && !app->is_plugin_build() && !app->devices_pending()) {
        // Resetting shown makes the first running tick format the position again, even when the
        // values match the earlier ones.
        position_display->set_text(L"");
        shown.reset();
    } else if (const shown_position now{position, tr->tempo, musical_display}; now != shown) {
        std::wstring text;
        if (position_text(position, tr->tempo, musical_display, text))
            position_display->set_text(text);
        shown = now;
    }
    // While playing, the display is selected for the first 240 of the 960 ticks of each beat, so
    // it blinks on the beat.
    const double fraction = position - std::floor(position);
    position_display->set_selected(tr->playing && int(fraction * 960.0) < 240);
    show_tempo(tr->tempo);
}

// The box value is (bpm - min_tempo) / 0.01 rounded, so 120 bpm becomes 11900. Out-of-range tempos
// are clamped, and non-finite or non-positive ones are ignored. The box is silenced around the
// write so that showing a tempo does not come back through tempo_changed.
void gui_transport_imp::show_tempo(double bpm)
{
    if (!std::isfinite(bpm) || bpm <= 0.0)
        return;
    tempo_box->set_silent(true);
    tempo_box->set_value(int(std::lround((std::clamp(bpm, min_tempo, max_tempo) - min_tempo) / 0.01)));
    tempo_box->set_silent(false);
}

void gui_transport_imp::toggle_loop()
{
    // A missing transport record counts as loop off, so the request turns the loop on.
    project_imp& p = *app->imp->project;
    const transport_state* tr = p.transport();
    p.set_loop(!(tr && tr->loop_on));
}

void gui_transport_imp::toggle_clip_mode()
{
    project_imp& p = *app->imp->project;
    // The button is flipped first, and its new state becomes clip_switch. Posting change_clip_mode
    // lets the other views follow.
    clip_mode_button->toggle_selected();
    p.clip_switch = clip_mode_button->is_selected();
    p.refresh_playback();
    app->imp->post_change(change_clip_mode);
}

void gui_transport_imp::start()
{
    app->imp->project->set_playing(true);
}

void gui_transport_imp::stop()
{
    app->imp->project->set_playing(false);
}

void gui_transport_imp::toggle_record()
{
    project_imp& p = *app->imp->project;
    p.toggle_record();
    // The button takes the project's recording state after the toggle instead of flipping, so it
    // shows what the project ended up with.
    record_button->set_selected(bool(p.recording));
}

void gui_transport_imp::record_drop()
{
    app->imp->project->record_drop();
}

void gui_transport_imp::rewind()
{
    app->imp->project->request_position(0.0);
}

namespace
{

// Start of the bar the transport is in.
double bar_start(const project_imp& p)
{
    // Bars are four quarter notes long: position 9.5 gives 8, and negative or non-finite positions
    // give 0.
    const transport_state* tr = p.transport();
    const double position = tr ? double(tr->song_position) : 0.0;
    if (!std::isfinite(position) || position < 0.0)
        return 0.0;
    return std::floor(position / 4.0) * 4.0;
}

} // namespace

void gui_transport_imp::bar_back()
{
    project_imp& p = *app->imp->project;
    const double b = bar_start(p);
    // With Ctrl held this goes back to the start of the current bar, otherwise to the start of the
    // previous bar, and never below 0. At 9.5 that is 8 with Ctrl and 4 without; at 2 it is 0
    // either way.
    p.request_position(std::max(app->imp->ctrl_held() ? b : b - 4.0, 0.0));
}

void gui_transport_imp::bar_forward()
{
    project_imp& p = *app->imp->project;
    // Goes to the start of the next bar: 9.5 goes to 12.
    p.request_position(bar_start(p) + 4.0);
}

void gui_transport_imp::tempo_changed()
{
    // Turns hundredths back into beats per minute: 11900 gives 120.0.
    app->imp->project->request_tempo(double(tempo_box->value()) * 0.01 + min_tempo);
}

bool gui_transport_imp::take_tempo_text(const std::wstring& text)
{
    // This answer from the dialog counts as a cancel.
    if (text == L"IDCANCEL")
        return false;
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    const double v = std::wcstod(begin, &end);
    if (end == begin)
        return false;
    // Trailing whitespace is accepted, but any other leftover character rejects the text.
    while (*end && std::iswspace(wint_t(*end)))
        ++end;
    // Only a whole number: "12abc", "nan" and "inf" are not tempos.
    if (*end || !std::isfinite(v) || !(v > 0.0))
        return false;
    // An accepted tempo is clamped to the range, so "1500" becomes 999. The text "0" was already
    // rejected above.
    const double taken = std::clamp(v, min_tempo, max_tempo);
    app->imp->project->request_tempo(taken);
    show_tempo(taken);
    return true;
}

std::wstring gui_transport_imp::tempo_text(double bpm)
{
    // Six decimals are printed and then the trailing zeros trimmed: 120 gives "120.000000", then
    // "120.", then "120".
    std::wstring text = format_wstring(L"%.6f", bpm);
    if (text.find(L'.') != std::wstring::npos) {
        text.erase(text.find_last_not_of(L'0') + 1);
        if (text.back() == L'.')
            text.pop_back();
    }
    return text;
}

void gui_transport_imp::ask_tempo()
{
    const project_imp& p = *app->imp->project;
    const std::wstring shown = tempo_text(double(p.tempo_request));
    dialog* d = app->get_dialog();
    // The instance's own dialog is used when there is one, otherwise the platform dialog.
    const std::wstring answer =
        d ? d->ask_text(L"Set Tempo", shown, 1) : ask_text_dialog(0, L"Set Tempo", shown, 1);
    // OK without an edit keeps the tempo exactly, decimals the text does not show included.
    if (answer != shown)
        take_tempo_text(answer);
}

bool gui_transport_imp::shown_host_sync() const
{
    const project_imp& p = *app->imp->project;
    // While a host-sync request is pending, the requested value counts over the applied one.
    if (p.pending_transport_requests() & project_imp::bit_host_sync)
        return bool(p.host_sync_request);
    return bool(p.host_sync);
}

void gui_transport_imp::show_host_sync(bool on)
{
    sync_button->set_selected(on);
    // The record and clip mode buttons stay enabled whatever the sync state.
    for (image* b : {loop_button, start_button, stop_button, rewind_button, forward_button, backward_button})
        b->set_enabled(!on);
    tempo_box->set_enabled(!on);
}

void gui_transport_imp::release_sync()
{
    project_imp& p = *app->imp->project;
    if (app->is_plugin_build()) {
        // Two clicks before the engine's next block cancel out.
        const bool on = !shown_host_sync();
        p.request_host_sync(on);
        show_host_sync(on);
        return;
    }
    p.request_host_sync(false);
    const bool on = p.host_sync;
    for (image* b : {loop_button, start_button, stop_button, rewind_button, forward_button, backward_button})
        b->set_enabled(on);
    tempo_box->set_enabled(on);
}

void gui_transport_imp::toggle_display()
{
    // The next tick sees a different display mode in shown and formats the position again.
    musical_display = !musical_display;
}

gui_transport::gui_transport(instance* app) : imp_(std::make_unique<gui_transport_imp>(this, app))
{
    // The callback is keyed by this widget's address so the destructor can remove the same
    // callback.
    app->add_timer_callback(reinterpret_cast<uintptr_t>(this), [this](uintptr_t) { imp_->on_tick(); });
}

gui_transport::~gui_transport()
{
    imp_->app->remove_timer_callback(reinterpret_cast<uintptr_t>(this));
}

void gui_transport::update(const change_kinds& kinds)
{
    // Only a project change matters here. The clip mode button is read again from the project that
    // is now loaded.
    if (!kinds[change_project])
        return;
    repaint();
    if (const project_imp* p = imp_->app->imp->project.get())
        imp_->clip_mode_button->set_selected(bool(p->clip_switch));
}

} // namespace tessaro
