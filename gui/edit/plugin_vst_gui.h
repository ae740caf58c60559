// The in-app page of a hosted VST 2 plug-in: its programs with the preset and bank commands, and
// the Parameters and Outputs tabs of its slot.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class plugin_vst;
class plugin_vst_gui_imp;

class plugin_vst_gui : public flexbar
{
  public:
    explicit plugin_vst_gui(plugin_vst* plugin);
    ~plugin_vst_gui() override;

    // Makes plugin_vst::create_editor build this page.
    static void install();

    void update(const change_kinds& kinds) override;

    plugin_vst_gui_imp& page() const { return *imp_; }

  private:
    std::unique_ptr<plugin_vst_gui_imp> imp_;
};

} // namespace tessaro
