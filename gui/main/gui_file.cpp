/*
 * Builds the file page of one folder kind: a list of directory groups read from the settings
 * beside a file tree rooted at the chosen group. Choosing a group stores the choice in the
 * settings and re-roots the tree, reading it again only when the tree flags a rescan.
 * Double-clicking a file passes its path to the load handler, and clicking a folder's name or
 * expander toggles it. set_folder_kind reloads the groups and selects the stored choice again, and
 * update does the same on a folder change.
 */
#include "gui/main/gui_file.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "gui/main/gui_treeitem.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/fileinfo.h"
#include "platform/text.h"

#include <algorithm>

namespace tessaro
{

// Text dialogs answer IDCANCEL on cancel; any other text, empty included, counts as accepted.
bool is_dialog_accepted(const std::wstring& text)
{
    return text != L"IDCANCEL";
}

struct gui_file::gui_file_imp {
    gui_file* owner = nullptr;
    instance* app = nullptr;
    int folder_kind = -1;
    handler save_handler;
    handler load_handler;
    handler reset_handler;
    view* groups_view = nullptr;
    filetree* tree = nullptr;
    std::wstring group_path;
    settings::folder_list_type groups;

    settings_imp* folders() const
    {
        return app && app->imp && app->imp->settings ? app->imp->settings->imp.get() : nullptr;
    }

    // -1 without settings or for a kind outside the settings' chosen folders.
    int chosen_group() const
    {
        const settings_imp* s = folders();
        if (!s || folder_kind < 0 || folder_kind >= int(s->chosen_folders.size()))
            return -1;
        return s->chosen_folders[std::size_t(folder_kind)];
    }

    // The rescan_needed flag is cleared after scanning, so select_group does not read the tree
    // again until it is set once more.
    void read_tree()
    {
        tree->scan(tree->root_path(), tree->root_node());
        tree->rebuild();
        tree->set_flags(tree->flags() & ~filetree::rescan_needed);
    }

    void select_group(int i)
    {
        // A kind without groups has nothing to select: the tree keeps its root.
        if (!groups.empty()) {
            // The index is clamped into the list: 5 with three groups selects group 2, and -1
            // selects group 0.
            i = std::clamp(i, 0, int(groups.size()) - 1);
            group_path = groups[std::size_t(i)].path;
            if (settings_imp* s = folders())
                s->choose_folder(i, folder_kind);
            tree->set_root(group_path);
            if (tree->flags() & filetree::rescan_needed)
                read_tree();
        }
        // The group list is relaid out even without groups, so the row selection marks are
        // rebuilt.
        groups_view->relayout();
    }

    widget* make_group_row(int i)
    {
        // Rows past the list get an empty name.
        auto* l = style_label(new label, 11, i < int(groups.size()) ? groups[std::size_t(i)].name : L"");
        apply_skin_painter(40, *l);
        apply_skin_label_colours(4, *l);
        l->connect_clicked([this, i] { select_group(i); });
        l->set_selected(i == chosen_group());
        return l;
    }

    widget* make_file_row(int r)
    {
        const filetree::node* n = tree->row_node(r);
        auto* row = new gui_treeitem;
        // A row without a node stays empty, with no style and no handlers.
        if (!n)
            return row;
        const bool container = n->entry.is_container();
        style_treeitem(row, row->expander(), row->name(), n->depth, container, n->expanded);
        row->name()->set_text(path_stem(n->entry.name));
        row->name()->set_selected(false);
        // Files open on a double click and folders toggle on a single click; entries of any other
        // kind get no handler.
        if (n->entry.flags & fileinfo::file) {
            row->set_file(folder_kind, tree->path_of(r));
            row->name()->connect_double_clicked([this, r] { open_row(r); });
        } else if (container) {
            row->name()->connect_clicked([this, r] { tree->toggle(r); });
            row->expander()->connect_clicked([this, r] { tree->toggle(r); });
        }
        return row;
    }

    void open_row(int r)
    {
        const std::wstring path = tree->path_of(r);
        if (load_handler && !path.empty())
            load_handler(path);
    }

