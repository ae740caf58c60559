// One file type's pane of the librarian page: its four keyword lists, then the page of the mode
// (ranked search results, the info text to classify, or the statistics).
#pragma once

#include "app/manager.h"
#include "gui/toolkit/dragged_file.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/label.h"

#include <array>
#include <string>
#include <vector>

namespace tessaro
{

class gui_manager_imp;
class gui_manager_sub_wordlist;
class instance;
class tabs;
class view;

class gui_manager_sub_filetype : public flexbar
{
  public:
    // A result's name: dragged onto track strips, slot strips and the programs page it stands for
    // its file.
    class name_label : public label, public dragged_file
    {
      public:
        name_label(int type, std::wstring path, std::wstring plugin)
            : type_(type), path_(std::move(path)), plugin_(std::move(plugin))
        {
        }
        dragged_file_info dragged() const override { return {type_, path_, plugin_, true}; }

      private:
        int type_;
        std::wstring path_;
        std::wstring plugin_;
    };

    gui_manager_sub_filetype(gui_manager_imp& page, int type);
    ~gui_manager_sub_filetype() override;

    void refresh();
    // Searches the selected words of the four lists; an empty selection empties the results.
    void search();
    // Reloads the keyword lists (their selections are lost) and empties the results.
    void reset_search();
    unsigned result_count() const;
    widget* make_result_row(int i);
    void select_result(int i);
    void open_result(int i);

    gui_manager_imp& page;
    const int type;
    instance* app;
    std::array<gui_manager_sub_wordlist*, 4> lists{};
    tabs* mode_tabs = nullptr;
    view* results_view = nullptr;
    label* result_info = nullptr;
    label* classify_text = nullptr;
    label* statistics_text = nullptr;
    std::vector<manager::search_hit> results;
    int selected = -1;
    bool has_file = false;
    int rank_width = 0;
};

} // namespace tessaro
