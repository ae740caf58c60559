// The chord generator's in-app editor page: a title, the interval keyboard and the list of the
// ready-made chords; clicking a chord's name loads it.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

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

    // Makes the chord generator's create_editor build this page, and the slots delete their pages.
    // A page whose chord generator goes on another thread than the GUI's (a song loaded by the
    // worker) is let go of at once and deleted on the GUI thread.
    static void install();

    // The chord generator goes before the page: the page forgets it and draws nothing of it.
    void let_go();

    plugin_chorder_editor_keyboard& keyboard() const { return *keyboard_; }
    view& chord_list() const { return *list_; }

  private:
    static void dispose(widget* page);

    plugin_chorder* chorder_;
    // Expires with the page, so that a deletion left for the GUI thread skips a page already gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    flexbar* title_ = nullptr;
    plugin_chorder_editor_keyboard* keyboard_ = nullptr;
    view* list_ = nullptr;
};

} // namespace tessaro
