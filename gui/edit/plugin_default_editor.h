// The page of the built-in gain, filter and MIDI thru: the Parameters and Outputs tabs of the slot
// that hosts the component.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class plugin_imp;
class plugin_parameter_list;
class tabs;

class plugin_default_editor : public flexbar
{
  public:
    explicit plugin_default_editor(plugin_imp* slot);
    ~plugin_default_editor() override;

    // Makes the built-ins' create_editor build this page.
    static void install();

    void update(const change_kinds& kinds) override;
    // Re-lays out both lists.
    void refresh();
    void select_tab(int n);
    int shown_tab() const;

    plugin_parameter_list& lists() const { return *lists_; }

  private:
    std::unique_ptr<plugin_parameter_list> lists_;
    flexbar* head_bar = nullptr;
    tabs* pages = nullptr;
};

} // namespace tessaro
