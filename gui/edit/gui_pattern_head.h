// The clip editor's header row (mode, undo and redo, channel, snap, note length, velocity) and
// the edit commands with the clipboard they share.
#pragma once

#include "core/model/clip_clipboard.h"
#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class dragger;
class gui_pattern_imp;
class image;
class label;
class pattern_imp;

class gui_pattern_head : public flexbar
{
  public:
    explicit gui_pattern_head(gui_pattern_imp* frame);
    ~gui_pattern_head() override;

    void update(const change_kinds& kinds) override;
    void refresh();

    void set_mode(int mode);
    void channel_menu();
    void snap_menu();
    void length_menu();
    void view_menu();

    // With index < 0 asks for the item at the pointer; every item then runs as an edit.
    void edit_menu(int index);
    void run_command(int index);
    static std::vector<std::wstring> edit_items(int lane);

    // Selection commands (no undo step).
    void select_all_notes();
    void select_all_events();
    void deselect();
    void invert_selection();
    void select_notes_by_flags(int wanted);
    void select_controllers(bool all_lanes);
    void select_key(int key, bool selected);

    void copy();
    void cut();
    void paste();
    void quantize();
    void quantize_length();
    void clip_command(int n);
    void toggle_mute();
    void toggle_accent();
    void reduce_drummap(bool all);

    // Whether an event passes the channel filter.
    bool passes(const midi_event& e) const;

    gui_pattern_imp* frame;
    label* piano_label = nullptr;
    label* drum_label = nullptr;
    label* channel_label = nullptr;
    image* channel_filter = nullptr;
    image* undo_button = nullptr;
    image* redo_button = nullptr;
    label* snap_label = nullptr;
    label* length_label = nullptr;
    label* drag_label = nullptr;
    dragger* velocity = nullptr;
    clip_clipboard clipboard;
};

} // namespace tessaro
