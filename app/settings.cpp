/*
 * Forwards the settings calls to the settings_imp it owns, checking folder kinds and option bits
 * at this boundary, and saves or loads that object whole through the archive file helpers.
 */
#include "app/settings.h"

#include "app/settings_imp.h"

#include <stdexcept>

namespace tessaro
{

settings::settings(instance* owner) : imp(std::make_unique<settings_imp>(owner)) {}

settings::~settings() = default;

std::wstring settings::get_folder(int kind) const
{
    return imp->get_folder(kind);
}

const settings::folder_list_type& settings::folder_list(int kind) const
{
    if (kind < 0 || kind >= folder_kind_count)
        throw std::out_of_range("folder kind");
    return imp->folder_lists.at(std::size_t(kind));
}

void settings::set_flag(int bit, bool on)
{
    if (bit < 0 || bit >= option_count)
        throw std::out_of_range("option bit");
    imp->options.set(std::size_t(bit), on);
}

bool settings::get_flag(int bit) const
{
    // An out-of-range bit reads as off instead of throwing, unlike set_flag.
    return bit >= 0 && bit < option_count && imp->options.test(std::size_t(bit));
}

bool settings::save(const std::wstring& path)
{
    return write_archive_file(path, [&](oarchive& ar) { ar << *imp; }).written();
}

bool settings::load(const std::wstring& path, bool* newer)
{
    // Unlike manager::load, a failed read keeps what settings_imp::load read, which it normalises
    // before passing the error on.
    return read_archive_file(
        path, [&](iarchive& ar) { ar >> *imp; }, newer);
}

} // namespace tessaro
