// The track setup page's record: its tabs, file bars and controls, and the handlers that write the
// current track. It holds no model state: refresh() reads the track anew.
#pragma once

#include "gui/toolkit/label.h"

#include <array>
#include <string>
#include <vector>

namespace tessaro
{

class bar;
class dragger;
class drummap;
class flexbar;
class groove;
class gui_track_setup;
class image;
class instance;
class sheet;
class tabs;
class track_imp;
class view;
class widget;

class gui_track_setup_imp
{
  public:
    // The name column of a drum map row: dropping one name on another exchanges the two keys.
    class drummap_label : public label
    {
      public:
        drummap_label(gui_track_setup_imp* page, int key) : page(page), key(key) {}
        bool can_drop(widget* source, point at, bool copy) override;
        void drop(widget* source, point at, bool copy) override;

        gui_track_setup_imp* page;
        int key;
    };

    // The dragged groove fields, in the order of the groove tab's rows.
    static constexpr int groove_dragger_count = 19;
    // The groove fields chosen from option lists, and the switches.
    static constexpr int groove_list_count = 5;
    static constexpr int groove_switch_count = 3;

    gui_track_setup_imp(gui_track_setup* owner, instance* app);

    void select_tab(int n);
    int selected_tab() const { return tab_index; }
    void refresh();

    // Audio/MIDI tab.
    void choose_audio_input_port();
    void choose_audio_output_port();
    void choose_midi_input_port();
    void choose_midi_output_port();
    void choose_input_channel();
    void choose_recall_channel();
    void choose_merge_track();
    void choose_clip_mode();
    void toggle_play_only_selected_clip();
    void toggle_exclude_from_global_state();
    void toggle_lock_clip_remote();
    void set_fade_inertia(int position);
    // The text of audio port p (0..15) of a direction, and of a MIDI port's device ("" when none).
    std::wstring audio_port_text(bool input, int p) const;
    std::wstring midi_port_text(bool input, int p) const;
    // The stereo pairs the host gives in a direction.
    int host_pairs(bool input) const;
    // The items the merge menu offers for the track with index k.
    std::vector<std::wstring> merge_items(int k) const;

    // Groove tab.
    void choose_groove_list(int n);
    void toggle_groove_switch(int n);
    void set_groove_value(int n, int value);

    // Drum map tab.
    widget* build_drum_row(int k);
    void play_key(int k, bool on);
    void choose_key_out(int k);
    void choose_key_channel(int k);
    void toggle_show(int k);
    void toggle_mute(int k);
    void set_key_velocity(int k, int value);
    void rename_key(int k);
    void swap_keys(int a, int b);

    // File buttons.
    void browse_groove();
    void load_groove();
    void save_groove();
    void save_groove_as();
    void reset_groove();
    void browse_drummap();
    void load_drummap();
    void save_drummap();
    void save_drummap_as();
    void reset_drummap();
    void reset_drummap_gm();
    void reduce_drummap();

    gui_track_setup* owner;
    instance* app;
    flexbar* tab_bar = nullptr;
    std::array<label*, 3> tab_captions{};
    tabs* pages = nullptr;
    sheet* audio_midi = nullptr;
    sheet* groove_sheet = nullptr;
    flexbar* drum_page = nullptr;
    view* drum_list = nullptr;
    flexbar* empty_file_bar = nullptr;
    flexbar* groove_file_bar = nullptr;
    label* groove_file_name = nullptr;
    flexbar* drum_file_bar = nullptr;
    label* drum_file_name = nullptr;
    track_imp* track = nullptr;

    label* audio_input = nullptr;
    label* audio_output = nullptr;
    dragger* fade_inertia = nullptr;
    label* midi_input = nullptr;
    label* midi_output = nullptr;
    label* input_channel = nullptr;
    label* merge = nullptr;
    label* recall_channel = nullptr;
    label* clip_mode = nullptr;
    image* exclude_global = nullptr;
    image* only_selected = nullptr;
    image* lock_remote = nullptr;

    std::array<dragger*, groove_dragger_count> groove_draggers{};
    std::array<label*, groove_list_count> groove_lists{};
    std::array<image*, groove_switch_count> groove_switches{};

    // The note and channel each Play button started, so that its release ends that note.
    struct sounding_key {
        bool on = false;
        track_imp* target = nullptr;
        int note = 0;
        int channel = 0;
    };
    std::array<sounding_key, 128> sounding{};
    // A refresh came while a Play button was held; the drum list is rebuilt at its release.
    bool drum_rebuild_waiting = false;
    void end_key(sounding_key& held);
    void end_held_keys();
    bool any_key_held() const;

  private:
    track_imp& current_track() const;
    groove& track_groove() const;
    drummap& track_drummap() const;
    void build_audio_midi();
    void build_groove();
    void build_drum_page();
    void build_file_bars(bar& root);
    void refresh_audio_midi();
    void refresh_groove();
    void post_track_change();
    void choose_audio_port(bool input);
    void choose_midi_port(bool input);
    // Yes on the "Warning" question over the main window.
    bool ask_warning(const std::wstring& question);
    void report_failure(const std::wstring& text);
    bool load_groove_file(const std::wstring& path);
    bool load_drummap_file(const std::wstring& path);
    void save_groove_to(const std::wstring& path);
    void save_drummap_to(const std::wstring& path);
    std::wstring start_folder(const std::wstring& own_path, int folder_kind) const;

    int tab_index = -1;
};

} // namespace tessaro
