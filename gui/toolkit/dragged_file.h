// What a dragged widget that stands for a file tells the widgets it is dropped on: the browser's
// file rows and the librarian's file labels derive from it. Kinds are the folder kinds of the
// settings (0 projects, 1 tracks, 2 slots, 3 programs, 4 clips, 9 plug-ins, ...).
#pragma once

#include "gui/toolkit/widget.h"

#include <string>

namespace tessaro
{

struct dragged_file_info {
    int kind = -1;
    std::wstring path;
    // Programs in the librarian: the plug-in they were saved with (its file name or stem).
    std::wstring plugin;
    // A label of the librarian rather than a file row.
    bool librarian = false;
};

class dragged_file
{
  public:
    virtual ~dragged_file() = default;
    virtual dragged_file_info dragged() const = 0;
};

// The file a dragged widget stands for, or kind -1 when it stands for none.
inline dragged_file_info dragged_file_of(const widget* source)
{
    const auto* file = dynamic_cast<const dragged_file*>(source);
    return file ? file->dragged() : dragged_file_info{};
}

} // namespace tessaro
