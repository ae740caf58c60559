// The chord generator's in-app editor page: a title, the interval keyboard and the list of the
// ready-made chords; clicking a chord's name loads it.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class plugin_chorder;
class plugin_chorder_editor_keyboard;
class view;

class plugin_chorder_editor : public flexbar
{
  public:
    explicit plugin_chorder_editor(plugin_chorder* chorder);
    ~plugin_chorder_editor() override;

    // Makes the chord generator's create_editor build this page.
    static void install();

    plugin_chorder_editor_keyboard& keyboard() const { return *keyboard_; }
    view& chord_list() const { return *list_; }

  private:
    plugin_chorder* chorder_;
    flexbar* title_ = nullptr;
    plugin_chorder_editor_keyboard* keyboard_ = nullptr;
    view* list_ = nullptr;
};

} // namespace tessaro
