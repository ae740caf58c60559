#pragma once
// The chord generator's 95 ready-made chords and their names.
#include <string>
#include <vector>

namespace tessaro
{

struct chord_row {
    int count;
    // Semitones relative to the played note.
    int intervals[6];
};

constexpr int chord_count = 95;

// Row i of the table; i must be below chord_count.
const chord_row& chord_table(int i);
// The 95 names, row i going with chord i.
const std::vector<std::wstring>& chord_names();

} // namespace tessaro
