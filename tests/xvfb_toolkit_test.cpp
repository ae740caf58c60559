// The toolkit in a real window on a private X server driven by xdotool: a scrolled view, a sash
// that trades room between two panes, and tabs switched by clicks. Screenshots go to the build's
// test_artefacts folder. Every test here is named Xvfb* so that the group runs alone.
#include "screenshot_support.h"
#include "xvfb_display.h"

#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dialog_painter.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/scroll_button.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/solid_painter.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/font.h"
#include "platform/globals.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessaro;

namespace
{


const font text_font(L"DejaVu Sans", 9, false, false, false, true);
const colour_set row_colours(colour(0x302820), std::nullopt, colour(0x504030), std::nullopt,
                             colour(0x806040));
const colour_set thumb_colours(colour(0x909090), std::nullopt, colour(0xC0C0C0), colour(0xFFFFFF),
                               std::nullopt);
const colour_set arrow_colours(colour(0x606060), colour(0x383838), colour(0x808080), colour(0xA0A0A0),
                               std::nullopt);
const colour_set tab_colours(colour(0x404040), std::nullopt, colour(0x505050), std::nullopt,
                             colour(0x2080C0));

// A test-only text cell: a colour set behind a line of text.
class cell : public widget
{
  public:
    // Stores the text and a non-owning pointer to a colour set; a null set makes the cell paint
    // text only. The width and height given are only its starting size.
    cell(std::wstring text, const colour_set* colours, int w, int h)
        : text_(std::move(text)), colours_(colours)
    {
        set_size(w, h);
    }
    // Fills the whole cell only when the set picks a colour for its current state. The text then
    // sits 4 pixels in from each side and is centred vertically.
    void paint(canvas& c) override
    {
        if (colours_)
            if (auto fill = colours_->pick(*this))
                c.fill_rect(rect(width(), height(), 0, 0), *fill, 255);
        c.draw_text(colour(0xE0E0E0), text_, rect(width() - 8, height(), 4, 0), text_font, text_middle_left);
    }
    // Reacts only to a left click, and only when a handler is set. Tab headers set one; list rows
    // do not.
    void on_mouse(int kind, point) override
    {
        if (kind == mouse_left_click && clicked)
            clicked();
    }
    std::function<void()> clicked;

  private:
    std::wstring text_;
    const colour_set* colours_;
};

// Gives the bar and both arrows a thickness of 14 pixels. The row-width check at the end of the
// test relies on this: a row is the list's width less 14.
void style(scrollbar& sb)
{
    sb.set_size(14, 14);
    sb.get_scroller().set_colour(&thumb_colours);
    for (scroll_button* b : {&sb.back_arrow(), &sb.forward_arrow()}) {
        b->set_size(14, 14);
        b->set_colour(&arrow_colours);
    }
}

// The window of the test: a view, a sash and tabs with their header.
struct demo {
    // The demo owns root and deletes it in its destructor. It is declared before d, so d is
    // constructed with an already allocated root.
    flexbar* root = new flexbar(bar_right);
    view* list = nullptr;
    sash* handle = nullptr;
    tabs* pages = nullptr;
    std::vector<cell*> headers;
    dialog_painter background;
    solid_painter sash_look{colour(0x707070)};
    dialog d{root, [](dialog&) {}};

