/*
 * Keeps a flattened list of rows over the plug-in registry's tree and feeds it to a view that
 * makes row widgets on demand. Each row holds a pointer into the tree, its depth and a key built
 * from the names and titles along its path, and the set of open keys decides which children are
 * listed. Before rows are counted or made, the registry's tree_version is compared with the
 * version they were built from, because a rescan frees the nodes they point to. A tabs widget
 * switches between the tree and a message label showing the hint or the scan's progress.
 */
#include "gui/main/gui_plugin_load.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"
#include "gui/main/gui_treeitem.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"

#include <set>
#include <vector>

namespace tessaro
{

// The file kind of plug-in rows.
constexpr int plugin_file_kind = 9;
// Cursor shapes set for the duration of a scan started by this page.
constexpr int plugin_load_cursor_arrow = 0;
constexpr int plugin_load_cursor_wait = 1;

struct gui_plugin_load::gui_plugin_load_imp {
    struct row {
        // Points into the registry's tree and is only valid while built_version equals the
        // registry's tree_version.
        const file_node* entry;
        int depth;
        // The node's place in the tree, which outlives a rescan: its ancestors' names and its own.
        std::wstring key;
    };
    gui_plugin_load* owner = nullptr;
    instance* app = nullptr;
    tabs* pages = nullptr;
    label* message = nullptr;
    view* list = nullptr;
    // Nodes of the registry's tree as it was at built_version; a rescan anywhere frees them.
    std::vector<row> rows;
    // Keys of open folders; kept across rescans started elsewhere, cleared before a scan started
    // by on_visible.
    std::set<std::wstring> expanded;
    unsigned built_version = 0;

    gear_imp* registry() const { return app->imp->gear ? app->imp->gear->imp.get() : nullptr; }

    bool stale() const
    {
        const gear_imp* g = registry();
        // Without a registry the rows never count as stale; collect then leaves them empty.
        return g && g->tree_version != built_version;
    }

    // Rows made from a tree that has since been rebuilt are made again before any is read; the
    // open folders stay open.
    void follow_registry()
    {
        if (stale())
            collect();
    }

    void add_rows(const file_node& parent, int depth, const std::wstring& parent_key)
    {
        for (const auto& child : parent.children) {
            // Each key is the parent's key plus a newline, the name, a tab and the title, so a
            // root child named fx titled Effects gets L"\nfx\tEffects" and equal names in
            // different folders stay apart.
            std::wstring key = parent_key + L'\n' + child->value.name + L'\t' + child->value.title;
            // Children of a closed folder are skipped entirely, so the row count is the number of
            // visible rows.
            const bool open = expanded.count(key) != 0;
            rows.push_back({child.get(), depth, key});
            if (open)
                add_rows(*child, depth + 1, key);
        }
    }

    void collect()
    {
        rows.clear();
        gear_imp* g = registry();
        if (g) {
            built_version = g->tree_version;
            add_rows(g->tree, 0, std::wstring());
        }
        // The tree, or the hint when the registry has nothing to show.
        if (g && !g->tree.children.empty()) {
            pages->select(list);
        } else {
            message->set_text(L"Click on Rescan to scan for plugins!");
            pages->select(message);
        }
    }

    void rebuild()
    {
        collect();
        list->relayout();
    }

    void toggle(const std::wstring& key)
    {
        // erase returns 0 for a closed key, so the one call opens or closes; rows and view are
        // rebuilt at once.
        if (!expanded.erase(key))
            expanded.insert(key);
        rebuild();
    }

