// The Render tab's record: its rows, its handlers and the run.
#pragma once

#include <functional>
#include <string>

namespace tessaro
{

class dragger;
class flexbar;
class gui_project_render;
class image;
class instance;
class label;
class sheet;

class gui_project_render_imp
{
  public:
    // The sample rates the menu offers.
    static constexpr int rate_count = 6;
    static const int rates[rate_count];

    gui_project_render_imp(gui_project_render* owner, instance* app);

    void refresh();
    void choose_format();
    void choose_sample_rate();
    void set_render_bars(int bars);
    void set_tail_bars(int bars);
    void toggle_render_to_tracks();
    void explore_render_folder();
    // "Start": runs the render on the GUI thread and reports how it ended.
    void render_project();

    gui_project_render* owner;
    instance* app;
    flexbar* buttons = nullptr;
    label* start = nullptr;
    sheet* rows = nullptr;
    label* destination = nullptr;
    label* format = nullptr;
    label* rate = nullptr;
    flexbar* bars_row = nullptr;
    flexbar* tail_row = nullptr;
    dragger* bars = nullptr;
    dragger* tail = nullptr;
    image* tracks_check = nullptr;
    // Called after each GUI frame the run drives with the "Start" label's text (for tests).
    std::function<void(const std::wstring&)> on_frame;

  private:
    flexbar* add_row(const wchar_t* caption);
    // One GUI frame of the main dialog, when there is one.
    void run_frame();
    void set_busy(bool busy);
    bool busy = false;
};

} // namespace tessaro
