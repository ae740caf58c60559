// Every styled widget kind in every state it can show, drawn with the default skin in a real window
// on a private X server; the screenshots are read back from the server, checked at known pixels
// against the skin's images and colours, and kept in the build folder's "test_artefacts".
// The tests are named Xvfb* so that the group runs alone with ctest -R Xvfb.
#include "platform/globals.h"
#include "platform/png_file.h"
#include "platform/utf.h"
#include "platform/window_imp.h"
#include "screen_capture.h"
#include "widget_gallery.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace
{


const std::wstring data_folder = from_utf8(TESSARO_BINARY_DIR "/data");

struct skin_loaded {
    skin_loaded() { load_skin(get_skin(), data_folder, L"Default"); }
};

point centre_of(const widget& w)
{
    return point(w.imp().absolute_position().x + w.width() / 2,
                 w.imp().absolute_position().y + w.height() / 2);
}

// Shows the page, stages its hover and pressed cells, optionally holds the left button down on a
// widget, and returns what the server shows; the picture is also kept as an artefact.
bitmap run_page(widget_gallery& g, const std::string& name, const widget* press,
                const std::function<void(dialog&)>& prepare = {})
{
    dialog d(g.root, [](dialog&) {});
    if (prepare)
        prepare(d);
    d.set_dialog_painter(get_skin_solid_painter());
    static_cast<window&>(d).imp().set_title(from_utf8("tessaro-" + name));
    std::atomic<int> phase{0}; // 0 showing, 1 staged, 2 captured
    point press_at;
    int ticks = 0;
    bool staging = false;
    d.set_tick_handler([&](dialog& dd) {
        if (staging)
            return;
        if (phase == 0 && ++ticks == 8) {
            staging = true;
            g.stage(dd);
            staging = false;
            if (press)
                press_at = centre_of(*press);
            phase = 1;
        }
        if (phase == 2 || ticks > 400)
            dd.close();
    });
    xvfb::xdotool("mousemove 1275 1020"); // off the window, so no widget is hovered
    d.show();
    // A tree shown for the first time has no host to pass its layout request on.
    d.imp().request(dialog_needs_layout | dialog_needs_repaint);
    const uintptr_t id = static_cast<window&>(d).imp().native_handle();
    bitmap shot;
    std::thread driver([&] {
        for (int i = 0; i < 200 && phase == 0; ++i)
            xvfb::pause_ms(25);
        if (press) {
            xvfb::xdotool("mousemove " + std::to_string(press_at.x) + " " + std::to_string(press_at.y));
            xvfb::pause_ms(150);
            xvfb::xdotool("mousedown 1");
        }
        xvfb::pause_ms(300);
        shot = capture_window(id);
        if (press)
            xvfb::xdotool("mouseup 1");
        xvfb::pause_ms(100);
        phase = 2;
    });
    run_message_loop();
    driver.join();
    if (!shot.empty()) {
        const auto dir = screenshot::folder();
        EXPECT_TRUE(write_png_file(from_utf8((dir / ("toolkit_" + name + ".png")).string()), shot));
    }
    return shot;
}

// Counts the opaque pixels of the picture inside the clip and how many of them the screenshot shows
// at that place.
std::pair<int, int> opaque_matches(const bitmap& shot, const bitmap& picture, point at, const rect& clip)
{
    int opaque = 0, matching = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int sx = at.x + x, sy = at.y + y;
            if (alpha_at(picture, x, y) != 255 || sx < clip.x || sy < clip.y || sx >= clip.right() ||
                sy >= clip.bottom())
                continue;
            ++opaque;
            if (at.x + x < shot.width() && at.y + y < shot.height() &&
                rgb_at(shot, at.x + x, at.y + y) == rgb_at(picture, x, y))
                ++matching;
        }
    return {opaque, matching};
}

uint32_t rgb_of(colour c)
{
    return uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue();
}

// Where an image widget shows its picture, in window coordinates.
point picture_place(const image& i, const bitmap& picture)
{
    const point p = i.place_of(size(picture.width(), picture.height()));
    return point(i.imp().absolute_position().x + p.x, i.imp().absolute_position().y + p.y);
}

} // namespace

