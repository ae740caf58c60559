/*
 * Keeps the songlist's 128 project paths behind entries_lock, so each accessor locks, checks the
 * index and copies or replaces one path, and an index outside 0..127 does nothing. Saving and
 * loading a file go through the archive helpers, and the file-level methods restore path when the
 * write or read fails. The body load reads into a separate vector, swaps it in, and then
 * normalizes the count and the channel. scan_tutorials redirects missing entries of the tutorials
 * list into its folder.
 */
#include "app/songlist.h"

#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

namespace tessaro
{

namespace
{

bool in_range(int index)
{
    return index >= 0 && index < songlist::entry_count;
}

} // namespace

songlist::songlist() : entries(entry_count) {}

void songlist::clear()
{
    // path is not covered by entries_lock; only the entries are cleared under the lock.
    path.clear();
    std::lock_guard hold(entries_lock);
    for (std::wstring& entry : entries)
        entry.clear();
}

void songlist::swap_entries(int a, int b)
{
    std::lock_guard hold(entries_lock);
    if (in_range(a) && in_range(b))
        std::swap(entries[std::size_t(a)], entries[std::size_t(b)]);
}

void songlist::set_entry(int index, const std::wstring& entry_path)
{
    std::lock_guard hold(entries_lock);
    if (in_range(index))
        entries[std::size_t(index)] = entry_path;
}

std::wstring songlist::get_entry(int index) const
{
    std::lock_guard hold(entries_lock);
    return in_range(index) ? entries[std::size_t(index)] : std::wstring();
}

bool songlist::is_empty() const
{
    std::lock_guard hold(entries_lock);
    return std::all_of(entries.begin(), entries.end(), [](const std::wstring& e) { return e.empty(); });
}

int songlist::find(const std::wstring& entry_path) const
{
    std::lock_guard hold(entries_lock);
    const auto it = std::find(entries.begin(), entries.end(), entry_path);
    return it == entries.end() ? -1 : int(it - entries.begin());
}

write_result songlist::save(const std::wstring& file)
{
    // Writing the body empties the path: a save that fails keeps the one the list had.
    const std::wstring kept = path;
    write_result result = write_archive_file(file, [&](oarchive& ar) { ar << *this; });
    path = result ? file : kept;
    return result;
}

bool songlist::load(const std::wstring& file, bool* newer)
{
    // The body load empties path on success, and a failed read restores the earlier path here.
    const std::wstring before = path;
    if (!read_archive_file(
            file, [&](iarchive& ar) { ar >> *this; }, newer)) {
        path = before;
        return false;
    }
    path = file;
    return true;
}

void songlist::save(oarchive& ar, unsigned) const
{
    std::lock_guard hold(entries_lock);
    ar << reserved_a << reserved_b << program_channel.get() << entries;
    // Leaves path empty so that save(file) sets it; path is mutable, which lets this const method
    // clear it.
    path.clear();
}

void songlist::load(iarchive& ar, unsigned)
{
    // Read aside, then swapped in under the lock: a reader never sees a half-read list.
    std::vector<std::wstring> read;
    int channel = program_channel;
    try {
        ar >> reserved_a >> reserved_b >> channel >> read;
    } catch (...) {
        program_channel = channel;
        normalize();
        throw;
    }
    program_channel = channel;
    {
        std::lock_guard hold(entries_lock);
        entries.swap(read);
    }
    normalize();
    path.clear();
}

void songlist::normalize()
{
    // A file may hold any number of entries; the list always has one per program number.
    {
        std::lock_guard hold(entries_lock);
        // For example, 130 entries read drop the last 2, and 100 get 28 empty ones appended.
        entries.resize(entry_count);
    }
    // For example, 20 becomes 16 (off) and -5 becomes -1 (all).
    program_channel = std::clamp(program_channel.get(), channel_all, channel_off);
}

void scan_tutorials(songlist& songs, const std::wstring& songlist_file, const std::wstring& projects_folder)
{
    if (to_lower(path_stem(songlist_file)) != L"tutorials")
        return;
    const std::wstring folder = projects_folder + path_separator() + L"Tutorials" + path_separator();
    for (int i = 0; i < songlist::entry_count; ++i) {
        const std::wstring entry = songs.get_entry(i);
        // get_entry copies the path, so the lock is not held while the file is checked; a missing
        // "a/Intro.prj" becomes that folder plus "Intro.prj".
        if (!entry.empty() && !file_exists(entry))
            songs.set_entry(i, folder + path_file_name(entry));
    }
}

} // namespace tessaro
