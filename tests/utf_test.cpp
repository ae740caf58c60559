#include "platform/utf.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace tessaro;

TEST(Utf, Utf8RoundTripsEveryPlane)
{
    const std::wstring text = L"a\u00e9\u20ac\U0001F3B5";
    EXPECT_EQ(to_utf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5");
    EXPECT_EQ(from_utf8(to_utf8(text)), text);
}

TEST(Utf, MalformedUtf8BecomesReplacementCharacters)
{
    struct row {
        std::string in;
        std::wstring out;
    };
    const row rows[] = {
        {"\xC3", L"\uFFFD"}, // cut short at the end
        {"\xC3"
         "a",
         L"\uFFFDa"}, // continuation missing
        {"\xFF"
         "b",
         L"\uFFFDb"},                // invalid lead byte
        {"\xC0\xAF", L"\uFFFD"},     // overlong two-byte form
        {"\xED\xA0\x80", L"\uFFFD"}, // encoded surrogate
        {"\xE0\x80\xAF", L"\uFFFD"}, // overlong three-byte form
    };
    for (const auto& r : rows)
        EXPECT_EQ(from_utf8(r.in), r.out) << r.in;
}

TEST(Utf, Utf16PairsAndLoneSurrogates)
{
    EXPECT_EQ(to_utf16(L"\U0001F3B5"), (std::u16string{0xD83C, 0xDFB5}));
    EXPECT_EQ(from_utf16(std::u16string{0xD83C, 0xDFB5}), L"\U0001F3B5");
    const std::u16string lone{0xDC00, u'x', 0xD800};
    EXPECT_EQ(to_utf16(from_utf16(lone)), lone);
}

TEST(Utf, FileNamesThatAreNotUtf8ComeBackByteForByteAndStayApart)
{
    const std::string names[] = {
        "plain.mid",
        "caf\xC3\xA9.mid",  // valid UTF-8 reads as text
        "caf\xE9.mid",      // Latin-1
        "caf\xEA.mid",      // another Latin-1 byte: a different name
        "\xC3",             // cut short
        "\xC0\xAF",         // overlong
        "\xED\xA0\x80",     // an encoded surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xEF\xBF\xBD.mid", // a real U+FFFD
    };
    std::set<std::wstring> seen;
    for (const auto& n : names) {
        const std::wstring w = from_native_path(n);
        EXPECT_EQ(to_native_path(w), n) << n;
        EXPECT_TRUE(seen.insert(w).second) << n;
    }
    EXPECT_EQ(from_native_path("caf\xC3\xA9"), L"caf\u00e9");
    // Shown as text, an undecodable byte is the replacement character.
    EXPECT_EQ(to_utf8(from_native_path("caf\xE9")), "caf\xEF\xBF\xBD");
}

TEST(Utf, StoredStringsAreOrderedByUtf16CodeUnits)
{
    // U+1D11E is the pair D834 DD1E, below U+FF21 in UTF-16 though above it as a code point.
    const std::wstring clef = L"\U0001D11E", wide_a = L"\uFF21";
    EXPECT_TRUE(utf16_less()(clef, wide_a));
    EXPECT_FALSE(utf16_less()(wide_a, clef));
    EXPECT_FALSE(utf16_less()(clef, clef));
    EXPECT_TRUE(utf16_less()(L"ab", L"abc"));
    EXPECT_TRUE(utf16_less()(L"", L"a"));
    EXPECT_TRUE(utf16_less()(std::wstring(1, wchar_t(0xD834)), clef)); // a lone lead unit before its pair
    const wide_set words{wide_a, L"z", clef, L"A"};
    EXPECT_EQ(std::vector<std::wstring>(words.begin(), words.end()),
              (std::vector<std::wstring>{L"A", L"z", clef, wide_a}));
}
