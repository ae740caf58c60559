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
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"

#include <set>
#include <vector>

namespace tessaro
{

// The file kind of plug-in rows.
constexpr int plugin_file_kind = 9;

struct gui_plugin_load::gui_plugin_load_imp {
    struct row {
        const file_node* entry;
        int depth;
    };
    gui_plugin_load* owner = nullptr;
    instance* app = nullptr;
    label* message = nullptr;
    view* list = nullptr;
    std::vector<row> rows;
    std::set<const file_node*> expanded;

    gear_imp* registry() const { return app->imp->gear ? app->imp->gear->imp.get() : nullptr; }

    void add_rows(const file_node& parent, int depth)
    {
        for (const auto& child : parent.children) {
            rows.push_back({child.get(), depth});
            if (expanded.count(child.get()))
                add_rows(*child, depth + 1);
        }
    }

    void rebuild()
    {
        rows.clear();
        gear_imp* g = registry();
        if (g)
            add_rows(g->tree, 0);
        bool any_plugin = false;
        for (const row& r : rows)
            any_plugin |= (r.entry->value.flags & fileinfo::file) != 0 && !r.entry->value.name.empty() &&
                          r.entry->value.name[0] != L'\\';
        message->set_text(any_plugin ? L"" : L"Click on Rescan to scan for plugins!");
        message->imp().set_visible(!message->text().empty());
        list->relayout();
    }

    void toggle(const file_node* n)
    {
        if (!expanded.erase(n))
            expanded.insert(n);
        rebuild();
    }

    widget* make_row(int i)
    {
        auto* item = new gui_treeitem;
        if (i < 0 || i >= int(rows.size()))
            return item;
        const file_node* n = rows[std::size_t(i)].entry;
        const bool container = !n->children.empty();
        style_treeitem(item, item->expander(), item->name(), rows[std::size_t(i)].depth, container,
                       expanded.count(n) != 0);
        item->name()->set_text(n->value.title.empty() ? n->value.name : n->value.title);
        if (n->value.flags & fileinfo::file) {
            const std::wstring path = n->value.name;
            item->set_file(plugin_file_kind, path);
            item->name()->connect_double_clicked([this, path] { app->imp->load_plugin(path, true); });
        } else if (container) {
            item->name()->connect_clicked([this, n] { toggle(n); });
            item->expander()->connect_clicked([this, n] { toggle(n); });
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
    set_spacing(2);
    imp_->message = imp().add(style_label(new label, 5, L""));
    imp_->list = imp().add(style_view(new view, 1, false));
    set_flexible(imp_->list);
    auto* blank = imp_->list->header().imp().add(style_label(new label, 4, L""));
    apply_skin_painter(43, *blank);
    blank->set_width(3 * u);
    auto* title = imp_->list->header().imp().add(style_label(new label, 4, L"Directories and Files"));
    apply_skin_painter(43, *title);
    apply_skin_label_colours(7, *title);
    imp_->list->header().set_flexible(title);
    imp_->list->set_creator([this] { return unsigned(imp_->rows.size()); },
                            [this](int i) { return imp_->make_row(i); });
    imp_->rebuild();
}

gui_plugin_load::~gui_plugin_load() = default;

void gui_plugin_load::on_visible(bool now_visible)
{
    gear_imp* g = imp_->registry();
    if (!now_visible || !g)
        return;
    if (g->changed) {
        imp_->message->set_text(L"Scanning for plugins ...");
        imp_->message->imp().set_visible(true);
        if (dialog* d = get_dialog())
            d->imp().run_frame();
        instance_imp& a = *imp_->app->imp;
        a.set_busy(true);
        imp_->expanded.clear();
        g->scan_plugins(true, [](const std::wstring&) {});
        a.set_busy(false);
    }
    imp_->rebuild();
}

void gui_plugin_load::rebuild()
{
    imp_->rebuild();
}

view& gui_plugin_load::tree() const
{
    return *imp_->list;
}

int gui_plugin_load::row_count() const
{
    return int(imp_->rows.size());
}

} // namespace tessaro
