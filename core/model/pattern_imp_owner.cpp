// The clip's road to the application object: settings defaults, folders, the
// librarian and the change kinds of the main window.
#include "core/model/pattern_imp.h"

namespace tessaro
{

int pattern_imp::default_clip_bars() const
{
    return 1;
}

int pattern_imp::default_clip_grid() const
{
    return 4;
}

std::wstring pattern_imp::clip_folder() const
{
    return {};
}

void pattern_imp::register_file() const {}

void pattern_imp::post(int) const {}

} // namespace tessaro
