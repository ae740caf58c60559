// A widget that takes files dropped onto it from another program derives from this; the dialog
// offers it the files dropped over it (or over one of its children) before its drop handler.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

class file_drop_target
{
  public:
    virtual ~file_drop_target() = default;
    // True when the widget took the files; otherwise the dialog's drop handler gets them.
    virtual bool take_files(const std::vector<std::wstring>& paths) = 0;
};

} // namespace tessaro
