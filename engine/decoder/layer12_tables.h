// SPDX-License-Identifier: MIT
// Requantisation tables shared by the Layer I and Layer II decoders.
#pragma once

#include <cstdint>

#include "decoder/layer2_tables.h"

namespace q2 {

// Rows of the requantisation: 0 the zero level; 1, 2 and 17..26 the levels of the 3-, 5- and
// 9-level grouped quantisers; k = 2..16 the step 2 / (2^k - 1) of a k-bit quantiser.
extern const double LevelFactors[27];

// Three rows of LevelFactors for one grouped code; codes at or above n^3 have rows 0 (silence).
struct GroupTriple {
    uint8_t rows[3];
};

struct Layer12Tables {
    // [row][scale factor index]: LevelFactors[row] * 2^(1 - s/3); index 63 gives 0.
    float ScaleMultipliers[27][64];
    GroupTriple Groups3[32];
    GroupTriple Groups5[128];
    GroupTriple Groups9[1024];
    // By number of levels (3, 5, 9); null for the others.
    const GroupTriple *GroupTableByLevels[10];
};

// Built on first use; read-only afterwards.
const Layer12Tables &SharedLayer12Tables();

} // namespace q2
