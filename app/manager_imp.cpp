/*
 * Keeps, per file type, the registered file records, a keyword index from each normal-form word to
 * the numbers of the records that carry it, and the column each word is shown in. add_file fills
 * records and index, search counts how many of the given words each record carries, and the column
 * calls edit the word-to-column map. load reads the types whole, then drops record numbers that
 * name no record and merges words that differ only in case or blanks, so the other methods can
 * rely on the normal form.
 */
#include "app/manager_imp.h"

#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

namespace tessaro
{

namespace
{

// Strips spaces and tabs at both ends; a text of only blanks, or an empty one, gives an empty
// string, which callers treat as no word. E.g. "\t piano " gives "piano".
std::wstring trim_blanks(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    const std::size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

// The one form in which the index and the columns hold a keyword, so that "Piano", " piano"
// and "piano" are one word wherever they are typed, registered or searched.
std::wstring normal_word(const std::wstring& word)
{
    return trim_blanks(to_lower(word));
}

// Brings an index read from a file to the normal form: words that differ only in case or
// blanks are merged; a word's column is the one its normal form already had, else its own.
void normalise(manager_imp::typedata& data)
{
    wide_map<manager::keycolumns> columns;
    for (const auto& [word, column] : data.word_columns) {
        const std::wstring w = normal_word(word);
        // A word already in normal form always keeps its column; another spelling gives its column
        // only when its normal form is not itself a key. E.g. {"Piano":1, "piano":2} keeps piano
        // in 2, while {"Piano ":1} gives piano in 1. Of two other spellings of one word the first
        // in key order wins, as emplace does not overwrite.
        if (!w.empty() && (w == word || !data.word_columns.count(w)))
            columns.emplace(w, column);
    }
    data.word_columns.swap(columns);
    wide_map<std::set<int>> index;
    for (auto& [word, numbers] : data.keyword_index) {
        const std::wstring w = normal_word(word);
        // The record sets of all spellings are united, so records tagged "Piano" and "piano" are
        // both found under "piano"; words that trim to nothing are dropped with their numbers.
        if (!w.empty())
            index[w].insert(numbers.begin(), numbers.end());
    }
    data.keyword_index.swap(index);
}

// The record of the path: the one with exactly this path, else one whose path differs only
// in letter case. Such names are two files on this file system, so a record keeps its own
// file while that still exists as another file.
int find_record(const manager_imp::typedata& data, const std::wstring& path)
{
    // The exact path is tried first, so the case-blind pass only runs for a path not registered
    // under this exact spelling.
    for (std::size_t i = 0; i < data.records.size(); ++i)
        if (data.records[i].path == path)
            return int(i);
    const std::wstring key = to_lower(path);
    for (std::size_t i = 0; i < data.records.size(); ++i) {
        const std::wstring& known = data.records[i].path;
        // A record whose file is gone, or which names the same file as path, is taken over; one
        // whose file still exists as a different file keeps its record, and -1 makes the caller
        // append.
        if (to_lower(known) == key && (!file_exists(known) || same_file(known, path)))
            return int(i);
    }
    return -1;
}

} // namespace

void manager_imp::typedata::drop_stray_numbers()
{
    // The bound is capped to fit an int; after the erase every number left names an entry of
    // records.
    const int count = int(std::min<std::size_t>(records.size(), std::size_t(INT32_MAX)));
    for (auto& [word, numbers] : keyword_index) {
        (void)word;
        std::erase_if(numbers, [&](int n) { return n < 0 || n >= count; });
    }
}

manager_imp::manager_imp(instance* owner) : owner(owner), default_column_name(L"Keywords") {}

void manager_imp::add_file(const std::wstring& info, const std::wstring& path, manager::filetypes type,
                           const std::wstring& plugin_text, const wide_set& keywords)
{
    // An empty path or one not on disk is never registered, so each new record starts with an
    // existing file.
    if (path.empty() || !file_exists(path))
        return;
    typedata& data = types[type];
    int b = find_record(data, path);
    // The record is overwritten in place and its number taken out of every keyword set, so the new
    // keywords replace the old ones; the number itself does not change, so no other set needs
    // renumbering.
    if (b >= 0) {
        data.records[std::size_t(b)] = filedata{path, info, plugin_text};
        // Keywords whose sets become empty stay in the map.
        for (auto& [word, numbers] : data.keyword_index) {
            (void)word;
            numbers.erase(b);
        }
    } else if (!keywords.empty()) {
        data.records.push_back(filedata{path, info, plugin_text});
        b = int(data.records.size() - 1);
    }
    if (b < 0)
        return;
    for (const std::wstring& keyword : keywords) {
        const std::wstring k = normal_word(keyword);
        if (k.empty())
            continue;
        // A word missing from the type's columns goes to the new-word column; a known word keeps
        // the column it has.
        if (!has_word(type, k))
            set_column(k, type, manager::new_word_column);
        data.keyword_index[k].insert(b);
    }
}

std::vector<manager::search_hit> manager_imp::search(manager::filetypes type,
                                                     const std::vector<std::wstring>& words) const
{
    std::vector<manager::search_hit> hits;
    const auto t = types.find(type);
    if (t == types.end())
        return hits;
    const typedata& data = t->second;
    // Counts per record number; a word given twice counts once.
    std::vector<int> counts(data.records.size(), 0);
    std::vector<std::wstring> seen;
    for (const std::wstring& word : words) {
        const std::wstring w = normal_word(word);
        // Words are compared in normal form, so "Piano" and "piano " given together count once.
        // E.g. words {piano, drums} with record 4 under both give record 4 a count of 2.
        if (std::find(seen.begin(), seen.end(), w) != seen.end())
            continue;
        seen.push_back(w);
        const auto k = data.keyword_index.find(w);
        if (k == data.keyword_index.end())
            continue;
        for (int n : k->second)
            if (n >= 0 && std::size_t(n) < counts.size())
                ++counts[std::size_t(n)];
    }
    for (std::size_t n = 0; n < counts.size(); ++n) {
        if (counts[n] == 0)
            continue;
        const filedata& record = data.records[n];
        // Records whose file has since vanished stay in the index but are left out of the hits.
        if (file_exists(record.path))
            hits.push_back({record.path, record.info, record.plugin_text, counts[n]});
    }
    // stable_sort keeps hits of equal count in ascending record number.
    std::stable_sort(
        hits.begin(), hits.end(),
        [](const manager::search_hit& a, const manager::search_hit& b) { return a.count > b.count; });
    return hits;
}

void manager_imp::set_column(const std::wstring& word, manager::filetypes type, manager::keycolumns column)
{
    const std::wstring w = normal_word(word);
    typedata& data = types[type];
    data.word_columns.erase(w);
    if (!w.empty())
        data.word_columns[w] = column;
}

void manager_imp::remove_word(const std::wstring& word, manager::filetypes type)
{
    const auto t = types.find(type);
    if (t != types.end())
        t->second.word_columns.erase(normal_word(word));
}

bool manager_imp::has_word(manager::filetypes type, const std::wstring& word) const
{
    const auto t = types.find(type);
    // The word is looked up as given, not normalised, so callers pass it in normal form, as
    // add_file does.
    return t != types.end() && t->second.word_columns.count(word) != 0;
}

std::vector<std::wstring> manager_imp::get_column_words(manager::filetypes type,
                                                        manager::keycolumns column) const
{
    std::vector<std::wstring> words;
    const auto t = types.find(type);
    if (t == types.end())
        return words;
    // Words come out in map key order, so each column is sorted by wide-character value.
    for (const auto& [word, c] : t->second.word_columns)
        if (c == column)
            words.push_back(word);
    return words;
}

std::wstring manager_imp::get_column_name(manager::filetypes type, manager::keycolumns column) const
{
    const auto t = types.find(type);
    if (t == types.end())
        return default_column_name;
    const auto name = t->second.column_names.find(column);
    return name == t->second.column_names.end() ? default_column_name : name->second;
}

std::wstring manager_imp::get_statistics() const
{
    int records[manager::filetype_count] = {};
    int words[manager::filetype_count] = {};
    for (const auto& [type, data] : types) {
        // Type keys outside 0..4, as a file may hold, are skipped so they cannot write past the
        // arrays.
        if (type < 0 || type >= manager::filetype_count)
            continue;
        records[type] = int(data.records.size());
        words[type] = int(data.word_columns.size());
    }
    static const wchar_t* const names[manager::filetype_count] = {L"Projects", L"Track", L"Slots",
                                                                  L"Programs", L"Clips"};
    // E.g. 3 projects and 2 clips give "5\tFiles", then one line per type such as "3\tProjects",
    // then the same layout for keywords.
    std::wstring text =
        format_wstring(L"%d\tFiles\n\n", records[0] + records[1] + records[2] + records[3] + records[4]);
    for (int i = 0; i < manager::filetype_count; ++i)
        text += format_wstring(L"%d\t%ls\n", records[i], names[i]);
    text += format_wstring(L"\n\n%d\tKeywords\n\n", words[0] + words[1] + words[2] + words[3] + words[4]);
    for (int i = 0; i < manager::filetype_count; ++i)
        text += format_wstring(L"%d\t%ls\n", words[i], names[i]);
    return text;
}

void manager_imp::save(oarchive& ar, unsigned) const
{
    ar << types;
}

void manager_imp::load(iarchive& ar, unsigned)
{
    // The map is replaced whole; stray numbers are dropped before normalising, so the merged sets
    // hold only numbers that name a record.
    ar >> types;
    for (auto& [type, data] : types) {
        (void)type;
        data.drop_stray_numbers();
        normalise(data);
    }
}

} // namespace tessaro
