/*
 * Forwards each librarian call to the manager_imp it owns, and saves or loads that object whole
 * through the archive file helpers.
 */
#include "app/manager.h"

#include "app/manager_imp.h"

namespace tessaro
{

// The imp is made at once, so every forward below may dereference it.
manager::manager(instance* owner) : imp(std::make_unique<manager_imp>(owner)) {}

manager::~manager() = default;

void manager::add_file(const std::wstring& info, const std::wstring& path, filetypes type,
                       const std::wstring& plugin_text, const wide_set& keywords)
{
    imp->add_file(info, path, type, plugin_text, keywords);
}

std::vector<manager::search_hit> manager::search(filetypes type, const std::vector<std::wstring>& words) const
{
    return imp->search(type, words);
}

std::vector<std::wstring> manager::get_column_words(filetypes type, keycolumns column) const
{
    return imp->get_column_words(type, column);
}

std::wstring manager::get_column_name(filetypes type, keycolumns column) const
{
    return imp->get_column_name(type, column);
}

std::wstring manager::get_statistics() const
{
    return imp->get_statistics();
}

bool manager::save(const std::wstring& path) const
{
    return write_archive_file(path, [&](oarchive& ar) { ar << *imp; }).written();
}

bool manager::load(const std::wstring& path, bool* newer)
{
    if (read_archive_file(
            path, [&](iarchive& ar) { ar >> *imp; }, newer))
        return true;
    // Whatever part of the archive was read before the failure, the index is left with no types,
    // so searches find nothing and the statistics count zero.
    imp->types.clear();
    return false;
}

} // namespace tessaro
