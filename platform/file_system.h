// Small services over the file system: tests, folder listings and filtered folder scans.
#pragma once

#include "platform/fileinfo.h"
#include "platform/node.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaro
{

using file_node = node<fileinfo>;
// Receives "Scanning directory: ..." and "Scanning file: ..." while a scan runs.
using scan_progress = std::function<void(const std::wstring&)>;

// True when the path names an existing entry (links are followed).
bool file_exists(const std::wstring& path);
// True when the path names an existing folder (links are followed).
bool is_folder(const std::wstring& path);
// True when both paths name the same existing entry (links are followed).
bool same_file(const std::wstring& a, const std::wstring& b);

// What tells two entries apart however they are reached: the device and inode number.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const file_identity&) const = default;
};
// The identity of the entry the path names (links are followed); false when it does not exist.
bool identify_file(const std::wstring& path, file_identity& id);

// Replaces the list by the folder's entries in listing order; names beginning with "."
// are left out. Names that are not valid UTF-8 are read reversibly (see from_native_path). An empty path
// lists the drives: "/" and the user's home folder. When the folder cannot be read the list keeps its earlier
// content.
void list_folder(const std::wstring& path, std::vector<fileinfo>& list);

// Adds the folder's files whose extension is one of the filter's (".mid", or several run
// together like ".mid.kar"; case does not matter; an empty filter takes every file that
// has an extension) as children of the node, named by full path and titled by name
// without extension. With recursive set, sub-folders become children holding their own
// matches; folders without matches are left out, and a folder reached again through a
// link is scanned only once.
void scan_folder(const std::wstring& path, const std::wstring& filter, file_node& node, bool recursive,
                 const scan_progress& progress);
// Flags the node as a folder and scans the path recursively below it.
void scan_folder_tree(const std::wstring& path, const std::wstring& filter, file_node& node,
                      const scan_progress& progress);

} // namespace tessaro
