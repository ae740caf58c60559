// The Notes tab's record: the text sheet, the songlist view and their handlers.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

class gui_project_info;
class instance;
class sheet;
class songlist;
class view;
class widget;

// One line of the notes as the markup shows it: its label style, text and the space (pixels)
// before it (unless it is the first line) and after it.
struct info_line {
    int style = 18;
    std::wstring text;
    int space_before = 0;
    int space_after = 0;
};

// The markup of one line: "1#", "2#", "3#" headings, "4#"/"b#" emphasis, "u#"/">#" bullets.
info_line parse_info_line(const std::wstring& line);

class gui_project_info_imp
{
  public:
    gui_project_info_imp(gui_project_info* owner, instance* app);

    // The tab's refresh: the songlist rows, the open project's row in view and the text.
    void format_info_text();
    void edit_notes();
    void open_songlist_entry(int i);
    void browse_songlist();
    void load_tutorials();
    int songlist_row_count() const { return 128; }
    widget* make_songlist_row(int i);
    // The lines the text shows for the open project (its notes, its name and info, or a welcome).
    std::vector<std::wstring> info_lines() const;

    gui_project_info* owner;
    instance* app;
    sheet* text = nullptr;
    view* list = nullptr;
    // The notes as last formatted.
    std::wstring formatted_notes;

  private:
    songlist& songs() const;
    void songlist_loaded(const std::wstring& file);
};

} // namespace tessaro
