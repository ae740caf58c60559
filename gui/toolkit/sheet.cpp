/*
 * Lays a vertical content bar beside a scroll bar and shifts the content up by the scroll position
 * in pixels. Each arrange recomputes the scroll range from the content's measured height.
 */
#include "gui/toolkit/sheet.h"

#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

struct sheet::sheet_imp {
    bar* content = nullptr;
    scrollbar* scroll = nullptr;
    int unit = 6;
};

sheet::sheet(int unit) : sheet_imp_(std::make_unique<sheet_imp>())
{
    sheet_imp& s = *sheet_imp_;
    s.unit = unit;
    s.content = imp().add(new bar(bar_down));
    s.scroll = imp().add(new scrollbar);
    s.scroll->set_step(3 * unit);
    s.scroll->imp().set_visible(false);
    set_flexible(s.content);
    s.scroll->connect_scrolled([this](int position) { sheet_imp_->content->set_vertical_offset(-position); });
}

sheet::~sheet() = default;

void sheet::arrange()
{
    sheet_imp& s = *sheet_imp_;
    // The range is set before the flexbar layout, so the bar's auto-hide visibility is settled
    // when the children are placed.
    s.scroll->set_range(s.content->measure() + imp().padding().top + imp().padding().bottom, height());
    flexbar::arrange();
}

void sheet::on_wheel(point, int steps)
{
    sheet_imp& s = *sheet_imp_;
    // With unit 6, one wheel step moves 18 pixels, the same as an arrow click.
    s.scroll->set_position(s.scroll->position() + steps * 3 * s.unit);
}

bar& sheet::content() const
{
    return *sheet_imp_->content;
}

scrollbar& sheet::get_scrollbar() const
{
    return *sheet_imp_->scroll;
}

} // namespace tessaro