    demo()
    {
        background.fallback = colour(0x181818);
        d.set_dialog_painter(&background);
        root->set_size(600, 300);
        // Window at 100, 100 with 6 pixels of padding, so the 200-wide list spans x 106..306 and y
        // 106..394.
        root->imp().set_position(100, 100);
        root->imp().set_padding(6, 6, 6, 6);
        list = root->imp().add(new view);
        list->set_width(200);
        style(list->get_scrollbar());
        list->rows().set_spacing(0);
        // The view asks for a count of 100 and builds each row on demand with the second function.
        // Every seventh row (0, 7, 14, ...) starts out selected.
        list->set_creator([] { return 100u; },
                          [](int i) -> widget* {
                              auto* row = new cell(L"Row " + std::to_wstring(i), &row_colours, 10, 20);
                              row->imp().set_flag(flag_hover, true);
                              row->set_selected(i % 7 == 0);
                              return row;
                          });
        // The sash resizes the list and lays out root again after a drag. It sits at x 306..312,
        // so its middle is 309.
        handle = root->imp().add(new sash);
        handle->set_width(6);
        handle->set_background(&sash_look);
        handle->imp().set_flag(flag_left, true);
        handle->set_target(list);
        handle->set_relayout(root);
        handle->set_edge(sash_right);
        // The right pane is the flexible child, so it takes whatever width the list leaves.
        // Widening the list by 50 moves the tab headers from x 312 to 362.
        auto* right = root->imp().add(new flexbar(bar_down));
        root->set_flexible(right);
        auto* header = right->imp().add(new bar(bar_right));
        header->set_height(24);
        header->set_spacing(2);
        pages = right->imp().add(new tabs);
        right->set_flexible(pages);
        // Header i and page i share the index that select uses. The handler captures this, so a
        // demo must stay where it was built.
        for (int i = 0; i < 2; ++i) {
            auto* h = header->imp().add(new cell(L"Page " + std::to_wstring(i + 1), &tab_colours, 80, 24));
            h->imp().set_flag(flag_left | flag_hover, true);
            h->clicked = [this, i] { select(i); };
            headers.push_back(h);
            const colour_set* look = i == 0 ? &arrow_colours : &thumb_colours;
            pages->imp().add(new cell(L"Contents of page " + std::to_wstring(i + 1), look, 10, 10));
        }
        select(0);
        // The driver thread finds the window by this title.
        static_cast<window&>(d).imp().set_title(L"tessaro-toolkit");
    }
    ~demo() { delete root; }
    // Shows page i and marks only header i as selected, so exactly one header uses its selected
    // colours.
    void select(int i)
    {
        pages->select_index(i);
        for (int k = 0; k < int(headers.size()); ++k)
            headers[k]->set_selected(k == i);
    }
    // Dereferences the window's canvas, so call it only after the dialog is shown.
    canvas& back_buffer() { return *static_cast<window&>(d).imp().get_canvas(); }
};

TEST(XvfbToolkit, ScrolledViewSashAndTabsInARealWindow)
{
    demo app;
    // Atomic because the driver thread sets it while the GUI thread reads it on each tick.
    std::atomic<bool> done{false};
    int first_row_after_scroll = -1;
    int list_width_before = 0;
    bool mapped_at_end = true, shown_at_end = false;
    // Does nothing until the driver is done. It then paints the frame, saves it, records the
    // window's state and closes the dialog, which lets run_message_loop return.
    app.d.set_tick_handler([&](dialog& d) {
        if (done) {
            // The frame of this tick has not painted yet: paint, then keep the picture.
            d.imp().deliver_changes();
            d.imp().layout();
            d.imp().paint();
            screenshot::save(app.back_buffer(), "toolkit_scrolled_sash_tabs", *app.d.root());
            // The driver's windowunmap makes the server-side state false while the program still
            // counts the dialog as shown.
            mapped_at_end = static_cast<window&>(d).imp().is_visible();
            shown_at_end = d.is_shown();
            d.close();
        }
    });
    app.d.show();
    ASSERT_TRUE(static_cast<window&>(app.d).imp().exists());
    app.d.redraw();
    list_width_before = app.list->width();
    screenshot::save(app.back_buffer(), "toolkit_start", *app.d.root());

    // Each action is followed by a pause so the GUI thread can handle it before the next one.
    std::thread driver([&done] {
        // Window at 100, 100; padding 6: the list spans x 106..306, the sash 306..312, the tab
        // headers start at 312 on y 106..130.
        if (!xvfb::wait_for_window("tessaro-toolkit").empty()) {
            xvfb::pause_ms(200);
            xvfb::xdotool("mousemove 150 200");
            xvfb::pause_ms(100);
            for (int i = 0; i < 3; ++i) {
                xvfb::xdotool("click 5");
                xvfb::pause_ms(80);
            }
            xvfb::pause_ms(150);
            // The forward arrow sits at the bottom of the scroll bar.
            xvfb::xdotool("mousemove 299 387 click 1");
            xvfb::pause_ms(150);
            xvfb::xdotool("mousemove 309 250 mousedown 1");
            xvfb::pause_ms(100);
            // Five moves from 319 to 359 leave the pointer 50 pixels right of where the button
            // went down at 309.
            for (int x = 319; x <= 359; x += 10) {
                xvfb::xdotool("mousemove " + std::to_string(x) + " 250");
                xvfb::pause_ms(60);
            }
            xvfb::xdotool("mouseup 1");
            xvfb::pause_ms(200);
            // Page 2's header: the right pane now starts at 362.
            xvfb::xdotool("mousemove 490 118 click 1");
            xvfb::pause_ms(300);
            xvfb::xdotool("mousemove 200 180");
            xvfb::pause_ms(200);
            // Unmapped by the server (as an iconified window is), yet still shown by the program.
            xvfb::xdotool("search --name tessaro-toolkit windowunmap");
            xvfb::pause_ms(300);
        }
        // Set even when the window never appears, so the tick handler still closes the dialog and
        // the loop ends.
        done = true;
    });
    run_message_loop();
    driver.join();
    first_row_after_scroll = app.list->first_row();

    // Three wheel notches and one arrow click each scroll one row, so the first row moves from 0
    // to 4.
    EXPECT_EQ(first_row_after_scroll, 4) << "three wheel notches and one arrow click, a row each";
    EXPECT_EQ(app.list->width(), list_width_before + 50) << "the sash moved 50 pixels";
    EXPECT_EQ(app.pages->selected_index(), 1);
    EXPECT_FALSE(mapped_at_end);
    EXPECT_TRUE(shown_at_end);
    EXPECT_FALSE(app.d.is_shown()) << "closed";
    EXPECT_TRUE(app.pages->child_at(1)->imp().is_visible());
    EXPECT_FALSE(app.pages->child_at(0)->imp().is_visible());
    // The list is 300 - 12 = 288 pixels tall. Rows of 20 fit 14 whole (280 pixels), and an
    // eight-pixel slice of a fifteenth shows below them.
    EXPECT_EQ(app.list->rows().child_count(), 15) << "288 pixels hold 14 rows and a cut one";
    EXPECT_EQ(app.list->visible_rows(), 14);
    EXPECT_EQ(app.list->rows().child_at(0)->width(), app.list->width() - 14);
}

} // namespace
