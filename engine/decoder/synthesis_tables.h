// SPDX-License-Identifier: MIT
// Constant data of the synthesis filterbank.
#pragma once

#include <cstdint>

namespace q2 {

// The synthesis window D[0..511] of ISO/IEC 11172-3 (Table 3-B.3), each coefficient times 65536
// (every coefficient is an integer over 65536).
extern const int32_t kSynthesisWindowCoefficients[512];

} // namespace q2
