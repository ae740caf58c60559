// The global options page's record and its actions.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tessaro
{

class dragger;
class gui_options_global;
class image;
class instance;
class label;
class sheet;

class gui_options_global_imp
{
  public:
    static constexpr int box_count = 13;
    // The option bit of each check box, in the order the page shows them.
    static constexpr std::array<int, box_count> box_bits = {8, 14, 0, 1, 3, 5, 2, 4, 6, 10, 11, 12, 7};

    gui_options_global_imp(gui_options_global* owner, instance* app);

    // Shows every control from the settings; stored values are clamped to the lists they index.
    void refresh();
    void track_channel_menu();
    void recall_channel_menu();
    void clip_snap_menu();
    void set_clip_length(int bars);
    void set_record_length(int bars);
    // The skin folders under the data folder's "GUI" that hold a "bgr_normal.png".
    std::vector<std::wstring> skin_styles() const;
    void style_menu();
    void font_menu();
    // Box n (0 to 12): inverts it, then sets or clears its bit.
    void toggle_option(int n);

    gui_options_global* owner;
    instance* app;
    sheet* sections = nullptr;
    label* track_channel = nullptr;
    label* recall_channel = nullptr;
    dragger* clip_length = nullptr;
    dragger* record_length = nullptr;
    label* clip_snap = nullptr;
    label* graphics = nullptr;
    label* fonts = nullptr;
    std::array<image*, box_count> boxes{};
    std::vector<std::wstring> font_names;
};

} // namespace tessaro
