/*
 * Lists folders and scans folder trees into file_node trees. list_folder reads one folder with
 * stat, which follows links, and turns each entry into fileinfo flags. scan_folder builds a
 * scan_state and hands it to scan, which walks list_folder results and recurses into sub-folders.
 * The state carries the extension filter, the progress callback and the set of device/inode
 * identities already read. scan_folder puts the root's identity into that set before recursing, so
 * a link back to the root is not read again.
 */
#include "platform/file_system.h"
#include "platform/text.h"

#include "platform/utf.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaro
{

namespace
{

// Adds a slash only when the folder lacks one: "/" and "a" give "/a", while "/home" and "a" give
// "/home/a".
std::wstring join(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && folder.back() == L'/')
        return folder + name;
    return folder + L"/" + name;
}

// Both entries are flagged fixed_drive so that they count as containers. Home is added only when
// it is absolute, is an existing folder and is not "/" itself, which would repeat the root.
void list_drives(std::vector<fileinfo>& list)
{
    list.emplace_back(L"/", fileinfo::fixed_drive);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/' && std::string(home) != "/" && is_folder(from_native_path(home)))
        list.emplace_back(from_native_path(home), fileinfo::fixed_drive);
}

// Whole extensions of a filter such as ".mid.kar", lower-cased.
std::vector<std::wstring> filter_extensions(const std::wstring& filter)
{
    // Worked example for ".mid.kar": the first dot at 0 and the next at 4 give "mid"; the dot at 4
    // with no next dot gives "kar". Text before the first dot is ignored, and the empty piece
    // between two adjacent dots is dropped.
    std::vector<std::wstring> out;
    std::size_t start = filter.find(L'.');
    while (start != std::wstring::npos) {
        const std::size_t next = filter.find(L'.', start + 1);
        const std::wstring ext =
            filter.substr(start + 1, next == std::wstring::npos ? std::wstring::npos : next - start - 1);
        if (!ext.empty())
            out.push_back(to_lower(ext));
        start = next;
    }
    return out;
}

// One state object is shared by the whole recursion, so the visited set spans every branch.
struct scan_state {
    std::vector<std::wstring> extensions;
    bool any_extension = false;
    const scan_progress* progress = nullptr;
    // Folders already scanned, so that a link cycle or a folder linked twice is read once.
    std::set<file_identity> visited;
};

void report(const scan_state& state, const wchar_t* what, const std::wstring& full)
{
    // Does nothing when no progress function is set or when the std::function is empty.
    if (state.progress && *state.progress)
        (*state.progress)(what + full);
}

void scan(const std::wstring& path, file_node& parent, bool recursive, scan_state& state)
{
    std::vector<fileinfo> list;
    list_folder(path, list);
    for (fileinfo& entry : list) {
        const std::wstring full = join(path, entry.name);
        if (entry.is_container()) {
            if (!recursive)
                continue;
            file_identity id;
            // A folder is skipped when its identity cannot be read or when insert reports that it
            // was already visited.
            if (!identify_file(full, id) || !state.visited.insert(id).second)
                continue;
            // The child is added before recursing so that matches found below land under it. Its
            // name is the full path and its title is the plain entry name.
            file_node& child = parent.add_child(fileinfo(full, entry.flags, entry.name));
            report(state, L"Scanning directory: ", full);
            scan(full, child, true, state);
            // The child is still the parent's last child here, because the recursion only appends
            // to the child, so a folder with no matches is removed by its index.
            if (child.empty())
                parent.remove_child(parent.children.size() - 1);
        } else if (entry.flags & fileinfo::file) {
            const std::size_t dot = entry.name.rfind(L'.');
            // Names without a dot, or ending in one such as "song.", are skipped even when the
            // filter is empty.
            if (dot == std::wstring::npos || dot + 1 == entry.name.size())
                continue;
            const std::wstring ext = to_lower(entry.name.substr(dot + 1));
            if (!state.any_extension &&
                std::find(state.extensions.begin(), state.extensions.end(), ext) == state.extensions.end())
                continue;
            // For "Song.MID" the extension "mid" is matched and the node's title is "Song".
            parent.add_child(fileinfo(full, entry.flags, entry.name.substr(0, dot)));
            report(state, L"Scanning file: ", full);
        }
    }
}

} // namespace

bool file_exists(const std::wstring& path)
{
    struct stat st;
    // An empty path is rejected before stat is called.
    return !path.empty() && ::stat(to_native_path(path).c_str(), &st) == 0;
}

bool is_folder(const std::wstring& path)
{
    struct stat st;
    return !path.empty() && ::stat(to_native_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_file(const std::wstring& a, const std::wstring& b)
{
    file_identity x, y;
    return identify_file(a, x) && identify_file(b, y) && x == y;
}

bool identify_file(const std::wstring& path, file_identity& id)
{
    struct stat st;
    if (path.empty() || ::stat(to_native_path(path).c_str(), &st) != 0)
        return false;
    // stat follows links, so a link and its target get the same identity.
    id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return true;
}

void list_folder(const std::wstring& path, std::vector<fileinfo>& list)
{
    std::vector<fileinfo> previous;
    // The old content is kept aside so that it can be restored if opendir fails; on success it is
    // dropped.
    previous.swap(list);
    if (path.empty()) {
        list_drives(list);
    } else {
        const std::string folder = to_native_path(path);
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            list.swap(previous);
            return;
        }
        const int dir_fd = ::dirfd(dir);
        while (const dirent* e = ::readdir(dir)) {
            // Skips ".", ".." and every hidden name.
            if (e->d_name[0] == '.')
                continue;
            struct stat st;
            // Links are followed; a dangling link names nothing and is left out.
            if (::fstatat(dir_fd, e->d_name, &st, 0) != 0)
                continue;
            const std::wstring name = from_native_path(e->d_name);
            int flags = 0;
            if (S_ISDIR(st.st_mode)) {
                flags = fileinfo::folder;
            } else if (S_ISREG(st.st_mode)) {
                flags = fileinfo::file;
                // These two names, when empty, keep the file flag and also get the system flag.
                if (st.st_size == 0 && (name == L"AUTOEXEC.BAT" || name == L"CONFIG.SYS"))
                    flags |= fileinfo::system;
            } else {
                // Devices, pipes and sockets are neither files nor folders: opening a pipe would block.
                flags = fileinfo::system;
            }
            // The write check is made relative to the open folder and applies to folders as well
            // as files.
            if (::faccessat(dir_fd, e->d_name, W_OK, 0) != 0)
                flags |= fileinfo::read_only;
            list.emplace_back(name, flags);
        }
        ::closedir(dir);
    }
    // fileinfo_less puts drives and folders before files.
    std::sort(list.begin(), list.end(), fileinfo_less);
}

void scan_folder(const std::wstring& path, const std::wstring& filter, file_node& node, bool recursive,
                 const scan_progress& progress)
{
    // An empty path would list the drives and scan every disk.
    if (path.empty())
        return;
    scan_state state;
    state.extensions = filter_extensions(filter);
    // An empty filter turns off the extension check in scan.
    state.any_extension = filter.empty();
    state.progress = &progress;
    file_identity id;
    if (identify_file(path, id))
        state.visited.insert(id);
    scan(path, node, recursive, state);
}

void scan_folder_tree(const std::wstring& path, const std::wstring& filter, file_node& node,
                      const scan_progress& progress)
{
    // Setting the folder flag makes the node count as a container.
    node.value.flags |= fileinfo::folder;
    scan_folder(path, filter, node, true, progress);
}

} // namespace tessaro
