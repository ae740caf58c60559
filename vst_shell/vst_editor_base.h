// The plug-in side of a VST 2 editor: what the host's editor opcodes reach. It holds the effect it
// belongs to, the host's window while open, and the open flag; the defaults answer as a plug-in
// without an editor window.
#pragma once

#include "core/plugins/vst2.h"

namespace tessaro
{

class vst_effect_base;

class vst_editor_base
{
  public:
    explicit vst_editor_base(vst_effect_base* effect) : effect(effect) {}
    virtual ~vst_editor_base() = default;
    vst_editor_base(const vst_editor_base&) = delete;
    vst_editor_base& operator=(const vst_editor_base&) = delete;

    // The editor's rectangle; false when there is none.
    virtual bool get_rect(vst2::ERect** rect)
    {
        if (rect)
            *rect = nullptr;
        return false;
    }
    // The host's window, a system window id.
    virtual bool open(void* window)
    {
        system_window = window;
        opened = true;
        return false;
    }
    virtual void close()
    {
        system_window = nullptr;
        opened = false;
    }
    virtual void idle() {}
    bool is_open() const { return opened; }

  protected:
    vst_effect_base* effect;
    void* system_window = nullptr;
    bool opened = false;
};

} // namespace tessaro
