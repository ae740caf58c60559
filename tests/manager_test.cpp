/*
 * Exercises the keyword library through its public calls and through its inner state reached via
 * imp: registering files with keywords, ranked search, word columns and their names, the
 * statistics text, and saving and loading the stored index. Each test gets a fresh folder from
 * SetUp, which TearDown removes with all its files, and a manager built with nullptr. Several
 * tests save with one manager, load into a second one and compare the results or the saved bytes,
 * so a change to the stored format shows up here.
 */
#include "app/manager.h"
#include "app/manager_imp.h"
#include "platform/utf.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tessaro;
using test::read_file;
namespace fs = std::filesystem;

namespace
{

class manager_fixture : public ::testing::Test
{
  protected:
    void SetUp() override { dir = test::make_test_folder("tessaro_manager"); }
    void TearDown() override { fs::remove_all(dir); }

    // Creates the file and answers its path.
    std::wstring make(const char* name)
    {
        std::ofstream(dir / name) << "x";
        return path(name);
    }
    // Builds the wide path without creating anything; tests use it for files that are missing or
    // that appear later by rename.
    std::wstring path(const char* name) { return from_utf8((dir / name).string()); }

    fs::path dir;
    manager lib{nullptr};
};

} // namespace

TEST_F(manager_fixture, RegistrationNeedsAnExistingFileAndKeywords)
{
    // Each call must be refused: a file that does not exist, an existing file with no keywords,
    // and an empty path.
    lib.add_file(L"i", path("missing.tessaro_clip"), manager::clip, L"", {L"bass"});
    const std::wstring clip = make("a.tessaro_clip");
    lib.add_file(L"i", clip, manager::clip, L"", {});
    lib.add_file(L"i", L"", manager::clip, L"", {L"bass"});
    EXPECT_TRUE(lib.imp->types[manager::clip].records.empty());

    lib.add_file(L"first", clip, manager::clip, L"", {L"bass"});
    ASSERT_EQ(lib.imp->types[manager::clip].records.size(), 1u);
    const auto& data = lib.imp->types[manager::clip];
    // A path that differs only in letter case names the same record, which keeps its number,
    // unless both are files of their own, as they can be here.
    const std::wstring upper = make("A.tessaro_clip");
    // On a case-sensitive file system both names exist as separate files, so the upper-case path
    // gets record 1 instead of merging into record 0.
    lib.add_file(L"other", upper, manager::clip, L"", {L"bass"});
    ASSERT_EQ(data.records.size(), 2u);
    fs::remove(dir / "A.tessaro_clip");
    // Now only A exists, so re-registering its path updates record 1 in place.
    fs::rename(dir / "a.tessaro_clip", dir / "A.tessaro_clip");
    lib.add_file(L"second", upper, manager::clip, L"", {});
    ASSERT_EQ(data.records.size(), 2u);
    EXPECT_EQ(data.records[1].info, L"second");
    // The lower-case path no longer exists, so record 0 keeps its info.
    lib.add_file(L"third", clip, manager::clip, L"", {}); // gone: nothing happens
    std::ofstream(dir / "a.tessaro_clip") << "again";
    fs::remove(dir / "A.tessaro_clip");
    // With a.tessaro_clip back and A gone, the lower-case path maps to record 0 again and takes
    // the new info.
    lib.add_file(L"third", clip, manager::clip, L"", {});
    ASSERT_EQ(data.records.size(), 2u);
    EXPECT_EQ(data.records[0].info, L"third");
    EXPECT_EQ(data.records[0].path, clip);
    // Re-registering without keywords removes the number but keeps the keyword.
    ASSERT_EQ(data.keyword_index.count(L"bass"), 1u);
    // Both records that listed bass were re-registered with no keywords, so the set under bass
    // ends empty while the key remains.
    EXPECT_TRUE(data.keyword_index.at(L"bass").empty());

    // A file renamed in letter case only updates its record in place.
    const std::wstring c = make("c.tessaro_clip");
    lib.add_file(L"c", c, manager::clip, L"", {L"kick"});
    fs::rename(dir / "c.tessaro_clip", dir / "C.tessaro_clip");
    lib.add_file(L"C", path("C.tessaro_clip"), manager::clip, L"", {L"kick"});
    ASSERT_EQ(data.records.size(), 3u);
    EXPECT_EQ(data.records[2].path, path("C.tessaro_clip"));
    // Record 2 keeps its number, so the kick set still holds only 2.
    EXPECT_EQ(data.keyword_index.at(L"kick"), std::set<int>{2});
}

