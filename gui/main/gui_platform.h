// The standalone program's platform: the devices of instance_platform_standalone, plus the skin
// and the main window's key state.
#pragma once

#include "app/instance_platform_standalone.h"

namespace tessaro
{

class gui_platform : public instance_platform_standalone
{
  public:
    using instance_platform_standalone::instance_platform_standalone;

    void load_skin(const std::wstring& skin_name, int font_style) override;
    bool main_window_visible() override;
    bool ctrl_held() override;
    // The main dialog's system window and its screen position, for the plug-in editor windows.
    uintptr_t main_window_id() override;
    point main_window_position() override;
};

} // namespace tessaro
