/*
 * Builds and keeps the slot MIDI page: a header with column titles and a snap toggle, then a body
 * holding a message and eight rows, one per slot of the current track. Each row has a channel
 * label that opens a popup menu, chain in and chain out toggles, a keyrange for low, high and root
 * key, and a key tracking toggle. build creates them once, and refresh shows the rows of loaded
 * slots and loads each control from its plugin_imp. Every handler asks the slot to stop its notes
 * before it changes routing or keys. update refreshes on change kind 4 only, and the accessors
 * throw for rows out of range.
 */
#include "gui/edit/gui_plugin_midi.h"

#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/keyrange.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <array>

namespace tessaro
{

namespace
{

constexpr int midi_page_rows = 8;
// Constant-table entry of the channel choices "All|_1|...|16|_Off".
constexpr unsigned midi_channel_list = 42;
constexpr int midi_channel_off = 16;

// Item 0 is "All", items 1 to 16 are the channels and item 17 is "Off", so a channel index c is
// item c + 1.
std::vector<std::wstring> midi_channel_items()
{
    return split_text(get_constant(midi_channel_list), L"|");
}

} // namespace

struct gui_plugin_midi::gui_plugin_midi_imp {
    gui_plugin_midi* owner = nullptr;
    instance* app = nullptr;
    flexbar* head = nullptr;
    label* message = nullptr;
    image* snap = nullptr;
    std::array<flexbar*, midi_page_rows> rows{};
    std::array<image*, midi_page_rows> chain_in{};
    std::array<image*, midi_page_rows> chain_out{};
    std::array<label*, midi_page_rows> channel{};
    std::array<keyrange*, midi_page_rows> keys{};
    std::array<image*, midi_page_rows> key_track{};

    track_imp& track() const { return app->imp->project->current_track(); }
    plugin_imp& slot(int i) const { return track().slot(i); }

    void build();
    void refresh();

