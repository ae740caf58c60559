/*
 * Keeps a tree of folder nodes and a flat list of its visible rows: scan fills a node's children
 * from list_folder, rebuild walks the expanded nodes into rows, leaving out hidden, system and
 * filtered entries, then relayouts, and the view's creator counts and builds rows through the
 * page's row creator. toggle reads a folder from disk only on first opening, and path_of rebuilds
 * a row's path by climbing the parent chain under the root path. Setting the root or the row
 * creator only raises rescan_needed; nothing here rescans or clears it.
 */
#include "gui/toolkit/filetree.h"

#include "platform/file_system.h"
#include "platform/text.h"


namespace tessaro
{

namespace
{

// The lower-cased part after the last dot, or empty.
std::wstring extension_of(const std::wstring& name)
{
    const std::size_t dot = name.rfind(L'.');
    // A name with no dot, or one ending in a dot, gives empty.
    return dot == std::wstring::npos ? std::wstring() : to_lower(name.substr(dot + 1));
}

// The filter's extensions, lower-cased: ".mid.WAV" gives "mid" and "wav". Each is compared whole,
// so ".midi" does not admit ".mid".
std::vector<std::wstring> split_filter(const std::wstring& filter)
{
    std::vector<std::wstring> out;
    std::size_t start = 0;
    // Text before the first dot is ignored, so "mid.wav" yields only "wav", and empty pieces such
    // as in ".." are dropped. Tracing ".mid.WAV": dot 0 and next 4 give "mid", then start 4, dot 4
    // and no next give "wav".
    while (start < filter.size()) {
        const std::size_t dot = filter.find(L'.', start);
        if (dot == std::wstring::npos)
            break;
        const std::size_t next = filter.find(L'.', dot + 1);
        // When there is no next dot, npos as the length takes the rest of the string.
        const std::wstring ext = filter.substr(dot + 1, next == std::wstring::npos ? next : next - dot - 1);
        if (!ext.empty())
            out.push_back(to_lower(ext));
        start = next == std::wstring::npos ? filter.size() : next;
    }
    return out;
}

bool has_extension(const std::vector<std::wstring>& list, const std::wstring& ext)
{
    for (const std::wstring& e : list)
        if (e == ext)
            return true;
    return false;
}

void join_path(std::wstring& path, const std::wstring& name)
{
    // Drive names such as "/" already end with the separator.
    if (!path.empty() && path.back() != L'/')
        path += path_separator();
    path += name;
}

} // namespace

struct filetree::filetree_imp {
    filetree* owner = nullptr;
    row_creator creator;
    std::wstring root_path;
    node root;
    std::vector<node*> rows;
    int flags = 0;
    std::wstring filter;
    std::vector<std::wstring> extensions;

    // Hidden and system entries always go; folders_only keeps containers; folders are filtered
    // only under filter_folders and only when their name has an extension, and files only when a
    // filter is set.
    bool skipped(const node& n) const
    {
        const int f = n.entry.flags;
        if (f & (fileinfo::hidden | fileinfo::system))
            return true;
        const bool container = n.entry.is_container();
        if ((flags & folders_only) && !container)
            return true;
        if ((f & fileinfo::folder) && (flags & filter_folders)) {
            const std::wstring ext = extension_of(n.entry.name);
            if (!ext.empty() && !has_extension(extensions, ext))
                return true;
        }
        if ((f & fileinfo::file) && !filter.empty() && !has_extension(extensions, extension_of(n.entry.name)))
            return true;
        return false;
    }

    // Depth first, so each visible row is followed by its expanded descendants; a skipped folder
    // hides its whole subtree, however expanded.
    void add_rows(node& parent)
    {
        for (auto& child : parent.children) {
            if (skipped(*child))
                continue;
            rows.push_back(child.get());
            if (child->expanded)
                add_rows(*child);
        }
    }
};

filetree::filetree() : tree_(std::make_unique<filetree_imp>())
{
    tree_->owner = this;
    // The invisible root is always open so its children are the top-level rows.
    tree_->root.expanded = true;
    set_creator([this] { return unsigned(tree_->rows.size()); },
                [this](int row) -> widget* { return tree_->creator ? tree_->creator(row) : nullptr; });
}

filetree::~filetree() = default;

void filetree::set_row_creator(row_creator creator)
{
    tree_->creator = std::move(creator);
    tree_->flags |= rescan_needed;
}

void filetree::set_root(const std::wstring& path)
{
    if (path == tree_->root_path)
        return;
    tree_->root_path = path;
    tree_->flags |= rescan_needed;
}

const std::wstring& filetree::root_path() const
{
    return tree_->root_path;
}

filetree::node& filetree::root_node()
{
    return tree_->root;
}

int filetree::flags() const
{
    return tree_->flags;
}

void filetree::set_flags(int flags)
{
    tree_->flags = flags;
}

const std::wstring& filetree::filter() const
{
    return tree_->filter;
}

void filetree::set_filter(const std::wstring& filter)
{
    tree_->filter = filter;
    tree_->extensions = split_filter(filter);
}

void filetree::scan(const std::wstring& path, node& target)
{
    std::vector<fileinfo> entries;
    list_folder(path, entries);
    // Clearing destroys the earlier children and their open state, so rebuild must run before rows
    // are read again.
    target.children.clear();
    target.children.reserve(entries.size());
    for (fileinfo& entry : entries) {
        auto child = std::make_unique<node>();
        child->parent = &target;
        child->depth = target.depth + 1;
        child->entry = std::move(entry);
        target.children.push_back(std::move(child));
    }
    target.scanned = true;
}

void filetree::rebuild()
{
    tree_->rows.clear();
    tree_->add_rows(tree_->root);
    relayout();
}

void filetree::toggle(int row)
{
    if (row < 0 || row >= row_count())
        return;
    node& n = *tree_->rows[std::size_t(row)];
    // A folder read earlier and found empty has no children and is read again on each opening.
    if (n.entry.is_container() && n.children.empty() && !n.expanded)
        scan(path_of(row), n);
    const std::size_t before = tree_->rows.size();
    n.expanded = !n.expanded;
    rebuild();
    // If opening added no rows, the node is marked closed again; the rows just built are unchanged
    // by that, since it contributed none.
    if (n.expanded && tree_->rows.size() == before) {
        // Nothing to show below it: an empty, unreadable or fully filtered folder stays closed.
        n.expanded = false;
    }
}

std::wstring filetree::path_of(int row) const
{
    const node* n = row_node(row);
    if (!n)
        return {};
    std::vector<const node*> chain;
    // Climbing stops below the root, so the root's own entry never enters the path: root "/data"
    // with row "b" under "a" gives "/data", "a", "b" joined by the separator.
    for (const node* p = n; p && p != &tree_->root; p = p->parent)
        chain.push_back(p);
    std::wstring path = tree_->root_path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        join_path(path, (*it)->entry.name);
    return path;
}

int filetree::row_count() const
{
    return int(tree_->rows.size());
}

const filetree::node* filetree::row_node(int row) const
{
    if (row < 0 || row >= int(tree_->rows.size()))
        return nullptr;
    return tree_->rows[std::size_t(row)];
}

} // namespace tessaro
