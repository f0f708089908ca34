// SPDX-License-Identifier: MIT
// Walking the Layer III code trees.
#pragma once

#include "decoder/huffman_tables.h"
#include "input/bit_reader.h"

namespace q2 {

// Reads one code word of `tree` and returns its leaf. Every tree is finite, so this
// ends even on zero bits read past the end of the data.
inline int DecodeHuffman(const HuffmanTree &tree, BitReader &reader) {
    const int16_t *entries = tree.entries;
    int index = 0;
    while (entries[index] < 0) {
        int skip = reader.ReadBit() ? -entries[index] : 0;
        index += 1 + skip;
    }
    return entries[index];
}

// As DecodeHuffman, but stops before reading at or beyond `endBit`; returns -1 then.
inline int DecodeHuffmanBounded(const HuffmanTree &tree, BitReader &reader, size_t endBit) {
    const int16_t *entries = tree.entries;
    int index = 0;
    while (entries[index] < 0) {
        if (reader.Position() >= endBit) return -1;
        int skip = reader.ReadBit() ? -entries[index] : 0;
        index += 1 + skip;
    }
    return entries[index];
}

} // namespace q2
