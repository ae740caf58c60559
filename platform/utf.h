#pragma once
// Conversions between the program's wide strings (UTF-32 wchar_t on Linux),
// UTF-8 (paths and narrow text) and UTF-16 (the code units archives store).
#include <cstdint>
#include <string>

namespace tessaro
{

std::string to_utf8(const std::wstring& text);
std::wstring from_utf8(const std::string& text);

// Characters above U+FFFF become surrogate pairs; lone surrogates are kept as
// they are, so that text read from an archive is written back unchanged.
std::u16string to_utf16(const std::wstring& text);
std::wstring from_utf16(const std::u16string& text);

} // namespace tessaro
