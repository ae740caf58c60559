// The slot editor page (page 7): shows the in-app editor page of the selected slot of the selected
// track, or a message when that slot has none. The slots own their pages; this page holds every
// loaded slot's page as a child without owning it, lets go of each before it is deleted, and lets
// go of all of them when it goes itself, so that a new main window can show them again.
#pragma once

#include "gui/toolkit/tabs.h"

#include <memory>

namespace tessaro
{

class instance;
class label;

class gui_plugin_editor : public tabs
{
  public:
    explicit gui_plugin_editor(instance* app);
    ~gui_plugin_editor() override;

    // Kind 1 gathers the slots' pages, kind 4 chooses the one shown.
    void update(const change_kinds& kinds) override;
    void refresh(bool gather, bool choose);

    // Makes the slots delete their pages through this page's deleter: a page first leaves every
    // slot editor page that holds it. Called again harmlessly.
    static void install_page_deleter();

    instance* app() const { return app_; }
    label& message() const { return *message_; }

  private:
    // The page is about to be deleted: it is no child of this page any more.
    void let_go(widget* page);

    instance* app_;
    label* message_ = nullptr;
};

} // namespace tessaro
