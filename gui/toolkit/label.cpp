/*
 * Draws and edits one text, held in label_imp together with a cursor and the first visible
 * character. A non-editable label draws all of its text in its alignment and turns mouse kinds
 * into signals. An editable label keeps the cursor in 0..length and first_visible in 0..cursor;
 * while it is focused it draws from first_visible and adds a one-pixel caret. Presses place the
 * cursor by measuring prefixes on the dialog's canvas, and key edits go through set_text and
 * set_cursor so that those bounds hold.
 */
#include "gui/toolkit/label.h"

#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/font.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// Codes compared with key.code for key_special events only.
enum special_key : int {
    key_backspace = 1,
    key_enter = 3,
    key_right = 6,
    key_left = 7,
    key_delete = 11,
    key_home = 12,
    key_end = 13,
};

} // namespace

struct label::label_imp {
    label* owner = nullptr;
    std::wstring text;
    const font_set* fonts = nullptr;
    const colour_set* colours = nullptr;
    int alignment = text_middle_left;
    bool editable = false;
    int cursor = 0;
    int first_visible = 0;
    widget_signal<void()> pressed;
    widget_signal<void()> right_pressed;
    widget_signal<void()> clicked;
    widget_signal<void()> double_clicked;
    widget_signal<void()> right_clicked;
    widget_signal<void()> text_changed;

    // Measures characters from..to-1 on the given canvas. An empty or reversed range is 0 and
    // nothing is measured.
    int width_between(canvas& c, const font& f, int from, int to) const
    {
        if (to <= from)
            return 0;
        return c.text_extent(f, text.substr(std::size_t(from), std::size_t(to - from))).width;
    }

    // Moves the first visible character on until the text up to the cursor fits. It never passes
    // the cursor, so a label with no room at all ends with the cursor as its first character.
    void pull_into_view(canvas& c, const font& f, int area_width)
    {
        // Example: area 50, every character 10 wide, cursor 8, first_visible 0. The widths 80, 70,
        // 60 and 50 are all >= 50, so the loop stops at 4, where the width is 40.
        first_visible = std::clamp(first_visible, 0, cursor);
        while (first_visible < cursor && width_between(c, f, first_visible, cursor) >= area_width)
            ++first_visible;
    }
};

label::label() : l_(std::make_unique<label_imp>())
{
    l_->owner = this;
}

label::~label() = default;

rect label::text_area() const
{
    const spacing4& pad = imp().padding();
    // Arguments are width, height, x, y.
    return rect(width() - pad.left - pad.right, height() - pad.top - pad.bottom, pad.left, pad.top);
}

void label::paint(canvas& c)
{
    // Without a font set or a colour set nothing is drawn.
    if (!l_->fonts || !l_->colours)
        return;
    const font* f = l_->fonts->pick(*this);
    const std::optional<colour> col = l_->colours->pick(*this);
    if (!f || !col)
        return;
    const rect area = text_area();
    if (!l_->editable) {
        c.draw_text(*col, l_->text, area, *f, l_->alignment);
        return;
    }
    // One line, vertically centred, shortened in the middle when it does not fit.
    constexpr int single_line = text_middle_left;
    // An unfocused editable label draws its whole text from the start and ignores first_visible.
    if (!is_focused()) {
        c.draw_text(*col, l_->text, area, *f, single_line);
        return;
    }
    // Scrolling is computed while painting, so first_visible changes as a side effect of paint.
    l_->pull_into_view(c, *f, area.width);
    const int caret = l_->width_between(c, *f, l_->first_visible, l_->cursor);
    c.draw_text(*col, l_->text.substr(std::size_t(l_->first_visible)), area, *f, single_line);
    // The caret is 1 pixel wide, spans the area's height and uses the text colour. It sits at the
    // width of the text from first_visible to the cursor.
    c.fill_rect(rect(1, area.height, area.x + caret, area.y), *col, 255);
}

void label::on_mouse(int kind, point at)
{
    if (!l_->editable) {
        switch (kind) {
        case mouse_left_press:
            l_->pressed();
            break;
        case mouse_right_press:
            l_->right_pressed();
            break;
        case mouse_left_click:
            l_->clicked();
            break;
        case mouse_left_double_click:
            l_->double_clicked();
            break;
        case mouse_right_click:
            l_->right_clicked();
            break;
        default:
            break;
        }
        return;
    }
    // An editable label uses only left presses, and it needs a font set; its signals other than
    // text_changed are not fired.
    if (kind != mouse_left_press || !l_->fonts)
        return;
    const font* f = l_->fonts->pick(*this);
    dialog* d = get_dialog();
    // on_mouse has no canvas, so the dialog's target canvas is used for measuring. Without a
    // dialog or a canvas the press is ignored.
    canvas* c = d ? d->imp().target_canvas() : nullptr;
    if (!f || !c)
        return;
    const rect area = text_area();
    const int left = imp().padding().left;
    // x is made relative to the text and capped at the area's last pixel.
    const int x = std::min(at.x - left, area.width - 1);
    // Scrolling is done first so that the measured text starts where paint shows it.
    l_->pull_into_view(*c, *f, area.width);
    const int length = int(l_->text.size());
    // Starting below any possible x lets a press left of the first character match at i = 1.
    int previous = -left;
    for (int i = 1; l_->first_visible + i <= length; ++i) {
        const int w = l_->width_between(*c, *f, l_->first_visible, l_->first_visible + i);
        // The cursor goes before the first character whose right edge passes x. Example:
        // characters 10 wide and x = 25 give widths 10, 20 and 30; 30 > 25 >= 20, so the cursor is
        // set to first_visible + 2.
        if (w > x && previous <= x) {
            set_cursor(l_->first_visible + i - 1);
            return;
        }
        previous = w;
    }
    // A press past the end of the text puts the cursor at the end.
    set_cursor(length);
}