TEST_F(manager_fixture, SearchRanksByMatchedWordsAndDropsMissingFiles)
{
    const std::wstring a = make("a.tessaro_track"), b = make("b.tessaro_track"), c = make("c.tessaro_track");
    const std::wstring gone = make("gone.tessaro_track");
    lib.add_file(L"A", a, manager::track, L"", {L"piano", L"soft"});
    lib.add_file(L"B", b, manager::track, L"", {L"piano"});
    lib.add_file(L"C", c, manager::track, L"", {L"soft", L"piano", L"dark"});
    // G is registered while its file exists and then deleted, so search must skip it when it runs.
    lib.add_file(L"G", gone, manager::track, L"", {L"piano", L"soft"});
    fs::remove(dir / "gone.tessaro_track");

    const auto hits = lib.search(manager::track, {L"piano", L"soft"});
    // a and c match both words for a count of 2, and b matches only piano for 1; c's extra word
    // does not raise its count, and the order of a and c is not checked.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].count, 2);
    EXPECT_EQ(hits[1].count, 2);
    EXPECT_EQ(hits[2].count, 1);
    EXPECT_EQ(hits[2].path, b);
    for (const auto& h : hits)
        EXPECT_NE(h.path, gone);
    EXPECT_EQ(lib.search(manager::track, {L" Piano"}).size(), 3u); // one normal form of a word
    EXPECT_TRUE(lib.search(manager::clip, {L"piano"}).empty());
}

TEST_F(manager_fixture, ColumnsTakeTrimmedLowerCaseWords)
{
    // The word is trimmed and lower-cased before it is stored, so only the normal form is found
    // afterwards.
    lib.imp->set_column(L" Piano ", manager::program, manager::keycolumns(5));
    EXPECT_TRUE(lib.imp->has_word(manager::program, L"piano"));
    EXPECT_FALSE(lib.imp->has_word(manager::program, L" Piano "));
    const std::wstring p = make("p.tessaro_program");
    // piano already has column 5 and keeps it; lead is new to this type and goes to
    // new_word_column.
    lib.add_file(L"", p, manager::program, L"synth.so", {L"piano", L"lead"});
    EXPECT_EQ(lib.get_column_words(manager::program, manager::keycolumns(5)),
              std::vector<std::wstring>{L"piano"});
    EXPECT_EQ(lib.get_column_words(manager::program, manager::new_word_column),
              std::vector<std::wstring>{L"lead"});
    EXPECT_EQ(lib.search(manager::program, {L"lead"}).at(0).plugin_text, L"synth.so");
    // A word made only of blanks trims to empty and must not be stored.
    lib.imp->set_column(L"  ", manager::program, manager::keycolumns(1));
    EXPECT_FALSE(lib.imp->has_word(manager::program, L""));

    lib.imp->default_column_name = L"Keywords";
    // Slot has no name set, so the default applies; a name set for one type overrides only that
    // type's column, as column 4 shows.
    EXPECT_EQ(lib.get_column_name(manager::slot, manager::keycolumns(2)), L"Keywords");
    lib.imp->types[manager::program].column_names[manager::keycolumns(5)] = L"Sound";
    EXPECT_EQ(lib.get_column_name(manager::program, manager::keycolumns(5)), L"Sound");
    EXPECT_EQ(lib.get_column_name(manager::program, manager::keycolumns(4)), L"Keywords");
}

TEST_F(manager_fixture, StatisticsText)
{
    lib.add_file(L"", make("p.tessaro_project"), manager::project, L"", {L"a", L"b"});
    lib.add_file(L"", make("c1.tessaro_clip"), manager::clip, L"", {L"x"});
    lib.add_file(L"", make("c2.tessaro_clip"), manager::clip, L"", {L"x"});
    // Files are counted per type in a fixed order; keywords are counted once per type, so x counts
    // once for clips even though two clips carry it.
    EXPECT_EQ(lib.get_statistics(), L"3\tFiles\n\n"
                                    L"1\tProjects\n0\tTrack\n0\tSlots\n0\tPrograms\n2\tClips\n"
                                    L"\n\n3\tKeywords\n\n"
                                    L"2\tProjects\n0\tTrack\n0\tSlots\n0\tPrograms\n1\tClips\n");
}

