// One keyword column of a librarian pane: its words select search terms (Search), toggle the
// current object's keywords (Classify) or are deleted, moved and added (Setup).
#pragma once

#include "gui/toolkit/flexbar.h"
#include "platform/utf.h"

#include <string>
#include <vector>

namespace tessaro
{

class gui_manager_sub_filetype;
class image;
class instance;
class label;
class view;

class gui_manager_sub_wordlist : public flexbar
{
  public:
    gui_manager_sub_wordlist(gui_manager_sub_filetype& pane, int column);
    ~gui_manager_sub_wordlist() override;

    void refresh();
    void reload();
    unsigned word_count() const;
    widget* make_word_row(int i);
    void click_word(int i);
    void word_menu(int i);
    void add_menu();
    void add_keywords();
    void change_title();

    gui_manager_sub_filetype& pane;
    const int column;
    instance* app;
    label* head = nullptr;
    image* add_button = nullptr;
    view* words_view = nullptr;
    std::vector<std::wstring> words;
    std::vector<bool> selected;
    // The keywords of the pane type's current object; null when it has none.
    wide_set* keywords = nullptr;
};

} // namespace tessaro
