// A virtual list: it holds only the row widgets that fit. On every layout it deletes its rows and
// asks the row creator for the rows from the first visible index on; the scroll position counts
// rows. Code must not keep a row pointer across a layout.
//
// Beside the rows (on the right) stands a vertical scroll bar, hidden while the list fits; above
// them a header that pages may fill (column heads).
#pragma once

#include "gui/toolkit/flexbar.h"

#include <functional>
#include <memory>

namespace tessaro
{

class scrollbar;

class view : public flexbar
{
  public:
    using row_count_function = std::function<unsigned()>;
    // Makes the row widget for an index; the view owns what it returns. Must not return null.
    using row_creator_function = std::function<widget*(int index)>;

    view();
    ~view() override;

    // Fills the rows (throws std::logic_error "bad view creator" when the creator returns null),
    // then lays out as a flexbar.
    void arrange() override;
    // Scrolls by the steps, in rows.
    void on_wheel(point at, int steps) override;

    void set_creator(row_count_function count, row_creator_function creator);

    flexbar& frame() const;
    flexbar& header() const;
    bar& rows() const;
    tessaro::scrollbar& get_scrollbar() const;
    // The first row shown.
    int first_row() const;
    // How many rows count as visible (the scroll bar's visible amount).
    int visible_rows() const;
    // Scrolls by as little as shows the row: to it when it lies above the rows shown, so that it
    // is the last one shown when it lies below. Done by the next layout that fits rows, since only
    // the rows' height tells how many are shown (a list never laid out, or hidden, shows none).
    void scroll_into_view(int index);

  private:
    void fill();
    struct view_imp;
    std::unique_ptr<view_imp> view_imp_;
};

} // namespace tessaro
