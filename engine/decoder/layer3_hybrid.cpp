// SPDX-License-Identifier: MIT
// Alias reduction and the hybrid synthesis of Layer III granules.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "decoder/imdct.h"
#include "decoder/kernels.h"
#include "decoder/layer3.h"

namespace q2 {

int ActiveSubbands(const float *lines) {
    // The sub-band of the last line that is not zero (either sign): a whole sub-band's bits at
    // a time, without their signs, which the compiler can test in vector registers.
    for (int s = 31; s >= 0; --s) {
        uint32_t bits = 0;
        for (int i = 0; i < 18; ++i)
            bits |= std::bit_cast<uint32_t>(lines[18 * s + i]) & 0x7FFFFFFFu;
        if (bits != 0) return s + 2 > 32 ? 32 : s + 2;
    }
    return 1;
}

void AliasReduction(float *lines, const GranuleInfo &g, int subbands) {
    int boundaries = subbands - 1;
    if (g.blockType == 2)
        boundaries = g.mixedBlock ? 1 : 0; // only between the two long sub-bands of a mixed block
    const Layer3Tables &t = GetLayer3Tables();
    Kernels().aliasReduction(lines, std::min(boundaries, 31), t.aliasCs, t.aliasCa);
}

void HybridSynthesis(float *lines, const GranuleInfo &g, int subbands, float *overlap, float (*out)[32]) {
    // The mixed flag puts sub-bands 0 and 1 under the normal window with every block type
    // (the compliance streams set it on start and stop blocks too).
    for (int s = 0; s < 32; ++s) {
        float *subbandLines = lines + 18 * s;
        float *subbandOverlap = overlap + 18 * s;
        float *slots = &out[0][s];
        bool odd = (s & 1) != 0;
        if (s >= subbands)
            ImdctSilent(subbandOverlap, slots, 32);
        else if (g.mixedBlock && s < 2)
            ImdctLong(subbandLines, 0, odd, subbandOverlap, slots, 32);
        else if (g.blockType == 2)
            ImdctShort(subbandLines, odd, subbandOverlap, slots, 32);
        else
            ImdctLong(subbandLines, g.blockType, odd, subbandOverlap, slots, 32);
    }
}

} // namespace q2