TEST_F(manager_fixture, SaveLoadSaveIsByteIdentical)
{
    // A non-ASCII letter, a newline and blanks in the name and keyword must pass through save and
    // load unchanged for the second save to match byte for byte.
    lib.add_file(L"info \u00fc\nzwei", make("a b.tessaro_slot"), manager::slot, L"",
                 {L"warm pad", L"\u00e9t\u00e9"});
    lib.add_file(L"", make("p.tessaro_program"), manager::program, L"synth.so", {L"lead"});
    lib.imp->types[manager::program].column_names[manager::keycolumns(2)] = L"Instruments";
    ASSERT_TRUE(lib.save(path("m1.ini")));
    manager other(nullptr);
    ASSERT_TRUE(other.load(path("m1.ini")));
    EXPECT_EQ(other.search(manager::slot, {L"warm pad"}).size(), 1u);
    ASSERT_TRUE(other.save(path("m2.ini")));
    EXPECT_EQ(read_file(dir / "m1.ini"), read_file(dir / "m2.ini"));
}

TEST_F(manager_fixture, RecordNumbersOutsideTheRecordListAreSkipped)
{
    const std::wstring a = make("a.tessaro_clip");
    lib.add_file(L"", a, manager::clip, L"", {L"k"});
    auto& index = lib.imp->types[manager::clip].keyword_index[L"k"];
    // All three numbers lie outside the single record, so the loader and search must ignore them.
    index.insert(1);
    index.insert(-3);
    index.insert(1000000);
    ASSERT_TRUE(lib.save(path("m.ini")));

    manager other(nullptr);
    ASSERT_TRUE(other.load(path("m.ini")));
    EXPECT_EQ(other.imp->types[manager::clip].keyword_index[L"k"], std::set<int>{0});
    const auto hits = other.search(manager::clip, {L"k"});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].path, a);
    // The live index is guarded as well.
    EXPECT_EQ(lib.search(manager::clip, {L"k"}).size(), 1u);
    // Re-registering the file must not reuse a stray number.
    other.add_file(L"", a, manager::clip, L"", {L"k"});
    EXPECT_EQ(other.imp->types[manager::clip].records.size(), 1u);
}

TEST_F(manager_fixture, AFailedLoadLeavesTheIndexEmpty)
{
    lib.add_file(L"", make("a.tessaro_clip"), manager::clip, L"", {L"k"});
    ASSERT_TRUE(lib.save(path("m.ini")));
    const std::string full = read_file(dir / "m.ini");
    // Prefixes of length 0, 7, 14 and so on, all shorter than the whole file.
    for (std::size_t cut = 0; cut + 1 < full.size(); cut += 7) {
        std::ofstream(dir / "cut.ini", std::ios::binary) << full.substr(0, cut);
        manager other(nullptr);
        // Giving the manager a record before the load shows that a failed load clears earlier
        // state.
        other.add_file(L"", make("b.tessaro_clip"), manager::clip, L"", {L"z"});
        EXPECT_FALSE(other.load(path("cut.ini"))) << cut;
        EXPECT_TRUE(other.imp->types.empty()) << cut;
    }
}

