// SPDX-License-Identifier: MIT
#include "decoder/huffman_lookup.h"

#include <algorithm>

namespace q2 {

namespace {

// The bits that index a table after the root: the few codes that need one are rare.
constexpr int kHuffmanNextBits = 8;

// The longest code below a tree entry, in bits.
int Depth(const HuffmanTree &tree, int index) {
    if (tree.entries[index] >= 0) return 0;
    return 1 + std::max(Depth(tree, index + 1), Depth(tree, index + 1 - tree.entries[index]));
}

// The bits that follow a leaf's code: the linbits of each escaped value (15) of a pair and a sign
// per value that is not zero.
int ValueBits(const HuffmanTree &tree, bool quadruple, int leaf) {
    if (quadruple) return (leaf & 1) + (leaf >> 1 & 1) + (leaf >> 2 & 1) + (leaf >> 3 & 1);
    int bits = 0;
    for (const int value : {leaf >> 4, leaf & 15})
        bits += (value == 15 ? tree.linbits : 0) + (value != 0);
    return bits;
}

// Appends the table of 2^bits entries for the codes below tree entry `node`, reached after
// `taken` bits, and the tables of its longer codes after it; returns where it starts.
size_t AppendTable(const HuffmanTree &tree, bool quadruple, int node, int bits, int taken,
                   std::vector<HuffmanLookupEntry> &out) {
    const size_t first = out.size();
    out.resize(first + (size_t{1} << bits));
    for (int pattern = 0; pattern < (1 << bits); ++pattern) {
        // Walk the tree along the pattern, its first bit in the top bit, as the reader would.
        int index = node;
        int used = 0;
        while (used < bits && tree.entries[index] < 0) {
            const bool one = (pattern >> (bits - 1 - used)) & 1;
            index += 1 + (one ? -tree.entries[index] : 0);
            ++used;
        }
        HuffmanLookupEntry entry;
        if (tree.entries[index] >= 0) {
            const int leaf = tree.entries[index];
            const int length = taken + used;
            entry = static_cast<HuffmanLookupEntry>(leaf) | static_cast<HuffmanLookupEntry>(length) << 8 |
                    static_cast<HuffmanLookupEntry>(length + ValueBits(tree, quadruple, leaf)) << 16;
        } else {
            // A branch after all the pattern's bits: reached by this pattern alone.
            const int nextBits = std::min(Depth(tree, index), kHuffmanNextBits);
            const size_t next = AppendTable(tree, quadruple, index, nextBits, taken + bits, out);
            entry = kHuffmanLink | static_cast<HuffmanLookupEntry>(next) << 16 |
                    static_cast<HuffmanLookupEntry>(taken + bits) << 8 |
                    static_cast<HuffmanLookupEntry>(nextBits);
        }
        out[first + static_cast<size_t>(pattern)] = entry;
    }
    return first;
}

HuffmanLookup Build(const HuffmanTree &tree, bool quadruple) {
    HuffmanLookup lookup;
    lookup.tree = &tree;
    // At least one bit, so that a tree whose root is a leaf (table 0) has a table to index.
    const int rootBits = std::clamp(Depth(tree, 0), 1, kHuffmanRootBits);
    lookup.rootShift = 64 - rootBits;
    AppendTable(tree, quadruple, 0, rootBits, 0, lookup.entries);
    return lookup;
}

struct Lookups {
    HuffmanLookup pairs[32];
    HuffmanLookup quads[2];

    Lookups() {
        for (int i = 0; i < 32; ++i)
            pairs[i] = Build(kPairTrees[i], false);
        for (int i = 0; i < 2; ++i)
            quads[i] = Build(kQuadTrees[i], true);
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
