#pragma once
// A clip's events as rows that compare and print as plain numbers.
#include "core/model/pattern_imp.h"

#include <tuple>
#include <vector>

namespace tessaro::test
{

using row = std::tuple<int, int, int, int, int>; // tick, status, key, velocity, length

inline std::vector<row> rows(const pattern_imp& clip)
{
    std::vector<row> out;
    for (const auto& [tick, e] : clip.events)
        out.emplace_back(tick, e.status(), e.data1(), e.data2(), e.length);
    return out;
}

} // namespace tessaro::test