    widget* make_row(int i)
    {
        // Refreshing first keeps r.entry from pointing into a freed tree; an index out of range
        // gets a blank item.
        follow_registry();
        auto* item = new gui_treeitem;
        if (i < 0 || i >= int(rows.size()))
            return item;
        const row& r = rows[std::size_t(i)];
        const file_node* n = r.entry;
        const bool container = !n->children.empty();
        style_treeitem(item, item->expander(), item->name(), r.depth, container, expanded.count(r.key) != 0);
        item->name()->set_text(n->value.title.empty() ? n->value.name : n->value.title);
        // File rows carry the plug-in file kind and path for dragging and load on a double click;
        // containers toggle from the name or expander; other nodes get no handler. Path and key
        // are copied into the handlers because rows is rebuilt while the widgets live.
        if (n->value.flags & fileinfo::file) {
            const std::wstring path = n->value.name;
            item->set_file(plugin_file_kind, path);
            item->name()->connect_double_clicked([this, path] { app->imp->load_plugin(path, true); });
        } else if (container) {
            const std::wstring key = r.key;
            item->name()->connect_clicked([this, key] { toggle(key); });
            item->expander()->connect_clicked([this, key] { toggle(key); });
        }
        return item;
    }
};

gui_plugin_load::gui_plugin_load(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_plugin_load_imp>())
{
    const int u = skin_unit();
    imp_->owner = this;
    imp_->app = app;
    set_min_size(3 * u, 3 * u);
    imp_->pages = imp().add(new tabs);
    imp_->pages->set_min_size(3 * u, 3 * u);
    set_flexible(imp_->pages);
    imp_->message = imp_->pages->imp().add(style_label(new label, 7, L""));
    apply_skin_label_colours(4, *imp_->message);
    imp_->list = imp_->pages->imp().add(style_view(new view, 1, false));
    auto* blank = imp_->list->header().imp().add(style_label(new label, 4, L""));
    apply_skin_painter(43, *blank);
    blank->set_width(3 * u);
    auto* title = imp_->list->header().imp().add(style_label(new label, 4, L"Directories and Files"));
    apply_skin_painter(43, *title);
    apply_skin_label_colours(7, *title);
    imp_->list->header().set_flexible(title);
    imp_->list->set_creator(
        [this] {
            imp_->follow_registry();
            return unsigned(imp_->rows.size());
        },
        [this](int i) { return imp_->make_row(i); });
    // The first rebuild fills the rows and picks the tab before the view first asks.
    imp_->rebuild();
}

gui_plugin_load::~gui_plugin_load() = default;

// Every time the page appears the rows are rebuilt; a full rescan runs only when the registry is
// flagged changed and the page sits in a dialog.
void gui_plugin_load::on_visible(bool now_visible)
{
    gear_imp* g = imp_->registry();
    if (!now_visible || !g)
        return;
    imp_->rebuild();
    dialog* d = get_dialog();
    if (!g->changed || !d)
        return;
    // Each progress text is shown by a frame of its own while the scan runs on this thread.
    auto show = [this, d](const std::wstring& text) {
        imp_->message->set_text(text);
        imp_->pages->select(imp_->message);
        d->imp().run_frame();
    };
    show(L"Scanning for plugins ...");
    instance_imp& a = *imp_->app->imp;
    a.set_busy(true);
    set_cursor_shape(plugin_load_cursor_wait);
    // Open folders are forgotten before the scan, since the new tree's keys may differ.
    imp_->expanded.clear();
    g->scan_plugins(true, show);
    // Rows are rebuilt from the new tree before the busy state and the wait cursor end.
    imp_->rebuild();
    a.set_busy(false);
    set_cursor_shape(plugin_load_cursor_arrow);
}

void gui_plugin_load::rebuild()
{
    imp_->rebuild();
}

void gui_plugin_load::update(const change_kinds&)
{
    // Rebuilds only when the tree changed since the rows were built, so other change notifications
    // cost nothing.
    if (imp_->stale())
        imp_->rebuild();
}

view& gui_plugin_load::tree() const
{
    return *imp_->list;
}

label& gui_plugin_load::message() const
{
    return *imp_->message;
}

int gui_plugin_load::shown_tab() const
{
    // Tab 1 means the tree is shown; any other selection counts as the message.
    return imp_->pages->selected_child() == imp_->list ? 1 : 0;
}

int gui_plugin_load::row_count() const
{
    return int(imp_->rows.size());
}

} // namespace tessaro
