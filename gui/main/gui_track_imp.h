// The record of a track strip: its widgets, the shown track and the handlers bound to them.
#pragma once

#include "gui/toolkit/label.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaro
{

class flexbar;
class gui_track;
class image;
class instance;
class meter;
class slider;
class tabs;
class track_imp;
struct dragged_file_info;

class gui_track_imp
{
  public:
    // The first line shows the track's name; paint adds the state or slot name below it. Other
    // strips' name labels and files dropped on it load into the strip's track.
    class name_label : public label
    {
      public:
        explicit name_label(gui_track_imp* strip) : owner_strip(strip) {}
        void paint(canvas& c) override;
        bool can_drop(widget* source, point at, bool copy) override;
        void drop(widget* source, point at, bool copy) override;

        gui_track_imp* owner_strip;
    };

    gui_track_imp(gui_track* owner, instance* app);
    gui_track_imp(const gui_track_imp&) = delete;
    gui_track_imp& operator=(const gui_track_imp&) = delete;

    // Shows track n (0..63) and refreshes every control from the model.
    void set_track(int n);

    // Handlers.
    void select();
    void open_menu();
    void toggle_editor_page();
    void volume_changed();
    void pan_changed();
    void toggle_on();
    void mute_clicked();
    void mute_exclusive();
    void solo_clicked();
    void solo_exclusive();
    void choose_send_target(int n);
    // Sets send n's target (-1 off, else a later track) as the target menu's choice does.
    void set_send_target(int n, int target);
    void send_changed(int n);
    void show_sends(bool on);
    void toggle_prepost();
    void toggle_thru();
    // Files dropped on the strip: track files load into its track, slot files into its first free
    // slot; true when one was taken.
    bool drop_files(const std::vector<std::wstring>& paths);
    // A file row of the browser or a file label of the librarian: track, slot and plug-in files.
    bool drop_file_row(const dragged_file_info& file);

    gui_track* owner;
    instance* app;
    name_label* name = nullptr;
    tabs* panel_switch = nullptr;
    flexbar* button_row = nullptr;
    flexbar* level_panel = nullptr;
    meter* level_meter = nullptr;
    slider* volume = nullptr;
    slider* pan = nullptr;
    image* menu_button = nullptr;
    image* mute_button = nullptr;
    image* solo_button = nullptr;
    flexbar* sends_panel = nullptr;
    std::array<slider*, 3> send_sliders{};
    std::array<label*, 3> target_labels{};
    image* show_sends_button = nullptr;
    image* prepost_button = nullptr;
    image* show_levels_button = nullptr;
    image* thru_button = nullptr;
    label* midi_label = nullptr;
    int32_t track_index = -1;
    track_imp* track = nullptr;

  private:
    void build();
    void set_flag_on_all(bool solo, bool exclusive);
    bool ctrl_held() const;
    void load_track_file(const std::wstring& path);
    void load_slot_file(const std::wstring& path);
    void load_plugin_file(const std::wstring& path);
};

} // namespace tessaro
