/*
 * Tests songlist, a list of 128 project paths with a program channel: edits and lookups inside and
 * outside the bounds, a golden file that loads and saves back byte for byte, clamping of stored
 * counts and channels, failed and newer loads that leave the list as it was, and reads made while
 * another thread swaps entries. songlist_fixture gives each test a scratch folder and builds wide
 * paths inside it for load and save.
 */
#include "app/songlist.h"
#include "platform/utf.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tessaro;
using test::read_file;
using test::write_file;
namespace fs = std::filesystem;

namespace
{

class songlist_fixture : public ::testing::Test
{
  protected:
    void SetUp() override { dir = test::make_test_folder("tessaro_songlist"); }
    void TearDown() override { fs::remove_all(dir); }
    // load and save take wide strings, so the folder path is turned from UTF-8 here.
    std::wstring file(const char* name) { return from_utf8((dir / name).string()); }
    fs::path dir;
};

const std::wstring golden_songlist = from_utf8(TESSARO_TEST_DATA "/settings/songlist_v27.txt");

} // namespace

TEST(songlist_test, EntriesFindAndClear)
{
    songlist s;
    // A fresh list has program channel 16 and 128 empty entries.
    EXPECT_EQ(s.program_channel, 16);
    EXPECT_TRUE(s.is_empty());
    ASSERT_EQ(s.entries.size(), 128u);
    s.set_entry(5, L"/a/Song.tessaro_project");
    EXPECT_FALSE(s.is_empty());
    EXPECT_EQ(s.find(L"/a/Song.tessaro_project"), 5);
    // find compares exactly, so a path differing only in case is not found.
    EXPECT_EQ(s.find(L"/a/song.tessaro_project"), -1);
    s.set_entry(9, L"/a/Song.tessaro_project");
    // A duplicate at 9 leaves find returning the first match, 5.
    EXPECT_EQ(s.find(L"/a/Song.tessaro_project"), 5);
    // Swapping with an empty entry moves the path and leaves 5 empty.
    s.swap_entries(5, 127);
    EXPECT_EQ(s.get_entry(127), L"/a/Song.tessaro_project");
    EXPECT_EQ(s.get_entry(5), L"");
    // Indexes outside the list change nothing and read as empty.
    s.set_entry(128, L"x");
    s.set_entry(-1, L"x");
    s.swap_entries(127, 200);
    EXPECT_EQ(s.get_entry(128), L"");
    EXPECT_EQ(s.get_entry(-1), L"");
    EXPECT_EQ(s.get_entry(127), L"/a/Song.tessaro_project");
    s.path = L"/x.tessaro_songlist";
    // clear empties the entries and the path but keeps the list at 128.
    s.clear();
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(s.path, L"");
    EXPECT_EQ(s.entries.size(), 128u);
}

TEST_F(songlist_fixture, GoldenFileLoadsAndSavesBackByteForByte)
{
    songlist s;
    ASSERT_TRUE(s.load(golden_songlist));
    // A successful load remembers the file it read, and a successful save (below) switches path to
    // the destination.
    EXPECT_EQ(s.path, golden_songlist);
    EXPECT_EQ(s.reserved_a, L"a");
    EXPECT_EQ(s.program_channel, 5);
    EXPECT_EQ(s.get_entry(0), L"/songs/first.tessaro_project");
    EXPECT_EQ(s.get_entry(127), L"/songs/\u00e9t\u00e9 last.tessaro_project");
    ASSERT_TRUE(s.save(file("out.tessaro_songlist")));
    EXPECT_EQ(s.path, file("out.tessaro_songlist"));
    // Compares raw bytes, so any change in spacing, order or encoding of the written text fails
    // the test.
    EXPECT_EQ(read_file(dir / "out.tessaro_songlist"),
              read_file(TESSARO_TEST_DATA "/settings/songlist_v27.txt"));
    s.clear();
    EXPECT_EQ(s.path, L"");
}

