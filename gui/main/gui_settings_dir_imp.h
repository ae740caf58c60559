// The folder settings page's record: the working copy of the folder lists and their defaults, and
// the page's actions.
#pragma once

#include "app/settings.h"

#include <string>
#include <vector>

namespace tessaro
{

class filetree;
class gui_settings_dir;
class instance;
class label;
class view;
class widget;

class gui_settings_dir_imp
{
  public:
    gui_settings_dir_imp(gui_settings_dir* owner, instance* app);

    void select_kind(int k);
    // A click in the tree: the folder of that row becomes the one to assign.
    void remember_path(int row);
    // A double-click in the tree: appends the folder to the shown kind's working list.
    void assign_folder();
    // "Rename" or "Delete" of an assigned folder.
    void group_menu(int n);
    void rename_group(int n);
    void delete_group(int n);
    // Chooses entry n of the shown kind as its default, in the working copy.
    void set_default(int n);
    void apply();
    void cancel();
    // Enables Apply and Cancel exactly while the working copy differs from the settings.
    void compare();
    bool edited() const;

    gui_settings_dir* owner;
    instance* app;
    view* kind_list = nullptr;
    filetree* tree = nullptr;
    view* assigned_list = nullptr;
    label* apply_label = nullptr;
    label* cancel_label = nullptr;
    int shown_kind = 10;
    std::wstring folder_to_assign;
    std::vector<settings::folder_list_type> working;
    std::vector<int> working_defaults;

  private:
    void take_settings();
    widget* make_kind_row(int k);
    widget* make_tree_row(int row);
    widget* make_assigned_row(int n);
    settings::folder_list_type& shown_list() { return working[std::size_t(shown_kind)]; }
};

} // namespace tessaro
