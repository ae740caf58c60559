/*
 * Tests the text archive layer end to end. Writing a fixed sample must match a golden file byte
 * for byte, and reading that file must restore every field and write the same bytes again. The
 * framing must also stay readable by the stock Boost text reader. Damaged, truncated or hostile
 * input, and class records newer than those registered with TESSARO_ARCHIVE_CLASS, must make the
 * readers return false. The file tests check that a save replaces its target only on success,
 * follows symbolic links, keeps the target's mode and reports the path and the system's reason
 * when it fails.
 */
#include "platform/archive.h"
#include "platform/utf.h"

#include "tests/test_files.h"
#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace tessaro;

namespace
{

// Registered below with version 0; sample holds a vector of these, which puts class records nested
// inside sample's own record in the golden file.
struct archive_row {
    int id = 0;
    std::vector<int> cells;
    template <class A> void serialize(A& ar, unsigned) { ar& id& cells; }
};

// Covers each kind of field the archive writes: wide strings with non-ASCII letters, newlines and
// tabs, an empty string, nested classes, a map and a set, floating values and raw bytes. The order
// of the ar& steps fixes the order of the golden file, so reordering them breaks both golden
// tests.
struct sample {
    std::wstring name;
    std::wstring empty;
    std::vector<archive_row> rows;
    std::map<int, std::vector<int>> groups;
    std::set<std::wstring> words;
    double a = 0, b = 0;
    float c = 0;
    unsigned char blob[5] = {};
    template <class A> void serialize(A& ar, unsigned)
    {
        ar& name& empty& rows& groups& words& a& b& c;
        // The five bytes go out as a binary object, which a Boost text archive writes as base64;
        // the truncation test relies on its padding sitting at the end of the file.
        ar& boost::serialization::make_binary_object(blob, sizeof blob);
    }
};

// No strings, so that the stock Boost reader can take it.
struct plain {
    std::vector<archive_row> rows;
    std::map<int, std::vector<int>> groups;
    double x = 0;
    template <class A> void serialize(A& ar, unsigned) { ar& rows& groups& x; }
};

// Builds exactly the values the golden file holds; changing any of them means the golden file must
// be rewritten to match.
sample make_sample()
{
    sample s;
    s.name = L"Gr\u00fc\u00dfe \U0001F3B5\nline two";
    s.rows = {archive_row{1, {1, 2}}, archive_row{2, {}}};
    s.groups = {{1, {5}}, {2, {}}};
    s.words = {L" blank ", L"tab\tand\nfeed", L"\u00e9t\u00e9"};
    s.a = 0.1;
    s.b = -2.5;
    s.c = 0.5f;
    // The blob holds a zero, a newline byte, a space byte and 255, so the binary encoding is
    // tested on bytes that plain text would treat as separators or as out of range.
    const unsigned char bytes[5] = {0, 10, 32, 255, 7};
    std::copy(bytes, bytes + 5, s.blob);
    return s;
}

// Read fresh on each call, so a test may edit its copy without affecting the others.
std::string golden()
{
    return test::read_file(TESSARO_TEST_DATA "/archive/sample.txt");
}

} // namespace

// The second argument is the class version written into each record; sample's 27 appears in the
// header as "archive 3 0 27", which the newer-record test edits.
TESSARO_ARCHIVE_CLASS(archive_row, 0)
TESSARO_ARCHIVE_CLASS(sample, 27)
TESSARO_ARCHIVE_CLASS(plain, 0)

TEST(Archive, WritesTheGoldenFileByteForByte)
{
    const sample s = make_sample();
    // write_archive_text runs the lambda against an output archive and returns the whole text,
    // header included.
    const std::string text = write_archive_text([&](oarchive& ar) { ar << s; });
    EXPECT_EQ(text, golden());
}

