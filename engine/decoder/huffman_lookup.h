// SPDX-License-Identifier: MIT
// Table-driven decoding of the Layer III code trees. Each tree becomes a root table indexed by
// the next rootBits bits (its longest code's length, at most kHuffmanRootBits) and, for the codes longer than
// that, further tables indexed by the bits after the branch the root reached: a code costs one look-up per
// level (one for nearly all codes, two or three for the longest) and never a walk bit by bit, which
// mispredicts on every bit. The leaf and the bits taken are exactly those of the tree walk in huffman.h.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/huffman.h"

namespace q2 {

// Ten bits hold most codes of the large tables of high bit rates in the root table, which is then
// 4 KiB; a granule uses at most four tables.
constexpr int kHuffmanRootBits = 10;

// An entry is a leaf (bit 31 clear: the leaf's value in bits 0..7, the code's whole length in
// bits 8..15 and in bits 16..23 the bits of the code with the values' linbits and signs that
// follow it) or a link to the next level (bit 31 set: the bits that index that table in bits
// 0..7, the code bits taken before it in bits 8..15, its first entry in bits 16..30).
//
// How far a code and its values reach depends on the leaf alone, not on the bits after the code:
// a decoder can move on to the next code while it still reads this one's values, so that the
// chain from one code to the next is a load and a look-up.
using HuffmanLookupEntry = uint32_t;
constexpr HuffmanLookupEntry kHuffmanLink = 1u << 31;

struct HuffmanLookup {
    const HuffmanTree *tree = nullptr;
    int rootShift = 64; // 64 - rootBits: the root index is the window shifted right by it
    std::vector<HuffmanLookupEntry> entries; // the root table first
};

// The tables of kPairTrees[tableSelect] and kQuadTrees[count1Table], built at the first call.
const HuffmanLookup &PairLookup(int tableSelect);
const HuffmanLookup &QuadLookup(int count1Table);

// The leaf entry of the code at the top of `window`, which holds at least the longest code's
// 19 bits.
inline HuffmanLookupEntry LookupCode(const HuffmanLookupEntry *entries, int rootShift, uint64_t window) {
    HuffmanLookupEntry e = entries[window >> rootShift];
    while (e & kHuffmanLink)
        [[unlikely]] {
            const int taken = static_cast<int>(e >> 8 & 0xFF);
            const int bits = static_cast<int>(e & 0xFF);
            e = entries[(e >> 16 & 0x7FFF) + ((window << taken) >> (64 - bits))];
        }
    return e;
}
inline int LeafValue(HuffmanLookupEntry leaf) {
    return static_cast<int>(leaf & 0xFF);
}
inline int LeafLength(HuffmanLookupEntry leaf) {
    return static_cast<int>(leaf >> 8 & 0xFF);
}
// A pair's code with its linbits and signs, or a quadruple's code with its signs.
inline int LeafWithValuesLength(HuffmanLookupEntry leaf) {
    return static_cast<int>(leaf >> 16 & 0xFF);
}

// As DecodeHuffman(*lookup.tree, reader).
inline int DecodeHuffman(const HuffmanLookup &lookup, BitReader &reader) {
    const HuffmanLookupEntry leaf = LookupCode(lookup.entries.data(), lookup.rootShift, reader.Peek57());
    reader.Skip(LeafLength(leaf));
    return LeafValue(leaf);
}

// As DecodeHuffmanBounded(*lookup.tree, reader, endBit): a code that would reach `endBit` is
// left to the bounded walk, which decides where it stops.
inline int DecodeHuffmanBounded(const HuffmanLookup &lookup, BitReader &reader, size_t endBit) {
    const HuffmanLookupEntry leaf = LookupCode(lookup.entries.data(), lookup.rootShift, reader.Peek57());
    if (reader.Position() + static_cast<size_t>(LeafLength(leaf)) <= endBit) {
        reader.Skip(LeafLength(leaf));
        return LeafValue(leaf);
    }
    return DecodeHuffmanBounded(*lookup.tree, reader, endBit);
}

} // namespace q2
