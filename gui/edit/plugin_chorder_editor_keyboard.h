// The chord generator's keyboard: 49 keys, two octaves down to two octaves up from the played note.
// A click adds an interval at 100 percent, dragging a set key up or down changes its percentage,
// a right click removes it.
#pragma once

#include "gui/toolkit/widget.h"

namespace tessaro
{

class plugin_chorder;

class plugin_chorder_editor_keyboard : public widget
{
  public:
    static constexpr int key_count = 49;
    static constexpr int key_pitch = 13;

    explicit plugin_chorder_editor_keyboard(plugin_chorder* chorder);
    ~plugin_chorder_editor_keyboard() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;

    // The key a drag changes, or -1 while no drag is under way.
    int drag_key() const { return drag_key_; }
    // The chord generator is going: the keyboard shows and edits nothing from now on.
    void forget_chorder() { chorder_ = nullptr; }

  private:
    plugin_chorder* chorder_;
    int drag_start_percent_ = 0;
    int drag_start_y_ = 0;
    // A key, not a place in the map: a chord choice or a program recall may replace the map
    // while the button is held.
    int drag_key_ = -1;
    unsigned painted_serial_ = 0;
};

} // namespace tessaro
