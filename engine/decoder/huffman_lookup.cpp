// SPDX-License-Identifier: MIT
#include "decoder/huffman_lookup.h"

namespace q2 {

namespace {

// Each of the 256 bit patterns gets its own walk from the root, so a short code fills every entry
// it prefixes: a 3-bit code fills 32 entries, all with the same leaf and length 3.
HuffmanLookup Build(const HuffmanTree &tree) {
    HuffmanLookup lookup{&tree, {}};
    for (int bits = 0; bits < (1 << kHuffmanLookupBits); ++bits) {
        // Walk the tree along the 8 bits, the first in the top bit, as the reader would.
        int index = 0;
        int used = 0;
        while (used < kHuffmanLookupBits && tree.entries[index] < 0) {
            const bool one = (bits >> (kHuffmanLookupBits - 1 - used)) & 1;
            index += 1 + (one ? -tree.entries[index] : 0);
            ++used;
        }
        HuffmanLookupEntry &e = lookup.entries[bits];
        e.leaf = tree.entries[index] >= 0;
        // A branch keeps its index, not its negative entry, so that DecodeHuffman can resume the
        // walk there after skipping 8 bits.
        e.value = e.leaf ? tree.entries[index] : static_cast<int16_t>(index);
        e.length = static_cast<uint8_t>(used);
    }
    return lookup;
}

struct Lookups {
    HuffmanLookup pairs[32];
    HuffmanLookup quads[2];

    Lookups() {
        for (int i = 0; i < 32; ++i)
            pairs[i] = Build(kPairTrees[i]);
        for (int i = 0; i < 2; ++i)
            quads[i] = Build(kQuadTrees[i]);
    }
};

const Lookups &AllLookups() {
    static const Lookups lookups;
    return lookups;
}

} // namespace

const HuffmanLookup &PairLookup(int tableSelect) {
    // The mask keeps the index within the 32 tables whatever the caller passes: 33 selects table
    // 1.
    return AllLookups().pairs[tableSelect & 31];
}

const HuffmanLookup &QuadLookup(int count1Table) {
    return AllLookups().quads[count1Table & 1];
}

} // namespace q2
