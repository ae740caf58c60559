// The Surface tab's record: the channel row and the eight transport note rows.
#pragma once

#include <array>

namespace tessaro
{

class gui_project_options;
class instance;
class label;
class sheet;

class gui_project_options_imp
{
  public:
    static constexpr int function_count = 8;
    // The surface's note index of each row, top to bottom.
    static const int row_notes[function_count];

    gui_project_options_imp(gui_project_options* owner, instance* app);

    void refresh();
    void choose_remote_channel();
    // The menu of row n (0 Start/Stop ... 7 Clip On/Off).
    void choose_note(int n);

    gui_project_options* owner;
    instance* app;
    sheet* rows = nullptr;
    label* channel = nullptr;
    std::array<label*, function_count> notes{};

  private:
    void changed();
};

} // namespace tessaro
