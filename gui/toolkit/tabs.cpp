/*
 * Keeps a selected pointer and a selected index side by side. Arrange resolves them through
 * selected_child, sizing that one child to the padded area and hiding the rest.
 */
#include "gui/toolkit/tabs.h"

#include "gui/toolkit/widget_imp.h"

#include <algorithm>

namespace tessaro
{

struct tabs::tabs_imp {
    widget* selected = nullptr;
    int index = -1;
};

tabs::tabs() : tabs_imp_(std::make_unique<tabs_imp>()) {}

tabs::~tabs() = default;

void tabs::select(widget* child)
{
    // An unchanged selection skips the relayout; select(nullptr) lets the index decide again.
    if (tabs_imp_->selected == child)
        return;
    tabs_imp_->selected = child;
    relayout();
}

void tabs::select_index(int index)
{
    if (tabs_imp_->index == index)
        return;
    tabs_imp_->index = index;
    relayout();
}

widget* tabs::selected() const
{
    return tabs_imp_->selected;
}

int tabs::selected_index() const
{
    return tabs_imp_->index;
}

widget* tabs::selected_child() const
{
    // The pointer counts only while it is still a child; a removed child falls back to the index,
    // and an index outside 0..child_count-1 gives null.
    if (tabs_imp_->selected && imp().index_of_child(tabs_imp_->selected) >= 0)
        return tabs_imp_->selected;
    if (tabs_imp_->index >= 0 && tabs_imp_->index < child_count())
        return child_at(tabs_imp_->index);
    return nullptr;
}

void tabs::arrange()
{
    widget* shown = selected_child();
    const spacing4& pad = imp().padding();
    const int inner_width = width() - pad.left - pad.right;
    const int inner_height = height() - pad.top - pad.bottom;
    // By index: on_visible handlers may change the children.
    for (int i = 0; i < child_count(); ++i) {
        widget_imp& child = child_at(i)->imp();
        if (&child.owner() == shown) {
            const spacing4& m = child.margin();
            child.set_position(m.left, m.top);
            // Example: width 100, padding 2 and 2, and margins 3 and 3 give a width of 90; margins
            // larger than the room give 0.
            child.set_size(std::max(0, inner_width - m.left - m.right),
                           std::max(0, inner_height - m.top - m.bottom));
            child.set_visible(true);
        } else {
            child.set_visible(false);
        }
    }
}

} // namespace tessaro