bool label::on_key(const key_event& key)
{
    if (!l_->editable)
        return widget::on_key(key);
    std::wstring text = l_->text;
    const int cursor = l_->cursor;
    if (key.kind == key_character) {
        // Here set_text runs before set_cursor, so text_changed handlers see the old cursor, and
        // cursor + 1 is already within the new length.
        text.insert(std::size_t(cursor), 1, wchar_t(key.code));
        set_text(text);
        set_cursor(cursor + 1);
        return true;
    }
    if (key.kind != key_special)
        return widget::on_key(key);
    switch (key.code) {
    case key_backspace:
        if (cursor > 0) {
            text.erase(std::size_t(cursor - 1), 1);
            // Here the cursor moves before the text changes, so text_changed handlers see the new
            // cursor.
            set_cursor(cursor - 1);
            set_text(text);
        }
        return true;
    case key_delete:
        // Delete leaves the cursor where it is.
        if (cursor < int(text.size())) {
            text.erase(std::size_t(cursor), 1);
            set_text(text);
        }
        return true;
    case key_right:
        // Left and right rely on set_cursor's clamp at either end.
        set_cursor(cursor + 1);
        return true;
    case key_left:
        set_cursor(cursor - 1);
        return true;
    case key_home:
        set_cursor(0);
        return true;
    case key_end:
        set_cursor(int(text.size()));
        return true;
    // Return is passed on but always reported as handled.
    case key_enter:
        widget::on_key(key);
        return true;
    default:
        return widget::on_key(key);
    }
}

void label::set_text(const std::wstring& text)
{
    // Equal text gives no signal and no repaint.
    if (text == l_->text)
        return;
    l_->text = text;
    if (l_->editable)
        l_->text_changed();
    // After a shorter text, the cursor is clamped to the new length and then first_visible to the
    // cursor.
    l_->cursor = std::min(l_->cursor, int(l_->text.size()));
    l_->first_visible = std::min(l_->first_visible, l_->cursor);
    repaint();
}

const std::wstring& label::text() const
{
    return l_->text;
}

void label::set_cursor(int cursor)
{
    cursor = std::clamp(cursor, 0, int(l_->text.size()));
    if (cursor == l_->cursor)
        return;
    l_->cursor = cursor;
    // first_visible is only pulled back here; scrolling forward is left to pull_into_view in paint
    // or on a press.
    if (l_->first_visible > cursor)
        l_->first_visible = cursor;
    repaint();
}

int label::cursor() const
{
    return l_->cursor;
}

int label::first_visible() const
{
    return l_->first_visible;
}

void label::set_font(const font_set* fonts)
{
    if (fonts == l_->fonts)
        return;
    l_->fonts = fonts;
    repaint();
}

const font_set* label::fonts() const
{
    return l_->fonts;
}

void label::set_colour(const colour_set* colours)
{
    if (colours == l_->colours)
        return;
    l_->colours = colours;
    repaint();
}

const colour_set* label::colours() const
{
    return l_->colours;
}

void label::set_alignment(int alignment)
{
    if (alignment == l_->alignment)
        return;
    l_->alignment = alignment;
    repaint();
}

int label::alignment() const
{
    return l_->alignment;
}

void label::set_editable(bool editable)
{
    // No repaint.
    l_->editable = editable;
}

bool label::is_editable() const
{
    return l_->editable;
}

void label::fit_height(canvas& c)
{
    if (!l_->fonts)
        return;
    const font* f = l_->fonts->pick(*this);
    if (!f)
        return;
    const spacing4& pad = imp().padding();
    const spacing4& m = imp().margin();
    // The inner width excludes both margin and padding and is floored at 0. Example: width 100,
    // margins 2 + 2 and padding 3 + 3 give 90; a measured height of 30 then gives 30 + 6 + 4 = 40.
    const int inner = width() - m.left - m.right - pad.left - pad.right;
    const int text_height = c.measure_text_height(*f, l_->text, std::max(0, inner));
    set_height(text_height + pad.top + pad.bottom + m.top + m.bottom);
}

void label::connect_pressed(handler h)
{
    imp().add_connection(l_->pressed.connect(std::move(h)));
}

void label::connect_right_pressed(handler h)
{
    imp().add_connection(l_->right_pressed.connect(std::move(h)));
}

void label::connect_clicked(handler h)
{
    imp().set_flag(flag_left, true);
    imp().add_connection(l_->clicked.connect(std::move(h)));
}

void label::connect_double_clicked(handler h)
{
    imp().add_connection(l_->double_clicked.connect(std::move(h)));
}

void label::connect_right_clicked(handler h)
{
    imp().add_connection(l_->right_clicked.connect(std::move(h)));
}

void label::connect_text_changed(handler h)
{
    imp().add_connection(l_->text_changed.connect(std::move(h)));
}

} // namespace tessaro
