// Text formatting and path texts shared by the whole program.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

// Both results are cut at 1023 characters; longer output never overruns the buffer.
std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Wide printf: "%ls" takes a wide argument, "%s" a narrow one.
std::wstring format_wstring(const wchar_t* format, ...);

// The separator used to join paths: "/".
const std::wstring& path_separator();

// Splitting accepts "/" and "\\" alike, since songlists and archives written elsewhere hold "\\".
std::wstring path_folder(const std::wstring& path);
std::wstring path_file_name(const std::wstring& path);
std::wstring path_without_extension(const std::wstring& path);
std::wstring path_stem(const std::wstring& path);
std::wstring path_extension(const std::wstring& path);

// Replaces " * / : < > \ | by "-"; "?" is kept.
std::wstring make_file_name(const std::wstring& text);
// Replaces " * . / : < > \ | by "_", so the result can also serve as an extension.
std::wstring make_safe_name(const std::wstring& text);

// Four characters: note name then octave, e.g. "C#-2", "C 3 "; n is taken modulo 128.
std::wstring note_to_text(int n);

// Pieces between separators, empty pieces kept; an empty separator gives the text as one piece.
std::vector<std::wstring> split_text(const std::wstring& text, const std::wstring& separator);
// The item without its first character when that is a menu prefix ("~", "_", "*" or "#").
std::wstring strip_menu_markup(const std::wstring& item);

// Lower case, character by character, as the C library's towlower gives it.
std::wstring to_lower(std::wstring text);

// Removes a leading popup-menu prefix ("~", "_", "*" or "#").
std::wstring strip_menu_prefix(const std::wstring& item);

} // namespace tessaro