    void build()
    {
        const int u = skin_unit();
        owner->set_min_size(3 * u, 3 * u);
        owner->set_arrangement(bar_down);
        owner->set_spacing(2);
        auto* row = owner->imp().add(new flexbar(bar_right));
        row->set_min_size(3 * u, 3 * u);
        owner->set_flexible(row);

        groups_view = row->imp().add(style_view(new view, 1, false));
        groups_view->set_width(32 * u);
        groups_view->set_max_size(108 * u, 0);
        auto* head = groups_view->header().imp().add(style_label(new label, 4, L"Directory Groups"));
        apply_skin_painter(43, *head);
        apply_skin_label_colours(7, *head);
        groups_view->header().set_flexible(head);
        // The row count follows the groups list, so a relayout after set_folder_kind shows the new
        // groups.
        groups_view->set_creator([this] { return unsigned(groups.size()); },
                                 [this](int i) { return make_group_row(i); });

        auto* handle = row->imp().add(style_sash(new sash, 0));
        handle->set_target(groups_view);
        handle->set_relayout(row);
        // The sash resizes the group list from its right edge and relays out the row holding both
        // lists.
        handle->set_edge(sash_right);

        tree = row->imp().add(new filetree);
        style_view(tree, 1, false);
        row->set_flexible(tree);
        auto* blank = tree->header().imp().add(style_label(new label, 4, L""));
        apply_skin_painter(43, *blank);
        blank->set_width(3 * u);
        auto* title = tree->header().imp().add(style_label(new label, 4, L"Directories and Files"));
        apply_skin_painter(43, *title);
        apply_skin_label_colours(7, *title);
        tree->header().set_flexible(title);
        tree->set_row_creator([this](int r) { return make_file_row(r); });
        // Until a folder kind is set the tree shows the drives.
        read_tree();
    }
};

gui_file::gui_file(instance* app) : flexbar(bar_down), imp_(std::make_unique<gui_file_imp>())
{
    imp_->owner = this;
    imp_->app = app;
    imp_->build();
}

gui_file::~gui_file() = default;

void gui_file::update(const change_kinds& kinds)
{
    // A folder change reloads the groups and takes precedence; a files change only relays out the
    // group list.
    if (kinds.size() > change_folders && kinds[change_folders])
        set_folder_kind(imp_->folder_kind);
    else if (kinds.size() > change_files && kinds[change_files])
        imp_->groups_view->relayout();
}

void gui_file::set_folder_kind(int kind)
{
    imp_->folder_kind = kind;
    imp_->groups.clear();
    const settings* s = imp_->app && imp_->app->imp ? imp_->app->imp->settings.get() : nullptr;
    // A kind outside the settings' range leaves the groups empty, and select_group then keeps the
    // tree's root.
    if (s && kind >= 0 && kind < settings::folder_kind_count)
        imp_->groups = s->folder_list(kind);
    // Without a stored choice, -1 becomes 0 and the first group is selected.
    imp_->select_group(std::max(imp_->chosen_group(), 0));
}

int gui_file::folder_kind() const
{
    return imp_->folder_kind;
}

void gui_file::set_filter(const std::wstring& filter)
{
    filetree& t = *imp_->tree;
    // Setting the same filter again does not read the tree; a new filter reads it at once.
    if (filter == t.filter())
        return;
    t.set_filter(filter);
    imp_->read_tree();
}

void gui_file::set_load_handler(handler h)
{
    imp_->load_handler = std::move(h);
}

void gui_file::set_save_handler(handler h)
{
    imp_->save_handler = std::move(h);
}

void gui_file::set_reset_handler(handler h)
{
    imp_->reset_handler = std::move(h);
}

void gui_file::rescan()
{
    imp_->read_tree();
}

void gui_file::select_group(int i)
{
    imp_->select_group(i);
}

void gui_file::open_row(int row)
{
    imp_->open_row(row);
}

view& gui_file::group_list() const
{
    return *imp_->groups_view;
}

filetree& gui_file::tree() const
{
    return *imp_->tree;
}

} // namespace tessaro
