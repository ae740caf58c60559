// The programs page's record and its handlers.
#pragma once

#include "platform/utf.h"

#include <set>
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
class program_imp;
class view;
class widget;
class window;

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
    // Asks for a bank name and writes the stored programs into the bank folder; with none stored it
    // says so instead.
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

// One program archive of a bank: its text made under the project lock, written after it is left.
struct program_bank_file {
    std::wstring target;
    std::string bytes;
    std::wstring info;
    wide_set keywords;
    // The stored program the file was made from (its path is set once written), or null.
    program_imp* program = nullptr;
};

// The name the list shows for program i: its own, or its number ("001" for program 0).
std::wstring shown_program_name(const program_imp* p, int i);

// Adds the file of program p under the name in the folder to files: what a path cannot hold in a
// name becomes "-" or "_", and a name that would give a file already taken (in any case) gets
// " (2)", " (3)" and so on. False when the program could not be written into text.
bool add_program_bank_file(program_imp& p, const std::wstring& name, const std::wstring& folder,
                           std::set<std::wstring>& taken, std::vector<program_bank_file>& files,
                           program_imp* source);
// Writes the files (each through a temporary file) and records them with the librarian. Returns
// the number written.
int write_program_bank(instance* app, const plugin_imp& slot, std::vector<program_bank_file>& files);

// Writes each stored program of the slot into the folder (which must exist), one file per program
// under the name the list shows: names that would give the same file get " (2)", " (3)" and so
// on. The programs are copied under the project lock and written after it is left. Returns the
// number of files written; wanted, when given, receives the number of files that were to be
// written.
int save_program_bank(instance* app, plugin_imp& slot, const std::wstring& folder, int* wanted = nullptr);

// The bank folder, made one level deep when missing. False when it is not there afterwards.
bool make_program_bank_folder(const std::wstring& folder);
// Tells the user, in a box of the window (or of the screen without one), that the bank folder
// could not be made or how many of the programs were not written; nothing when all were.
void report_program_bank(window* owner, const std::wstring& folder, bool folder_made, int wanted,
                         int written);

// The programs folder's bank folder for a bank name typed by the user and the slot's plug-in.
std::wstring program_bank_folder(const std::wstring& programs_folder, const std::wstring& bank,
                                 const std::wstring& plugin_name);

} // namespace tessaro
