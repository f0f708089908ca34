// SPDX-License-Identifier: MIT
// The Layer III code trees, generated from the code tables (see huffman_tables.cpp).
#pragma once

#include <cstdint>

namespace q2 {

// A code tree: entry 0 is the root; a negative entry e is a branch whose 0-child is the
// next entry and whose 1-child lies -e entries further; a non-negative entry is a leaf.
struct HuffmanTree {
    int linbits;
    const int16_t *entries;
};

// Pair trees by table_select 0..31: leaf = x << 4 | y.
extern const HuffmanTree kPairTrees[32];
// Quadruple trees by count1table_select (A, B): leaf = v << 3 | w << 2 | x << 1 | y.
extern const HuffmanTree kQuadTrees[2];

} // namespace q2
