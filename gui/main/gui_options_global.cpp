/*
 * Builds the global options page and keeps it in step with the settings. Each control reads its
 * value in refresh and writes straight back into the settings record when used, so there is no
 * apply step. Menu choices call refresh afterwards to redraw every value. Sliders write without a
 * refresh, because the slider already shows the new value. Check box n is tied to settings option
 * bit box_bits[n], which is not n itself.
 */
#include "gui/main/gui_options_global.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "gui/main/gui_options_global_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/file_system.h"
#include "platform/fileinfo.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// The font menu's texts, copied into font_names by the constructor. The stored font_style is an
// index into this list, so the order of the entries must not change.
const wchar_t* const font_style_names[13] = {L"Default",   L"Authentic", L"_Arial",  L"Bold",      L"_Tahoma",
                                             L"Trebuchet", L"_Lucida",   L"Console", L"_Terminal", L"Clear",
                                             L"8 Bit",     L"16 Bit",    L"Micro"};

// Captions of the check boxes, indexed by box position n. They must stay in the same order as
// box_bits, which gives each box its option bit.
const wchar_t* const box_captions[gui_options_global_imp::box_count] = {
    L"Highlight Triggers according velocity",
    L"Automatically lock Programs and States",
    L"Store current Program when saving",
    L"Autoname Programs",
    L"Get all Presets when loading",
    L"Show Editor when loading VST",
    L"Restore Editor when loading",
    L"Rewind on Stop",
    L"Start on first note",
    L"MIDI Sync Master",
    L"MIDI Transport Slave",
    L"Semisync",
    L"Enabled",
};

// The section each box starts, or null.
const wchar_t* section_before_box(int n)
{
    // Only boxes 1, 5, 7 and 12 open a new heading. Box 0 therefore sits under the "GUI" heading
    // added just before the loop. For example, n = 5 puts "Plugin Editors" above "Show Editor when
    // loading VST".
    switch (n) {
    case 1:
        return L"States, Programs and VST-Presets";
    case 5:
        return L"Plugin Editors";
    case 7:
        return L"Transport Control";
    case 12:
        return L"PC Keyboard";
    default:
        return nullptr;
    }
}

void add_heading(bar& content, const wchar_t* text)
{
    label* heading = content.imp().add(style_label(new label, 16, text));
    heading->set_height(4 * skin_unit());
}

// A row of a caption and room for its control.
flexbar* add_row(bar& content, const wchar_t* caption)
{
    // Every row is 3 skin units tall with a caption 45 units wide. The caller appends the row's
    // control after the caption, which is why the row itself is returned.
    const int u = skin_unit();
    flexbar* row = content.imp().add(new flexbar(bar_right));
    apply_skin_min_size(*row);
    row->set_height(3 * u);
    row->set_spacing(1);
    label* name = row->imp().add(style_label(new label, 6, caption));
    name->set_alignment(3);
    apply_skin_painter(44, *name);
    apply_skin_label_colours(4, *name);
    name->set_width(45 * u);
    return row;
}

label* add_value(flexbar& row)
{
    // Shows "-" until refresh writes the real value.
    label* value = row.imp().add(style_label(new label, 11, L"-"));
    apply_skin_painter(40, *value);
    apply_skin_label_colours(4, *value);
    value->set_width(20 * skin_unit());
    return value;
}

dragger* add_dragger(flexbar& row, int minimum, int maximum)
{
    dragger* d = row.imp().add(style_dragger(new dragger, 3));
    apply_skin_painter(40, *d);
    apply_skin_dragger_colours(4, *d);
    d->set_width(20 * skin_unit());
    d->set_range(minimum, maximum);
    return d;
}

} // namespace

gui_options_global::gui_options_global(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_options_global_imp>(this, app))
{
}

gui_options_global::~gui_options_global() = default;

// Rows are added top to bottom in the order of the calls below, so this order is the page's
// layout. refresh runs last because it uses every control pointer set here.
gui_options_global_imp::gui_options_global_imp(gui_options_global* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    for (const wchar_t* name : font_style_names)
        font_names.emplace_back(name);
    apply_skin_min_size(*owner);
    owner->imp().add(style_image(new image, 6, 139));
    sections = owner->imp().add(style_sheet(new sheet(skin_unit())));
    owner->set_flexible(sections);
    bar& content = sections->content();

    add_heading(content, L"Defaults");
    track_channel = add_value(*add_row(content, L"Track MIDI Channel"));
    track_channel->connect_clicked([this] { track_channel_menu(); });
    recall_channel = add_value(*add_row(content, L"Track MIDI Channel (Recall Clips/States)"));
    recall_channel->connect_clicked([this] { recall_channel_menu(); });
    clip_length = add_dragger(*add_row(content, L"Cliplength"), 1, 256);
    clip_length->connect_changed([this](int v) { set_clip_length(v); });
    record_length = add_dragger(*add_row(content, L"Cliplength for recording"), 0, 256);
    record_length->connect_changed([this](int v) { set_record_length(v); });
    clip_snap = add_value(*add_row(content, L"Clipsnap"));
    clip_snap->connect_clicked([this] { clip_snap_menu(); });

    add_heading(content, L"GUI");
    graphics = add_value(*add_row(content, L"Graphics"));
    graphics->connect_clicked([this] { style_menu(); });
    fonts = add_value(*add_row(content, L"Fonts"));
    fonts->connect_clicked([this] { font_menu(); });

    for (int n = 0; n < box_count; ++n) {
        if (const wchar_t* section = section_before_box(n))
            add_heading(content, section);
        flexbar* row = add_row(content, box_captions[n]);
        image* box = row->imp().add(style_image(new image, 0, 159));
        apply_skin_painter(49, *box);
        box->set_width(3 * skin_unit());
        box->connect_clicked([this, n] { toggle_option(n); });
        boxes[std::size_t(n)] = box;
    }
    refresh();
}

