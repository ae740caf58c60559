// The browser's "Plugins" page: the plug-in registry's folders with their plug-in files and the
// built-in components as an expandable tree. A double click loads a plug-in; its rows drag out
// with the plug-in file kind and the path or built-in name. The rows follow every rescan of the
// registry, wherever it was started.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class instance;
class label;
class view;

class gui_plugin_load : public flexbar
{
  public:
    explicit gui_plugin_load(instance* app);
    ~gui_plugin_load() override;

    // Becoming visible rescans the plug-in folders when the registry asks for it.
    void on_visible(bool now_visible) override;
    // A registry rescanned elsewhere (the slot menu) shows at the next change delivered.
    void update(const change_kinds& kinds) override;

    // Rebuilds the rows from the registry's tree.
    void rebuild();
    view& tree() const;
    int row_count() const;
    // Tab 0: the message (the hint, or the scan's progress); tab 1: the tree.
    label& message() const;
    int shown_tab() const;

  private:
    struct gui_plugin_load_imp;
    std::unique_ptr<gui_plugin_load_imp> imp_;
};

} // namespace tessaro
