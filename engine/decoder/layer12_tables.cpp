// SPDX-License-Identifier: MIT
#include "decoder/layer12_tables.h"

#include <cmath>

#include "input/frame_header.h"

namespace q2 {

const double LevelFactors[27] = {
    0.0,           -2.0 / 3.0,    2.0 / 3.0,     2.0 / 7.0,    2.0 / 15.0,   2.0 / 31.0,   2.0 / 63.0,
    2.0 / 127.0,   2.0 / 255.0,   2.0 / 511.0,   2.0 / 1023.0, 2.0 / 2047.0, 2.0 / 4095.0, 2.0 / 8191.0,
    2.0 / 16383.0, 2.0 / 32767.0, 2.0 / 65535.0, -4.0 / 5.0,   -2.0 / 5.0,   2.0 / 5.0,    4.0 / 5.0,
    -8.0 / 9.0,    -4.0 / 9.0,    -2.0 / 9.0,    2.0 / 9.0,    4.0 / 9.0,    8.0 / 9.0};

namespace {

// The rows of each grouped quantiser's levels, lowest level first.
constexpr uint8_t kLevels3[3] = {1, 0, 2};
constexpr uint8_t kLevels5[5] = {17, 18, 0, 19, 20};
constexpr uint8_t kLevels9[9] = {21, 1, 22, 23, 0, 24, 25, 2, 26};

// The first sample of a group is the lowest base-n digit of its code.
void FillGroups(GroupTriple *table, const uint8_t *levels, int n) {
    for (int code = 0; code < n * n * n; ++code)
        table[code] = {{levels[code % n], levels[(code / n) % n], levels[code / (n * n)]}};
}

Layer12Tables Build() {
    Layer12Tables t{};
    for (int k = 0; k < 27; ++k) {
        for (int s = 0; s < 63; ++s)
            t.ScaleMultipliers[k][s] = static_cast<float>(LevelFactors[k] * std::exp2((3.0 - s) / 3.0));
        t.ScaleMultipliers[k][63] = 0.0f;
    }
    FillGroups(t.Groups3, kLevels3, 3);
    FillGroups(t.Groups5, kLevels5, 5);
    FillGroups(t.Groups9, kLevels9, 9);
    t.GroupTableByLevels[3] = t.Groups3;
    t.GroupTableByLevels[5] = t.Groups5;
    t.GroupTableByLevels[9] = t.Groups9;
    return t;
}

} // namespace

const Layer12Tables &SharedLayer12Tables() {
    static const Layer12Tables tables = Build();
    return tables;
}

namespace {
// Registered with the library, so that header decoding finds the allocation tables before any
// header is read (by table number). The float tables wait for the first decoder: building them
// is the only use of the maths library, whose pages a process that never decodes then leaves alone.
const bool AllocationTablesRegistered = [] {
    for (int table = 0; table < 5; ++table)
        LayerIIAllocTables[table] = &Layer2AllocTables[table];
    return true;
}();
} // namespace

} // namespace q2
