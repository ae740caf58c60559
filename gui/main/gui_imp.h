// The main window's binder: builds the root view and the main dialog, installs the dialog's
// handlers and title, and tells the application object that a GUI exists.
#pragma once

#include <memory>

namespace tessaro
{

class dialog;
class gui_root;
class instance;

class gui_imp
{
  public:
    // plugin_build: the close handler always agrees (no save prompt).
    gui_imp(void* owner, instance* app, bool plugin_build = false);
    ~gui_imp();
    gui_imp(const gui_imp&) = delete;
    gui_imp& operator=(const gui_imp&) = delete;

    void* owner;
    instance* app;
    gui_root* root = nullptr;
    dialog* main = nullptr;
};

} // namespace tessaro