TEST(XvfbToolkitScreenshot, LabelsDraggersAndEditing)
{
    skin_loaded skin;
    widget_gallery g(1020, 760);
    g.add_heading(L"Labels");
    static const wchar_t* const texts[19] = {L"Rack",     L"Programs", L"CPU 12%", L"1.1.000", L"Caption",
                                             L"song.mid", L"Heading",  L"Column",  L"Tab",     L"Button",
                                             L"Value",    L"Item",     L"Track 1", L"Slot 2",  L"Info",
                                             L"Info 15",  L"Section",  L"Info 17", L"Info 18"};
    for (int kind = 0; kind < 19; ++kind)
        g.add_row<label>(L"label " + std::to_wstring(kind), [&] {
            auto* l = style_label(new label, kind, texts[kind]);
            // Kinds without a colour set take the one their pages give them.
            if (!l->colours())
                apply_skin_label_colours(kind == 4 ? 6 : 4, *l);
            if (kind >= 13)
                l->set_width(120);
            return l;
        });
    // Full blocks show the text colour of the state in their middle pixel.
    auto colour_check =
        g.add_row<label>(L"label 1 colour", [] { return style_label(new label, 1, L"\u2588\u2588\u2588"); });

    g.add_heading(L"Draggers");
    for (int kind = 0; kind < 5; ++kind)
        g.add_row<dragger>(L"dragger " + std::to_wstring(kind), [&] {
            auto* d = style_dragger(new dragger, kind);
            if (kind == 4) {
                d->set_height(42);
                d->set_float_range(20.0f, 300.0f, 0.01f, 100);
                d->set_float_display(
                    [](float v, std::wstring& out) { out = std::to_wstring(int(v)) + L".00"; });
                d->set_value(10000);
            } else {
                d->set_range(0, 127);
                d->set_value(64 + kind);
            }
            if (kind == 0 || kind == 2 || kind == 3)
                apply_skin_dragger_colours(4, *d);
            return d;
        });

    // An editable label with the focus shows its caret; the page keeps the focus there.
    auto* edit = style_label(new label, 11, L"Renamed clip");
    apply_skin_label_colours(4, *edit);
    apply_skin_painter(40, *edit);
    edit->set_editable(true);
    edit->imp().set_flag(flag_focus, true);
    edit->set_width(180);
    g.place(edit, widget_gallery::caption_width, g.next_y() + 6);
    auto* edit_caption = style_label(new label, 4, L"editing");
    apply_skin_label_colours(6, *edit_caption);
    g.place(edit_caption, 0, g.next_y() + 6);
    edit->set_cursor(7);

    const bitmap shot = run_page(g, "labels", nullptr, [edit](dialog& d) { d.imp().focus = &edit->imp(); });
    ASSERT_FALSE(shot.empty());

    const colour_set* set0 = get_skin_colours(0);
    const point normal = centre_of(*colour_check[st_normal]);
    const point disabled = centre_of(*colour_check[st_disabled]);
    EXPECT_EQ(rgb_at(shot, normal.x, normal.y), rgb_of(*set0->normal));
    EXPECT_EQ(rgb_at(shot, disabled.x, disabled.y), rgb_of(*set0->disabled));
    EXPECT_NE(*set0->normal, *set0->disabled);
}

