// The main window's root view: every page of the main window in its fixed frame, one shown at a
// time in the page area, with the window-wide keys, the piano and the close prompt.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class dialog;
class gui_root_imp;
class instance;

class gui_root : public flexbar
{
  public:
    explicit gui_root(instance* app);
    ~gui_root() override;

    void on_mouse(int kind, point at) override;
    bool on_key(const key_event& key) override;
    void on_key_state() override;
    void update(const change_kinds& kinds) override;

    void on_files_dropped(dialog& d, const std::vector<std::wstring>& paths);
    bool may_close(dialog& d);

    gui_root_imp& imp_root() { return *imp_; }

  private:
    std::unique_ptr<gui_root_imp> imp_;
};

} // namespace tessaro
