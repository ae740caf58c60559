/*
 * Draws the column of keys beside the piano roll or the drum grid and turns pointer presses on it
 * into auditioned notes and key selections. Rows come from the neighbouring note view (key_at,
 * row_top) so they line up with its rows. Each key's look comes from state_of, which combines the
 * held key, the keys the track's selected plugin reports sounding, its root key and key range, and
 * the drum map's mutes. Drum rows show names shortened by short_drum_name to the row's width,
 * cached per key, while the lane's hint shows the full name of the row under the pointer.
 */
#include "gui/edit/gui_pattern_keys.h"
#include "gui/toolkit/dialog.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/pattern_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/edit/gui_pattern_head.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_para.h"
#include "gui/edit/gui_pattern_roll.h"
#include "gui/edit/gui_pattern_skin.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace tessaro
{

using namespace pattern_view;

namespace
{

constexpr int set_keys_black = 148, set_keys_white = 149, set_keys_drum = 150;

// Short forms of the words of drum names, as drum machines and mixing desks write them.
struct drum_word {
    const wchar_t* word;
    const wchar_t* shorter;
};
constexpr drum_word drum_words[] = {
    {L"Acoustic", L"Ac."},  {L"Electric", L"El."},     {L"Closed", L"Cl."},    {L"Open", L"Op."},
    {L"Mute", L"Mt."},      {L"Pedal", L"Ped."},       {L"Floor", L"Fl."},     {L"High", L"Hi"},
    {L"Low", L"Lo"},        {L"Cymbal", L"Cym"},       {L"Crash", L"Cr."},     {L"Chinese", L"China"},
    {L"Splash", L"Spl."},   {L"Drum", L"Dr."},         {L"Snare", L"Sn."},     {L"Block", L"Blk"},
    {L"Triangle", L"Tri."}, {L"Tambourine", L"Tamb."}, {L"Timbale", L"Timb."}, {L"Whistle", L"Whis."},
    {L"Medium", L"Med."},   {L"Middle", L"Mid"},       {L"Short", L"Sh."},     {L"Long", L"Lg."},
};

// Matches whole words only, ignoring case: "snare" finds "Sn." but "Snares" finds nothing.
const wchar_t* shorter_drum_word(const std::wstring& word)
{
    for (const drum_word& w : drum_words) {
        const std::wstring known = w.word;
        if (known.size() == word.size() &&
            std::equal(known.begin(), known.end(), word.begin(),
                       [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }))
            return w.shorter;
    }
    return nullptr;
}

} // namespace

// Shortens a drum name step by step until fits accepts it, first with known short words, then by
// cutting its end behind an ellipsis; fits is expected to accept any text shorter than one it
// accepts.
std::wstring short_drum_name(const std::wstring& name, const std::function<bool(const std::wstring&)>& fits)
{
    if (fits(name))
        return name;
    // Words and the blanks and hyphens between them.
    std::vector<std::wstring> parts;
    // Splits into alternating runs of word characters and of blanks or hyphens, so joining the
    // parts gives the name back unchanged.
    for (std::size_t i = 0; i < name.size();) {
        const bool gap = name[i] == L' ' || name[i] == L'-';
        std::size_t j = i + 1;
        while (j < name.size() && (name[j] == L' ' || name[j] == L'-') == gap)
            ++j;
        parts.push_back(name.substr(i, j - i));
        i = j;
    }
    auto joined = [&] {
        std::wstring out;
        for (const std::wstring& p : parts)
            out += p;
        return out;
    };
    // The longest word with a short form goes first (of two as long, the later one, which is
    // mostly the kind of drum rather than what tells two apart), until the name fits.
    std::vector<bool> shortened(parts.size(), false);
    // With "Acoustic Snare" and room for 10 characters, "Acoustic" (8 letters) goes before "Snare"
    // and "Ac. Snare" fits. In "High Drum" both words have 4 letters, so the later "Drum" becomes
    // "Dr." first.
    for (;;) {
        std::size_t best = parts.size();
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (!shortened[i] && shorter_drum_word(parts[i]) &&
                (best == parts.size() || parts[i].size() >= parts[best].size()))
                best = i;
        if (best == parts.size())
            break;
        std::wstring shorter = shorter_drum_word(parts[best]);
        // A word written in lower case keeps a lower-case short form: "closed" becomes "cl.".
        if (std::iswlower(parts[best][0]))
            shorter[0] = wchar_t(std::towlower(shorter[0]));
        parts[best] = shorter;
        shortened[best] = true;
        const std::wstring text = joined();
        if (fits(text))
            return text;
    }
    // A name still too long is cut at its end, where a name of the user's own says least; a
    // number at its end stays, since it tells "Ride 1" from "Ride 2".
    std::wstring text = joined(), number;
    const auto digits = text.find_last_not_of(L"0123456789");
    // The number is kept only when a blank stands before the final digits: "Ride Cym 2" keeps "
    // 2", while "Tom2" and a name of only digits keep nothing.
    if (digits != std::wstring::npos && digits + 1 < text.size() && text[digits] == L' ') {
        number = text.substr(digits);
        text.erase(digits);
    }
    auto cut_to = [&](std::size_t n) {
        std::wstring cut = text.substr(0, n);
        while (!cut.empty() && (cut.back() == L' ' || cut.back() == L'-'))
            cut.pop_back();
        return cut + L"\u2026" + number;
    };
    std::size_t low = 0, high = text.size();
    // Binary search for the longest prefix that still fits, with trailing blanks and hyphens
    // trimmed before the ellipsis: "Ride Cym 2" may end as "Ride… 2".
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(cut_to(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    // When not even the ellipsis and number fit, a lone ellipsis is tried, and when that is too
    // wide the name is empty.
    if (low > 0 || fits(cut_to(0)))
        return cut_to(low);
    return fits(L"\u2026") ? std::wstring(L"\u2026") : std::wstring();
}

gui_pattern_keys::gui_pattern_keys(gui_pattern_imp* frame_, bool drums_) : frame(frame_), drums(drums_)
{
    const auto& metrics = get_skin().metrics;
    // The column takes the skin's second metric as its width when present, else 12 units.
    set_width(metrics.size() > 1 ? metrics[1] : 12 * frame->unit);
    imp().set_flag(flag_left, true);
    imp().set_flag(flag_right, true);
}

gui_pattern_keys::~gui_pattern_keys() = default;

int gui_pattern_keys::key_at(int y) const
{
    // The rows are read from the note view beside the column so each key lines up with its row
    // there.
    const gui_pattern_roll* view =
        drums ? static_cast<const gui_pattern_roll*>(frame->drum_grid) : frame->roll;
    return view->key_at(y);
}

int gui_pattern_keys::velocity_at(int x) const
{
    const int w = std::max(1, width());
    // The pointer's distance across the column sets the velocity: x 48 in a column 96 wide gives
    // 63, and the result stays within 1 to 127.
    return std::clamp(int(double(x) / w * 127), 1, 127);
}

bool gui_pattern_keys::update_sounding()
{
    std::bitset<128> now;
    // With the highlight option off nothing is marked as sounding, so keys lit before go dark on
    // the next check.
    if (frame->app->imp->settings->imp->options.test(option_highlight)) {
        const plugin_imp& slot = const_cast<track_imp&>(frame->track()).selected_slot_ref();
        const int channel = frame->clip().channel;
        for (int key = 0; key < 128; ++key)
            now[std::size_t(key)] = slot.sounding(channel, key) > 0;
    }
    // Returning false when nothing changed lets on_tick skip the repaint.
    if (now == sounding)
        return false;
    sounding = now;
    return true;
}

int gui_pattern_keys::state_of(int key) const
{
    // A held or sounding key looks pressed before anything else; next comes the plugin's root key,
    // then whether the key lies in its key range.
    if (key == held_key || (key >= 0 && key < 128 && sounding[std::size_t(key)]))
        return image_pressed;
    const track_imp& t = frame->track();
    const plugin_imp& slot = const_cast<track_imp&>(t).selected_slot_ref();
    if (key == int(slot.root_key))
        return image_selected;
    const bool inside = key >= int(slot.low_key) && key <= int(slot.high_key);
    if (drums)
        return inside ? image_base : image_disabled;
    // On the piano a key the drum map mutes also looks disabled, matching on_mouse, which will not
    // audition it.
    return inside && !t.drum_map->mute[key] ? image_base : image_disabled;
}

void gui_pattern_keys::paint(canvas& c)
{
    if (height() <= 0)
        return;
    if (drums)
        paint_drums(c);
    else
        paint_piano(c);
}

void gui_pattern_keys::paint_piano(canvas& c)
{
    const int w = width(), hv = height(), h = frame->key_height();
    const int k_len = 5 * w / 8;
    const gui_pattern_roll& roll = *frame->roll;
    // Keys are walked from the highest down; the loop stops at the first row below the column and
    // skips rows wholly above it.
    for (int n = 127; n >= 0; --n) {
        int top = 0;
        roll.row_top(n, top);
        if (top >= hv)
            break;
        if (top <= -h)
            continue;
        const int state = state_of(n);
        const bitmap* white = skin_bitmap(set_keys_white, state);
        const bitmap* black = skin_bitmap(set_keys_black, state);
        const int pc = n % 12;
        const bool is_black = (0x54A >> pc) & 1;
        if (white && black) {
            if (is_black) {
                // A black key's row draws the black bitmap over the left 5/8 of the width and
                // white key over the rest.
                c.draw_bitmap_stretched(box(1, top, k_len - 1, h), *black, 255);
                c.draw_bitmap_stretched(box(k_len, top, w - k_len, h), *white, 255);
            } else {
                c.draw_bitmap_stretched(box(1, top, w - 1, h), *white, 255);
            }
        }
        // Separator lines are left off pressed and root keys.
        if (state != image_pressed && state != image_selected) {
            const colour line = skin_colour(54);
            switch (pc) {
            case 0:
            case 5:
                c.fill_rect(box(1, top + h - 1, w - 1, 1), line, 255);
                break;
            case 1:
            case 6:
                c.fill_rect(box(k_len, top + int(0.3 * h), w - k_len, 1), line, 255);
                break;
            case 3:
            case 10:
                c.fill_rect(box(k_len, top + int(0.7 * h), w - k_len, 1), line, 255);
                break;
            case 8:
                c.fill_rect(box(k_len, top + int(0.6 * h), w - k_len, 1), line, 255);
                break;
            default:
                break;
            }
        }
        // Each C row is labelled with its octave, n / 12 - 2, so key 60 shows 3.
        if (pc == 0)
            if (const font* f = skin_font(0))
                c.draw_text(skin_colour(30), format_wstring(L"%d", n / 12 - 2),
                            box(k_len + 2, top + h - 20, w - k_len, 20), *f, text_bottom_centre);
    }
}

void gui_pattern_keys::paint_drums(canvas& c)
{
    const int w = width(), hv = height();
    const int r_h = frame->drum_row_height(), pitch = frame->drum_row_pitch();
    const drummap& map = *frame->track().drum_map;
    const int rows = int(map.key_list.size());
    // r walks the map's rows from the scroll position while k counts the rows drawn, one pitch
    // apart, until the rows or the height run out.
    for (int r = frame->drum_scroll(), k = 0; r < rows && k * pitch < hv; ++r, ++k) {
        const int top = k * pitch;
        const int key = map.key_list[std::size_t(r)];
        const int state = state_of(key);
        if (const bitmap* b = skin_bitmap(set_keys_drum, state))
            c.draw_bitmap_stretched(box(0, top, w, r_h), *b, 255);
        c.fill_rect(box(0, top + r_h, w, 1), skin_colour(54), 255);
        if (const font* f = skin_font(6))
            c.draw_text(skin_colour(state == image_disabled ? 31 : 30), shown_name(c, key),
                        box(3, top, w - 6, r_h), *f, text_middle_left);
    }
}

void gui_pattern_keys::show_hint(const std::wstring& text)
{
    if (frame->scale)
        frame->scale->set_hint(text);
}

std::wstring gui_pattern_keys::full_name(int key) const
{
    const drummap& map = *frame->track().drum_map;
    if (key < 0 || key >= drummap::key_count)
        return {};
    // A key with no name in the map shows the note its output key plays; a key outside the map
    // gives an empty name.
    return map.names[key].empty() ? note_to_text(map.output_key(key)) : map.names[key];
}

std::wstring gui_pattern_keys::shown_name(canvas& c, int key)
{
    const font* f = skin_font(6);
    if (!f || key < 0 || key >= drummap::key_count)
        return {};
    const std::wstring name = full_name(key);
    const int room = width() - 6;
    shown_drum_name& known = shown_names[std::size_t(key)];
    // The shortened name is reused until the name, the room or the font changes, since
    // short_drum_name measures text many times.
    if (known.name != name || known.room != room || known.font != f->description_id()) {
        known.name = name;
        known.room = room;
        known.font = f->description_id();
        known.shown =
            short_drum_name(name, [&](const std::wstring& t) { return c.text_extent(*f, t).width <= room; });
    }
    return known.shown;
}

void gui_pattern_keys::on_mouse(int kind, point at)
{
    // The drum rows show short names: the lane's hint gives the whole name of the row under the
    // pointer.
    if (drums && kind == mouse_exited) {
        show_hint(L"");
        return;
    }
    const int key = key_at(at.y);
    if (key < 0)
        return;
    if (drums && (kind == mouse_moved || kind == mouse_left_press || kind == mouse_left_drag ||
                  kind == mouse_right_press))
        show_hint(full_name(key));
    const int channel = frame->clip().channel;
    // On the piano a key the drum map mutes is not played, though Shift selection still works on
    // it.
    const bool refused = !drums && frame->track().drum_map->mute[key];
    switch (kind) {
    case mouse_left_press:
        // Shift with the left button selects the key's notes instead of playing it; Shift with the
        // right button deselects them.
        if (is_shift_down()) {
            frame->head->select_key(key, true);
        } else if (!refused) {
            held_key = key;
            frame->audition(channel, key, velocity_at(at.x));
        }
        break;
    case mouse_left_drag:
        // Dragging onto another key ends the held note before the new one starts, so only one note
        // sounds at a time.
        if (!refused && held_key >= 0 && key != held_key) {
            frame->audition(channel, held_key, 0);
            held_key = key;
            frame->audition(channel, key, velocity_at(at.x));
        }
        break;
    case mouse_left_click:
    case mouse_left_outside:
        if (held_key >= 0)
            frame->audition(channel, held_key, 0);
        held_key = -1;
        break;
    case mouse_right_press:
        if (is_shift_down())
            frame->head->select_key(key, false);
        break;
    default:
        // Other mouse kinds change nothing shown, so they return without a repaint.
        return;
    }
    repaint();
}

} // namespace tessaro
