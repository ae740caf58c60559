// The file librarian: finds saved projects, tracks, slots, programs and clips by keywords.
#pragma once

#include "platform/utf.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tessaro
{

class instance;
class manager_imp;

class manager
{
  public:
    enum filetypes : int { project = 0, track = 1, slot = 2, program = 3, clip = 4 };
    static constexpr int filetype_count = 5;
    // Keyword columns of the librarian page; a new keyword goes to column 3.
    enum keycolumns : int { new_word_column = 3 };

    struct search_hit {
        std::wstring path;
        std::wstring info;
        std::wstring plugin_text;
        int count = 0;
    };

    explicit manager(instance* owner);
    ~manager();

    // Registers a file right after it was saved (see manager_imp::add_file). Keywords are indexed,
    // given columns and searched in one form, trimmed of blanks and lower-cased.
    void add_file(const std::wstring& info, const std::wstring& path, filetypes type,
                  const std::wstring& plugin_text, const wide_set& keywords);
    std::vector<search_hit> search(filetypes type, const std::vector<std::wstring>& words) const;
    std::vector<std::wstring> get_column_words(filetypes type, keycolumns column) const;
    std::wstring get_column_name(filetypes type, keycolumns column) const;
    std::wstring get_statistics() const;

    // Both answer false on any stream or archive error; a failed load leaves the index empty.
    // newer, when given, tells whether the file was refused as written by a newer version.
    bool save(const std::wstring& path) const;
    bool load(const std::wstring& path, bool* newer = nullptr);

    std::unique_ptr<manager_imp> imp;
};

} // namespace tessaro
