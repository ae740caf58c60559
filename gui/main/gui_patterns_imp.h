// The clips page's record and its operations; the rows, menus and drops all act on the track shown,
// which is the project's current track at the last refresh.
#pragma once

#include "gui/toolkit/label.h"

#include <functional>
#include <string>

namespace tessaro
{

class gui_patterns;
class image;
class instance;
class instance_imp;
class track_imp;
class view;
class widget;

// The busy cursor for the length of a command of the page.
struct busy_scope {
    instance_imp& a;
    explicit busy_scope(instance_imp& app);
    ~busy_scope();
};

class gui_patterns_imp
{
  public:
    // The row's name: a drag source (copying when Ctrl is held as the drag starts) and a drop
    // target for other rows and for file rows.
    class name_label : public label
    {
      public:
        name_label(gui_patterns_imp* page, int clip);
        bool can_drop(widget* source, point at, bool copy) override;
        void drop(widget* source, point at, bool copy) override;

        gui_patterns_imp* page;
        int clip;
    };

    // Reads the file kind and path of a file row dragged from another page (the browser's tree or
    // the librarian); false for any other widget. Installed by the pages that make such rows.
    using file_row_reader = std::function<bool(widget* row, int& kind, std::wstring& path)>;
    static void set_file_row_reader(file_row_reader reader);

    gui_patterns_imp(gui_patterns* owner, instance* app);
    ~gui_patterns_imp();
    gui_patterns_imp(const gui_patterns_imp&) = delete;
    gui_patterns_imp& operator=(const gui_patterns_imp&) = delete;

    void refresh();
    widget* create_row(int i);
    void select_clip(int i);
    void step_clip(int delta);
    void toggle_file_kind();
    // Holding a switch: on when pressed, off when released; nothing for a clip that is switched on.
    void launch_clip(int i, bool on);
    // Ctrl makes clip i the only one switched on; without it a clip with events flips its switch.
    void toggle_switch(int i, bool ctrl);
    // File kinds 1 (track), 4 (clip) and 11 (MIDI file); merge adds a MIDI file's events.
    void drop_file(int i, int kind, const std::wstring& path, bool merge);
    void load_track_clips(const std::wstring& path);
    void step_track(int delta);
    void choose_track();

    // Menus (in gui_patterns_menus.cpp).
    void page_menu();
    void clip_menu(int i);
    void reset_all();
    void set_length_of_all();
    // Writes every clip with events into a chosen folder as clip archives or MIDI files; the
    // number of files written.
    int save_all(bool midi);

    gui_patterns* owner;
    instance* app;
    track_imp* track = nullptr;
    view* list = nullptr;
    label* heading = nullptr;
};

} // namespace tessaro
