/*
 * Tests an editable label and a plain label inside a widget harness. The editing fixture puts a
 * label inside a page widget that records every key the label passes on, gives it a monospace
 * font, makes it editable and clicks near its right end so it holds the focus. Each test then
 * sends characters, special keys and clicks through the harness. It checks the text, the cursor,
 * the number of text_changed signals, which keys reach the page and the first visible character
 * after painting. The last test checks a plain label's click signals and fit_height.
 */
#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/label.h"
#include "platform/font.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaro;
using tessaro::test::widget_harness;

namespace
{

// Codes sent with key_special: left and right move the cursor, home and end jump to either end,
// backspace and del erase, and enter and escape are passed on to the page.
enum : int { backspace = 1, enter = 3, escape = 4, right = 6, left = 7, del = 11, home = 12, end = 13 };

// Records the keys that the label passes on.
class page : public widget
{
  public:
    // Returning true marks every passed-on key as consumed; keys lets a test see exactly which
    // keys the label did not keep.
    bool on_key(const key_event& key) override
    {
        keys.push_back(key.code);
        return true;
    }
    std::vector<int> keys;
};

struct editing : ::testing::Test {
    // Members are built in declaration order, so h exists before the page is added and f exists
    // before fonts is built from &f.
    editing()
        : f(L"DejaVu Sans Mono", 10, false, false, false, true), fonts(&f),
          colours(make_colour(0xFFFFFF), {}, {}, {}, {})
    {
        // The label is a child of the page rather than of the harness root, so the keys it does
        // not handle arrive at page::on_key.
        p = h.add(new page, 0, 0, 300, 100);
        l = new label;
        p->imp().add_child(l);
        l->set_size(200, 20);
        l->set_font(&fonts);
        l->set_colour(&colours);
        l->set_editable(true);
        l->imp().set_flag(flag_focus | flag_left, true);
        l->connect_text_changed([this] { ++changes; });
        h.frame();
        h.mouse(mouse_left_down, point(190, 10)); // takes the focus; the cursor goes to the end
        h.mouse(mouse_left_up, point(190, 10));
    }
    // Sends one key_character event per character; the label must consume each of them or the
    // expectation fails.
    void type(const std::wstring& text)
    {
        for (wchar_t c : text)
            EXPECT_TRUE(h.key(key_character, int(c)));
    }
    // The width of M in the monospace font; every character has this width, so the click positions
    // in the tests below are multiples of it.
    int advance() { return h.target().text_extent(f, L"M").width; }

    widget_harness h{300, 100};
    font f;
    font_set fonts;
    colour_set colours;
    page* p = nullptr;
    label* l = nullptr;
    // Counts text_changed signals from the label.
    int changes = 0;
};

} // namespace

TEST_F(editing, keys_edit_at_the_cursor_and_return_and_escape_reach_the_page)
{
    ASSERT_TRUE(l->is_focused());
    type(L"abd");
    EXPECT_EQ(l->text(), L"abd");
    EXPECT_EQ(l->cursor(), 3);
    // Left from 3 puts the cursor between b and d, so the c goes in there and the cursor moves on
    // to 3.
    EXPECT_TRUE(h.key(key_special, left));
    type(L"c");
    EXPECT_EQ(l->text(), L"abcd");
    EXPECT_EQ(l->cursor(), 3);
    EXPECT_TRUE(h.key(key_special, home));
    EXPECT_TRUE(h.key(key_special, backspace)); // at 0: nothing, still consumed
    EXPECT_TRUE(h.key(key_special, del));
    EXPECT_EQ(l->text(), L"bcd");
    EXPECT_TRUE(h.key(key_special, end));
    EXPECT_TRUE(h.key(key_special, del)); // at the end: nothing
    EXPECT_TRUE(h.key(key_special, backspace));
    EXPECT_EQ(l->text(), L"bc");
    EXPECT_EQ(l->cursor(), 2);
    EXPECT_TRUE(h.key(key_special, right));
    EXPECT_EQ(l->cursor(), 2);
    // Six changes: three typed letters, the c, the Delete at 0 and the Backspace at the end; the
    // keys that did nothing sent no signal.
    EXPECT_EQ(changes, 6);
    EXPECT_TRUE(p->keys.empty());

    // Return goes on to the page, which reads the text; Escape and Ctrl keys too.
    EXPECT_TRUE(h.key(key_special, enter));
    EXPECT_TRUE(h.key(key_special, escape));
    EXPECT_TRUE(h.key(key_control, 'S'));
    EXPECT_EQ(p->keys, (std::vector<int>{enter, escape, 'S'}));
    EXPECT_EQ(l->text(), L"bc");

    // Setting the same text again sends no signal; the new text x then leaves the cursor at 1, its
    // length, although it was 2 before.
    l->set_text(L"bc");
    EXPECT_EQ(changes, 6);
    l->set_text(L"x");
    EXPECT_EQ(l->cursor(), 1);
}