TEST(Archive, ReadsTheGoldenFileAndWritesItBackIdentically)
{
    sample s;
    // read_archive_text reports bad input through its result, so ASSERT_TRUE stops the test before
    // the fields are compared.
    ASSERT_TRUE(read_archive_text(golden(), [&](iarchive& ar) { ar >> s; }));
    const sample expected = make_sample();
    EXPECT_EQ(s.name, expected.name);
    EXPECT_TRUE(s.empty.empty());
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[0].cells, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.groups, expected.groups);
    EXPECT_EQ(s.words, expected.words);
    EXPECT_EQ(s.a, 0.1);
    EXPECT_EQ(s.b, -2.5);
    EXPECT_EQ(s.c, 0.5f);
    EXPECT_EQ(0, std::memcmp(s.blob, expected.blob, 5));
    // Writing what was read must give the golden bytes again, so the read loses nothing, down to
    // the blob and the formatting of the floating values.
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << s; }), golden());
}

TEST(Archive, StockBoostReaderTakesOurFraming)
{
    plain p;
    p.rows = {archive_row{7, {1, 2, 3}}, archive_row{8, {}}};
    p.groups = {{3, {4, 5}}};
    p.x = 1.25;
    const std::string text = write_archive_text([&](oarchive& ar) { ar << p; });
    // rfind with a start position of 0 can only match at the very start, so this checks that the
    // text begins with the stock header; a miss gives npos and fails the compare with 0u.
    ASSERT_EQ(text.rfind("22 serialization::archive 3 ", 0), 0u);

    std::istringstream in(text);
    // The stock reader parses the header in its constructor and then the body through the same
    // serialize functions, so our framing of class records and counts must match its own.
    boost::archive::text_iarchive stock(in);
    plain q;
    stock >> q;
    ASSERT_EQ(q.rows.size(), 2u);
    EXPECT_EQ(q.rows[0].id, 7);
    EXPECT_EQ(q.rows[0].cells, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q.groups, p.groups);
    EXPECT_EQ(q.x, 1.25);
}

TEST(Archive, SurrogatesAndLoneUnitsSurviveARoundTrip)
{
    std::wstring text = L"a\U0001D11Eb";
    // A lone surrogate has no partner to pair with, so the archive must carry it as a single unit;
    // the comparison below fails if it is replaced or dropped.
    text += wchar_t(0xD800); // a lone high surrogate read from a foreign file
    text += L"z";
    std::wstring back;
    const std::string bytes = write_archive_text([&](oarchive& ar) { ar << text; });
    ASSERT_TRUE(read_archive_text(bytes, [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(back, text);
    // Rewriting what was read must give the same bytes, so the lone unit is encoded the same way
    // both times.
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << back; }), bytes);
}

TEST(Archive, HostileCountsAndLengthsFailWithoutAllocating)
{
    // The header of a sample archive, ending with sample's class version 27; each body then puts
    // one out-of-range count or length where the golden layout has a field.
    const std::string head = "22 serialization::archive 3 0 27 ";
    const std::vector<std::string> bodies = {
        "4000000000000 x",                   // wide string length
        "0  0 0 999999999999 0 0",           // vector count
        "0  0 0 18446744073709551615 0 0",   // count that wraps
        "0  0 0 -1 0 0",                     // negative count
        "0  0 0 0 0 0 9999999999 0 0 1 1 5", // map count
    };
    // Each hostile body must make the read return false; streaming body into the message names the
    // failing case.
    for (const auto& body : bodies) {
        sample s;
        EXPECT_FALSE(read_archive_text(head + body, [&](iarchive& ar) { ar >> s; })) << body;
    }
    // A narrow std::string whose stated length is far beyond the three bytes that follow it.
    std::string narrow;
    EXPECT_FALSE(read_archive_text("22 serialization::archive 3 99999999999 abc",
                                   [&](iarchive& ar) { ar >> narrow; }));
    // An archive version of 99 and a damaged signature are refused at the header, before the empty
    // body runs; an empty text has no header at all.
    EXPECT_FALSE(read_archive_text("22 serialization::archive 99 0", [&](iarchive&) {}));
    EXPECT_FALSE(read_archive_text("23 serialization::archivX 3 0", [&](iarchive&) {}));
    EXPECT_FALSE(read_archive_text("", [&](iarchive&) {}));
}

