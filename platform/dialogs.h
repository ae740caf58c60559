// The modal questions outside the skinned widgets: message boxes, file and folder dialogs and text
// input. File, folder and text dialogs run zenity with an argument vector (never a shell) while the
// program's windows keep painting; message boxes are our own windows. With the dialog script active
// nothing is shown (platform/dialog_script.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

enum message_box_kind : int { box_information, box_error, box_yes_no, box_yes_no_cancel };

// Returns 1 for OK or Yes, 0 for No, 2 for Cancel. owner_window may be 0. Without a display the
// text goes to stderr and the answer is OK, No or Cancel. An information or error box over a window
// in another program's frame (the plug-in's editor) does not wait: it is left open, kept by that
// window, and the answer is OK at once; questions wait for their answer everywhere.
int show_message_box(uintptr_t owner_window, const std::wstring& caption, const std::wstring& text,
                     message_box_kind kind);

class message_box;

// The same box without waiting for an answer (box_information or box_error): shown over the owner
// window, it goes when its own events answer it, served by whoever pumps the display's events; the
// caller keeps it and deletes it once answered. Null when nothing is left open: the dialog script
// records it, and without a display the text goes to stderr.
std::unique_ptr<message_box> open_message_box(uintptr_t owner_window, const std::wstring& caption,
                                              const std::wstring& text, message_box_kind kind);

// Empty when cancelled. The filter holds "name|pattern" pairs joined by "|" (patterns of one name
// joined by ";"); its length is not limited. A saved name without extension gets the default one.
std::wstring ask_open_file_dialog(const std::wstring& folder, const std::wstring& title,
                                  const std::wstring& filter, const std::wstring& extension);
std::wstring ask_save_file_dialog(const std::wstring& folder, const std::wstring& title,
                                  const std::wstring& filter, const std::wstring& extension,
                                  const std::wstring& file_name);
// The folder chooser, titled with folder_dialog_title. A text that says what the folder is for
// shows first, in a box of its own whose Cancel ends the choice (the chooser has no room for it).
bool ask_folder_dialog(uintptr_t owner_window, const std::wstring& start, const std::wstring& text,
                       std::wstring& path);
inline constexpr const wchar_t* folder_dialog_title = L"Select Folder";
// Dialog 1: one line; 2: several lines. A cancel gives "IDCANCEL". owner_window may be 0.
std::wstring ask_text_dialog(uintptr_t owner_window, const std::wstring& title, const std::wstring& text,
                             int dialog);

// The GTK theme the dialogs run with so that they match the dark window: "Adwaita-dark" when a
// theme folder holds it, else GTK 3's built-in "Adwaita:dark" when GTK 3 is installed, else empty.
std::string dark_gtk_theme();
// The environment a dialog runs with: the given one plus GTK_THEME=dark_theme, unless it names a
// theme of its own or dark_theme is empty.
std::vector<std::string> dialog_environment(const std::vector<std::string>& environment,
                                            const std::string& dark_theme);

// The argument vector of a file dialog (for tests of the quoting-free form).
std::vector<std::string> file_dialog_arguments(bool save, const std::wstring& folder,
                                               const std::wstring& title, const std::wstring& filter,
                                               const std::wstring& file_name);

} // namespace tessaro