TEST_F(editing, a_click_places_the_cursor_and_a_long_text_scrolls_to_it)
{
    l->set_text(L"abcdefgh");
    const int w = advance();
    const int left_pad = 3;
    l->imp().set_padding(left_pad, 3, 0, 0);
    h.frame();
    struct click {
        int x;
        int cursor;
    };
    // Each x counts from the label's left edge, with the padding of 3 first. A click in the middle
    // of the first character still gives 0, one pixel into the second gives 1, and 199, near the
    // right edge, gives 8, the text's length.
    for (click c : {click{0, 0}, click{left_pad + w / 2, 0}, click{left_pad + w + 1, 1},
                    click{left_pad + 3 * w + 1, 3}, click{199, 8}}) {
        h.mouse(mouse_left_down, point(c.x, 10));
        h.mouse(mouse_left_up, point(c.x, 10));
        EXPECT_EQ(l->cursor(), c.cursor) << "x " << c.x;
    }

    // Longer than the label: painting while focused moves the first visible character on until
    // the text up to the cursor fits.
    const int fits = (200 - 6) / w;
    // The text is ten characters longer than fits, so with the cursor at the end the first visible
    // character must move on by about ten; 10 or 11 are accepted.
    l->set_text(std::wstring(std::size_t(fits + 10), L'x'));
    EXPECT_TRUE(h.key(key_special, end));
    h.paint_all();
    EXPECT_GT(l->first_visible(), 9);
    EXPECT_LE(l->first_visible(), 11);
    EXPECT_TRUE(h.key(key_special, home));
    // Home brings first_visible back to 0 at once, with no paint in between.
    EXPECT_EQ(l->first_visible(), 0);
}

// An editable label with no room used to move its first visible character on forever while
// painting; it now stops at the cursor.
TEST_F(editing, no_room_stops_at_the_cursor)
{
    type(L"hello");
    l->imp().set_padding(3, 3, 0, 0);
    l->set_size(4, 20);
    h.paint_all();
    // A 4-pixel label less its padding leaves no room, so the first visible character stops at the
    // cursor, which is 5 after typing hello.
    EXPECT_EQ(l->first_visible(), 5);
    EXPECT_TRUE(h.key(key_special, left));
    h.mouse(mouse_left_down, point(1, 10));
    h.mouse(mouse_left_up, point(1, 10));
    // After Left and a click near the left edge, a paint must still not move the first visible
    // character past the cursor.
    h.paint_all();
    EXPECT_LE(l->first_visible(), l->cursor());
}

TEST(label, plain_labels_signal_and_fit_their_height)
{
    widget_harness h(300, 200);
    font f(L"DejaVu Sans", 10, false, false, false, true);
    font_set fonts(&f);
    colour_set colours(make_colour(0xE8EBF0), make_colour(0x6A7280), {}, {}, {});
    auto* l = h.add(new label, 0, 0, 100, 20);
    l->set_font(&fonts);
    l->set_colour(&colours);
    int clicked = 0, pressed = 0, right = 0, changes = 0;
    l->connect_pressed([&] { ++pressed; });
    l->connect_right_clicked([&] { ++right; });
    l->connect_text_changed([&] { ++changes; });
    h.mouse(mouse_left_down, point(5, 5));
    h.mouse(mouse_left_up, point(5, 5));
    EXPECT_EQ(pressed, 0); // takes no button until a click handler is connected
    l->connect_clicked([&] { ++clicked; });
    h.mouse(mouse_left_down, point(5, 5));
    h.mouse(mouse_left_up, point(5, 5));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(clicked, 1);
    // set_text on this label sends no text_changed signal.
    l->set_text(L"not editable");
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(h.key(key_character, 'x')); // not the focus widget: the root ignores it
    EXPECT_EQ(l->text(), L"not editable");

    // With a limit of 1000 the single word does not wrap, which gives the height of one line.
    const int line = h.target().measure_text_height(f, L"one", 1000);
    l->set_text(L"one two three four five six seven");
    l->imp().set_padding(2, 2, 2, 2);
    // 96 is the label's width of 100 less 2 of padding on each side; fit_height must add the
    // padding above and below, 4 in all.
    const int wrapped = h.target().measure_text_height(f, l->text(), 96);
    l->fit_height(h.target());
    EXPECT_EQ(l->height(), wrapped + 4);
    EXPECT_GE(wrapped, 2 * line);
}