TEST(XvfbToolkitScreenshot, ImagesSlidersMetersAndScrolling)
{
    skin_loaded skin;
    widget_gallery g(1020, 1000);
    g.add_heading(L"Images");
    struct image_row {
        const wchar_t* caption;
        int kind;
        int set;
        int painter;
    };
    const image_row images[] = {
        {L"image 0 play", 0, 21, -1},   {L"image 0 check", 0, 19, 49}, {L"image 1 head", 1, 59, -1},
        {L"image 2 head", 2, 61, -1},   {L"image 3 loop", 3, 23, -1},  {L"image 4 start", 4, 26, -1},
        {L"image 4 record", 4, 28, -1}, {L"image 5 menu", 5, 32, -1},
    };
    std::vector<std::vector<image*>> image_rows;
    for (const image_row& r : images)
        image_rows.push_back(g.add_row<image>(r.caption, [&] {
            auto* i = style_image(new image, r.kind, r.set);
            if (r.kind >= 1 && r.kind <= 4)
                i->set_height(42); // the height of the head and footer bars
            if (r.painter >= 0)
                apply_skin_painter(r.painter, *i);
            return i;
        }));
    g.add_row<image_dragger>(L"image dragger", [] {
        auto* z = new image_dragger;
        style_image(z, 0, 143);
        z->set_size(72, 36);
        return z;
    });

    g.add_heading(L"Sliders, meters");
    g.add_row<slider>(L"slider horiz.", [] {
        auto* s = style_slider(new slider, 1);
        s->set_size(120, 18);
        s->set_range(0.0f, 1.0f, 0.01f, 0.5f);
        s->set_value(0.62f);
        // The value text shows while hovered or held.
        s->set_text_font(get_skin_fonts(0));
        s->set_text_colour(*get_skin().colours[51]);
        s->set_formatter(
            [](float v, std::wstring& out) { out = std::to_wstring(int(v * 100 + 0.5f)) + L" %"; });
        return s;
    });
    g.add_row<slider>(L"slider volume", [] {
        auto* s = new slider;
        apply_skin_min_size(*s);
        s->set_size(48, 83);
        s->set_thumb(get_skin_images(53), 0);
        apply_skin_painter(35, *s);
        s->set_range(1.0f, 0.0f, 0.01f, 0.8f);
        s->set_value(0.8f);
        return s;
    });
    g.add_row<meter>(L"meter", [] {
        auto* m = new meter;
        m->set_size(24, 83);
        m->set_image(get_skin_images(52));
        apply_skin_painter(34, *m);
        m->set_levels(0.55f, 0.9f);
        return m;
    });
    g.add_row<cpu_meter>(L"cpu meter", [] {
        auto* c = new cpu_meter;
        style_label(c, 2, L"");
        c->load = 0.26f;
        c->show_text(L"");
        return c;
    });

    // The containers are shown once each.
    g.add_heading(L"Scrolling");
    const int y = g.next_y();
    auto* hbar = style_scrollbar(new scrollbar, 1, true);
    hbar->set_size(240, 18);
    g.place(hbar, widget_gallery::caption_width, y);
    hbar->set_range(20, 5);
    hbar->set_position(6);
    auto* list = style_view(new view, 1, true);
    list->set_size(240, 120);
    g.place(list, widget_gallery::caption_width, y + 30);
    std::vector<std::wstring> rows;
    for (int i = 1; i <= 30; ++i)
        rows.push_back(L"Program " + std::to_wstring(i));
    list->set_creator([&rows] { return unsigned(rows.size()); },
                      [&rows](int index) -> widget* {
                          auto* row = style_label(new label, 11, rows[std::size_t(index)]);
                          apply_skin_painter(40, *row);
                          apply_skin_label_colours(4, *row);
                          row->set_selected(index == 2);
                          return row;
                      });
    auto* heading = style_label(new label, 7, L"Name");
    apply_skin_painter(43, *heading);
    apply_skin_label_colours(7, *heading);
    list->header().imp().add_child(heading);
    list->header().set_flexible(heading);
    list->header().set_size(240, 18);

    // Tree rows at depths 0 to 2: expanded, collapsed, a leaf.
    for (int depth = 0; depth < 3; ++depth) {
        auto* row = new flexbar;
        auto* expander = row->imp().add(new image);
        auto* name = row->imp().add(new label);
        style_treeitem(row, expander, name, depth, depth < 2, depth == 0);
        name->set_text(depth == 0 ? L"Songs" : depth == 1 ? L"Drums" : L"groove.mid");
        row->set_size(240, 18);
        g.place(row, widget_gallery::caption_width + 270, y + 30 + depth * 19);
    }
    auto* sep = style_image(new image, 6, 139);
    g.place(sep, widget_gallery::caption_width, y + 160);
    auto* vbar = style_scrollbar(new scrollbar, 0, false);
    vbar->set_size(18, 120);
    g.place(vbar, widget_gallery::caption_width + 530, y + 30);
    vbar->set_range(10, 10); // nothing to scroll: disabled look
    vbar->set_auto_hide(false);
    auto* divider = style_sash(new sash, 0);
    divider->set_size(6, 120);
    g.place(divider, widget_gallery::caption_width + 560, y + 30);

    // The real press: the loop button of the pressed column, held while the screenshot is taken.
    image* held = image_rows[4][st_pressed];
    // A click moves the focus, and a focus change on the root would repaint the whole page over
    // the staged cells; the held button keeps the focus instead.
    held->imp().set_flag(flag_focus, true);
    const bitmap shot = run_page(g, "images", held, [held](dialog& d) { d.imp().focus = &held->imp(); });
    ASSERT_FALSE(shot.empty());

    // A pressed button shows its "_d" image: the icon over the "_d" background of its painter.
    const image_set* loop = get_skin_images(23);
    const bitmap& down = loop->loaded(image_pressed);
    ASSERT_FALSE(down.empty());
    auto [opaque, matching] = opaque_matches(shot, down, picture_place(*held, down), held->imp().clip());
    EXPECT_GT(opaque, 8);
    EXPECT_EQ(matching, opaque);
    // ...and the base image is not what shows there.
    const bitmap& base = loop->loaded(image_base);
    auto [base_opaque, base_matching] =
        opaque_matches(shot, base, picture_place(*held, base), held->imp().clip());
    EXPECT_LT(base_matching, base_opaque);

    // Selected and disabled cells show their variants.
    struct cell {
        int row, state, entry;
    };
    for (cell c :
         {cell{0, st_selected, image_selected}, cell{0, st_disabled, image_disabled},
          cell{1, st_selected, image_selected}, cell{5, st_disabled_selected, image_disabled_selected},
          cell{2, st_hover, image_hover}, cell{2, st_selected_hover, image_selected_hover}}) {
        const image_set* set = image_rows[std::size_t(c.row)][0]->get_image();
        const bitmap* picture = set->get(c.entry);
        ASSERT_NE(picture, nullptr);
        image* w = image_rows[std::size_t(c.row)][std::size_t(c.state)];
        auto [o, m] = opaque_matches(shot, *picture, picture_place(*w, *picture), w->imp().clip());
        EXPECT_EQ(m, o) << m << "/" << o << " row " << c.row << " state " << c.state << " size "
                        << picture->width() << "x" << picture->height() << " at "
                        << picture_place(*w, *picture).x << "," << picture_place(*w, *picture).y;
    }
}
