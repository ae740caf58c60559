// The settings: options, folders per file kind, device choices and defaults kept between runs.
#pragma once

#include "platform/archive.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class instance;
class settings_imp;

class settings
{
  public:
    // Folder kinds, the index into the folder lists.
    enum folder_kinds : int {
        projects_folder = 0,
        tracks_folder = 1,
        slots_folder = 2,
        programs_folder = 3,
        clips_folder = 4,
        grooves_folder = 5,
        drummaps_folder = 6,
        clipmaps_folder = 7,
        songlists_folder = 8,
        plugins_folder = 9,
        vst_folder = 10,
        midis_folder = 11,
        render_folder = 12,
    };
    static constexpr int folder_kind_count = 13;
    static constexpr int option_count = 16;

    // One named folder of a folder list.
    struct directory {
        std::wstring name;
        std::wstring path;

        template <class A> void serialize(A& ar, unsigned) { ar& name& path; }
        friend bool operator==(const directory&, const directory&) = default;
    };
    using folder_list_type = std::vector<directory>;

    explicit settings(instance* owner);
    ~settings();

    // The path of the chosen folder of the kind; empty when none is chosen.
    std::wstring get_folder(int kind) const;
    // Throws std::out_of_range for a kind outside 0..12.
    const folder_list_type& folder_list(int kind) const;
    // Throws std::out_of_range for a bit above 15 and then changes nothing.
    void set_flag(int bit, bool on);
    bool get_flag(int bit) const;

    // Both answer false on any stream or archive error; newer, when given, tells whether the file
    // was refused as written by a newer version of the program.
    bool save(const std::wstring& path);
    bool load(const std::wstring& path, bool* newer = nullptr);

    std::unique_ptr<settings_imp> imp;
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::settings::directory, 0)
