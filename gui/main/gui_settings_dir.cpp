/*
 * Builds the folder settings page and keeps its working copy: for each folder kind, a list of
 * named folders plus the index of that kind's default. The constructor lays out Apply and Cancel,
 * the kind list, a folders-only tree and the assigned list, then copies the settings into the
 * working copy. A click in the tree sets folder_to_assign, and a double-click appends it to the
 * shown kind's list. Rename, delete and set_default edit that list in place. Every edit ends in
 * compare, which enables Apply and Cancel only while edited finds a difference; apply writes the
 * copy back and cancel re-reads it.
 */
#include "gui/main/gui_settings_dir.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/main/gui_settings_dir_imp.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// Sizes the working vectors and fixes the kind list's row count.
constexpr int kind_count = settings::folder_kind_count;

// The chosen entry as the settings keep it, or -1 when none is chosen.
int chosen_of(const std::vector<int>& chosen, const std::vector<settings::folder_list_type>& lists, int k)
{
    // A kind past the end of chosen, or any index outside that kind's list (negative ones
    // included), yields -1. For example, chosen {5} with a two-entry list gives -1, the same as no
    // default.
    const int c = k < int(chosen.size()) ? chosen[std::size_t(k)] : -1;
    return c >= 0 && c < int(lists[std::size_t(k)].size()) ? c : -1;
}

} // namespace

gui_settings_dir::gui_settings_dir(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_settings_dir_imp>(this, app))
{
}

gui_settings_dir::~gui_settings_dir() = default;

gui_settings_dir_imp::gui_settings_dir_imp(gui_settings_dir* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    // Every size on the page is a multiple of this skin unit.
    const int u = skin_unit();
    apply_skin_min_size(*owner);

    flexbar* top = owner->imp().add(new flexbar(bar_right));
    top->set_height(4 * u);
    top->set_spacing(1);
    apply_label = top->imp().add(style_label(new label, 9, L"Apply"));
    apply_label->connect_clicked([this] { apply(); });
    cancel_label = top->imp().add(style_label(new label, 9, L"Cancel"));
    cancel_label->connect_clicked([this] { cancel(); });

    owner->imp().add(style_image(new image, 6, 139));

    flexbar* lists = owner->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*lists);
    // The row of three lists takes whatever height the button bar and image leave.
    owner->set_flexible(lists);

    kind_list = lists->imp().add(make_headed_list({L"Type"}, {}));
    kind_list->set_width(23 * u);
    // The row count is always kind_count; make_kind_row builds each row on demand.
    kind_list->set_creator([] { return unsigned(kind_count); }, [this](int k) { return make_kind_row(k); });
    add_sash(*lists, kind_list);

    // The tree is rooted at the empty path and scanned from its root node before rebuild, so its
    // first level exists when the page first shows.
    tree = new filetree;
    style_view(tree, 1, false);
    tree->header().set_height(3 * u);
    label* tree_head = tree->header().imp().add(style_label(new label, 7, L"Available Directories"));
    apply_skin_painter(44, *tree_head);
    apply_skin_label_colours(5, *tree_head);
    tree->header().set_flexible(tree_head);
    lists->imp().add(tree);
    tree->set_width(40 * u);
    tree->set_flags(filetree::folders_only);
    tree->set_row_creator([this](int row) { return make_tree_row(row); });
    tree->set_root(L"");
    tree->scan(L"", tree->root_node());
    tree->set_flags(filetree::folders_only);
    tree->rebuild();
    add_sash(*lists, tree);

    // Two columns, with widths 3 and 0: the default marker and the folder entry.
    assigned_list = lists->imp().add(make_headed_list({L"", L"Assigned Directories"}, {3, 0}));
    // The row count follows shown_list, so it always reflects the working copy of the shown kind
    // rather than the applied settings.
    assigned_list->set_creator([this] { return unsigned(shown_list().size()); },
                               [this](int n) { return make_assigned_row(n); });
    lists->set_flexible(assigned_list);

    select_kind(10);
    take_settings();
    // Right after take_settings nothing differs, so this leaves Apply and Cancel disabled.
    compare();
}

void gui_settings_dir_imp::take_settings()
{
    const settings_imp& s = *app->imp->settings->imp;
    working = s.folder_lists;
    // Pads missing kinds with empty lists and drops extra ones, so shown_list and edited can index
    // any kind below kind_count.
    working.resize(kind_count);
    working_defaults = s.chosen_folders;
    // Kinds without a stored default start with entry 0.
    working_defaults.resize(kind_count, 0);
}

widget* gui_settings_dir_imp::make_kind_row(int k)
{
    label* row = style_label(new label, 11, constant_item(10, k));
    apply_skin_label_colours(4, *row);
    apply_skin_painter(40, *row);
    row->set_height(3 * skin_unit());
    // Only the row of shown_kind shows as selected; select_kind relayouts the list to move the
    // mark.
    row->set_selected(k == shown_kind);
    row->connect_clicked([this, k] { select_kind(k); });
    return row;
}

widget* gui_settings_dir_imp::make_tree_row(int r)
{
    const filetree::node* n = tree->row_node(r);
    flexbar* row = new flexbar(bar_right);
    image* expander = row->imp().add(new image);
    label* name = row->imp().add(new label);
    // An expander is offered for a container not yet scanned, which may have children, or for a
    // scanned one that has some. A scanned empty folder gets none.
    const bool children = n && n->entry.is_container() && (!n->scanned || !n->children.empty());
    style_treeitem(row, expander, name, n ? n->depth : 0, children, n && n->expanded);
    row->set_height(3 * skin_unit());
    name->set_text(n ? n->entry.name : std::wstring(L" "));
    // Highlights the row whose full path equals folder_to_assign; while that is empty, no row is
    // highlighted.
    name->set_selected(!folder_to_assign.empty() && tree->path_of(r) == folder_to_assign);
    name->connect_clicked([this, r] { remember_path(r); });
    name->connect_double_clicked([this, r] {
        remember_path(r);
        assign_folder();
    });
    if (children)
        expander->connect_clicked([this, r] { tree->toggle(r); });
    return row;
}

