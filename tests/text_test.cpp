/*
 * Tests the text helpers: splitting paths into folder, name, stem and extension, making file and
 * safe names, four-character note names, splitting on a separator, stripping menu prefixes, and
 * printf-style formatting with its cut-off length. Each test runs a table of inputs with the exact
 * output expected, so edge cases such as empty strings, trailing separators and leading dots are
 * pinned down next to the ordinary ones.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessaro;

namespace
{

// The expected result of each of the five path functions for one input path.
struct path_case {
    std::wstring path;
    std::wstring folder;
    std::wstring file_name;
    std::wstring without_extension;
    std::wstring stem;
    std::wstring extension;
};

} // namespace

TEST(PathText, SplitsWithEitherSeparator)
{
    // Either '/' or '\' ends the folder, and the extension is taken only from the file name, so
    // the dot in the folder "a.b" gives "C:\a.b\c" no extension. A leading dot counts as an
    // extension dot: ".hidden" has an empty stem and extension "hidden". A trailing separator
    // leaves an empty file name.
    const path_case cases[] = {
        {L"C:\\a.b\\c", L"C:\\a.b", L"c", L"C:\\a.b\\c", L"c", L""},
        {L"/home/a.b/c", L"/home/a.b", L"c", L"/home/a.b/c", L"c", L""},
        {L"C:\\x\\Song.tessaro_project", L"C:\\x", L"Song.tessaro_project", L"C:\\x\\Song", L"Song",
         L"tessaro_project"},
        {L"/x/Song.tessaro_project", L"/x", L"Song.tessaro_project", L"/x/Song", L"Song", L"tessaro_project"},
        {L"song.mid", L"", L"song.mid", L"song", L"song", L"mid"},
        // Mixed separators: the last of either one counts.
        {L"/data/Projects\\Tutorials\\Intro.tessaro_project", L"/data/Projects\\Tutorials",
         L"Intro.tessaro_project", L"/data/Projects\\Tutorials\\Intro", L"Intro", L"tessaro_project"},
        {L"a\\b.c/d", L"a\\b.c", L"d", L"a\\b.c/d", L"d", L""},
        {L"archive.tar.gz", L"", L"archive.tar.gz", L"archive.tar", L"archive.tar", L"gz"},
        {L"/folder/", L"/folder", L"", L"/folder/", L"", L""},
        {L".hidden", L"", L".hidden", L"", L"", L"hidden"},
        {L"", L"", L"", L"", L"", L""},
    };
    for (const path_case& c : cases) {
        // Narrows each wide character as it stands, which is enough for these ASCII paths.
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(path_folder(c.path), c.folder);
        EXPECT_EQ(path_file_name(c.path), c.file_name);
        EXPECT_EQ(path_without_extension(c.path), c.without_extension);
        EXPECT_EQ(path_stem(c.path), c.stem);
        EXPECT_EQ(path_extension(c.path), c.extension);
    }
    // Splitting accepts both separators, but the one the program writes is '/'.
    EXPECT_EQ(path_separator(), L"/");
}

TEST(PathText, FileAndSafeNames)
{
    EXPECT_EQ(make_file_name(L"A/B:C"), L"A-B-C");
    // Ten characters: the first eight become '-', while '?' and '.' are kept.
    EXPECT_EQ(make_file_name(L"\"*/:<>\\|?."), L"--------?.");
    EXPECT_EQ(make_safe_name(L"take.2"), L"take_2");
    // Here '.' is replaced too: nine '_' and the '?' kept; a blank is kept as in the next line.
    EXPECT_EQ(make_safe_name(L"\"*./:<>\\|?"), L"_________?");
    EXPECT_EQ(make_safe_name(L"Kars Synth"), L"Kars Synth");
}

TEST(NoteText, FourCharacterNames)
{
    // Octave is note / 12 minus 2, so 60 gives "C 3 " and 0 gives "C -2". A sharp takes the space
    // after the letter, and a one-character octave is padded to four characters. 128 and -1 wrap
    // round like 0 and 127.
    const std::pair<int, std::wstring> cases[] = {
        {0, L"C -2"},   {1, L"C#-2"},   {24, L"C 0 "}, {60, L"C 3 "},
        {127, L"G 8 "}, {128, L"C -2"}, {-1, L"G 8 "},
    };
    for (const auto& [note, text] : cases)
        EXPECT_EQ(note_to_text(note), text) << note;
}

// Every separator makes a cut even between neighbours, so "a|b||c" gives an empty third piece;
// empty text gives one empty piece, and an empty separator gives the whole text.
TEST(SplitText, KeepsEmptyPieces)
{
    using pieces = std::vector<std::wstring>;
    const struct {
        std::wstring text;
        std::wstring separator;
        pieces expected;
    } cases[] = {
        {L"a|b||c", L"|", {L"a", L"b", L"", L"c"}},
        {L"", L"|", {L""}},
        {L"a|", L"|", {L"a", L""}},
        {L"|a", L"|", {L"", L"a"}},
        {L"a|b", L"", {L"a|b"}},
        {L"one::two::", L"::", {L"one", L"two", L""}},
        {L"abc", L"|", {L"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_text(c.text, c.separator), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(MenuPrefix, StripsOnlyKnownPrefixes)
{
    // Only one leading '~', '_', '*' or '#' is removed, so "__x" keeps one '_'; a leading '-'
    // stays.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"~C-1", L"C-1"},    {L"_Bar", L"Bar"},  {L"*Item", L"Item"}, {L"#Item", L"Item"},
        {L"-Item", L"-Item"}, {L"Item", L"Item"}, {L"", L""},          {L"__x", L"_x"},
    };
    for (const auto& [item, text] : cases)
        EXPECT_EQ(strip_menu_prefix(item), text);
}

TEST(Format, NarrowAndWide)
{
    EXPECT_EQ(format_string("%d-%s", 42, "x"), "42-x");
    // The wide form takes %ls for wide arguments and %s for narrow ones.
    EXPECT_EQ(format_wstring(L"%d %ls %s", 7, L"wide", "narrow"), L"7 wide narrow");
}

TEST(Format, CutsAt1023Characters)
{
    // Lengths on either side of the cut: 1022 and 1023 come back whole, 1024 and 5000 are cut to
    // 1023.
    for (std::size_t length : {1022u, 1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        std::string narrow(length, 'n');
        std::wstring wide(length, L'w');
        std::string n = format_string("%s", narrow.c_str());
        std::wstring w = format_wstring(L"%ls", wide.c_str());
        std::size_t expected = std::min<std::size_t>(length, 1023);
        EXPECT_EQ(n, narrow.substr(0, expected));
        EXPECT_EQ(w, wide.substr(0, expected));
    }
    // Output that only overflows after a prefix keeps the prefix.
    std::wstring long_tail(2000, L'x');
    // Five characters of prefix plus 2000 of tail are cut to 1023 in all: the prefix and 1018 of
    // the tail.
    std::wstring w = format_wstring(L"head:%ls", long_tail.c_str());
    ASSERT_EQ(w.size(), 1023u);
    EXPECT_EQ(w.substr(0, 5), L"head:");
}
