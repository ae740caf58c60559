// The record of a slot strip and its handlers.
#pragma once

#include "gui/toolkit/dragged_file.h"
#include "gui/toolkit/file_drop_target.h"
#include "gui/toolkit/label.h"

#include <functional>
#include <string>
#include <vector>

namespace tessaro
{

class gui_plugin;
class image;
class instance;
class plugin_imp;
class track_imp;

// The page of the main window that shows the browser.
inline constexpr int browser_page = 0;

class gui_plugin_imp
{
  public:
    // The strip's name label: draws the program or error line under the name and takes drops, of
    // widgets and of files from other programs.
    class name_label : public label, public file_drop_target
    {
      public:
        explicit name_label(gui_plugin_imp* strip) : strip(strip) {}
        void paint(canvas& c) override;
        bool can_drop(widget* source, point at, bool copy) override;
        void drop(widget* source, point at, bool copy) override;
        bool take_files(const std::vector<std::wstring>& paths) override;

        gui_plugin_imp* strip;
    };

    gui_plugin_imp(gui_plugin* owner, instance* app);

    // Shows slot n of the current track.
    void set_slot(int n);

    // Handlers.
    void select();
    void slot_menu();
    void toggle_bypass();
    void toggle_editor();
    void show_editor_page();
    void browse_slot();

    // Drops: what a dragged widget may do here, and doing it.
    bool accepts(widget* source) const;
    void drop_widget(widget* source);
    void drop_file(const dragged_file_info& file);
    // A file from another program: slot files, plug-in libraries and this plug-in's programs.
    bool take_file(const std::wstring& path);
    // Loads the plug-in (a registry path or a built-in name) into this slot; false when it failed,
    // which a box says.
    bool load_plugin(const std::wstring& path);

    // The text under the name: the current program's name or number, or the slot's error.
    std::wstring second_line() const;

    gui_plugin* owner;
    instance* app;
    image* editor_button = nullptr;
    image* menu_button = nullptr;
    name_label* name = nullptr;
    int slot_index = -1;
    track_imp* track = nullptr;
    plugin_imp* slot = nullptr;

  private:
    void load_slot_file(const std::wstring& path);
    void apply_program_file(const std::wstring& path);
    void with_wait_cursor(const std::function<void()>& work);
};

} // namespace tessaro
