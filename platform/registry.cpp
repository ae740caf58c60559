#include "platform/registry.h"

#include "platform/utf.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

namespace tessaro
{

namespace
{

std::mutex roots_mutex;
std::optional<std::vector<std::string>> root_override;

wchar_t ascii_lower(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool equal_no_case(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

std::vector<std::string> registry_roots()
{
    {
        std::lock_guard<std::mutex> guard(roots_mutex);
        if (root_override)
            return *root_override;
    }
    std::vector<std::string> roots{"/etc/xdg"};
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (config_home && config_home[0] == '/')
        roots.emplace_back(config_home);
    else if (home && home[0])
        roots.push_back(std::string(home) + "/.config");
    return roots;
}

std::wstring trim_blanks(const std::wstring& s)
{
    std::size_t first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    std::size_t last = s.find_last_not_of(L" \t");
    return s.substr(first, last - first + 1);
}

// Looks the name up in one key file; nullopt when the file or the name is missing.
std::optional<std::wstring> read_key_file(const std::string& path, const std::wstring& value_name)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.compare(0, 3, "\xef\xbb\xbf") == 0)
            line.erase(0, 3);
        first = false;
        // The last line may end without a newline; getline keeps all its characters.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (equal_no_case(trim_blanks(from_utf8(line.substr(0, eq))), value_name))
            // Values name folders: bytes that are not UTF-8 are kept (see from_native_path).
            return from_native_path(line.substr(eq + 1));
    }
    return std::nullopt;
}

} // namespace

// The machine file is read first and wins; the user's file only supplies values the machine file lacks.
std::wstring read_registry_string(const std::wstring& sub_key, const std::wstring& value_name)
{
    if (!equal_no_case(sub_key, L"Software\\Vandelmoor\\Tessaro") || value_name.empty())
        return {};
    for (const std::string& root : registry_roots()) {
        if (auto value = read_key_file(root + "/Vandelmoor/Tessaro.conf", value_name))
            return *value;
    }
    return {};
}

std::wstring registry_string(const std::wstring& sub_key, const std::wstring& value_name)
{
    return read_registry_string(sub_key, value_name);
}

void set_registry_roots(std::vector<std::string> roots)
{
    std::lock_guard<std::mutex> guard(roots_mutex);
    root_override = std::move(roots);
}

void reset_registry_roots()
{
    std::lock_guard<std::mutex> guard(roots_mutex);
    root_override.reset();
}

} // namespace tessaro
