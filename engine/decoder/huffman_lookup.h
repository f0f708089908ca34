// SPDX-License-Identifier: MIT
// Table-driven decoding of the Layer III code trees: the next 8 bits index a table built from
// the tree, which gives the leaf and the code's length at once for every code of up to 8 bits
// (nearly all of them); longer codes go on bit by bit from the branch the 8 bits reached.
// The result and the bits taken are exactly those of the tree walk in huffman.h.
#pragma once

#include <cstdint>

#include "decoder/huffman.h"

namespace q2 {

constexpr int kHuffmanLookupBits = 8;

struct HuffmanLookupEntry {
    int16_t value;  // the leaf, or the tree index of the branch reached after all 8 bits
    uint8_t length; // bits of the code (leaf), or kHuffmanLookupBits (branch)
    bool leaf;
};

struct HuffmanLookup {
    const HuffmanTree *tree;
    HuffmanLookupEntry entries[1 << kHuffmanLookupBits];
};

// The tables of kPairTrees[tableSelect] and kQuadTrees[count1Table], built at the first call.
const HuffmanLookup &PairLookup(int tableSelect);
const HuffmanLookup &QuadLookup(int count1Table);

// As DecodeHuffman(*lookup.tree, reader).
inline int DecodeHuffman(const HuffmanLookup &lookup, BitReader &reader) {
    const HuffmanLookupEntry &e = lookup.entries[reader.Peek(kHuffmanLookupBits)];
    reader.Skip(e.length);
    if (e.leaf) return e.value;
    const int16_t *entries = lookup.tree->entries;
    int index = e.value;
    while (entries[index] < 0) {
        int skip = reader.ReadBit() ? -entries[index] : 0;
        index += 1 + skip;
    }
    return entries[index];
}

// As DecodeHuffmanBounded(*lookup.tree, reader, endBit): a code that would reach `endBit`
// is left to the bounded walk, which decides where it stops.
inline int DecodeHuffmanBounded(const HuffmanLookup &lookup, BitReader &reader, size_t endBit) {
    const HuffmanLookupEntry &e = lookup.entries[reader.Peek(kHuffmanLookupBits)];
    if (e.leaf && reader.Position() + e.length <= endBit) {
        reader.Skip(e.length);
        return e.value;
    }
    return DecodeHuffmanBounded(*lookup.tree, reader, endBit);
}

} // namespace q2
