#pragma once
// Conversions between the program's wide strings (UTF-32 wchar_t on Linux),
// UTF-8 (paths and narrow text) and UTF-16 (the code units archives store),
// and the order in which stored sets and maps of wide strings are kept.
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace tessaro
{

// Text: malformed UTF-8 becomes U+FFFD, and characters UTF-8 cannot carry (lone
// surrogates) are written as U+FFFD.
std::string to_utf8(const std::wstring& text);
std::wstring from_utf8(const std::string& text);

// File names: Linux names are bytes, not always UTF-8. Each byte of a malformed
// sequence becomes U+DC80 + (byte - 0x80) and goes back to the same byte, so every
// name read from the file system names that same file again and two names never
// read as one. Such a character shows as U+FFFD wherever the name is shown as text.
std::string to_native_path(const std::wstring& path);
std::wstring from_native_path(const std::string& path);

// Characters above U+FFFF become surrogate pairs; lone surrogates are kept as
// they are, so that text read from an archive is written back unchanged.
std::u16string to_utf16(const std::wstring& text);
std::wstring from_utf16(const std::u16string& text);

// Orders wide strings by their UTF-16 code units, the order in which files written with
// UTF-16 strings keep their sets and maps: U+10000 and above sort before U+E000..U+FFFF.
struct utf16_less {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// Every set or map of wide strings that is stored in a file uses this order, so that a
// file read and written again keeps its bytes.
using wide_set = std::set<std::wstring, utf16_less>;
template <class T> using wide_map = std::map<std::wstring, T, utf16_less>;

} // namespace tessaro
