// The programs page's record and its handlers.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

class dialog;
class gui_plugin_programs;
class image;
class instance;
class label;
class plugin_imp;
class view;
class widget;

class gui_plugin_programs_imp
{
  public:
    static constexpr int row_count = 128;

    gui_plugin_programs_imp(gui_plugin_programs* owner, instance* app);

    // Takes the current track's selected slot again and shows it.
    void refresh();
    widget* make_row(int i);

    void select_program(int i);
    void step_program(int step);
    void store_program(int i);
    void toggle_lock(int i);
    void program_menu(int i);
    void page_menu();
    // Asks for a bank name and writes the stored, named programs into the bank folder.
    void save_all_programs();
    void set_loading(int i);

    // Drops onto the name label of program t.
    bool can_drop(const widget* source, int t) const;
    void drop(const widget* source, int t);

    bool ctrl_held() const;
    dialog* main_dialog() const;

    gui_plugin_programs* owner;
    instance* app;
    plugin_imp* slot = nullptr;
    label* header = nullptr;
    image* menu_button = nullptr;
    view* list = nullptr;
    int loading = -1;

  private:
    void build();
    // Selects program i as the lock toggle does before its lock step: recalled unless Ctrl is held.
    void select_for_edit(int i);
};

// Writes each stored program of the slot that has a name into the folder (which must exist),
// one file per program: names that would give the same file get " (2)", " (3)" and so on. The
// programs are copied under the project lock and written after it is left. Returns the number of
// files written.
int save_program_bank(instance* app, plugin_imp& slot, const std::wstring& folder);

// The programs folder's bank folder for a bank name typed by the user and the slot's plug-in.
std::wstring program_bank_folder(const std::wstring& programs_folder, const std::wstring& bank,
                                 const std::wstring& plugin_name);

} // namespace tessaro