TEST_F(manager_fixture, KeywordsTypedWithCapitalsAreIndexedFoundAndKeptInTheirColumnAsOneWord)
{
    lib.imp->set_column(L"piano", manager::track, manager::keycolumns(5));
    const std::wstring a = make("a.tessaro_track"), b = make("b.tessaro_track");
    lib.add_file(L"A", a, manager::track, L"", {L"Piano", L" Warm "});
    lib.add_file(L"B", b, manager::track, L"", {L"piano"});
    const auto& data = lib.imp->types[manager::track];
    EXPECT_EQ(data.word_columns.at(L"piano"), manager::keycolumns(5));
    EXPECT_EQ(data.word_columns.at(L"warm"), manager::new_word_column);
    EXPECT_EQ(data.word_columns.size(), 2u);
    EXPECT_EQ(data.keyword_index.at(L"piano"), (std::set<int>{0, 1}));
    for (const wchar_t* word : {L"piano", L"Piano", L"PIANO "})
        EXPECT_EQ(lib.search(manager::track, {word}).size(), 2u) << word;
    EXPECT_EQ(lib.search(manager::track, {L"warm"}).size(), 1u);

    // An index written with words as typed is read in the normal form, its records merged.
    auto& stored = lib.imp->types[manager::clip];
    lib.add_file(L"", make("c.tessaro_clip"), manager::clip, L"", {L"bass"});
    // Written straight into the maps, bypassing normalization, to mimic an index saved with words
    // as typed; record 1 has no file but keeps number 1 inside the list.
    stored.keyword_index[L"Bass"].insert(0);
    stored.keyword_index[L" Bass"].insert(1);
    stored.word_columns[L"Bass"] = manager::keycolumns(2);
    stored.records.push_back({path("d.tessaro_clip"), L"", L""});
    ASSERT_TRUE(lib.save(path("m.ini")));
    manager other(nullptr);
    ASSERT_TRUE(other.load(path("m.ini")));
    const auto& loaded = other.imp->types[manager::clip];
    EXPECT_EQ(loaded.keyword_index.size(), 1u);
    EXPECT_EQ(loaded.keyword_index.at(L"bass"), (std::set<int>{0, 1}));
    EXPECT_EQ(loaded.word_columns.size(), 1u);
    // The three spellings merge into bass with both records; the column given to Bass is not kept.
    EXPECT_EQ(loaded.word_columns.at(L"bass"), manager::new_word_column);
}

TEST_F(manager_fixture, StoredMapsKeepTheOrderOfUtf16Files)
{
    // Lower-case full-width a (U+FF41) is above U+1D11E as a code point, below it in UTF-16.
    const std::wstring clef = L"\U0001D11E", wide_a = L"\uFF41";
    lib.add_file(L"", make("a.tessaro_clip"), manager::clip, L"", {wide_a, clef});
    ASSERT_TRUE(lib.save(path("m1.ini")));
    const std::string text = read_file(dir / "m1.ini");
    // Finds where each word is written in the saved file; the clef must come first, following
    // UTF-16 units rather than code points.
    const std::size_t clef_at = text.find("2 \x34\xD8\x1E\xDD"), wide_a_at = text.find("1 \x41\xFF");
    ASSERT_NE(clef_at, std::string::npos);
    ASSERT_NE(wide_a_at, std::string::npos);
    EXPECT_LT(clef_at, wide_a_at);
    manager other(nullptr);
    ASSERT_TRUE(other.load(path("m1.ini")));
    ASSERT_TRUE(other.save(path("m2.ini")));
    EXPECT_EQ(read_file(dir / "m2.ini"), text);
}

TEST_F(manager_fixture, RemovedWordLeavesEveryColumnButStaysInTheIndex)
{
    const std::wstring p = make("p.tessaro_clip");
    lib.add_file(L"", p, manager::clip, L"", {L"bass", L"dark"});
    lib.add_file(L"", make("q.tessaro_track"), manager::track, L"", {L"bass"});
    lib.imp->set_column(L"bass", manager::clip, manager::keycolumns(1));
    // Typed in any case and with blanks, as the column holds it.
    lib.imp->remove_word(L" Bass ", manager::clip);
    // bass is gone from all four columns; dark, never given a column, is expected only in column
    // 3.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lib.get_column_words(manager::clip, manager::keycolumns(k)),
                  k == 3 ? std::vector<std::wstring>{L"dark"} : std::vector<std::wstring>{})
            << k;
    EXPECT_FALSE(lib.imp->has_word(manager::clip, L"bass"));
    // Removal touches columns only, so the keyword index still finds the clip.
    EXPECT_EQ(lib.search(manager::clip, {L"bass"}).size(), 1u);
    // Other types keep their word; unknown words and types change nothing.
    EXPECT_TRUE(lib.imp->has_word(manager::track, L"bass"));
    lib.imp->remove_word(L"none", manager::clip);
    lib.imp->remove_word(L"bass", manager::project);
    // Removing from a type with no data must not create an entry for that type.
    EXPECT_TRUE(lib.imp->types.find(manager::project) == lib.imp->types.end());
}
