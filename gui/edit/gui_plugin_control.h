// The control sliders page (page 5): a row per loaded slot of the selected track with its eight
// control sliders. A slider assigned to a parameter on the parameter pages drives it and shows the
// plug-in's own text of its value; the caption under it is the assignment's name, renamed here.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class instance;
class label;
class slider;

class gui_plugin_control : public flexbar
{
  public:
    explicit gui_plugin_control(instance* app);
    ~gui_plugin_control() override;

    // Kinds 4, 5, 18 and 20 refresh the rows from the selected track.
    void update(const change_kinds& kinds) override;
    void refresh();
    // Asks for the caption of slider c of slot r.
    void rename(int r, int c);

    instance* app() const { return app_; }

    widget& row(int r) const;
    slider& cell_slider(int r, int c) const;
    label& caption(int r, int c) const;
    label& message() const;

  private:
    struct gui_plugin_control_imp;
    instance* app_;
    std::unique_ptr<gui_plugin_control_imp> imp_;
};

} // namespace tessaro
