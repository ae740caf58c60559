/*
 * Converts between wide strings and UTF-8 or UTF-16. Two UTF-8 readers share one decoder:
 * from_utf8 turns bad input into U+FFFD, while from_native_path keeps each bad byte as an escape
 * character that to_native_path turns back into that byte. utf16_less compares through
 * utf16_units, which yields the code units to_utf16 would write without building the string.
 */
#include "platform/utf.h"

namespace tessaro
{

namespace
{

constexpr char32_t replacement = 0xFFFD;

void append_utf8(std::string& out, char32_t c)
{
    // Example: U+00E9 gives C3 A9; a surrogate or a value past U+10FFFF is written as the three
    // bytes of U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = replacement;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string to_utf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text)
        append_utf8(out, char32_t(w));
    return out;
}

namespace
{

// ok is a valid character; cut_short a bad lead byte or a missing or wrong continuation byte;
// out_of_range a complete sequence that is overlong, a surrogate or past U+10FFFF.
enum class utf8_step { ok, cut_short, out_of_range };

// Decodes the sequence at s[i]; length gets the bytes it spans (1 for a bad lead byte).
utf8_step decode_utf8(const unsigned char* s, std::size_t n, std::size_t i, char32_t& c, std::size_t& length)
{
    const unsigned char b = s[i];
    int extra = 0;
    length = 1;
    if (b < 0x80) {
        c = b;
        return utf8_step::ok;
    }
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        c = b & 0x07;
    } else {
        // Continuation bytes 80 to BF and bytes F8 to FF cannot start a sequence.
        return utf8_step::cut_short;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
            return utf8_step::cut_short;
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    length = std::size_t(extra) + 1;
    // Overlong forms fail here: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    static constexpr char32_t min_for[4] = {0, 0x80, 0x800, 0x10000};
    if (c < min_for[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return utf8_step::out_of_range;
    return utf8_step::ok;
}

// Escapes lie in U+DC80 to U+DCFF, lone low surrogates that decode_utf8 never accepts, so an
// escape is never mistaken for a decoded character.
constexpr char32_t escape_base = 0xDC00;

bool is_escaped_byte(char32_t c)
{
    return c >= escape_base + 0x80 && c <= escape_base + 0xFF;
}

} // namespace

std::wstring from_utf8(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Example: the bytes E2 82 at the end of the text give two U+FFFD, one per byte; the complete
    // surrogate ED A0 80 gives one.
    while (i < n) {
        char32_t c = 0;
        std::size_t length = 1;
        const utf8_step step = decode_utf8(s, n, i, c, length);
        out += wchar_t(step == utf8_step::ok ? c : replacement);
        // A sequence cut short gives up only its lead byte; a complete one out of range is one character.
        i += step == utf8_step::cut_short ? 1 : length;
    }
    return out;
}

std::string to_native_path(const std::wstring& path)
{
    std::string out;
    out.reserve(path.size());
    for (wchar_t w : path) {
        const auto c = char32_t(w);
        if (is_escaped_byte(c))
            out += char(c - escape_base);
        else
            append_utf8(out, c);
    }
    return out;
}

std::wstring from_native_path(const std::string& path)
{
    std::wstring out;
    out.reserve(path.size());
    const auto* s = reinterpret_cast<const unsigned char*>(path.data());
    const std::size_t n = path.size();
    std::size_t i = 0;
    while (i < n) {
        char32_t c = 0;
        std::size_t length = 1;
        // Unlike from_utf8, an out-of-range sequence is escaped byte by byte: ED A0 80 becomes
        // U+DCED U+DCA0 U+DC80.
        if (decode_utf8(s, n, i, c, length) == utf8_step::ok) {
            out += wchar_t(c);
            i += length;
        } else {
            // Bytes below 0x80 always decode, so only bytes 80 to FF are ever escaped.
            out += wchar_t(escape_base + s[i]);
            ++i;
        }
    }
    return out;
}

std::u16string to_utf16(const std::wstring& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = char32_t(w);
        if (c > 0x10FFFF)
            c = replacement;
        // Example: U+1F600 less 0x10000 is 0xF600, giving D83D then DE00; surrogates below 0x10000
        // pass through unchanged.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::wstring from_utf16(const std::u16string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // Only a high unit directly followed by a low one forms a pair; every other unit is kept
        // as a character of its own.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out += wchar_t(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            out += wchar_t(u);
        }
    }
    return out;
}

namespace
{

// Yields the UTF-16 code units of a wide string one at a time, as to_utf16 writes them.
class utf16_units
{
  public:
    explicit utf16_units(const std::wstring& text) : p(text.data()), end(text.data() + text.size()) {}

    bool next(char16_t& unit)
    {
        // trail holds the low surrogate still owed from the last character; zero means none, since
        // a low surrogate is never zero.
        if (trail != 0) {
            unit = trail;
            trail = 0;
            return true;
        }
        if (p == end)
            return false;
        auto c = char32_t(*p++);
        if (c > 0x10FFFF)
            c = replacement;
        if (c >= 0x10000) {
            c -= 0x10000;
            unit = char16_t(0xD800 + (c >> 10));
            trail = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            unit = char16_t(c);
        }
        return true;
    }

  private:
    const wchar_t* p;
    const wchar_t* end;
    char16_t trail = 0;
};

} // namespace

bool utf16_less::operator()(const std::wstring& a, const std::wstring& b) const
{
    utf16_units x(a), y(b);
    for (;;) {
        char16_t u = 0, v = 0;
        const bool more_a = x.next(u);
        const bool more_b = y.next(v);
        // b running out first, or both together, means a is not less; a strict prefix sorts first.
        // Example: U+10000 starts with D800 and so sorts before U+E000.
        if (!more_b)
            return false;
        if (!more_a)
            return true;
        if (u != v)
            return u < v;
    }
}

} // namespace tessaro
