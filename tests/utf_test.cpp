#include "platform/utf.h"

#include <gtest/gtest.h>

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
