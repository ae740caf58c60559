// The file picker the browser shows once per file kind: the folder groups of one settings folder
// kind on the left, the chosen group's folder as a filtered, expandable file tree on the right. A
// double click on a file calls the load handler; file rows drag out with their kind and path.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <functional>
#include <memory>
#include <string>

namespace tessaro
{

class filetree;
class instance;
class view;

// False for the answer of a cancelled text dialog, "IDCANCEL". An empty answer is accepted: the
// dialogs to which it means nothing check for it themselves.
bool is_dialog_accepted(const std::wstring& text);

class gui_file : public flexbar
{
  public:
    using handler = std::function<void(const std::wstring& path)>;

    explicit gui_file(instance* app);
    ~gui_file() override;

    void update(const change_kinds& kinds) override;

    // Lists the groups of the settings folder kind and selects its chosen one.
    void set_folder_kind(int kind);
    int folder_kind() const;
    // Extensions with their dots, as the file tree takes them; a new one rescans the tree.
    void set_filter(const std::wstring& filter);
    void set_load_handler(handler h);
    void set_save_handler(handler h);
    void set_reset_handler(handler h);
    // Reads the tree again from disk.
    void rescan();

    // Group i (clamped to the list) becomes the chosen one and its folder the tree's root.
    void select_group(int i);
    // The load handler with the path of a visible tree row.
    void open_row(int row);

    view& group_list() const;
    filetree& tree() const;

  private:
    struct gui_file_imp;
    std::unique_ptr<gui_file_imp> imp_;
};

} // namespace tessaro
