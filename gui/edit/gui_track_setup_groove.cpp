/*
 * Builds and drives the groove tab of the track setup page from one table of rows. Each row ties a
 * caption to a groove field through a member pointer. build_groove walks the table and makes a
 * dragger, a menu label or a check box for each row, counting each kind on its own, so the n-th
 * widget of a kind sits at index n and its handler carries n. The refresh and change handlers turn
 * n back into a row with groove_row_of, which depends on the table keeping the order it had when
 * the widgets were built. Reads go through track_groove, while the three writers change the
 * current track's groove.
 */
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/groove.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/edit/gui_track_setup_imp.h"
#include "gui/edit/gui_track_setup_rows.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/text.h"

#include <cstdint>

namespace tessaro
{

namespace
{

// Each kind has its own widget array and its own running count in build_groove.
enum groove_row_kind : int { groove_row_dragger, groove_row_list, groove_row_switch };

// One row of the groove tab; a row with a section starts that section.
struct groove_row {
    const wchar_t* section;
    const wchar_t* caption;
    groove_row_kind kind;
    // The field that draggers and lists read and write; null for switches, which use flag instead.
    std::int32_t groove::*number;
    bool groove::*flag;
    // The dragger range, passed to setup_rows::number; lists and switches leave both bounds at 0.
    int minimum;
    int maximum;
    // Draggers: the display kind (-1 plain); lists: the constants entry.
    int text;
    // Lists: width in units.
    int width;
};

// A dragger marked this way gets no display function and shows its bare number.
constexpr int groove_plain = -1;

// The table holds 19 draggers, 5 lists and 3 switches, which matches groove_dragger_count,
// groove_list_count and groove_switch_count. Adding a row of a kind without raising that count
// makes build_groove index past its array.
const groove_row groove_rows[] = {
    {L"Output", L"Transpose", groove_row_dragger, &groove::out_transpose, nullptr, -64, 64,
     strings::int_signed, 0},
    {nullptr, L"Velocity", groove_row_dragger, &groove::out_velocity, nullptr, 0, 200, strings::int_percent,
     0},
    {nullptr, L"Length", groove_row_dragger, &groove::out_length, nullptr, 0, 200, strings::int_percent, 0},
    {nullptr, L"Delay (100% = Beat)", groove_row_dragger, &groove::out_delay, nullptr, 0, 100,
     strings::int_percent, 0},
    {L"Arpeggiator", L"Mode", groove_row_list, &groove::arp_mode, nullptr, 0, 0, 39, 10},
    {nullptr, L"Reverse Keys", groove_row_switch, nullptr, &groove::arp_reverse, 0, 0, 0, 0},
    {nullptr, L"Octaves before Keys", groove_row_switch, nullptr, &groove::arp_octaves_first, 0, 0, 0, 0},
    {nullptr, L"Octave Range", groove_row_dragger, &groove::arp_octaves, nullptr, 1, 8, groove_plain, 0},
    {nullptr, L"Semitone Range", groove_row_dragger, &groove::arp_semitones, nullptr, 1, 24, groove_plain, 0},
    {nullptr, L"Velocity Sens", groove_row_dragger, &groove::arp_velocity_sens, nullptr, 0, 100,
     strings::int_percent, 0},
    {nullptr, L"Number of Steps", groove_row_list, &groove::arp_steps, nullptr, 0, 0, 40, 10},
    {nullptr, L"Padding Mode", groove_row_list, &groove::arp_padding, nullptr, 0, 0, 41, 20},
    {nullptr, L"Clip Snap", groove_row_list, &groove::arp_snap, nullptr, 0, 0, 38, 10},
    {nullptr, L"Play like Clip", groove_row_switch, nullptr, &groove::arp_like_clip, 0, 0, 0, 0},
    {L"Swing", L"Quantize", groove_row_list, &groove::swing_quantize, nullptr, 0, 0, 37, 10},
    {nullptr, L"First", groove_row_dragger, &groove::swing_first, nullptr, 1, 64, groove_plain, 0},
    {nullptr, L"Interval", groove_row_dragger, &groove::swing_interval, nullptr, 2, 64, groove_plain, 0},
    {nullptr, L"Delay", groove_row_dragger, &groove::swing_delay, nullptr, 0, 100, strings::int_percent, 0},
    {nullptr, L"Velocity", groove_row_dragger, &groove::swing_velocity, nullptr, 0, 200, strings::int_percent,
     0},
    {nullptr, L"Length", groove_row_dragger, &groove::swing_length, nullptr, 0, 200, strings::int_percent, 0},
    {L"Humanization", L"Velocity", groove_row_dragger, &groove::human_velocity, nullptr, 0, 100,
     strings::int_percent, 0},
    {nullptr, L"Delay (100% = 1/32th)", groove_row_dragger, &groove::human_delay, nullptr, 0, 100,
     strings::int_percent, 0},
    {nullptr, L"Length (100% = 1/32th)", groove_row_dragger, &groove::human_length, nullptr, 0, 100,
     strings::int_percent, 0},
    {L"Accent", L"Velocity", groove_row_dragger, &groove::accent_velocity, nullptr, 0, 200,
     strings::int_percent, 0},
    {nullptr, L"Length", groove_row_dragger, &groove::accent_length, nullptr, 0, 200, strings::int_percent,
     0},
    {nullptr, L"Delay (100% = 1/32th)", groove_row_dragger, &groove::accent_delay, nullptr, 0, 100,
     strings::int_percent, 0},
    {nullptr, L"Transpose", groove_row_dragger, &groove::accent_transpose, nullptr, -64, 64,
     strings::int_signed, 0},
};

// The row of the n-th control of a kind.
const groove_row& groove_row_of(groove_row_kind kind, int n)
{
    // n counts down on each row of the wanted kind. For example, with the list kind and n = 1, the
    // Mode row compares 1 with 0 and leaves n at 0, so the next list row, Number of Steps, is
    // returned.
    for (const groove_row& r : groove_rows)
        if (r.kind == kind && n-- == 0)
            return r;
    // An n past the last row of its kind yields the table's first row.
    return groove_rows[0];
}

} // namespace

groove& gui_track_setup_imp::track_groove() const
{
    // The page's own track when one is set, otherwise the current track; its groove pointer is
    // dereferenced without a check.
    return *(track ? track : &current_track())->groove;
}

void gui_track_setup_imp::build_groove()
{
    groove_sheet = pages->imp().add(style_sheet(new sheet(skin_unit())));
    bar& content = groove_sheet->content();
    const int u = skin_unit();
    // Separate counts give each widget the same index that groove_row_of later maps back to its
    // row.
    int draggers = 0, lists = 0, switches = 0;
    bool first = true;
    for (const groove_row& r : groove_rows) {
        if (r.section) {
            // The heading of a new section first gives the previous section's last row its bottom
            // gap; the first heading has no section before it.
            if (!first)
                setup_rows::end_section(content);
            setup_rows::heading(content, r.section);
            first = false;
        }
        switch (r.kind) {
        case groove_row_dragger: {
            const int n = draggers++;
            dragger* d = setup_rows::number(content, r.caption, r.minimum, r.maximum);
            // Only draggers with a display kind get a text function; the kind is captured by value
            // for the lambda.
            if (r.text != groove_plain) {
                const auto kind = strings::int_displays(r.text);
                d->set_int_display([kind](int v, std::wstring& out) { int_value_text(v, out, kind); });
            }
            // The handler writes the field at once without a refresh, since the dragger already
            // shows the new value.
            d->connect_changed([this, n](int v) { set_groove_value(n, v); });
            groove_draggers[std::size_t(n)] = d;
            break;
        }
        case groove_row_list: {
            const int n = lists++;
            // The row's width is in skin units, while setup_rows::value takes pixels: width 10
            // with unit u gives 10u pixels.
            label* l = setup_rows::value(content, r.caption, r.width * u);
            l->connect_clicked([this, n] { choose_groove_list(n); });
            groove_lists[std::size_t(n)] = l;
            break;
        }
        case groove_row_switch: {
            const int n = switches++;
            image* box = setup_rows::check(content, r.caption);
            box->connect_clicked([this, n] { toggle_groove_switch(n); });
            groove_switches[std::size_t(n)] = box;
            break;
        }
        }
    }
}

void gui_track_setup_imp::refresh_groove()
{
    const groove& g = track_groove();
    groove_file_name->set_text(path_stem(g.file_path));
    for (int n = 0; n < groove_dragger_count; ++n) {
        dragger* d = groove_draggers[std::size_t(n)];
        // Silencing keeps the changed handler from running while the value is shown, since that
        // handler would write the value into the current track's groove, which need not be the
        // groove shown here.
        d->set_silent(true);
        d->set_value(g.*groove_row_of(groove_row_dragger, n).number);
        d->set_silent(false);
    }
    for (int n = 0; n < groove_list_count; ++n) {
        const groove_row& r = groove_row_of(groove_row_list, n);
        // The label shows the entry of the constants list at the field's current value.
        groove_lists[std::size_t(n)]->set_text(constant_item(unsigned(r.text), g.*r.number));
    }
    for (int n = 0; n < groove_switch_count; ++n)
        groove_switches[std::size_t(n)]->set_selected(g.*groove_row_of(groove_row_switch, n).flag);
    groove_sheet->relayout();
}

void gui_track_setup_imp::set_groove_value(int n, int value)
{
    current_track().groove.get()->*groove_row_of(groove_row_dragger, n).number = value;
}

void gui_track_setup_imp::choose_groove_list(int n)
{
    const groove_row& r = groove_row_of(groove_row_list, n);
    const std::vector<std::wstring> items = constant_items(unsigned(r.text));
    // The chosen menu index is stored as the field's value. Any index outside the item list, such
    // as a negative one, leaves the field unchanged.
    const int c = options_menu(*owner, items);
    if (c < 0 || c >= int(items.size()))
        return;
    current_track().groove.get()->*r.number = c;
    // The refresh re-reads the groove so that the label shows the new entry.
    refresh();
}

void gui_track_setup_imp::toggle_groove_switch(int n)
{
    // A reference to the field itself, so the flag is toggled in place.
    bool& flag = current_track().groove.get()->*groove_row_of(groove_row_switch, n).flag;
    flag = !flag;
    refresh();
}

} // namespace tessaro
