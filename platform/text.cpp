/*
 * Small text helpers: printf into fixed buffers, path splitting that takes slash and backslash
 * alike, name cleaning by replacing characters, note names, splitting and lower-casing. The path
 * functions build on last_separator and extension_dot, so a dot only marks an extension when it
 * comes after the last separator.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace tessaro
{

namespace
{

constexpr std::size_t format_buffer_size = 1024;

std::size_t last_separator(const std::wstring& path)
{
    return path.find_last_of(L"/\\");
}

// Position of the extension's dot, or npos when the last dot is not in the file name.
std::size_t extension_dot(const std::wstring& path)
{
    std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return dot;
    std::size_t sep = last_separator(path);
    // Example: in "a.b/c" the dot is at 1 and the separator at 3, so there is no extension; "d/.x"
    // has extension "x" and an empty stem.
    if (sep != std::wstring::npos && dot < sep)
        return std::wstring::npos;
    return dot;
}

std::wstring replace_chars(const std::wstring& text, const wchar_t* chars, wchar_t by)
{
    std::wstring out = text;
    // wcschr also finds the terminating null of chars, so without the second test embedded null
    // characters would be replaced too.
    for (wchar_t& c : out)
        if (std::wcschr(chars, c) && c != L'\0')
            c = by;
    return out;
}

} // namespace

std::string format_string(const char* format, ...)
{
    char buffer[format_buffer_size];
    va_list args;
    va_start(args, format);
    // n is the length the whole output would have had, not what fits; it is negative on an
    // encoding error.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return {};
    // Example: 1500 characters of output give n = 1500, but only 1023 characters and the
    // terminator are in the buffer.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), format_buffer_size - 1));
}

std::wstring format_wstring(const wchar_t* format, ...)
{
    wchar_t buffer[format_buffer_size];
    buffer[0] = L'\0';
    va_list args;
    va_start(args, format);
    std::vswprintf(buffer, format_buffer_size, format, args);
    va_end(args);
    // On overflow vswprintf returns -1 but leaves the cut, terminated text in the buffer.
    buffer[format_buffer_size - 1] = L'\0';
    return std::wstring(buffer, std::wcslen(buffer));
}

const std::wstring& path_separator()
{
    static const std::wstring separator = L"/";
    return separator;
}

std::wstring path_folder(const std::wstring& path)
{
    std::size_t sep = last_separator(path);
    // Example: "a/b/c.txt" gives "a/b"; "/x" and a name without separator both give an empty
    // folder.
    return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

std::wstring path_file_name(const std::wstring& path)
{
    std::size_t sep = last_separator(path);
    return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring path_without_extension(const std::wstring& path)
{
    std::size_t dot = extension_dot(path);
    return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring path_stem(const std::wstring& path)
{
    // Only the last dot counts: "a/b.tar.gz" gives "b.tar".
    return path_without_extension(path_file_name(path));
}

std::wstring path_extension(const std::wstring& path)
{
    std::size_t dot = extension_dot(path);
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
}

std::wstring make_file_name(const std::wstring& text)
{
    return replace_chars(text, L"\"*/:<>\\|", L'-');
}

std::wstring make_safe_name(const std::wstring& text)
{
    return replace_chars(text, L"\"*./:<>\\|", L'_');
}

std::wstring note_to_text(int n)
{
    static const wchar_t names[] = L"C C#D D#E F F#G G#A A#B ";
    static const wchar_t octaves[] = L"-2-10 1 2 3 4 5 6 7 8 ";
    // The mask keeps negative numbers in range too: -1 becomes 127, which reads "G 8 ".
    int note = n & 0x7f;
    std::wstring text;
    // Two characters per table entry: for n = 61, 61 % 12 = 1 picks "C#" and 61 / 12 = 5 picks "3
    // ", giving "C#3 ".
    text.append(names + (note % 12) * 2, 2);
    text.append(octaves + (note / 12) * 2, 2);
    return text;
}

std::vector<std::wstring> split_text(const std::wstring& text, const std::wstring& separator)
{
    std::vector<std::wstring> pieces;
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t found = text.find(separator, start);
        if (found == std::wstring::npos)
            break;
        pieces.push_back(text.substr(start, found - start));
        // The search resumes after the separator, so "a,,b" split at "," gives "a", "" and "b",
        // and a trailing separator leaves a final empty piece.
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::wstring strip_menu_prefix(const std::wstring& item)
{
    // The null test stops wcschr from matching its own terminator when the item starts with a null
    // character.
    if (!item.empty() && std::wcschr(L"~_*#", item[0]) && item[0] != L'\0')
        return item.substr(1);
    return item;
}

std::wstring strip_menu_markup(const std::wstring& item)
{
    return strip_menu_prefix(item);
}

std::wstring to_lower(std::wstring text)
{
    // For characters outside ASCII, towlower follows the C library's current locale.
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(wint_t(c)));
    return text;
}

} // namespace tessaro
