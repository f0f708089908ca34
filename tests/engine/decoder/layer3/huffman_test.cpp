// SPDX-License-Identifier: MIT
// The generated code trees against the code tables they were made from: every code word
// leads to its value, and the trees hold nothing else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "decoder/huffman.h"
#include "layer3_test_support.h"
#include "test_material.h"

namespace {

using kestrel::test::IsoTablesDir;

// Decodes each code word of the reference tables with the matching engine tree and checks both the
// value reached and the number of bits consumed, then lists the leaves of every tree so that
// surplus ones show up too. The rows come from tab-separated files; an unreadable file gives no
// rows, and the two tests that need one then skip. The remaining tests use fixed values: the
// layout of one tree, the trees shared between tables, and how a walk ends at a bit limit or past
// the data.
std::vector<std::vector<std::string>> ReadTsv(const std::string &path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Decodes `code` (followed by filler bits) with `tree`; returns the leaf and the bits used.
std::pair<int, size_t> Decode(const q2::HuffmanTree &tree, const std::string &code) {
    q2test::BitWriter w;
    w.PutCode(code);
    w.Put(0x5A5A, 16); // what follows must not be read
    std::vector<uint8_t> bytes = w.Bytes();
    q2::BitReader reader(bytes.data(), bytes.size());
    int leaf = q2::DecodeHuffman(tree, reader);
    // The reader starts at bit 0, so its position equals the length of the code just walked.
    return {leaf, reader.Position()};
}

TEST(HuffmanTreesTest, PairTablesDecodeEveryCodeOfTheIsoTable) {
    auto rows = ReadTsv(IsoTablesDir() + "/huffman.tsv");
    if (rows.empty()) GTEST_SKIP() << "huffman.tsv not found";
    ASSERT_EQ(rows.size(), 4962u);
    int leavesPerTable[32] = {};
    for (const auto &r : rows) {
        int table = std::stoi(r[0]);
        int linbits = std::stoi(r[1]);
        int x = std::stoi(r[2]), y = std::stoi(r[3]);
        const std::string &code = r[5];
        const q2::HuffmanTree &tree = q2::kPairTrees[table];
        EXPECT_EQ(tree.linbits, linbits) << "table " << table;
        auto [leaf, bits] = Decode(tree, code);
        // A leaf packs the pair into one byte, x in the high four bits: (5, 3) is 0x53. Linbits
        // are not part of it.
        EXPECT_EQ(leaf, x << 4 | y) << "table " << table << " code " << code;
        EXPECT_EQ(bits, code.size()) << "table " << table << " code " << code;
        ++leavesPerTable[table];
    }
    // The trees have exactly the table's entries as leaves.
    for (int table = 0; table < 32; ++table) {
        std::vector<std::pair<int, std::string>> codes;
        q2test::CollectCodes(q2::kPairTrees[table].entries, 0, "", codes);
        if (leavesPerTable[table] == 0) {
            ASSERT_EQ(codes.size(), 1u) << table;
            EXPECT_EQ(codes[0].first, 0) << table;
            EXPECT_EQ(codes[0].second, "") << table; // decodes (0, 0) without reading
        } else {
            // Each row has already reached its own leaf, so an equal count leaves no room for
            // extra ones.
            EXPECT_EQ(static_cast<int>(codes.size()), leavesPerTable[table]) << table;
        }
    }
    // Confirms that these three tables have no rows, so the single-leaf branch above really ran
    // for them.
    for (int table : {0, 4, 14})
        EXPECT_EQ(leavesPerTable[table], 0);
}

TEST(HuffmanTreesTest, QuadrupleTablesDecodeEveryCodeOfTheIsoTable) {
    auto rows = ReadTsv(IsoTablesDir() + "/huffman-count1.tsv");
    if (rows.empty()) GTEST_SKIP() << "huffman-count1.tsv not found";
    ASSERT_EQ(rows.size(), 32u);
    for (const auto &r : rows) {
        const q2::HuffmanTree &tree = q2::kQuadTrees[r[0] == "A" ? 0 : 1];
        // The first value is the highest bit: 1, 0, 1, 0 gives 8 + 2 = 10.
        int value = std::stoi(r[1]) << 3 | std::stoi(r[2]) << 2 | std::stoi(r[3]) << 1 | std::stoi(r[4]);
        auto [leaf, bits] = Decode(tree, r[6]);
        EXPECT_EQ(leaf, value) << r[0] << " " << r[6];
        EXPECT_EQ(bits, r[6].size());
    }
    for (int t = 0; t < 2; ++t) {
        std::vector<std::pair<int, std::string>> codes;
        q2test::CollectCodes(q2::kQuadTrees[t].entries, 0, "", codes);
        EXPECT_EQ(codes.size(), 16u);
    }
}

TEST(HuffmanTreesTest, TableOneHasTheKnownShape) {
    // Negative entries are inner nodes, the others leaves. A 0 bit moves to the next entry; a 1
    // bit also skips as many entries as the node's magnitude. Code 01 goes from index 0 to 1, then
    // to 1 + 1 + 3 = 5, which holds 16, the pair (1, 0).
    const int16_t expected[] = {-5, -3, -1, 17, 1, 16, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(q2::kPairTrees[1].entries[i], expected[i]) << i;
}

TEST(HuffmanTreesTest, SharedTreesDifferOnlyInLinbits) {
    const int linbits[16] = {1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    for (int t = 16; t < 32; ++t) {
        // Tables 16 to 23 are compared with 16, and 24 to 31 with 24.
        EXPECT_EQ(q2::kPairTrees[t].entries, q2::kPairTrees[t < 24 ? 16 : 24].entries) << t;
        EXPECT_EQ(q2::kPairTrees[t].linbits, linbits[t - 16]) << t;
    }
}

TEST(HuffmanTreesTest, BoundedWalkStopsAtTheEnd) {
    // Quadruple table A: code 0101 is (0, 0, 0, 1). With only three bits allowed the walk stops.
    q2test::BitWriter w;
    w.PutCode("0101");
    auto bytes = w.Bytes(4);
    q2::BitReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(q2::DecodeHuffmanBounded(q2::kQuadTrees[0], reader, 3), -1);
    EXPECT_EQ(reader.Position(), 3u);
    // The failed walk leaves its three bits consumed, so the second one has to start over.
    reader.Seek(0);
    EXPECT_EQ(q2::DecodeHuffmanBounded(q2::kQuadTrees[0], reader, 4), 1);
}

TEST(HuffmanTreesTest, WalkPastTheEndOfTheDataReadsZerosAndEnds) {
    // The array is longer than the size given to the reader: a read past that size would meet ones
    // and end at another leaf, not at the all-zero code.
    std::vector<uint8_t> bytes(8, 0xFF);
    q2::BitReader reader(bytes.data(), 1); // one byte of data, then nothing

    reader.Seek(8);
    // Table 1's all-zero code 000 is (1, 1).
    EXPECT_EQ(q2::DecodeHuffman(q2::kPairTrees[1], reader), 0x11);
    // Bits 11 to 27 still lie inside the array of ones, so zeros here come from the reader's
    // limit.
    EXPECT_EQ(reader.ReadBits(17), 0u);
}

} // namespace
