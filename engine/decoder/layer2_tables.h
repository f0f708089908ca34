// SPDX-License-Identifier: MIT
// Layer II bit allocation tables: ISO/IEC 11172-3 Tables 3-B.2a to 3-B.2d and the ISO/IEC
// 13818-3 table for the lower sampling frequencies.
#pragma once

#include <cstdint>

namespace q2 {

// One entry of a sub-band's row. The row of a sub-band with an nbal-bit allocation field has
// 2^nbal entries: entry 0 is {nbal, 0}; entry a >= 1 describes the quantiser of allocation a.
// levels > 0: three samples grouped in one code of `bits` bits with 3, 5 or 9 levels;
// levels < 0: three codes of `bits` bits each, sample = (code + levels) * step.
struct Layer2AllocEntry {
    int16_t bits;
    int16_t levels;
};

struct Layer2AllocTable {
    int32_t subbands;                 // sub-bands coded: 27, 30, 8, 12, 30
    const Layer2AllocEntry *rows[32]; // each sub-band's row; null from `subbands` on
};

// By table number: 0..3 the MPEG-1 tables a, b, c, d; 4 the lower-sampling-frequency table.
extern const Layer2AllocTable Layer2AllocTables[5];

} // namespace q2
