// Change kinds: what changed, told by any thread to the pages of the main window.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

namespace tessaro
{

enum change_kind : int {
    change_folders = 0,         // folder lists of the settings
    change_plugin_instance = 1, // a plug-in instance was created or released
    change_project = 2,         // the whole project; also posts 3, 4, 5, 6, 22, 23, 7
    change_track = 3,           // the selected track; also posts 4, 5, 6, 22, 23, 7
    change_slot = 4,            // the selected slot or its plug-in; also posts 5
    change_program = 5,         // the selected program or its contents
    change_clip = 6,            // the selected clip or its contents
    change_states = 7,          // track states or global states
    change_view = 8,            // the main window switched pages or views
    change_files = 9,           // saved files of any kind
    change_project_files = 10,  // saved project files
    change_track_files = 11,    // saved track files
    change_slot_files = 12,     // saved slot files
    change_program_files = 13,  // saved program files
    change_clip_files = 14,     // saved clip files
    change_librarian = 17,      // the librarian's contents
    change_controls_page = 18,  // the slot controls page is shown
    change_editor_page = 19,    // the slot editor page is shown
    change_parameters = 20,     // plug-in parameter values
    change_remote_page = 21,    // the remote page's view
    change_clip_editor = 22,    // the clip editor's contents
    change_playlist = 23,       // the playlist
    change_playlist_clip = 24,  // the selected clip of the track, for the playlist
    change_project_pages = 25,  // the project pages' contents
    change_clip_mode = 26,      // the project's clip-mode flag
};

constexpr int change_kind_count = 256;

// A plain snapshot of the 256 flags.
struct change_flags {
    uint64_t bits[4] = {};

    bool test(int kind) const
    {
        return kind >= 0 && kind < change_kind_count && (bits[kind >> 6] >> (kind & 63) & 1) != 0;
    }
    void set(int kind)
    {
        if (kind >= 0 && kind < change_kind_count)
            bits[kind >> 6] |= uint64_t{1} << (kind & 63);
    }
    bool any() const { return (bits[0] | bits[1] | bits[2] | bits[3]) != 0; }
    // Calls f(kind) for each kind set, in ascending order.
    template <typename F> void for_each(F&& f) const
    {
        for (int word = 0; word < 4; ++word)
            for (uint64_t rest = bits[word]; rest != 0; rest &= rest - 1)
                f(word * 64 + std::countr_zero(rest));
    }
    friend bool operator==(const change_flags&, const change_flags&) = default;
};

// The pending flags. Any thread posts, the GUI takes; neither blocks nor allocates.
class change_set
{
  public:
    // Sets the kind and its group; kinds outside 0..255 are ignored.
    void post(int kind);
    // Returns and clears the pending flags; a kind posted meanwhile is either taken or stays pending.
    change_flags take();

  private:
    std::atomic<uint64_t> pending[4] = {};
};

} // namespace tessaro
