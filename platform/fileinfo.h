// A file-system entry as the listings, the scans and the file tree see it.
#pragma once

#include <string>

namespace tessaro
{

struct fileinfo {
    enum flag_bits : int {
        removable_drive = 0x1,
        fixed_drive = 0x2,
        remote_drive = 0x4,
        cdrom_drive = 0x8,
        ram_disk = 0x10,
        folder = 0x20,
        file = 0x40,
        read_only = 0x80,
        hidden = 0x100,
        system = 0x200,
        container_bits = 0x3F,
    };

    // The name in a listing; a scan replaces it by the full path.
    std::wstring name;
    // Display text set by a scan: the folder name, or the file name without its extension.
    std::wstring title;
    int flags = 0;

    fileinfo() = default;
    fileinfo(std::wstring name, int flags, std::wstring title = {})
        : name(std::move(name)), title(std::move(title)), flags(flags)
    {
    }

    // Drives and folders.
    bool is_container() const { return (flags & container_bits) != 0; }
};

// Listing order: containers first, then names compared case-insensitively.
bool fileinfo_less(const fileinfo& a, const fileinfo& b);

} // namespace tessaro