TEST(Archive, AClassRecordNewerThanTheProgramWritesIsRefused)
{
    // Each case changes one class record of the golden file: the file's own class, a class nested
    // in it, and one of the library's containers.
    struct change {
        const char* what;
        std::string from, to;
        bool reads, newer;
    };
    const change changes[] = {
        {"the file's class as written", "archive 3 0 27 ", "archive 3 0 27 ", true, false},
        {"the file's class one version older", "archive 3 0 27 ", "archive 3 0 26 ", true, false},
        {"the file's class one version newer", "archive 3 0 27 ", "archive 3 0 28 ", false, true},
        {"the file's class far newer", "archive 3 0 27 ", "archive 3 0 999 ", false, true},
        {"a nested class one version newer", " 0 0 2 0 0 1 2 1 2", " 0 0 2 0 1 1 2 1 2", false, true},
        {"a container one version newer", " 2 0 0 0 2 0 0 1 1 5", " 2 0 0 1 2 0 0 1 1 5", false, true},
        {"a damaged count", " 0 0 2 0 0 1 2 1 2", " 0 0 x 0 0 1 2 1 2", false, false},
    };
    for (const change& c : changes) {
        std::string text = golden();
        const auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        text.replace(at, c.from.size(), c.to);
        sample s;
        s.name = L"kept";
        // newer starts at the opposite of the expected value, so a reader that never writes it
        // fails the check below.
        bool newer = !c.newer;
        EXPECT_EQ(read_archive_text(
                      text, [&](iarchive& ar) { ar >> s; }, &newer),
                  c.reads)
            << c.what;
        EXPECT_EQ(newer, c.newer) << c.what;
        // Changes found in the first 40 bytes are the file's own class record in the header; a
        // refusal there must come before any field of s is overwritten.
        if (c.newer && at < 40) {
            EXPECT_EQ(s.name, L"kept") << c.what << ": refused before the body is read";
        }
    }
    // The same through a file, and without asking why.
    test::test_folder dir;
    const std::wstring path = dir.file("newer.txt");
    std::string text = golden();
    text.replace(text.find("archive 3 0 27 "), 15, "archive 3 0 28 ");
    test::write_file(dir.dir / "newer.txt", text);
    sample s;
    bool newer = false;
    EXPECT_FALSE(read_archive_file(
        path, [&](iarchive& ar) { ar >> s; }, &newer));
    EXPECT_TRUE(newer);
    // The newer pointer may be left out; the read still fails.
    EXPECT_FALSE(read_archive_file(path, [&](iarchive& ar) { ar >> s; }));
    // A missing file is not a newer record: newer, left true by the read above, is set back to
    // false.
    EXPECT_FALSE(read_archive_file(
        path + L".missing", [&](iarchive& ar) { ar >> s; }, &newer));
    EXPECT_FALSE(newer);
}

TEST(Archive, EveryTruncationFailsCleanly)
{
    // The last two bytes, the base64 padding and the closing newline, carry no data.
    const std::string text = golden();
    // For a golden text of size S, n runs from 0 to S - 3. Every prefix that loses at least one
    // data byte is therefore read and must fail, while losing only the last two bytes leaves the
    // data intact.
    for (std::size_t n = 0; n + 2 < text.size(); ++n) {
        sample s;
        EXPECT_FALSE(read_archive_text(text.substr(0, n), [&](iarchive& ar) { ar >> s; })) << n;
    }
}