void gui_options_global_imp::refresh()
{
    const settings_imp& s = *app->imp->settings->imp;
    // The stored channel is offset by 2 into the list and clamped to its length. For example, a
    // stored -2 shows the first item and a stored 0 shows the third.
    const int channels = int(constant_items(44).size());
    track_channel->set_text(constant_item(44, clamp_index(s.track_channel + 2, channels)));
    recall_channel->set_text(constant_item(43, s.recall_channel + 2));
    // Silencing each slider while its value is set keeps connect_changed from firing and writing
    // the same value back into the settings.
    clip_length->set_silent(true);
    clip_length->set_value(s.clip_bars);
    clip_length->set_silent(false);
    record_length->set_silent(true);
    record_length->set_value(s.record_bars);
    record_length->set_silent(false);
    clip_snap->set_text(constant_item(35, s.clip_grid));
    // An empty skin name is shown as a single space rather than an empty text.
    graphics->set_text(s.skin_name.empty() ? std::wstring(L" ") : s.skin_name);
    fonts->set_text(
        strip_menu_prefix(font_names[std::size_t(clamp_index(s.font_style, int(font_names.size())))]));
    for (int n = 0; n < box_count; ++n)
        boxes[std::size_t(n)]->set_selected(s.options.test(std::size_t(box_bits[std::size_t(n)])));
    sections->relayout();
}

void gui_options_global_imp::track_channel_menu()
{
    const int k = options_menu(*owner, constant_items(44));
    if (k < 0)
        return;
    // Reverses refresh's +2 offset: menu item k is stored as k - 2. A negative k leaves the
    // setting unchanged.
    app->imp->settings->imp->track_channel = k - 2;
    refresh();
}

void gui_options_global_imp::recall_channel_menu()
{
    const int k = options_menu(*owner, constant_items(43));
    if (k < 0)
        return;
    app->imp->settings->imp->recall_channel = k - 2;
    refresh();
}

void gui_options_global_imp::clip_snap_menu()
{
    const int k = options_menu(*owner, constant_items(35));
    if (k < 0)
        return;
    // Unlike the channels, the snap item's index is stored as it is.
    app->imp->settings->imp->clip_grid = k;
    refresh();
}

void gui_options_global_imp::set_clip_length(int bars)
{
    // The slider already shows the new value, so only the setting is written.
    app->imp->settings->imp->clip_bars = bars;
}

void gui_options_global_imp::set_record_length(int bars)
{
    app->imp->settings->imp->record_bars = bars;
}

// Keeps each entry of the data folder's "GUI" folder that is a folder and holds a
// "bgr_normal.png". The result follows the order list_folder returns.
std::vector<std::wstring> gui_options_global_imp::skin_styles() const
{
    const std::wstring folder = app->get_data_folder() + path_separator() + L"GUI";
    std::vector<fileinfo> entries;
    list_folder(folder, entries);
    std::vector<std::wstring> styles;
    for (const fileinfo& e : entries)
        if ((e.flags & fileinfo::folder) &&
            file_exists(folder + path_separator() + e.name + path_separator() + L"bgr_normal.png"))
            styles.push_back(e.name);
    return styles;
}

void gui_options_global_imp::style_menu()
{
    const std::vector<std::wstring> styles = skin_styles();
    // With no skins found, no menu opens.
    if (styles.empty())
        return;
    const int k = options_menu(*owner, styles);
    if (k < 0 || k >= int(styles.size()))
        return;
    std::wstring& stored = app->imp->settings->imp->skin_name;
    // Picking the skin already stored returns early, so the reload notice appears only when the
    // skin really changes. A new skin is only stored here, not applied, which is why the user is
    // told to reload.
    if (styles[std::size_t(k)] == stored)
        return;
    stored = styles[std::size_t(k)];
    refresh();
    options_information(*owner, L"Please reload Tessaro to activate the new style!");
}

void gui_options_global_imp::font_menu()
{
    const int k = options_menu(*owner, font_names);
    if (k < 0 || k >= int(font_names.size()))
        return;
    int& stored = app->imp->settings->imp->font_style;
    if (k == stored)
        return;
    stored = k;
    // Unlike a skin, a new font style takes effect at once. The fonts are rebuilt, then the shown
    // dialog is repainted and run for one frame so the new fonts appear without waiting for the
    // next event.
    make_skin_fonts(k);
    refresh();
    if (dialog* d = app->get_dialog(); d && d->is_shown()) {
        if (widget* root = d->root())
            root->repaint();
        d->imp().run_frame();
    }
}

void gui_options_global_imp::toggle_option(int n)
{
    image* box = boxes[std::size_t(n)];
    // The box is flipped first and its new state becomes the bit, so box and setting cannot
    // disagree. For example, box 0 sets or clears option bit 8.
    box->toggle_selected();
    app->imp->settings->imp->options.set(std::size_t(box_bits[std::size_t(n)]), box->is_selected());
}

} // namespace tessaro
