// The songlist page's record, its row labels and its actions.
#pragma once

#include "gui/toolkit/label.h"

#include <string>

namespace tessaro
{

class gui_options_songlist;
class instance;
class songlist;
class view;

class gui_options_songlist_imp
{
  public:
    // The name or folder label of one row: dropping another row's name on it swaps the entries.
    class project_label : public label
    {
      public:
        project_label(gui_options_songlist_imp* page, int index) : page(page), index(index) {}
        bool can_drop(widget* source, point at, bool copy) override;
        void drop(widget* source, point at, bool copy) override;

        gui_options_songlist_imp* page;
        int index;
    };

    gui_options_songlist_imp(gui_options_songlist* owner, instance* app);

    songlist& songs() const;
    // The channel value, the list, and the open project's row scrolled into view.
    void refresh();
    void channel_menu();
    void entry_menu(int i);
    void open_entry(int i);
    void browse();
    void load();
    void save();
    void save_as();
    void reset();
    // Loads a songlist file, then rebases a tutorials list onto this machine's Projects folder.
    void load_file(const std::wstring& file);
    // The entry is set and its file can be read.
    bool entry_exists(int i) const;

    gui_options_songlist* owner;
    instance* app;
    label* channel_value = nullptr;
    view* list = nullptr;

  private:
    widget* create_row(int i);
    std::wstring dialog_folder() const;
    void entries_changed();
};

} // namespace tessaro
