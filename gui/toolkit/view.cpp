/*
 * Rebuilds the row widgets on each arrange. Fill asks the count and creator for the rows that fit
 * from the scroll position, sets the scroll bar's range from them, and repeats whenever the range
 * or a pending reveal moves the position. The scroll bar's signal requests a layout only outside a
 * fill, and scroll_into_view leaves its row for the next fill that makes rows.
 */
#include "gui/toolkit/view.h"

#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/widget_imp.h"

#include <algorithm>
#include <stdexcept>

namespace tessaro
{

struct view::view_imp {
    flexbar* frame = nullptr;
    flexbar* header = nullptr;
    bar* rows = nullptr;
    scrollbar* scroll = nullptr;
    row_count_function count;
    row_creator_function creator;
    // The number of rows counted as visible by the last fill, including those that free room would
    // hold.
    int visible = 0;
    // Set while the rows are filled: a position clamped by the fill refills at once.
    bool filling = false;
    // The row the next fill that fits rows scrolls into view; -1 none.
    int reveal = -1;
};

view::view() : view_imp_(std::make_unique<view_imp>())
{
    view_imp& v = *view_imp_;
    v.frame = imp().add(new flexbar(bar_down));
    v.header = v.frame->imp().add(new flexbar);
    v.rows = v.frame->imp().add(new bar(bar_down));
    v.frame->set_flexible(v.rows);
    v.scroll = imp().add(new scrollbar);
    v.scroll->imp().set_visible(false);
    set_flexible(v.frame);
    // Inside a fill, the loop itself refills after a position change, so no relayout is requested
    // there.
    v.scroll->connect_scrolled([this](int) {
        if (!view_imp_->filling)
            relayout();
    });
}

view::~view() = default;

void view::set_creator(row_count_function count, row_creator_function creator)
{
    view_imp_->count = std::move(count);
    view_imp_->creator = std::move(creator);
    relayout();
}

void view::arrange()
{
    fill();
    flexbar::arrange();
}

void view::fill()
{
    view_imp& v = *view_imp_;
    if (!v.count || !v.creator)
        return;
    // The guard clears the flag even when a null row makes fill throw.
    struct fill_guard {
        bool& flag;
        explicit fill_guard(bool& f) : flag(f) { flag = true; }
        ~fill_guard() { flag = false; }
    } guard(v.filling);
    const bool column = v.rows->is_column();
    const spacing4& pad = v.rows->imp().padding();
    const int spacing = v.rows->spacing();
    for (;;) {
        v.rows->imp().clear_children();
        // The count is clamped so that a huge unsigned count stays a positive int.
        const int n = int(std::min<unsigned>(v.count(), unsigned(INT32_MAX)));
        if (n == 0) {
            v.visible = 0;
            v.scroll->set_range(0, 0);
            return;
        }
        int room = column ? height() - pad.top - pad.bottom : width() - pad.left - pad.right;
        const widget_imp& head = v.header->imp();
        if (head.is_visible() && head.get_size().height > 0)
            room -= head.get_size().height + spacing;
        const int first = v.scroll->position();
        int used = 0;
        int first_extent = 0;
        int made = 0;
        for (int i = first; i < n && used < room; ++i) {
            widget* row = v.creator(i);
            if (!row)
                throw std::logic_error("bad view creator");
            v.rows->imp().add_child(row);
            const spacing4& m = row->imp().margin();
            const int extent = column ? row->height() + m.top + m.bottom : row->width() + m.left + m.right;
            used += extent + spacing;
            if (made == 0)
                first_extent = extent;
            ++made;
        }
        int fitting = made;
        // The last row needs no spacing after it, hence the added spacing. Example: room 100,
        // spacing 1, rows 20 high: five rows use 105, leaving rest -4, so the cut fifth row is not
        // counted and fitting is 4. With only two rows, rest is 59 and fitting is 2 + 59 / 21 = 4.
        const int rest = room + spacing - used;
        // Free room below the last row counts as further rows of the first row's extent.
        if (rest >= 0) {
            if (first_extent + spacing > 0)
                fitting += rest / (first_extent + spacing);
        } else {
            fitting = std::max(0, fitting - 1);
        }
        v.visible = fitting;
        v.scroll->set_range(n, fitting);
        if (v.reveal >= 0 && made > 0) {
            const int row = v.reveal;
            v.reveal = -1;
            if (row < first)
                v.scroll->set_position(row);
            else if (fitting > 0 && row >= first + fitting)
                v.scroll->set_position(row - fitting + 1);
        }
        // A position moved by set_range's clamp or by the reveal loops back to refill from the new
        // first row.
        if (v.scroll->position() == first) {
            v.rows->relayout();
            return;
        }
    }
}

void view::on_wheel(point, int steps)
{
    view_imp_->scroll->get_scroller().scroll_by(steps);
}

flexbar& view::frame() const
{
    return *view_imp_->frame;
}

flexbar& view::header() const
{
    return *view_imp_->header;
}

bar& view::rows() const
{
    return *view_imp_->rows;
}

scrollbar& view::get_scrollbar() const
{
    return *view_imp_->scroll;
}

int view::first_row() const
{
    return view_imp_->scroll->position();
}

int view::visible_rows() const
{
    return view_imp_->visible;
}

void view::scroll_into_view(int index)
{
    view_imp_->reveal = std::max(0, index);
    relayout();
}

} // namespace tessaro
