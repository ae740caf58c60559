// The songlist: one project path per MIDI program number, selected by program changes.
#pragma once

#include "core/plugins/shared_value.h"
#include "platform/archive.h"

#include <mutex>
#include <string>
#include <vector>

namespace tessaro
{

class songlist
{
  public:
    static constexpr int entry_count = 128;
    // Program channel values: -1 all channels, 0..15 one channel, 16 off.
    static constexpr int channel_all = -1;
    static constexpr int channel_off = 16;

    // The file last saved or loaded; writing or reading the archive body empties it.
    mutable std::wstring path;
    std::wstring reserved_a;
    std::wstring reserved_b;
    // Read by the blocks, which take program changes on it.
    shared_value<int> program_channel{channel_off};
    // Written by the GUI thread under entries_lock; the song loader's worker reads an entry through
    // get_entry, which copies it under the same lock, so a reorder never changes a path it reads.
    std::vector<std::wstring> entries;
    mutable std::mutex entries_lock;

    songlist();
    songlist(const songlist&) = delete;
    songlist& operator=(const songlist&) = delete;

    // Empties the path and every entry.
    void clear();
    // Indexes outside 0..127 are ignored (get_entry answers empty).
    void swap_entries(int a, int b);
    void set_entry(int index, const std::wstring& entry_path);
    std::wstring get_entry(int index) const;
    bool is_empty() const;
    // Index of the first entry equal to the path (case-sensitive), -1 when none.
    int find(const std::wstring& entry_path) const;

    // On success path becomes the file; a failure keeps the path and says why the file was not written.
    write_result save(const std::wstring& file);
    // A failed load keeps the path; newer, when given, tells whether the file was refused as written
    // by a newer version of the program, which leaves the list as it was.
    bool load(const std::wstring& file, bool* newer = nullptr);

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);

  private:
    // Brings entries back to exactly 128 and the channel into range after a read.
    void normalize();
};

// After a songlist file named "Tutorials" (any case) is loaded: each entry whose file is missing
// becomes the file of that name in the "Tutorials" folder under projects_folder. Empty entries and
// entries whose files exist stay; other songlists keep their entries. Nothing is saved.
void scan_tutorials(songlist& songs, const std::wstring& songlist_file, const std::wstring& projects_folder);

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::songlist, 27)
