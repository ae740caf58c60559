// The program's fixed vocabulary and the display texts of slider and dragger values.
#pragma once

#include <string>
#include <vector>

namespace tessaro
{

namespace strings
{

// Display kinds of float values; any other value prints "%.2f".
enum float_displays : int {
    float_percent = 0,         // x × 100 %
    float_percent_half = 1,    // x × 50 %
    float_percent_quarter = 2, // x × 25 %
    float_number = 3,          // two decimals, no unit
    float_decibel = 4,         // 20 log10(2x), "-oo" below -60 dB
    float_pan = 5,             // "L..%", "C", "..%R"
};

// Display kinds of integer values; any other value prints "%d".
enum int_displays : int {
    int_none = 0,    // empty
    int_signed = 1,  // "+5", "0", "-5"
    int_note = 2,    // note name
    int_channel = 3, // "Off", "All", 1..16
    int_number = 4,  // v + 1, "-" from 128 on
    int_percent = 5, // "v%"
};

} // namespace strings

constexpr unsigned constant_count = 55;

// Built once, on first use from any thread, and kept until process exit.
const std::vector<std::wstring>& get_constants();
// n must be below constant_count.
const std::wstring& get_constant(unsigned n);

std::wstring format_float_value(float x, strings::float_displays kind);
std::wstring format_int_value(int v, strings::int_displays kind);

// Text callbacks of sliders and draggers.
void float_value_text(float x, std::wstring& out, strings::float_displays kind);
void int_value_text(int v, std::wstring& out, strings::int_displays kind);

} // namespace tessaro
