// The track states page's record and its handlers.
#pragma once

#include "gui/project/state_rows.h"

namespace tessaro
{

class gui_track_scenes;
class instance;
class label;
class project_imp;
class tabs;
class track_imp;
class view;
class widget;

class gui_track_scenes_imp
{
  public:
    static constexpr int row_count = 128;
    // Pages of the tabs widget.
    static constexpr int global_tab = 0;
    static constexpr int track_tab = 1;

    gui_track_scenes_imp(gui_track_scenes* owner, instance* app);

    // Rebinds the shown track (Track tab), scrolls to the current state and rebuilds the rows;
    // waits while a drag from the shown list is under way or a row handler runs.
    void refresh();
    void show_tab(int k);
    void open_remote_tab(int k);
    int shown_tab() const;

    widget* create_scene_row(int n);
    widget* create_snapshot_row(int n);

    void select_scene(int n);
    void step_scene(int d);
    void store_scene(int n);
    void lock_scene(int n);
    void scene_menu(int n);
    void select_snapshot(int n);
    void step_snapshot(int d);
    void store_snapshot(int n);
    void lock_snapshot(int n);
    void snapshot_menu(int n);
    // A name label of the same list dropped on row n.
    void drop_scene(int from, int n);
    void drop_snapshot(int from, int n);

    project_imp* project() const;

    gui_track_scenes* owner;
    instance* app;
    track_imp* shown_track = nullptr;
    label* global_caption = nullptr;
    label* track_caption = nullptr;
    tabs* pages = nullptr;
    view* scene_list = nullptr;
    view* snapshot_list = nullptr;
    deferred_rows scene_rows;
    deferred_rows snapshot_rows;

  private:
    void build();
    void rebuild();
    // The menu of rows: 0 Rename, 1 Reset, -1 none.
    int row_menu(bool used);
};

} // namespace tessaro
