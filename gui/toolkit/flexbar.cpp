/*
 * Extends bar by sizing one flexible child before the usual bar layout: arrange sums the length
 * the other visible children, their spacing and all margins take along the bar's axis, and gives
 * the flexible child the rest of the padded length. The set_flexible pointer counts only while it
 * is still a child; otherwise the index picks one.
 */
#include "gui/toolkit/flexbar.h"

#include "gui/toolkit/widget_imp.h"

#include <algorithm>

namespace tessaro
{

struct flexbar::flexbar_imp {
    widget* flexible = nullptr;
    int index = -1;
};

flexbar::flexbar() : flex_imp_(std::make_unique<flexbar_imp>()) {}

flexbar::flexbar(int arrangement) : bar(arrangement), flex_imp_(std::make_unique<flexbar_imp>()) {}

flexbar::~flexbar() = default;

void flexbar::set_flexible(widget* child)
{
    if (flex_imp_->flexible == child)
        return;
    flex_imp_->flexible = child;
    relayout();
}

void flexbar::set_flexible_index(int index)
{
    if (flex_imp_->index == index)
        return;
    flex_imp_->index = index;
    relayout();
}

widget* flexbar::flexible() const
{
    return flex_imp_->flexible;
}

int flexbar::flexible_index() const
{
    return flex_imp_->index;
}

widget* flexbar::flexible_child() const
{
    // A pointer to a widget no longer among the children falls through to the index.
    if (flex_imp_->flexible && imp().index_of_child(flex_imp_->flexible) >= 0)
        return flex_imp_->flexible;
    if (flex_imp_->index >= 0 && flex_imp_->index < child_count())
        return child_at(flex_imp_->index);
    return nullptr;
}

void flexbar::arrange()
{
    widget* flex = flexible_child();
    if (flex) {
        const widget_imp& me = imp();
        const spacing4& pad = me.padding();
        const bool column = is_column();
        int used = 0;
        for (const widget_imp* child : me.children()) {
            const spacing4& m = child->margin();
            // Margins count for every child, hidden and flexible ones too. Height 200, padding 10
            // + 10 and one 50-high sibling with spacing 4 leave 200 - 20 - 54 = 126.
            used += column ? m.top + m.bottom : m.left + m.right;
            if (&child->owner() != flex && child->is_visible())
                used += (column ? child->get_size().height : child->get_size().width) + spacing();
        }
        if (column)
            flex->set_size(flex->width(), std::max(0, height() - pad.top - pad.bottom - used));
        else
            flex->set_size(std::max(0, width() - pad.left - pad.right - used), flex->height());
    }
    bar::arrange();
}

} // namespace tessaro
