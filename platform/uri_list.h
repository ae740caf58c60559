// The text/uri-list of files dropped on a window.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

// The local paths of the list's file URIs, percent-decoded; comments, other schemes and files of
// other hosts are skipped.
std::vector<std::wstring> parse_uri_list(const std::string& list);
// The text/uri-list of local paths: "file://" URIs, percent-encoded, each line ending in CR LF.
std::string make_uri_list(const std::vector<std::wstring>& paths);

} // namespace tessaro
