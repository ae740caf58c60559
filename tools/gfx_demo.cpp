// Opens a window, draws with every canvas operation and shows a popup menu on a right click.
// Usage: gfx_demo [image-without-.png]
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/globals.h"
#include "platform/popup_menu.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "platform/window_imp.h"

#include <cstdio>
#include <memory>

using namespace tessaro;

namespace
{

// A 12 x 12 image of four coloured quarters, half transparent at the centre.
std::unique_ptr<bitmap> make_tile()
{
    // Alpha is premultiplied into each channel, and the colour's low byte goes to p[0]. A centre
    // pixel with channel 0xE0 and alpha 128 stores 224 x 128 / 255 = 112.
    auto image = std::make_unique<bitmap>();
    image->allocate(12, 12, true);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t* p = image->bits() + y * image->stride() + x * 4;
            const bool centre = x >= 4 && x < 8 && y >= 4 && y < 8;
            const uint8_t a = centre ? 128 : 255;
            const uint32_t rgb = y < 6 ? (x < 6 ? 0xE04040 : 0x40C040) : (x < 6 ? 0x4060E0 : 0xE0C040);
            p[0] = uint8_t((rgb & 0xFF) * a / 255);
            p[1] = uint8_t(((rgb >> 8) & 0xFF) * a / 255);
            p[2] = uint8_t(((rgb >> 16) & 0xFF) * a / 255);
            p[3] = a;
        }
    return image;
}

// Repaints lazily: size changes, menu answers, double-clicks and keys only set dirty_ and change
// status_, and the next timer tick calls paint.
class demo_window : public window
{
  public:
    explicit demo_window(std::unique_ptr<bitmap> picture) : picture_(std::move(picture)) {}

    void on_size() override { dirty_ = true; }
    void on_timer() override
    {
        if (dirty_)
            paint();
    }
    void on_mouse(int kind, point at, int) override
    {
        if (kind == mouse_right_down) {
            const int chosen = popup_menu({L"Off", L"_Bar", L"~4", L"*Greyed", L"#Last"}, this, last_choice_);
            // A negative answer leaves last_choice_ unchanged, but the status line still shows it.
            if (chosen >= 0)
                last_choice_ = chosen;
            status_ = L"Menu answered " + std::to_wstring(chosen);
            dirty_ = true;
        } else if (kind == mouse_left_double) {
            status_ = L"Double-click at " + std::to_wstring(at.x) + L", " + std::to_wstring(at.y);
            dirty_ = true;
        }
    }
    bool on_key(const key_event& key) override
    {
        status_ = L"Key kind " + std::to_wstring(key.kind) + L" code " + std::to_wstring(key.code);
        dirty_ = true;
        // Reports every key as handled.
        return true;
    }

  private:
    void paint()
    {
        canvas* c = imp().get_canvas();
        // Without a canvas dirty_ stays set, so the next tick tries again.
        if (!c)
            return;
        dirty_ = false;
        const font text_font(L"Arial", 10, false, false, false, true);
        const font title_font(L"Arial", 14, true, false, false, true);
        // Clip and origin are reset first so nothing left from earlier drawing shifts or cuts this
        // frame.
        c->clear_clip();
        c->set_origin(point(0, 0));
        c->fill_rect(rect(c->width(), c->height(), 0, 0), make_colour(0x20242A), 255);
        c->draw_text(make_colour(0xFFFFFF), L"Tessaro canvas demo", rect(c->width(), 30, 0, 4), title_font,
                     text_top_centre);

        c->fill_pattern(rect(120, 80, 20, 50), *tile_);
        // A half-transparent black band across the patterned box shows blending over the pattern.
        c->fill_rect(rect(120, 40, 20, 70), make_colour(0x000000), 128);
        c->frame_rect(make_colour(0xFFFFFF), rect(120, 80, 20, 50));

        c->draw_bitmap(point(160, 50), *tile_, 255);
        c->draw_bitmap(point(180, 50), *tile_, 96);
        c->draw_bitmap_stretched(rect(60, 60, 160, 70), *tile_, 255);
        c->draw_bitmap_part(rect(6, 6, 0, 0), point(230, 50), *tile_, 255);
        c->draw_bitmap_part_stretched(rect(6, 6, 6, 6), rect(40, 40, 230, 70), *tile_, 255);
        c->draw_bitmap_sliced(insets{4, 4, 4, 4}, rect(200, 60, 290, 50), *tile_, 255);
        if (picture_ && !picture_->empty())
            c->draw_bitmap(point(20, 300), *picture_, 255);

        // A widget-like area: origin and clip moved there.
        c->set_origin(point(20, 150));
        c->set_clip(rect(280, 130, 20, 150));
        c->fill_rect(rect(280, 130, 0, 0), make_colour(0x303840), 255);
        // The last draw_text argument is the alignment, so each cell shows one code. Code n sits
        // at row n / 2 and column n % 2, so code 7 is at (145, 77) relative to the moved origin.
        for (int code = 0; code <= 9; ++code) {
            const int row = code / 2, column = code % 2;
            const rect cell(135, 24, 5 + column * 140, 5 + row * 24);
            c->frame_rect(make_colour(0x606870), cell);
            c->draw_text(make_colour(0xDDE6EE),
                         code == 9 ? L"code 9 wraps at words" : L"code " + std::to_wstring(code), cell,
                         text_font, code);
        }
        // Read before clearing so the status line can report the clip's size.
        const rect clip = c->get_clip();
        c->clear_clip();
        c->set_origin(point(0, 0));

        const std::wstring path =
            L"/home/user/Music/Tessaro/Projects/A long folder name/Song.tessaro_project";
        c->draw_text(make_colour(0xA0D0FF), path, rect(260, 20, 320, 160), text_font, text_middle_left);
        const size extent = c->text_extent(text_font, status_);
        // The height the path needs when wrapped to 120 px, shown in the status line.
        const int wrapped = c->measure_text_height(text_font, path, 120);
        c->draw_text(make_colour(0xFFFFFF),
                     status_ + L"  (" + std::to_wstring(extent.width) + L" x " +
                         std::to_wstring(extent.height) + L", clip " + std::to_wstring(clip.width) + L" x " +
                         std::to_wstring(clip.height) + L", wrapped path " + std::to_wstring(wrapped) +
                         L" px)",
                     rect(c->width() - 20, 24, 10, c->height() - 28), text_font, text_bottom_left);

        // Taken after the patterned box is drawn, so that region appears again at (320, 200).
        auto copy = make_bitmap_from_canvas(rect(60, 40, 20, 50), *c);
        c->draw_bitmap(point(320, 200), *copy, 255);
        // The window is updated only here, with the whole canvas at once.
        c->blit_to_window(rect(c->width(), c->height(), 0, 0));
    }

    std::unique_ptr<bitmap> tile_ = make_tile();
    std::unique_ptr<bitmap> picture_;
    std::wstring status_ = L"Right-click for a menu, double-click or type a key.";
    int last_choice_ = -1;
    bool dirty_ = true;
};

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<bitmap> picture;
    if (argc > 1)
        picture = make_bitmap(from_utf8(argv[1]));
    demo_window w(std::move(picture));
    w.imp().set_title(L"Tessaro canvas demo");
    w.imp().set_position(80, 80);
    w.set_size(640, 420);
    w.imp().set_kind(1);
    w.imp().show();
    // Existence is checked only after show; a failure is reported as no X display and exits with
    // 1.
    if (!w.imp().exists()) {
        std::fprintf(stderr, "gfx_demo: no X display\n");
        return 1;
    }
    run_message_loop();
    return 0;
}
