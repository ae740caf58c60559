/*
 * Builds a table of 55 wide strings once and turns slider and dragger values into display text by
 * kind. The table holds program names, folder and file names, extensions, file filters and
 * '|'-separated menu lists. get_constants builds it on the first call, and every later call
 * returns the same vector; get_constant indexes it. The text callbacks only forward to the two
 * format functions.
 */
#include "app/constants.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace tessaro
{

namespace
{

// Note names without blanks ("C-2", "C#-2" ... "G8"); every C but the first opens a new menu column.
std::wstring note_list()
{
    std::wstring list;
    for (int n = 0; n < 128; ++n) {
        std::wstring name = note_to_text(n);
        name.erase(std::remove(name.begin(), name.end(), L' '), name.end());
        if (n > 0)
            list += L'|';
        // For n = 12 the list gets "|~" before the name; n = 0 gets neither mark, so the list
        // starts with the first name.
        if (n % 12 == 0 && n > 0)
            list += L'~';
        list += name;
    }
    return list;
}

std::vector<std::wstring> init_constants()
{
    std::vector<std::wstring> c(constant_count);
    c[0] = L"Vandelmoor";
    c[1] = L"Tessaro";
    c[2] = L"Tessaro FX";
    // c[3] copies c[1], so c[4] becomes "Tessaro build".
    c[3] = c[1];
    c[4] = c[3] + L" build";
    c[5] = L"Userdata";
    c[6] = L"Temp";
    c[7] = L"Config";
    c[8] = L"Logs";
    c[9] = L"standalone.ini";
    c[10] =
        L"Tessaro Projects|Tessaro Tracks|Tessaro Slots|Tessaro Programs|Tessaro Clips|Tessaro Grooves|"
        L"Tessaro Drummaps|Tessaro Clipmaps|Tessaro Songlists|Tessaro Plugins|VST Plugins|MIDI Files|Render";
    c[11] =
        L"Projects|Tracks|Slots|Programs|Clips|Grooves|Drummaps|Clipmaps|Songlists|Plugins|VST|MIDIs|Render";
    c[12] = L"Project|Track|Slot|Program|Clip";
    c[13] = L"manager.ini";
    c[14] = L"plugins.ini";
    c[15] = L".tessaro_project";
    c[16] = L".tessaro_track";
    c[17] = L".tessaro_slot";
    c[18] = L".tessaro_program";
    c[19] = L".tessaro_clip";
    c[20] = L".mid";
    c[21] = L".tessaro_groove";
    c[22] = L".tessaro_drummap";
    c[23] = L".tessaro_clipmap";
    c[24] = L".tessaro_songlist";
    c[25] = L"Project|*.tessaro_project";
    c[26] = L"Track|*.tessaro_track";
    c[27] = L"Slot|*.tessaro_slot";
    c[28] = L"Program|*.";
    c[29] = L"Clip|*.tessaro_clip";
    c[30] = L"MIDI|*.mid";
    c[31] = L"Groove|*.tessaro_groove";
    // Built from the extension in c[22], which gives "Drummap|*.tessaro_drummap".
    c[32] = L"Drummap|*" + c[22];
    c[33] = L"Clipmap|*.tessaro_clipmap";
    c[34] = L"Songlist|*.tessaro_songlist";
    c[35] = L"Off|_Bar|_4|8|16|32|64|128|_4t|8t|16t|32t|64t|128t";
    c[36] = L"Snap|_1|2|4|8|16|32|64|128|_1t|2t|4t|8t|16t|32t|64t|128t";
    c[37] = L"Off|_4|8|16|32|64|128|_4t|8t|16t|32t|64t|128t";
    c[38] = L"1|2|4|8|16|32|64|128|_1t|2t|4t|8t|16t|32t|64t|128t";
    c[39] = L"As played|_Up|Down|_Up/Down|Down/Up|_Random";
    c[40] = L"Free|_2|3|_4|5|6|7|_8|9|10|11|_12|13|14|15|_16";
    c[41] = L"Pause|_Repeat First|Repeat Last|Repeat Random|_Cycle|_Legato";
    c[42] = L"All|_1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|_Off";
    c[43] = L"Selected|All|_1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|_Off";
    c[44] = L"Selected|All|_1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|_Off: Sequencer";
    // c[45] puts "Off" first and the column mark right after it, so the notes start in a column of
    // their own; c[46] is the same list without it.
    c[45] = L"Off|~" + note_list();
    c[46] = note_list();
    c[47] = L"Off|_Slider 1|Slider 2|Slider 3|Slider 4|Slider 5|Slider 6|Slider 7|Slider 8";
    c[48] = L"Off|_Poly|Legato|Arp";
    c[49] = L"Store All|Reset All";
    c[50] = L"In|_1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16";
    // Read by nobody: it keeps the entries after it at their indexes.
    c[51] = L"Off|_4|8|16|32|64|128|_4t|8t|16t|32t|64t|128t";
    c[52] = L"Bar|Beat|Instant";
    c[53] = L"Automatic: Play only non-remote Clips in CLIP mode|Standard: Play Clips in CLIP mode|"
            L"Playlist: Play only Clips triggered by Playlist|Always: Play selected Clips in any case";
    c[54] = L"IEEE Float 32 Bit|_PCM 8 Bit|PCM 16 Bit|PCM 24 Bit|PCM 32 Bit";
    return c;
}

} // namespace

const std::vector<std::wstring>& get_constants()
{
    // A function-local static is initialized once even when first calls race, and the reference
    // stays valid until exit.
    static const std::vector<std::wstring> constants = init_constants();
    return constants;
}

const std::wstring& get_constant(unsigned n)
{
    // at() throws std::out_of_range for n of 55 or more.
    return get_constants().at(n);
}

std::wstring format_float_value(float x, strings::float_displays kind)
{
    switch (kind) {
    case strings::float_percent:
        // For x = 0.8 the three percent kinds give "80%", "40%" and "20%".
        return format_wstring(L"%.0f%%", x * 100.0);
    case strings::float_percent_half:
        return format_wstring(L"%.0f%%", x * 50.0);
    case strings::float_percent_quarter:
        return format_wstring(L"%.0f%%", x * 25.0);
    case strings::float_number:
        return format_wstring(L"%.2f", static_cast<double>(x));
    case strings::float_decibel: {
        // x = 0.5 gives 0 dB ("+0.00") and x = 1 gives "+6.02". x = 0 gives minus infinity and
        // shows "-oo", as does anything below x = 0.0005, where d is -60.
        double d = 20.0 * std::log10(2.0 * x);
        // Negated test: a negative x gives NaN, which shows as silence rather than "nan".
        if (!(d >= -60.0))
            return L"-oo";
        return format_wstring(L"%+.2f", d);
    }
    case strings::float_pan: {
        // Adding 0.5 before the cast rounds non-negative values to the nearest whole n: x = 0.25
        // gives n = 50 and "L50%", 0.5 gives "C", 0.75 gives "50%R".
        int n = static_cast<int>(x * 200.0f + 0.5f);
        if (n < 100)
            return format_wstring(L"L%d%%", 100 - n);
        if (n > 100)
            return format_wstring(L"%d%%R", n - 100);
        return L"C";
    }
    }
    // A kind outside the listed values reaches here and prints two decimals.
    return format_wstring(L"%.2f", static_cast<double>(x));
}

std::wstring format_int_value(int v, strings::int_displays kind)
{
    switch (kind) {
    case strings::int_none:
        return {};
    case strings::int_signed:
        // Zero is spelled out because "%+d" would print "+0".
        return v == 0 ? std::wstring(L"0") : format_wstring(L"%+d", v);
    case strings::int_note:
        return note_to_text(v);
    case strings::int_channel:
        if (v == -2)
            return L"Off";
        if (v == -1)
            return L"All";
        // Channels 0..15 show as "1".."16".
        return format_wstring(L"%d", v + 1);
    case strings::int_number:
        // v = 0 shows "1", v = 127 shows "128", and 128 or more shows "-".
        return v < 128 ? format_wstring(L"%d", v + 1) : std::wstring(L"-");
    case strings::int_percent:
        return format_wstring(L"%d%%", v);
    }
    return format_wstring(L"%d", v);
}

void float_value_text(float x, std::wstring& out, strings::float_displays kind)
{
    out = format_float_value(x, kind);
}

void int_value_text(int v, std::wstring& out, strings::int_displays kind)
{
    out = format_int_value(v, kind);
}

} // namespace tessaro
