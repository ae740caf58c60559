// Cells shared by the remote page's rows: the row bar, the row label that is dragged between
// rows, the Store picture, the check pictures, the choice labels and the column heads.
#pragma once

#include "gui/project/gui_remote_imp.h"
#include "gui/toolkit/label.h"

#include <functional>
#include <string>
#include <vector>

namespace tessaro
{

class flexbar;
class image;

// The name cell of a row: a drag onto another name of the same kind swaps (or, for clips with
// Ctrl held at the drag's start, copies) the two entries.
class remote_row_label : public label
{
  public:
    remote_row_label(gui_remote_imp& page, int kind, int index) : page_(page), kind_(kind), index_(index) {}

    bool can_drop(widget* source, point at, bool copy) override;
    void drop(widget* source, point at, bool copy) override;
    void on_mouse(int kind, point at) override;

    int kind() const { return kind_; }
    int index() const { return index_; }

  private:
    gui_remote_imp& page_;
    int kind_;
    int index_;
};

// A row bar 3u high.
flexbar* remote_row_bar();
// The name label: the name, or the row number.
remote_row_label* add_remote_name(gui_remote_imp& page, flexbar& row, int kind, int index,
                                  const std::wstring& name, bool current);
// The Store picture, 6u wide: takes left clicks only while unlocked, right clicks only while used.
image* add_remote_store(flexbar& row, bool used, bool locked, bool waiting);
// A check picture of the given width in u.
image* add_remote_check(flexbar& row, int width, bool on, bool shown);
// A choice label of the given width in u.
label* add_remote_choice(flexbar& row, int width, const std::wstring& text, bool shown);
// A column head of the given label style; width 0 leaves the natural width, -1 makes it the
// head bar's stretching child.
label* add_remote_head(flexbar& heads, int style, const std::wstring& text, int width);
// The items of an option list of the constants table.
std::vector<std::wstring> remote_option_items(int list);
// An item of an option list without its menu prefix; empty outside the list.
std::wstring remote_option_text(int list, int item);

} // namespace tessaro
