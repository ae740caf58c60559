/*
 * Checks how an image widget places its picture inside its own box for each alignment and padding,
 * then drives one through a widget harness to see which colour of a solid image set it paints for
 * the plain, hover, pressed, selected and disabled states, and how often each of its signals
 * fires.
 */
#include "gui/toolkit/image.h"
#include "widget_harness.h"

#include <gtest/gtest.h>

using namespace tessaro;
using tessaro::test::solid_set;
using tessaro::test::widget_harness;

// With a 30 by 20 box and a 10 by 10 picture, centring gives ((30 - 10) / 2, (20 - 10) / 2) = (10,
// 5), and top right with no padding gives (30 - 10, 0) = (20, 0).
TEST(image, places_the_picture_by_alignment_and_padding)
{
    struct row {
        int alignment;
        int pad;
        point at;
    };
    for (row r :
         {row{image_centred, 0, {10, 5}}, row{image_centred, 4, {6, 1}}, row{image_top_right, 0, {20, 0}},
          row{image_top_left, 4, {0, 0}}, row{image_centred, 0, {10, 5}}}) {
        image i;
        i.set_size(30, 20);
        i.set_alignment(r.alignment);
        i.imp().set_padding(r.pad, r.pad, r.pad, r.pad);
        EXPECT_EQ(i.place_of(size(10, 10)), r.at) << r.alignment << " pad " << r.pad;
    }
    // Odd sizes: each half is truncated on its own.
    image odd;
    // (31 - 9) / 2 is 11 and (21 - 9) / 2 is 6, the halves of 22 and 12.
    odd.set_size(31, 21);
    odd.set_alignment(image_centred);
    EXPECT_EQ(odd.place_of(size(9, 9)), point(11, 6));
}

TEST(image, shows_the_variant_of_its_state_and_signals)
{
    widget_harness h(100, 100);
    // base grey, hover, pressed, selected, selected hover, disabled, disabled selected
    auto set = solid_set(10, 10, {0x808080, 0x909090, 0x202020, 0x0000FF, 0x4040FF, 0x333333, 0});
    auto* i = h.add(new image, 0, 0, 10, 10);
    i->set_image(set.get());
    // Hover is on, so moving the pointer over the image paints the hover colour.
    i->imp().set_flag(flag_hover, true);
    int clicked = 0, pressed = 0, right = 0, doubled = 0, outside = 0;
    i->connect_clicked([&] { ++clicked; });
    i->connect_pressed([&] { ++pressed; });
    i->connect_right_clicked([&] { ++right; });
    i->connect_double_clicked([&] { ++doubled; });
    i->connect_released_outside([&] { ++outside; });
    h.paint_all();
    EXPECT_EQ(h.pixel(5, 5), 0x808080u);
    h.move(point(5, 5));
    EXPECT_EQ(h.pixel(5, 5), 0x909090u);
    h.mouse(mouse_left_down, point(5, 5));
    EXPECT_EQ(h.pixel(5, 5), 0x202020u);
    h.mouse(mouse_left_up, point(5, 5));
    // The first up and the up after the double click each count as a click, and the down and the
    // double click each count as a press, giving two of each.
    h.mouse(mouse_left_double, point(5, 5));
    h.mouse(mouse_left_up, point(5, 5));
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(doubled, 1);
    h.mouse(mouse_left_down, point(5, 5));
    // Moving off while the button is down shows the base colour again, and releasing away from the
    // image fires released outside.
    h.move(point(50, 50));
    EXPECT_EQ(h.pixel(5, 5), 0x808080u); // not a drag source: pressed only while over it
    h.mouse(mouse_left_up, point(50, 50));
    EXPECT_EQ(outside, 1);
    // Without the right-button flag a right click does nothing.
    h.move(point(5, 5));
    h.mouse(mouse_right_down, point(5, 5));
    h.mouse(mouse_right_up, point(5, 5));
    EXPECT_EQ(right, 0);
    i->imp().set_flag(flag_right, true);
    h.mouse(mouse_right_down, point(5, 5));
    h.mouse(mouse_right_up, point(5, 5));
    EXPECT_EQ(right, 1);

    // The pointer is moved off first so the plain selected colour shows, not the selected hover
    // colour.
    h.move(point(50, 50));
    i->set_selected(true);
    h.frame();
    EXPECT_EQ(h.pixel(5, 5), 0x0000FFu);
    h.move(point(5, 5));
    EXPECT_EQ(h.pixel(5, 5), 0x4040FFu);
    i->set_enabled(false);
    h.frame();
    EXPECT_EQ(h.pixel(5, 5), 0x333333u); // "_xs" missing: the disabled image
}
