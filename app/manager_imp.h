// The librarian index: file records per type and the keyword index over them.
#pragma once

#include "app/manager.h"
#include "platform/archive.h"
#include "platform/file_system.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaro
{

class manager_imp
{
  public:
    struct filedata {
        std::wstring path;
        std::wstring info;
        // The plug-in's file name for programs, empty for the other types.
        std::wstring plugin_text;

        template <class A> void serialize(A& ar, unsigned) { ar& path& info& plugin_text; }
    };

    struct typedata {
        std::map<manager::keycolumns, std::wstring> column_names;
        wide_map<manager::keycolumns> word_columns;
        // A record's index is its number in keyword_index.
        std::vector<filedata> records;
        wide_map<std::set<int>> keyword_index;

        template <class A> void serialize(A& ar, unsigned)
        {
            ar& column_names& word_columns& records& keyword_index;
        }
        // Drops record numbers that do not name a record.
        void drop_stray_numbers();
    };

    explicit manager_imp(instance* owner);

    instance* owner;
    std::map<manager::filetypes, typedata> types;
    std::wstring default_column_name;

    void add_file(const std::wstring& info, const std::wstring& path, manager::filetypes type,
                  const std::wstring& plugin_text, const wide_set& keywords);
    std::vector<manager::search_hit> search(manager::filetypes type,
                                            const std::vector<std::wstring>& words) const;
    // The word, lower-cased and trimmed of blanks, moves to the column; an empty word is only removed.
    void set_column(const std::wstring& word, manager::filetypes type, manager::keycolumns column);
    // Takes the word (in its normal form) out of the type's columns; records that carry it keep it
    // in the keyword index.
    void remove_word(const std::wstring& word, manager::filetypes type);
    bool has_word(manager::filetypes type, const std::wstring& word) const;
    std::vector<std::wstring> get_column_words(manager::filetypes type, manager::keycolumns column) const;
    std::wstring get_column_name(manager::filetypes type, manager::keycolumns column) const;
    std::wstring get_statistics() const;

    // Re-indexes one type from every folder of its kind in the settings. The files are read into
    // the open project, so it is replaced, and the device drivers are stopped meanwhile; they run
    // again however the rebuild ends, also when reading a file throws (the exception goes on to
    // the caller). Returns the files that could not be read as the type, which the index lacks.
    std::vector<std::wstring> rebuild(manager::filetypes type);
    // Registers every file of a scanned tree, walking its folders; returns the files that could not
    // be read.
    std::vector<std::wstring> classify(manager::filetypes type, const file_node& tree);
    // Told of each file before the rebuild or a classification reads it (progress; tests).
    std::function<void(const std::wstring& path)> reading_file;

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::manager_imp::filedata, 0)
TESSARO_ARCHIVE_CLASS(tessaro::manager_imp::typedata, 0)
TESSARO_ARCHIVE_CLASS(tessaro::manager_imp, 27)