widget* gui_settings_dir_imp::make_assigned_row(int n)
{
    const int u = skin_unit();
    const settings::directory& entry = shown_list()[std::size_t(n)];
    flexbar* row = make_list_row();
    row->set_spacing(1);
    image* button = row->imp().add(style_image(new image, 0, 19));
    apply_skin_painter(49, *button);
    button->set_width(3 * u);
    // Only the row matching the normalised default is marked, so a stored index outside the list
    // marks no row.
    button->set_selected(n == chosen_of(working_defaults, working, shown_kind));
    button->connect_clicked([this, n] { set_default(n); });
    // Empty names and paths are shown as a single space.
    label* name = row->imp().add(style_label(new label, 11, entry.name.empty() ? L" " : entry.name));
    apply_skin_label_colours(4, *name);
    apply_skin_painter(40, *name);
    name->set_width(12 * u);
    name->imp().set_flag(flag_right, true);
    name->connect_right_clicked([this, n] { group_menu(n); });
    label* path = row->imp().add(style_label(new label, 11, entry.path.empty() ? L" " : entry.path));
    apply_skin_label_colours(4, *path);
    apply_skin_painter(40, *path);
    path->imp().set_flag(flag_right, true);
    path->connect_right_clicked([this, n] { group_menu(n); });
    row->set_flexible(path);
    return row;
}

void gui_settings_dir_imp::select_kind(int k)
{
    if (k < 0 || k >= kind_count)
        return;
    shown_kind = k;
    kind_list->relayout();
    assigned_list->relayout();
}

void gui_settings_dir_imp::remember_path(int row)
{
    folder_to_assign = tree->path_of(row);
    // Relayout makes make_tree_row run again, moving the highlight to the new row.
    tree->relayout();
}

void gui_settings_dir_imp::assign_folder()
{
    if (folder_to_assign.empty())
        return;
    settings::folder_list_type& list = shown_list();
    // Duplicates are found by exact path string, so the same folder spelt differently is accepted.
    for (const settings::directory& d : list)
        if (d.path == folder_to_assign) {
            options_information(*owner, L"The directory has already been assigned!");
            return;
        }
    // The new entry's name is the last component of the folder path.
    list.push_back({path_file_name(folder_to_assign), folder_to_assign});
    compare();
}

void gui_settings_dir_imp::group_menu(int n)
{
    const int k = options_menu(*owner, {L"Rename", L"_Delete"});
    // Item 0 renames and item 1 deletes; any other return does nothing.
    if (k == 0)
        rename_group(n);
    else if (k == 1)
        delete_group(n);
}

void gui_settings_dir_imp::rename_group(int n)
{
    settings::folder_list_type& list = shown_list();
    if (n < 0 || n >= int(list.size()))
        return;
    const std::wstring text =
        ask_text_dialog(app->imp->box_owner(), L"Rename Group", list[std::size_t(n)].name, 1);
    // ask_text_dialog reports a cancelled dialog as the text "IDCANCEL".
    if (text == L"IDCANCEL")
        return;
    list[std::size_t(n)].name = text;
    compare();
}

void gui_settings_dir_imp::delete_group(int n)
{
    settings::folder_list_type& list = shown_list();
    if (n < 0 || n >= int(list.size()))
        return;
    list.erase(list.begin() + n);
    // When entries remain, the default goes back to the first one. When the list becomes empty the
    // old index stays, but chosen_of then treats it as no default.
    if (!list.empty())
        working_defaults[std::size_t(shown_kind)] = 0;
    compare();
}

void gui_settings_dir_imp::set_default(int n)
{
    if (n < 0 || n >= int(shown_list().size()))
        return;
    working_defaults[std::size_t(shown_kind)] = n;
    compare();
}

void gui_settings_dir_imp::apply()
{
    settings_imp& s = *app->imp->settings->imp;
    // Defaults are written before set_directories takes the lists.
    s.chosen_folders = working_defaults;
    s.set_directories(working);
    // The settings now equal the working copy, so compare disables both labels.
    compare();
}

void gui_settings_dir_imp::cancel()
{
    take_settings();
    compare();
}

bool gui_settings_dir_imp::edited() const
{
    const settings_imp& s = *app->imp->settings->imp;
    for (int k = 0; k < kind_count; ++k) {
        const settings::folder_list_type& applied = s.folder_lists[std::size_t(k)];
        // The lists are compared entry by entry, so a rename, reorder, addition or deletion counts
        // as an edit.
        if (working[std::size_t(k)] != applied)
            return true;
        // Defaults are compared after normalising. A working 5 and a stored -1 on a two-entry list
        // are both "none", so they are not an edit.
        if (chosen_of(working_defaults, working, k) != chosen_of(s.chosen_folders, s.folder_lists, k))
            return true;
    }
    return false;
}

void gui_settings_dir_imp::compare()
{
    const bool differs = edited();
    apply_label->set_enabled(differs);
    cancel_label->set_enabled(differs);
    // Relayouts the assigned list so added, removed or renamed rows and the default marker show.
    assigned_list->relayout();
}

} // namespace tessaro
