// SPDX-License-Identifier: MIT
// The look-up tables of the Layer III code trees decode exactly as the tree walk: the same leaf
// and the same bits taken, for every tree, on random bits and near the end of the data.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoder/huffman_lookup.h"

namespace {

std::vector<uint8_t> RandomBytes(std::mt19937 &random, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

struct TreeCase {
    const q2::HuffmanTree *tree;
    const q2::HuffmanLookup *lookup;
    int number;
};

std::vector<TreeCase> AllTrees() {
    std::vector<TreeCase> trees;
    for (int i = 0; i < 32; ++i)
        trees.push_back({&q2::kPairTrees[i], &q2::PairLookup(i), i});
    for (int i = 0; i < 2; ++i)
        trees.push_back({&q2::kQuadTrees[i], &q2::QuadLookup(i), 32 + i});
    return trees;
}

TEST(HuffmanLookup, DecodesAsTheTreeWalk) {
    std::mt19937 random(12);
    for (const TreeCase &t : AllTrees()) {
        // Zero bits (the reader's bits past the end) and all-ones reach both ends of each tree.
        for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x55}}) {
            std::vector<uint8_t> bytes(64, fill);
            q2::BitReader walk(bytes.data(), bytes.size()), table(bytes.data(), bytes.size());
            for (int code = 0; code < 40; ++code) {
                ASSERT_EQ(q2::DecodeHuffman(*t.lookup, table), q2::DecodeHuffman(*t.tree, walk))
                    << "tree " << t.number;
                ASSERT_EQ(table.Position(), walk.Position()) << "tree " << t.number;
            }
        }
        if (t.tree->entries[0] >= 0) continue; // table 0 codes nothing: no bits to walk
        const std::vector<uint8_t> bytes = RandomBytes(random, 400);
        q2::BitReader walk(bytes.data(), bytes.size()), table(bytes.data(), bytes.size());
        // On past the end, where every bit reads as zero.
        while (walk.Position() < bytes.size() * 8 + 64) {
            ASSERT_EQ(q2::DecodeHuffman(*t.lookup, table), q2::DecodeHuffman(*t.tree, walk))
                << "tree " << t.number << " at bit " << walk.Position();
            ASSERT_EQ(table.Position(), walk.Position()) << "tree " << t.number;
        }
    }
}

// A code cut off by the granule's end: both stop at the same bit with the same answer.
TEST(HuffmanLookup, BoundedDecodingStopsAsTheTreeWalk) {
    std::mt19937 random(34);
    const std::vector<uint8_t> bytes = RandomBytes(random, 64);
    for (const TreeCase &t : AllTrees()) {
        for (size_t endBit = 0; endBit < 160; ++endBit) {
            q2::BitReader walk(bytes.data(), bytes.size()), table(bytes.data(), bytes.size());
            for (;;) {
                const int expected = q2::DecodeHuffmanBounded(*t.tree, walk, endBit);
                const int got = q2::DecodeHuffmanBounded(*t.lookup, table, endBit);
                ASSERT_EQ(got, expected) << "tree " << t.number << ", end " << endBit;
                ASSERT_EQ(table.Position(), walk.Position()) << "tree " << t.number << ", end " << endBit;
                if (expected < 0 || t.tree->entries[0] >= 0) break;
            }
        }
    }
}

// Peek and ReadBits read what the bit-by-bit reader reads, up to and past the end of the data.
TEST(HuffmanLookup, ReaderPeeksWhatItReads) {
    std::mt19937 random(56);
    for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{9}, size_t{40}}) {
        const std::vector<uint8_t> bytes = RandomBytes(random, size);
        q2::BitReader fields(bytes.data(), size), single(bytes.data(), size);
        while (single.Position() < size * 8 + 48) {
            const int n = 1 + static_cast<int>(random() % 24);
            unsigned expected = 0;
            for (int i = 0; i < n; ++i)
                expected = expected << 1 | single.ReadBit();
            ASSERT_EQ(fields.Peek(n), expected) << size << " bytes, bit " << fields.Position();
            ASSERT_EQ(fields.ReadBits(n), expected) << size << " bytes, bit " << fields.Position();
            ASSERT_EQ(fields.Position(), single.Position());
        }
    }
}

} // namespace
