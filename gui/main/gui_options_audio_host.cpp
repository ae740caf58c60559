// The plug-in build's form of the audio options page: the host's stereo pairs. The plug-in object
// announces its pins once, when the host creates it, so a choice here is kept for the next start.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "gui/main/gui_caption_bar.h"
#include "gui/main/gui_options_audio.h"
#include "gui/main/gui_options_audio_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

constexpr int host_pair_choices = 16;

// A row of the host form: its caption and the value label that opens the row's menu.
label* add_host_pairs_row(flexbar& page, const wchar_t* caption)
{
    const int u = skin_unit();
    auto* row = page.imp().add(new gui_caption_bar);
    row->set_height(4 * u);
    row->set_spacing(1);
    label* name = row->imp().add(style_label(new label, 5, caption));
    name->imp().set_padding(0, 0, 0, 0);
    // Both captions as wide: the values stand in one column.
    name->set_width(10 * u);
    row->add_caption(name);
    label* value = row->imp().add(style_label(new label, 9, L"-"));
    value->set_width(20 * u);
    return value;
}

} // namespace

void gui_options_audio_imp::build_host_form()
{
    inputs_value = add_host_pairs_row(*owner, L"Inputs");
    inputs_value->connect_clicked([this] { choose_input_pairs(); });
    outputs_value = add_host_pairs_row(*owner, L"Outputs");
    outputs_value->connect_clicked([this] { choose_output_pairs(); });
    owner->imp().add(style_image(new image, 6, 139));
    show_channels();
}

std::wstring gui_options_audio_imp::pairs_text(int channels, int channels_next)
{
    if (channels == channels_next)
        return format_wstring(L"%d", channels / 2);
    return format_wstring(L"%d (%d after restart)", channels / 2, channels_next / 2);
}

void gui_options_audio_imp::show_channels()
{
    if (!inputs_value || !outputs_value)
        return;
    const settings_imp& s = *app->imp->settings->imp;
    inputs_value->set_text(pairs_text(s.host_inputs, s.host_inputs_next));
    outputs_value->set_text(pairs_text(s.host_outputs, s.host_outputs_next));
}

void gui_options_audio_imp::choose_input_pairs()
{
    choose_pairs(true);
}

void gui_options_audio_imp::choose_output_pairs()
{
    choose_pairs(false);
}

void gui_options_audio_imp::choose_pairs(bool input)
{
    std::vector<std::wstring> items;
    for (int n = 1; n <= host_pair_choices; ++n)
        items.push_back(format_wstring(L"%d", n));
    const int n = options_menu(*owner, items);
    if (n < 0 || n >= host_pair_choices)
        return;
    settings_imp& s = *app->imp->settings->imp;
    (input ? s.host_inputs_next : s.host_outputs_next) = 2 * n + 2;
    show_channels();
}

} // namespace tessaro