    // The image is the inverse of the flag: a selected chain in image means the slot does not take
    // MIDI from the track.
    void toggle_chain_in(int i)
    {
        plugin_imp& p = slot(i);
        p.request_all_notes_off();
        chain_in[std::size_t(i)]->toggle_selected();
        p.midi_from_track = !chain_in[std::size_t(i)]->is_selected();
    }
    void toggle_chain_out(int i)
    {
        plugin_imp& p = slot(i);
        p.request_all_notes_off();
        chain_out[std::size_t(i)]->toggle_selected();
        p.midi_thru = !chain_out[std::size_t(i)]->is_selected();
        // Besides the slot's stop request, the whole track's notes are stopped.
        track().all_notes_off();
    }
    void set_keys(int i)
    {
        plugin_imp& p = slot(i);
        const keyrange& k = *keys[std::size_t(i)];
        // A stop request comes before each of the three key changes; refresh then reloads the rows
        // from the stored keys.
        p.request_all_notes_off();
        p.low_key = k.low_key();
        p.request_all_notes_off();
        p.high_key = k.high_key();
        p.request_all_notes_off();
        p.root_key = k.root_key();
        refresh();
    }
    void toggle_key_track(int i)
    {
        plugin_imp& p = slot(i);
        p.request_all_notes_off();
        key_track[std::size_t(i)]->toggle_selected();
        // Unlike the chain toggles, key tracking follows the image directly.
        p.transpose = key_track[std::size_t(i)]->is_selected();
        track().all_notes_off();
    }
};

void gui_plugin_midi::gui_plugin_midi_imp::build()
{
    const int u = skin_unit();
    owner->set_min_size(3 * u, 3 * u);
    owner->set_spacing(2);

    head = owner->imp().add(new flexbar(bar_right));
    head->set_height(3 * u);
    label* chn = head->imp().add(style_label(new label, 10, L"Chn."));
    chn->set_width(6 * u);
    apply_skin_label_colours(7, *chn);
    chn->imp().set_margin(0, u, 0, 0);
    label* routing = head->imp().add(style_label(new label, 10, L"Routing"));
    routing->set_width(12 * u);
    apply_skin_label_colours(7, *routing);
    routing->imp().set_margin(0, u, 0, 0);
    label* keys_text = head->imp().add(style_label(new label, 10, L"Keyrange and Rootkey"));
    keys_text->set_width(76 * u);
    apply_skin_label_colours(7, *keys_text);
    label* snap_text = head->imp().add(style_label(new label, 6, L"Snap"));
    snap_text->set_width(6 * u);
    apply_skin_label_colours(5, *snap_text);
    // Snap starts selected. A click flips it, and refresh passes it to every keyrange through
    // set_octave.
    snap = head->imp().add(style_image(new image, 0, 19));
    snap->set_width(3 * u);
    snap->imp().set_margin(0, u - 2, 0, 0);
    snap->set_selected(true);
    snap->connect_clicked([this] {
        snap->toggle_selected();
        refresh();
    });
    label* kt = head->imp().add(style_label(new label, 10, L"KT"));
    kt->set_width(6 * u);
    apply_skin_label_colours(7, *kt);

    auto* body = owner->imp().add(new flexbar(bar_down));
    body->set_min_size(3 * u, 3 * u);
    body->set_spacing(2);
    // The body takes the page's spare space below the header.
    owner->set_flexible(body);
    message = body->imp().add(style_label(new label, 7,
                                          L"All slots are empty. You can load a slot with context menus of "
                                          L"the rack (left) or in the BROWSER."));
    apply_skin_label_colours(4, *message);
    message->set_height(5 * u + 2);
    for (int i = 0; i < midi_page_rows; ++i) {
        auto* row = body->imp().add(new flexbar(bar_right));
        row->set_min_size(3 * u, 3 * u);
        row->set_height(5 * u + 2);
        rows[std::size_t(i)] = row;
        // The label shows "All" until refresh loads the slot's channel.
        label* c = row->imp().add(style_label(new label, 8, L"All"));
        apply_skin_label_colours(4, *c);
        c->set_width(6 * u);
        c->imp().set_margin(0, u, 0, 0);
        c->connect_clicked([this, i] { owner->choose_channel(i); });
        channel[std::size_t(i)] = c;
        image* in = row->imp().add(style_image(new image, 0, 96));
        in->set_width(6 * u);
        in->connect_clicked([this, i] { toggle_chain_in(i); });
        chain_in[std::size_t(i)] = in;
        image* out = row->imp().add(style_image(new image, 0, 97));
        out->set_width(6 * u);
        out->imp().set_margin(0, u, 0, 0);
        out->connect_clicked([this, i] { toggle_chain_out(i); });
        chain_out[std::size_t(i)] = out;
        keyrange* k = row->imp().add(new keyrange);
        k->set_min_size(3 * u, 3 * u);
        k->set_key_width(3);
        k->set_width(384);
        // 128 keys at 3 pixels each fill 384 pixels. The margin pads the rest of the 76-unit
        // column so the key tracking toggle lines up with its title.
        k->imp().set_margin(0, 76 * u - 384, u, u);
        // Any keyrange change writes all three keys back to the slot.
        k->connect_changed([this, i](bool) { set_keys(i); });
        keys[std::size_t(i)] = k;
        image* kt_image = row->imp().add(style_image(new image, 0, 98));
        kt_image->set_width(6 * u);
        kt_image->imp().set_margin(10 * u - 2, 0, 0, 0);
        kt_image->connect_clicked([this, i] { toggle_key_track(i); });
        key_track[std::size_t(i)] = kt_image;
    }
}

void gui_plugin_midi::gui_plugin_midi_imp::refresh()
{
    if (!app || !app->imp || !app->imp->project)
        return;
    const std::vector<std::wstring> items = midi_channel_items();
    bool any = false;
    for (int i = 0; i < midi_page_rows; ++i) {
        plugin_imp& p = slot(i);
        const bool shown = p.plugin != nullptr;
        any = any || shown;
        rows[std::size_t(i)]->imp().set_shown(shown);
        if (!shown)
            continue;
        chain_in[std::size_t(i)]->set_selected(!p.midi_from_track);
        chain_out[std::size_t(i)]->set_selected(!p.midi_thru);
        const int c = p.midi_channel;
        // c = -1 gives "All" at item 0, 0 gives "1", and 16 gives "Off" at item 17. A channel past
        // the list gets an empty label.
        const std::size_t item = std::size_t(c + 1);
        channel[std::size_t(i)]->set_text(item < items.size() ? strip_menu_markup(items[item]) : L"");
        // The label is selected for every choice except Off.
        channel[std::size_t(i)]->set_selected(c != midi_channel_off);
        keyrange& k = *keys[std::size_t(i)];
        k.set_octave(snap->is_selected());
        const int low = p.low_key, high = p.high_key;
        // Low and high are set in an order that avoids a moment with low above high. For example,
        // moving 60..72 to 36..48 sets low first (36..72), while moving it to 80..100 sets high
        // first (60..100).
        if (high < k.low_key())
            k.set_low_key(low, false), k.set_high_key(high, false);
        else
            k.set_high_key(high, false), k.set_low_key(low, false);
        k.set_root_key(p.root_key, false);
        k.repaint();
        key_track[std::size_t(i)]->set_selected(bool(p.transpose));
    }
    // The message shows only when no slot of the track is loaded.
    message->imp().set_visible(!any);
    owner->relayout();
}

gui_plugin_midi::gui_plugin_midi(instance* app)
    : flexbar(bar_down), app_(app), imp_(std::make_unique<gui_plugin_midi_imp>())
{
    imp_->owner = this;
    imp_->app = app;
    imp_->build();
    imp_->refresh();
}

gui_plugin_midi::~gui_plugin_midi() = default;

void gui_plugin_midi::update(const change_kinds& kinds)
{
    if (kinds.size() > 4 && kinds[4])
        imp_->refresh();
}

void gui_plugin_midi::refresh()
{
    imp_->refresh();
}

void gui_plugin_midi::choose_channel(int i)
{
    // A negative result means no choice was made, and the channel is left unchanged.
    const int chosen = popup_menu(midi_channel_items(), app_->get_dialog(), -1);
    if (chosen >= 0)
        set_channel(i, chosen);
}

void gui_plugin_midi::set_channel(int i, int choice)
{
    plugin_imp& p = imp_->slot(i);
    p.request_all_notes_off();
    // Choice 0 ("All") stores -1, and choice 17 ("Off") stores 16.
    p.midi_channel = choice - 1;
    track_imp& t = imp_->track();
    t.select_slot(t.selected_slot);
    imp_->refresh();
}

widget& gui_plugin_midi::row(int i) const
{
    // at() throws for a row outside 0 to 7; the other accessors do the same.
    return *imp_->rows.at(std::size_t(i));
}
label& gui_plugin_midi::channel_label(int i) const
{
    return *imp_->channel.at(std::size_t(i));
}
image& gui_plugin_midi::chain_in(int i) const
{
    return *imp_->chain_in.at(std::size_t(i));
}
image& gui_plugin_midi::chain_out(int i) const
{
    return *imp_->chain_out.at(std::size_t(i));
}
keyrange& gui_plugin_midi::keys(int i) const
{
    return *imp_->keys.at(std::size_t(i));
}
image& gui_plugin_midi::key_tracking(int i) const
{
    return *imp_->key_track.at(std::size_t(i));
}
image& gui_plugin_midi::snap_box() const
{
    return *imp_->snap;
}
label& gui_plugin_midi::message() const
{
    return *imp_->message;
}

} // namespace tessaro
