// A view that shows folders and files as an expandable tree. Nodes are read from the disk when a
// folder is first expanded; the expanded part is flattened into the visible rows, whose widgets
// the page makes through its row creator.
#pragma once

#include "gui/toolkit/view.h"
#include "platform/fileinfo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class filetree : public view
{
  public:
    enum flag_bits : int { rescan_needed = 0x1, folders_only = 0x2, filter_folders = 0x4 };

    struct node {
        node* parent = nullptr;
        // -1 for the invisible root, so top-level rows have depth 0.
        int depth = -1;
        bool expanded = false;
        bool scanned = false;
        fileinfo entry;
        std::vector<std::unique_ptr<node>> children;
    };

    using row_creator = std::function<widget*(int row)>;

    filetree();
    ~filetree() override;
    filetree(const filetree&) = delete;
    filetree& operator=(const filetree&) = delete;

    void set_row_creator(row_creator creator);
    // An empty path shows the drives.
    void set_root(const std::wstring& path);
    const std::wstring& root_path() const;
    node& root_node();

    // Pages read and set these directly: the rescan request, folders only, filtering folders too.
    int flags() const;
    void set_flags(int flags);
    // Extensions with their dots run together (".mid.wav"); empty shows every file.
    const std::wstring& filter() const;
    void set_filter(const std::wstring& filter);

    // Replaces the node's children by the folder's entries (the drives for an empty path).
    void scan(const std::wstring& path, node& target);
    // Recomputes the visible rows and flags the tree for layout.
    void rebuild();
    // Expands or collapses the node of a visible row.
    void toggle(int row);
    std::wstring path_of(int row) const;

    int row_count() const;
    // The node of a visible row, or none outside the rows.
    const node* row_node(int row) const;

  private:
    struct filetree_imp;
    std::unique_ptr<filetree_imp> tree_;
};

} // namespace tessaro