TEST(Archive, FileSaveReplacesOnlyOnSuccess)
{
    const auto dir = test::make_test_folder("tessaro_archive");
    // The file name holds a non-ASCII letter, so the path goes through from_utf8 into the wide
    // API.
    const std::wstring path = from_utf8((dir / "s\u00e9t.ini").string());
    const sample s = make_sample();
    // write_archive_file returns a write_result that tests true on success.
    ASSERT_TRUE(write_archive_file(path, [&](oarchive& ar) { ar << s; }));
    std::string before;
    ASSERT_TRUE(read_whole_file(path, before));
    EXPECT_EQ(before, golden());

    // A body that fails halfway leaves the old file as it was, and no temporary behind.
    EXPECT_FALSE(write_archive_file(path, [&](oarchive& ar) {
        // The body writes everything and then throws, so the failure comes after the temporary
        // already has content.
        ar << s;
        throw std::runtime_error("disk full");
    }));
    std::string after;
    ASSERT_TRUE(read_whole_file(path, after));
    EXPECT_EQ(after, before);
    // Only one entry, the saved file, remains in the folder: no temporary is left beside it after
    // the failed write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    sample back;
    EXPECT_TRUE(read_archive_file(path, [&](iarchive& ar) { ar >> back; }));
    EXPECT_EQ(back.words, s.words);
    EXPECT_FALSE(read_archive_file(path + L".missing", [&](iarchive& ar) { ar >> back; }));
    // A path whose folders do not exist cannot be written; the save fails instead of creating
    // them.
    EXPECT_FALSE(write_archive_file(from_utf8((dir / "no" / "such" / "x.ini").string()),
                                    [&](oarchive& ar) { ar << s; }));
    std::filesystem::remove_all(dir);
}

// A save that cannot write gives the file it was to write and the system's reason, and leaves the
// place as it was.
TEST(Archive, AFailedSaveGivesTheFileAndTheSystemsReason)
{
    namespace fs = std::filesystem;
    const auto dir = test::make_test_folder("tessaro_archive");
    test::write_file(dir / "plain", "a file");
    fs::create_directories(dir / "folder.ini");
    // Two links that point at each other, so resolving either one never reaches a file.
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    // Builds the wide form of a path inside the test folder.
    const auto in = [&](const char* name) { return from_utf8((dir / name).string()); };
    const sample s = make_sample();
    // Each case gives the path handed to the save, the reason text the write_result must carry,
    // and whether the body throws instead of the file system refusing.
    const struct {
        std::wstring path;
        std::wstring reason;
        bool body_fails;
    } cases[] = {
        {in("plain/x.ini"), L"Not a directory", false},
        {in("missing/x.ini"), L"No such file or directory", false},
        {in("folder.ini"), L"Is a directory", false},
        {in("loop_a"), L"Too many levels of symbolic links", false},
        {L"", L"No file name was given.", false},
        {in("body.ini"), L"The file's content could not be made: disk full", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.path));
        const write_result r = write_archive_file(c.path, [&](oarchive& ar) {
            ar << s;
            if (c.body_fails)
                throw std::runtime_error("disk full");
        });
        EXPECT_FALSE(r);
        // The result keeps the path exactly as given, even an empty one, so a message can name the
        // file.
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.reason, c.reason);
    }
    const write_result written = write_file_atomically(in("made.ini"), "made");
    EXPECT_TRUE(written);
    EXPECT_EQ(written.path, in("made.ini"));
    EXPECT_EQ(written.reason, L"");
    // Nothing was made or left beside the places that failed.
    std::set<std::string> names;
    // Lists the folder after all the cases, so a temporary left by any failed save would show up
    // here.
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"folder.ini", "loop_a", "loop_b", "made.ini", "plain"}));
    // The save onto a folder neither replaced it nor put a file into it.
    EXPECT_TRUE(fs::is_empty(dir / "folder.ini"));
    fs::remove_all(dir);
}

