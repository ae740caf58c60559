// One row of a file tree: an expander that indents by depth and a name label. File rows carry the
// folder kind of the page that made them and the file's full path; they are the only rows that can
// be dragged, and pages that accept them read the kind and the path.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>
#include <string>

namespace tessaro
{

class image;
class label;

class gui_treeitem : public flexbar
{
  public:
    gui_treeitem();
    ~gui_treeitem() override;

    image* expander() const;
    label* name() const;
    int file_kind() const;
    const std::wstring& path() const;
    // Makes this a file row: its name label becomes a drag source that can also be dragged out of
    // the window.
    void set_file(int kind, const std::wstring& path);

    // The file row a dragged widget belongs to (the row itself or its name label), or null.
    static const gui_treeitem* from_drag_source(const widget* source);

  private:
    struct gui_treeitem_imp;
    std::unique_ptr<gui_treeitem_imp> imp_;
};

} // namespace tessaro