TEST_F(songlist_fixture, StoredEntryCountsAndChannelsAreBroughtIntoRange)
{
    auto body = [](int count, int channel) {
        // Builds a version-27 text by hand: two empty wide strings, the channel, two zeros, then
        // the stored entry count and that many paths /p0, /p1 and so on.
        std::string text = "22 serialization::archive 3 0 27 " + test::wide_token("") + " " + test::wide_token("") + " " +
                           std::to_string(channel) + " 0 0 " + std::to_string(count);
        for (int i = 0; i < count; ++i)
            text += " " + test::wide_token("/p" + std::to_string(i));
        return text + "\n";
    };
    const struct {
        int count, channel, expected_channel;
    } cases[] = {{5, 3, 3}, {200, 99, 16}, {0, -7, -1}, {128, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        write_file(dir / "s.tessaro_songlist", body(c.count, c.channel));
        songlist s;
        ASSERT_TRUE(s.load(file("s.tessaro_songlist")));
        ASSERT_EQ(s.entries.size(), 128u);
        EXPECT_EQ(s.program_channel, c.expected_channel);
        EXPECT_EQ(s.get_entry(0), c.count > 0 ? L"/p0" : L"");
        EXPECT_EQ(s.get_entry(127), c.count > 127 ? L"/p127" : L"");
    }
}

TEST_F(songlist_fixture, FailedLoadsKeepThePathAndTheListLength)
{
    const std::string full = read_file(TESSARO_TEST_DATA "/settings/songlist_v27.txt");
    songlist s;
    s.path = L"/before.tessaro_songlist";
    // Truncates the golden file at every 11th length short of the full size; each load must fail
    // and leave the path and the 128 entries as they were.
    for (std::size_t cut = 0; cut + 1 < full.size(); cut += 11) {
        write_file(dir / "cut", full.substr(0, cut));
        EXPECT_FALSE(s.load(file("cut"))) << cut;
        EXPECT_EQ(s.path, L"/before.tessaro_songlist");
        ASSERT_EQ(s.entries.size(), 128u);
    }
    // A stored count of 99999999999, larger than an int holds, must fail without resizing the
    // list.
    write_file(dir / "hostile", "22 serialization::archive 3 0 27 0  0  16 0 0 99999999999 1 x\n");
    EXPECT_FALSE(s.load(file("hostile")));
    EXPECT_EQ(s.entries.size(), 128u);
    EXPECT_FALSE(s.load(file("missing")));
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(s.save(from_utf8((dir / "no such folder" / "x").string())));
}

TEST_F(songlist_fixture, AFileOfANewerVersionIsRefusedAndChangesNothing)
{
    std::string text = read_file(TESSARO_TEST_DATA "/settings/songlist_v27.txt");
    // Replacing those 15 characters raises the stored version from 27 to 28.
    text.replace(text.find("archive 3 0 27 "), 15, "archive 3 0 28 ");
    write_file(dir / "newer", text);
    songlist s;
    s.path = L"/before.tessaro_songlist";
    s.program_channel = 3;
    s.set_entry(0, L"/mine.tessaro_project");
    bool newer = false;
    // The optional second argument reports that the refusal came from a newer version rather than
    // from bad data.
    EXPECT_FALSE(s.load(file("newer"), &newer));
    EXPECT_TRUE(newer);
    EXPECT_EQ(s.path, L"/before.tessaro_songlist");
    EXPECT_EQ(s.program_channel, 3);
    EXPECT_EQ(s.get_entry(0), L"/mine.tessaro_project");
    // The file's reserved field "a" was not taken either.
    EXPECT_EQ(s.reserved_a, L"");
}

// The song loader reads an entry on its worker thread while the songlist page reorders entries:
// each read is a whole path as it stood, never one torn by a swap. (Without the songlist's lock a
// second of this finds torn reads in most runs; ThreadSanitizer reports the race every time.)
TEST(songlist_threads, ReadsDuringReordersGiveWholePaths)
{
    songlist s;
    const std::wstring long_path(300, L'a');
    const std::wstring short_path = L"/b"; // held inside the string object itself
    s.set_entry(0, long_path);
    s.set_entry(1, short_path);
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread reorder([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            s.swap_entries(0, 1);
            swaps.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // Waits until the reorder thread has swapped once, so the timed reads overlap swaps.
    while (swaps.load() == 0)
        std::this_thread::yield();
    long torn = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        const std::wstring read = s.get_entry(0);
        // A torn read is any value that is neither of the two paths; with one long path and one
        // short one both storage layouts of the string are exercised.
        torn += read != long_path && read != short_path;
    }
    stop = true;
    reorder.join();
    EXPECT_EQ(torn, 0);
}
