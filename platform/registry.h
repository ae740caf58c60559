// String values of the machine's configuration, read from key files in place of the registry.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

// Values of HKLM "Software\Vandelmoor\Tessaro" (the key name compares without case) live in
// "<root>/Vandelmoor/Tessaro.conf" as lines name=value. A missing key, file or value reads as empty.
std::wstring read_registry_string(const std::wstring& sub_key, const std::wstring& value_name);
std::wstring registry_string(const std::wstring& sub_key, const std::wstring& value_name);

// Replaces the folders searched for key files, in lookup order (for tests).
void set_registry_roots(std::vector<std::string> roots);
// Back to the system folders: /etc/xdg, then $XDG_CONFIG_HOME (default $HOME/.config).
void reset_registry_roots();

} // namespace tessaro
