// The text/uri-list of files dropped on a window.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

// The local paths of the list's file URIs, percent-decoded; comments, other schemes and files of
// other hosts are skipped.
std::vector<std::wstring> parse_uri_list(const std::string& list);

} // namespace tessaro
