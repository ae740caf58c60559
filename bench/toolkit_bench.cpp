// The toolkit's passes over a tree of about 2,000 widgets (bars of text cells and pictures beside
// a view of 20-pixel rows), painted into an off-screen 996 x 630 canvas: a full repaint, a full
// relayout, the repaint of one invalidated widget, and a view relayout for 500 and 50,000 rows.
#include "gui/toolkit/bar.h"
#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dialog_painter.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/font.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace tessaro;

namespace
{

// Every text cell draws with this one shared font.
const font text_font(L"DejaVu Sans", 7, false, false, false, true);
const colour_set cell_colours(colour(0x303030), std::nullopt, colour(0x505050), std::nullopt, colour(0x806040));

// Stand-ins for the label and the image of the pages: a filled text cell and a state picture.
class text_cell : public widget
{
  public:
    text_cell(std::wstring text, int w, int h) : text_(std::move(text)) { set_size(w, h); }
    // Fills the cell only when pick returns a colour for the cell's current state, then centres
    // the text on top.
    void paint(canvas& c) override
    {
        if (auto fill = cell_colours.pick(*this))
            c.fill_rect(rect(width(), height(), 0, 0), *fill, 255);
        if (draw_text)
            c.draw_text(colour(0xE0E0E0), text_, rect(width(), height(), 0, 0), text_font, text_middle_centre);
    }
    // Off: the toolkit's own share of a repaint, without the text shaping of the canvas.
    static inline bool draw_text = true;

  private:
    std::wstring text_;
};

class picture : public widget
{
  public:
    picture(const image_set* set, int w, int h) : set_(set) { set_size(w, h); }
    // Draws nothing when the set has no picture for the widget's state.
    void paint(canvas& c) override
    {
        if (const bitmap* b = set_->pick(*this))
            c.draw_bitmap(point(0, 0), *b, 255);
    }

  private:
    const image_set* set_;
};

// Builds a 16 x 8 picture with four bytes per pixel; the fourth byte is 128 on every third pixel
// (i = 0, 3, ...) and 255 on the rest.
bitmap icon()
{
    bitmap b;
    b.allocate(16, 8, true);
    for (int i = 0; i < 16 * 8; ++i) {
        uint8_t* p = b.bits() + i * 4;
        p[0] = uint8_t(i * 3);
        p[1] = 0x80;
        p[2] = uint8_t(255 - i);
        p[3] = i % 3 ? 255 : 128;
    }
    return b;
}

// widgets ends as 1 root + 1 panel + 60 lines + 1860 cells + 6 view parts = 1928, plus 3 for each
// row the view built.
struct tree {
    image_set icons;
    dialog_painter background;
    // Owned by the tree and deleted in the destructor after the dialog.
    flexbar* root = new flexbar(bar_right);
    view* list = nullptr;
    widget* some_cell = nullptr;
    // The view's count function reads this member through the captured this, so the count set by
    // the constructor is the one the view sees.
    unsigned rows = 500;
    canvas target{size(996, 630)};
    std::unique_ptr<dialog> d;
    int widgets = 1;

    explicit tree(unsigned row_count) : rows(row_count)
    {
        icons.set_image(image_base, icon());
        background.fallback = colour(0x181818);
        auto* panel = root->imp().add(new bar(bar_down));
        panel->set_width(600);
        ++widgets;
        for (int r = 0; r < 60; ++r) {
            auto* line = panel->imp().add(new bar(bar_right));
            line->set_height(10);
            ++widgets;
            for (int c = 0; c < 31; ++c) {
                // Even columns are text cells and odd columns are pictures, 31 to a line.
                widget* cell = c % 2 ? static_cast<widget*>(new picture(&icons, 19, 10))
                                     : new text_cell(std::to_wstring(r * 31 + c), 19, 10);
                line->imp().add_child(cell);
                ++widgets;
                // Column 14 is even, so some_cell is a text cell in the middle line.
                if (r == 30 && c == 14)
                    some_cell = cell;
            }
        }
        list = root->imp().add(new view);
        root->set_flexible(list);
        widgets += 6; // the view's frame, header, rows bar, scroll bar and its scroller
        // Each row built is a bar with two text cells, which is why every built row adds 3 to
        // widgets.
        list->set_creator([this] { return rows; },
                          [](int i) -> widget* {
                              auto* row = new bar(bar_right);
                              row->set_height(20);
                              row->imp().add_child(new text_cell(L"Row " + std::to_wstring(i), 200, 20));
                              row->imp().add_child(new text_cell(L"value", 100, 20));
                              return row;
                          });
        d = std::make_unique<dialog>(root, [](dialog&) {});
        d->set_size(996, 630);
        d->set_dialog_painter(&background);
        d->imp().set_canvas(&target);
        // Counting happens after on_size has laid out the dialog, so child_count is the number of
        // rows the view built for its height.
        d->on_size();
        widgets += list->rows().child_count() * 3;
    }
    ~tree()
    {
        // The dialog is released before root is deleted.
        d.reset();
        delete root;
    }
};

// Marks the widget and every descendant for relayout, so the next layout pass covers the whole
// tree.
void flag_all(widget_imp& w)
{
    w.relayout();
    for (widget_imp* child : w.children())
        flag_all(*child);
}

void BM_full_repaint(benchmark::State& state)
{
    tree t(500);
    for (auto _ : state) {
        t.root->repaint();
        t.d->imp().paint();
    }
    state.counters["widgets"] = t.widgets;
}
BENCHMARK(BM_full_repaint)->Unit(benchmark::kMillisecond);

void BM_full_repaint_without_text(benchmark::State& state)
{
    tree t(500);
    // draw_text is static and shared by every cell, so it is switched back on below for the
    // benchmarks that follow.
    text_cell::draw_text = false;
    for (auto _ : state) {
        t.root->repaint();
        t.d->imp().paint();
    }
    text_cell::draw_text = true;
}
BENCHMARK(BM_full_repaint_without_text)->Unit(benchmark::kMillisecond);

void BM_full_relayout(benchmark::State& state)
{
    tree t(500);
    for (auto _ : state) {
        flag_all(t.root->imp());
        t.d->imp().layout();
    }
    state.counters["widgets"] = t.widgets;
}
BENCHMARK(BM_full_relayout)->Unit(benchmark::kMillisecond);

void BM_single_widget_repaint(benchmark::State& state)
{
    tree t(500);
    for (auto _ : state) {
        t.some_cell->repaint();
        t.d->imp().paint();
    }
}
BENCHMARK(BM_single_widget_repaint)->Unit(benchmark::kMicrosecond);

void BM_view_relayout(benchmark::State& state)
{
    tree t(unsigned(state.range(0)));
    for (auto _ : state) {
        t.list->relayout();
        t.d->imp().layout();
    }
    // Shows how many rows the view built out of the 500 or 50,000 it was given.
    state.counters["rows_built"] = t.list->rows().child_count();
}
BENCHMARK(BM_view_relayout)->Arg(500)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
