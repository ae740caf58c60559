// The process-wide record of the standalone program's platform layer: the data folder, the program
// stem, the class name text, the cursor kind and the computer-keyboard piano; beside it the message
// loop, the modifier-key tests and the cursor setter.
#pragma once

#include "platform/geometry.h"

#include <array>
#include <bitset>
#include <string>

namespace tessaro
{

class globals
{
  public:
    // The one record, built on first use (its data folder search may show one error box).
    static globals& get();

    const std::wstring& class_name() const { return class_name_; }
    const std::wstring& program_path() const { return program_path_; }
    const std::wstring& program_stem() const { return program_stem_; }
    // The plug-in build: the program is the library the host loaded, not the host's executable.
    void set_program_path(const std::wstring& path);
    // Searched on first use (find_data_folder), so that code needing only the loop, cursor or
    // piano state never meets the search's error box. Quiet (the plug-in build, whose host may be a
    // scanner): no box; data_folder_problem() holds what it would have said.
    const std::wstring& data_folder(bool quiet = false);
    const std::wstring& data_folder_problem() const { return data_folder_problem_; }

    bool loop_running = false;
    // The last kind passed to set_cursor_shape; code that sets the arrow, wait or sizing cursor
    // itself stores it here too.
    int cursor_kind = 0;
    // The piano keys in note order from C, as key names of their physical positions; the positions
    // make the map independent of the keyboard layout (the key at the lower left of the letter block
    // always plays the low C).
    static const std::array<const char*, 25> piano_key_names;
    std::bitset<25> piano_key_state;

  private:
    globals();

    std::wstring class_name_;
    std::wstring program_path_;
    std::wstring program_stem_;
    std::wstring data_folder_;
    std::wstring data_folder_problem_;
    bool data_folder_known_ = false;
};

// The data-folder chain for a program at that path: the registry value "path", else the first line
// of "Tessaro.ini" beside the program, else "Tessaro" beside the program's folder. When none exists
// an error box says so (or, given problem, a text naming every place looked at goes there and no box
// is shown) and the last candidate is returned.
std::wstring find_data_folder(const std::wstring& program_path, std::wstring* problem = nullptr);

bool is_control_down();
bool is_shift_down();
bool is_alt_down();

// While one lives, the three queries above answer with the modifiers of the key event being
// handled: by the time a busy program handles a key, its modifiers may be up again.
class key_event_modifiers
{
  public:
    key_event_modifiers(bool control, bool shift, bool alt);
    ~key_event_modifiers();
    key_event_modifiers(const key_event_modifiers&) = delete;
    key_event_modifiers& operator=(const key_event_modifiers&) = delete;

    const bool control, shift, alt;

  private:
    const key_event_modifiers* outer_;
};

// Kinds: 0 arrow, 1 wait, 2 hand, 3 four-way, 4 west-east, 5 north-south, 6 cross, 7 up arrow,
// 8 "NODRAG", 9 "MOVE", 10 "COPY". Other values are only stored.
void set_cursor_shape(int kind);
// Shows the cursor of that kind without storing the kind (the drag cursors of a widget drag).
void show_cursor_shape(int kind);

// The screen's size in pixels; 0 by 0 without a display.
size screen_size();

// Reads the 25 piano keys into the caller's set; true when any changed since the last poll.
bool poll_note_keys(std::bitset<25>& keys);

// Opens the connection to the display when it is not open yet; whether there is one.
bool open_display();

// Closes the connection to the display, if one is open, and gives the process its previous X error
// handler back. For the plug-in library when its host unloads it: neither may outlive the library.
void close_display();

// Runs until a top-level window of the program is destroyed. Returns at once when no top-level
// window is shown or the loop already runs.
void run_message_loop();

} // namespace tessaro
