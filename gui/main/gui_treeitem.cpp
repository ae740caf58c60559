/*
 * Builds one tree row as a right-running bar holding an expander image and a stretching name
 * label, with the row's file kind and path kept in a private record. set_file fills that record
 * and turns on the label's left-button and drag flags. The label reads kind and path back through
 * its reference to the row, so it offers a drag only while the path is non-empty. from_drag_source
 * finds that row again from a dragged widget.
 */
#include "gui/main/gui_treeitem.h"

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragged_file.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

namespace
{

// The name label of a file row: dropped on a page it tells its file kind and path; dragged past the
// window's edge, it hands its file to the shell.
class tree_label : public label, public dragged_file
{
  public:
    explicit tree_label(const gui_treeitem& row) : row_(row) {}

    // A row without a path returns an empty info, so it offers nothing to a page it is dropped on.
    dragged_file_info dragged() const override
    {
        if (row_.path().empty())
            return {};
        return {row_.file_kind(), row_.path(), L"", false};
    }

    void on_mouse(int kind, point at) override
    {
        label::on_mouse(kind, at);
        dialog* d = get_dialog();
        // Only a left-button drag on a row with a path, inside a dialog that has a root, goes on.
        // The static flag also turns away any drag event that arrives while a drag-out is already
        // running.
        if (kind != mouse_left_drag || !d || dragging_out || row_.path().empty() || !d->root())
            return;
        // Turns the pointer position, which is local to the label, into root coordinates: a
        // pointer at (5,2) on a label at (100,40) gives (105,42).
        const point p(at.x + imp().absolute_position().x, at.y + imp().absolute_position().y);
        const widget* root = d->root();
        // While the pointer is still inside the root's rectangle, the drag stays in the window and
        // is left to the toolkit.
        if (p.x >= 0 && p.y >= 0 && p.x < root->width() && p.y < root->height())
            return;
        // The rows may be rebuilt while the drag runs, so nothing of this label is used after it.
        dragging_out = true;
        // The local copy keeps the string alive for the whole call even if the row is destroyed
        // during it.
        const std::wstring path = row_.path();
        d->imp().drag_file_out(path);
        dragging_out = false;
    }

  private:
    // Static, so it is shared by every tree_label: only one drag-out runs at a time across all
    // rows.
    static inline bool dragging_out = false;
    // Refers to the row that creates and holds this label.
    const gui_treeitem& row_;
};

} // namespace

struct gui_treeitem::gui_treeitem_imp {
    gui_treeitem* owner = nullptr;
    image* expander = nullptr;
    label* name = nullptr;
    int file_kind = -1;
    std::wstring path;
};

// The expander is added before the name, so it comes first in the bar. The name is made flexible
// and takes the width that is left over.
gui_treeitem::gui_treeitem() : flexbar(bar_right), imp_(std::make_unique<gui_treeitem_imp>())
{
    imp_->owner = this;
    imp().set_flag(flag_hover, true);
    imp_->expander = imp().add(style_image(new image, 0, 159));
    imp_->name = imp().add(style_label(new tree_label(*this), 10, L""));
    set_flexible(imp_->name);
}

gui_treeitem::~gui_treeitem() = default;

image* gui_treeitem::expander() const
{
    return imp_->expander;
}

label* gui_treeitem::name() const
{
    return imp_->name;
}

int gui_treeitem::file_kind() const
{
    return imp_->file_kind;
}

const std::wstring& gui_treeitem::path() const
{
    return imp_->path;
}

void gui_treeitem::set_file(int kind, const std::wstring& path)
{
    imp_->file_kind = kind;
    imp_->path = path;
    // The drag flag is set here and not in the constructor, so rows that never get a file cannot
    // be dragged.
    imp_->name->imp().set_flag(flag_left | flag_drag, true);
}

const gui_treeitem* gui_treeitem::from_drag_source(const widget* source)
{
    // Checks the source and then its parent only, which covers a drag from the row itself or from
    // its name label. A row found with an empty path gives null at once.
    for (int depth = 0; source && depth < 2; ++depth, source = source->parent())
        if (const auto* row = dynamic_cast<const gui_treeitem*>(source))
            return row->path().empty() ? nullptr : row;
    return nullptr;
}

} // namespace tessaro
