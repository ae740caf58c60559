/*
 * Checks the application's string table and the value formatters that turn a control's float or
 * int into display text. The table tests read entries by index through get_constant and
 * get_constants, split the note lists with split_text and compare them through strip_menu_prefix.
 * The formatter tests run case tables through format_float_value and format_int_value, then check
 * that the out-parameter variants write the same text.
 */
#include "app/constants.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessaro;
using namespace tessaro::strings;

TEST(Constants, TableEntries)
{
    // The size also bounds the loop at the end, which requires every one of the 55 entries to be
    // non-empty.
    ASSERT_EQ(get_constants().size(), 55u);
    EXPECT_EQ(get_constant(1), L"Tessaro");
    // Entries 3 and 1 must hold the same text.
    EXPECT_EQ(get_constant(3), get_constant(1));
    EXPECT_EQ(get_constant(4), L"Tessaro build");
    EXPECT_EQ(get_constant(22), L".tessaro_drummap");
    EXPECT_EQ(get_constant(32), L"Drummap|*.tessaro_drummap");
    EXPECT_EQ(get_constant(53).find(L"Automatic: "), 0u);
    for (unsigned i = 0; i < 55; ++i)
        EXPECT_FALSE(get_constant(i).empty()) << i;
}

TEST(Constants, NoteLists)
{
    const std::wstring& with_off = get_constant(45);
    const std::wstring& notes = get_constant(46);
    EXPECT_EQ(with_off.substr(0, 19), L"Off|~C-2|C#-2|D-2|D");
    EXPECT_EQ(notes.substr(0, 13), L"C-2|C#-2|D-2|");

    // The list with "Off" splits into "Off" followed by 128 note names, so note n sits at items[n
    // + 1]: items[61] is note 60, "~C3", the same note int_note shows as "C 3 ".
    std::vector<std::wstring> items = split_text(with_off, L"|");
    ASSERT_EQ(items.size(), 129u);
    EXPECT_EQ(items[0], L"Off");
    EXPECT_EQ(items[1], L"~C-2");
    EXPECT_EQ(items[13], L"~C-1");
    EXPECT_EQ(items[25], L"~C0");
    EXPECT_EQ(items[61], L"~C3");
    EXPECT_EQ(items[128], L"G8");
    int columns = 0;
    for (const std::wstring& item : items)
        columns += item[0] == L'~';
    // Each C from C-2 through C8 carries the '~' prefix in this list, 11 in all.
    EXPECT_EQ(columns, 11);

    std::vector<std::wstring> plain = split_text(notes, L"|");
    ASSERT_EQ(plain.size(), 128u);
    EXPECT_EQ(plain[0], L"C-2");
    // In the plain list the first C has no prefix but the later ones do, which is why the
    // comparison below strips both sides.
    EXPECT_EQ(plain[12], L"~C-1");
    EXPECT_EQ(plain[127], L"G8");
    // Without the prefixes both lists name the same notes.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(strip_menu_prefix(plain[n]), strip_menu_prefix(items[n + 1])) << n;
}

TEST(Constants, FirstUseFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<const std::vector<std::wstring>*> seen(8);
    // All threads reach the first use at once; each must get the address of the one table that
    // later calls return.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &get_constants(); });
    for (auto& t : threads)
        t.join();
    for (auto* table : seen)
        EXPECT_EQ(table, &get_constants());
}

TEST(ValueDisplay, Floats)
{
    const struct {
        float x;
        int kind;
        std::wstring text;
    } cases[] = {
        {0.5f, float_decibel, L"+0.00"},
        {1.0f, float_decibel, L"+6.02"},
        {0.0f, float_decibel, L"-oo"},
        {0.0005f, float_decibel, L"-60.00"},
        {0.0004f, float_decibel, L"-oo"},
        {-0.5f, float_decibel, L"-oo"},
        {0.5f, float_pan, L"C"},
        {0.0f, float_pan, L"L100%"},
        {1.0f, float_pan, L"100%R"},
        {0.495f, float_pan, L"L1%"},
        {0.505f, float_pan, L"1%R"},
        {0.75f, float_percent, L"75%"},
        {0.75f, float_percent_half, L"38%"},
        {1.0f, float_percent_quarter, L"25%"},
        {0.125f, float_number, L"0.12"},
        {1.5f, 17, L"1.50"},
    };
    // Decibel text is relative to 0.5: 1.0 gives +6.02 since 20·log10(1/0.5) ≈ 6.02, and 0.0005
    // gives -60.00, while anything lower, zero or negative shows -oo. Pan centres at 0.5 with
    // 0.005 per percent to each side. The half and quarter percent kinds scale 0.75 to 38% and 1.0
    // to 25%, and kind 17 prints two decimals as float_number does.
    for (const auto& c : cases) {
        EXPECT_EQ(format_float_value(c.x, static_cast<float_displays>(c.kind)), c.text)
            << c.x << " kind " << c.kind;
    }
    std::wstring out = L"old";
    // float_value_text replaces whatever out held before.
    float_value_text(1.0f, out, float_pan);
    EXPECT_EQ(out, L"100%R");
}

TEST(ValueDisplay, Integers)
{
    const struct {
        int v;
        int kind;
        std::wstring text;
    } cases[] = {
        {7, int_none, L""},        {0, int_signed, L"0"},
        {5, int_signed, L"+5"},    {-5, int_signed, L"-5"},
        {60, int_note, L"C 3 "},   {-2, int_channel, L"Off"},
        {-1, int_channel, L"All"}, {0, int_channel, L"1"},
        {15, int_channel, L"16"},  {0, int_number, L"1"},
        {127, int_number, L"128"}, {128, int_number, L"-"},
        {50, int_percent, L"50%"}, {-3, 6, L"-3"},
        {42, -1, L"42"},
    };
    // Signed shows a plus only above zero. Channels and numbers show the 0-based value plus one,
    // with -2 as Off and -1 as All for channels, and 128 shown as "-". int_none gives empty text,
    // and kinds 6 and -1 give the bare value in these cases.
    for (const auto& c : cases)
        EXPECT_EQ(format_int_value(c.v, static_cast<int_displays>(c.kind)), c.text)
            << c.v << " kind " << c.kind;
    std::wstring out;
    // int_value_text fills out with the text format_int_value returns.
    int_value_text(-1, out, int_channel);
    EXPECT_EQ(out, L"All");
}