TEST(Archive, StoredStringSetsAndMapsKeepTheOrderOfUtf16Files)
{
    // By code point U+FF21 sorts before U+1D11E, but in UTF-16 units the clef's leading surrogate
    // D834 is smaller than FF21, so the two orders disagree on these keys.
    const std::wstring clef = L"\U0001D11E", wide_a = L"\uFF21";
    // A file written with UTF-16 strings holds the pair D834 DD1E before FF21.
    const std::string file = write_archive_text([&](oarchive& ar) {
        const std::vector<std::wstring> in_file_order{clef, wide_a};
        ar << in_file_order;
    });
    // Reading into a wide_set and writing it back must reproduce the file, which only holds if the
    // set keeps the file's UTF-16 order.
    wide_set words;
    ASSERT_TRUE(read_archive_text(file, [&](iarchive& ar) { ar >> words; }));
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << words; }), file);
    wide_map<int> columns{{wide_a, 1}, {clef, 2}};
    const std::string map_text = write_archive_text([&](oarchive& ar) { ar << columns; });
    // Each search looks for text that only one key's entry produces, so the two offsets give the
    // order of the keys in the written map.
    const std::size_t clef_at = map_text.find("2 \x34\xD8\x1E\xDD"), wide_a_at = map_text.find("1 \x21\xFF");
    ASSERT_NE(clef_at, std::string::npos);
    ASSERT_NE(wide_a_at, std::string::npos);
    // The clef is written first, though it was inserted second and is larger by code point.
    EXPECT_LT(clef_at, wide_a_at);
}

TEST(Archive, SavingThroughALinkReplacesItsTargetAndKeepsTheMode)
{
    namespace fs = std::filesystem;
    const auto dir = test::make_test_folder("tessaro_archive");
    fs::create_directories(dir / "dotfiles");
    const fs::path real = dir / "dotfiles" / "real.ini";
    test::write_file(real, "old");
    // Mode 0600 on the real file, so the check below can tell a kept mode from a new file's
    // default.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("dotfiles/real.ini", dir / "link.ini");
    fs::create_symlink("link.ini", dir / "chain.ini");

    // chain.ini points to link.ini, which points to dotfiles/real.ini; the save must follow both
    // links and replace the final target, not a link.
    ASSERT_TRUE(write_file_atomically(from_utf8((dir / "chain.ini").string()), "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "chain.ini"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(test::read_file(real), "new");
    // Masking with perms::all compares only the permission bits.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A link to a file not yet made makes that file; a new file gets the usual permissions.
    fs::create_symlink("dotfiles/later.ini", dir / "dangling.ini");
    ASSERT_TRUE(write_file_atomically(from_utf8((dir / "dangling.ini").string()), "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
    EXPECT_EQ(test::read_file(dir / "dotfiles" / "later.ini"), "made");
    // umask can only be read by setting it, so it is set to 0 and restored at once; 0666 & ~mask
    // is the mode a newly created file gets.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(unsigned(fs::status(dir / "dotfiles" / "later.ini").permissions() & fs::perms::all),
              unsigned(0666 & ~mask));

    // A cycle of links names no file.
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    EXPECT_FALSE(write_file_atomically(from_utf8((dir / "loop_a").string()), "x"));
    fs::remove_all(dir);
}

TEST(Archive, AFileKeptAsideIsCopiedBesideItUnderAFreeName)
{
    namespace fs = std::filesystem;
    const auto dir = test::make_test_folder("tessaro_archive");
    const std::wstring path = from_utf8((dir / "standalone.ini").string());
    test::write_file(dir / "standalone.ini", "broken");
    std::wstring aside;
    // keep_file_aside copies the file to the first free name beside it and reports that name in
    // aside; the first call takes .bad.
    ASSERT_TRUE(keep_file_aside(path, aside));
    EXPECT_EQ(aside, path + L".bad");
    // With .bad taken, the second call picks .bad2; the original stays in place, as the reads
    // below check.
    ASSERT_TRUE(keep_file_aside(path, aside));
    EXPECT_EQ(aside, path + L".bad2");
    EXPECT_EQ(test::read_file(dir / "standalone.ini.bad"), "broken");
    EXPECT_EQ(test::read_file(dir / "standalone.ini.bad2"), "broken");
    EXPECT_EQ(test::read_file(dir / "standalone.ini"), "broken");
    // A missing file cannot be kept aside, so the call fails.
    EXPECT_FALSE(keep_file_aside(path + L".missing", aside));
    fs::remove_all(dir);
}
