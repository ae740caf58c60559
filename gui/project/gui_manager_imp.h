// The librarian page's record: the type tabs, the mode buttons, Save, Rebuild, the name of the
// current object, the info button and the five file-type panes.
#pragma once

#include "app/manager.h"
#include "platform/utf.h"

#include <array>
#include <string>
#include <vector>

namespace tessaro
{

class dialog;
class gui_manager;
class gui_manager_sub_filetype;
class image;
class instance;
class label;
class manager;
class tabs;

class gui_manager_imp
{
  public:
    enum modes : int { search_mode = 0, classify_mode = 1, setup_mode = 2 };

    gui_manager_imp(gui_manager* owner, instance* app);
    ~gui_manager_imp();
    gui_manager_imp(const gui_manager_imp&) = delete;
    gui_manager_imp& operator=(const gui_manager_imp&) = delete;

    // Shows the type's pane and makes it the librarian's type and the File menu's kind.
    void select_type(int type);
    void set_mode(int mode);
    void refresh();
    // Asks whether to save the project first, then re-indexes the current type from its folders;
    // the project is reset.
    void rebuild_database();
    void edit_info();

    // The current object of a type: its file, info text and keywords (null without one).
    std::wstring current_path(int type) const;
    std::wstring* current_info(int type) const;
    wide_set* current_keywords(int type) const;

    gui_manager_sub_filetype& pane(int type) const { return *panes[std::size_t(type)]; }
    tessaro::manager& librarian() const;
    dialog* main_dialog() const;
    bool ctrl_held() const;

    gui_manager* owner;
    instance* app;
    int type = 0;
    int mode = search_mode;
    std::array<label*, manager::filetype_count> type_tabs{};
    label* search_button = nullptr;
    label* classify_button = nullptr;
    label* save_button = nullptr;
    label* setup_button = nullptr;
    label* rebuild_button = nullptr;
    label* name_label = nullptr;
    image* info_button = nullptr;
    tabs* pane_tabs = nullptr;
    std::array<gui_manager_sub_filetype*, manager::filetype_count> panes{};

  private:
    void build();
    // Step 2 of the rebuild: false when the rebuild is to stop (cancelled or the save failed).
    bool save_before_rebuild();
    void report(const std::wstring& caption, const std::wstring& text, bool error) const;
};

// The type's view slot 1 value of the main window, or -1 without one.
int librarian_view_type(const instance* app);

} // namespace tessaro
