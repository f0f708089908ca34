// SPDX-License-Identifier: MIT
// The Layer I and II tables: values they are known by, and the generated allocation tables
// against the ISO data they were made from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "decoder/layer12_tables.h"
#include "decoder/layer2_tables.h"
#include "input/frame_header.h"
#include "test_material.h"

namespace {

const q2::Layer12Tables &Tables() {
    return q2::SharedLayer12Tables();
}

TEST(Layer12TablesTest, ScaleMultipliers) {
    EXPECT_FLOAT_EQ(Tables().ScaleMultipliers[2][3], 2.0f / 3.0f);
    for (int k = 0; k < 27; ++k)
        EXPECT_EQ(Tables().ScaleMultipliers[k][63], 0.0f) << k;
    // Scale factor index 0 is 2.0, and each step of 3 halves it.
    for (int k = 1; k < 27; ++k) {
        for (int s = 0; s < 63; ++s) {
            const double expected = q2::LevelFactors[k] * std::exp2(1.0 - s / 3.0);
            EXPECT_EQ(Tables().ScaleMultipliers[k][s], static_cast<float>(expected)) << k << "," << s;
        }
    }
    // Ungrouped rows: the step of a k-bit quantiser.
    for (int k = 2; k <= 16; ++k)
        EXPECT_DOUBLE_EQ(q2::LevelFactors[k], 2.0 / ((1 << k) - 1)) << k;
}

TEST(Layer12TablesTest, GroupedCodesSplitLowestDigitFirst) {
    const q2::GroupTriple *three = Tables().GroupTableByLevels[3];
    ASSERT_NE(three, nullptr);
    auto rows = [](const q2::GroupTriple &t) {
        return std::to_string(t.rows[0]) + std::to_string(t.rows[1]) + std::to_string(t.rows[2]);
    };
    EXPECT_EQ(rows(three[0]), "111");
    EXPECT_EQ(rows(three[26]), "222");
    EXPECT_EQ(rows(three[5]), "201");
    // Codes beyond n^3 give three zero samples.
    EXPECT_EQ(rows(three[27]), "000");
    EXPECT_EQ(rows(three[31]), "000");
    EXPECT_EQ(rows(Tables().GroupTableByLevels[5][125]), "000");
    EXPECT_EQ(rows(Tables().GroupTableByLevels[9][729]), "000");
    EXPECT_EQ(rows(Tables().GroupTableByLevels[9][1023]), "000");
    for (int levels : {0, 1, 2, 4, 6, 7, 8})
        EXPECT_EQ(Tables().GroupTableByLevels[levels], nullptr);

    // Every code of every grouped quantiser gives its three evenly spaced levels.
    for (int n : {3, 5, 9}) {
        const q2::GroupTriple *table = Tables().GroupTableByLevels[n];
        for (int code = 0; code < n * n * n; ++code) {
            int digit = code;
            for (int j = 0; j < 3; ++j, digit /= n) {
                const double level = q2::LevelFactors[table[code].rows[j]];
                EXPECT_NEAR(level, (2.0 * (digit % n) - (n - 1)) / n, 1e-12) << n << ":" << code;
            }
        }
    }
}

// Relation of the level rows to the 11172-3 dequantisation C * (s''' + D) of each class.
TEST(Layer12TablesTest, GroupedLevelsScaledByClassConstants) {
    EXPECT_DOUBLE_EQ(q2::LevelFactors[1], -2.0 / 3.0);
    EXPECT_DOUBLE_EQ(q2::LevelFactors[17], -4.0 / 5.0);
    EXPECT_DOUBLE_EQ(q2::LevelFactors[21], -8.0 / 9.0);
    EXPECT_DOUBLE_EQ(q2::LevelFactors[26], 8.0 / 9.0);
}

struct AllocRow {
    int nbal = 0;
    std::map<int, int> steps; // allocation value -> steps
};

TEST(Layer2TablesTest, AllocationTablesMatchIsoData) {
    const std::string folder = kestrel::test::IsoTablesDir();
    std::ifstream allocFile(folder + "/layer2-alloc.tsv"), classFile(folder + "/layer2-classes.tsv");
    if (!allocFile || !classFile) GTEST_SKIP() << "ISO table data not found";

    std::map<int, std::pair<int, bool>> classes; // steps -> bits per code word, grouped
    std::string line;
    std::getline(classFile, line);
    while (std::getline(classFile, line)) {
        std::istringstream f(line);
        int steps, samples, bits;
        double c, d;
        std::string grouping;
        ASSERT_TRUE(f >> steps >> c >> d >> grouping >> samples >> bits) << line;
        classes[steps] = {bits, grouping == "yes"};
    }
    ASSERT_EQ(classes.size(), 17u);

    const std::string names[5] = {"a", "b", "c", "d", "lsf"};
    std::map<std::string, std::map<int, AllocRow>> tables;
    std::getline(allocFile, line);
    while (std::getline(allocFile, line)) {
        std::istringstream f(line);
        std::string table;
        int sb, nbal, alloc, steps;
        ASSERT_TRUE(f >> table >> sb >> nbal >> alloc >> steps) << line;
        tables[table][sb].nbal = nbal;
        tables[table][sb].steps[alloc] = steps;
    }
    for (int t = 0; t < 5; ++t) {
        const q2::Layer2AllocTable &table = q2::Layer2AllocTables[t];
        const auto &rows = tables[names[t]];
        ASSERT_EQ(table.subbands, static_cast<int>(rows.size())) << names[t];
        for (int sb = 0; sb < 32; ++sb) {
            if (sb >= table.subbands) {
                EXPECT_EQ(table.rows[sb], nullptr);
                continue;
            }
            const AllocRow &row = rows.at(sb);
            const q2::Layer2AllocEntry *entries = table.rows[sb];
            ASSERT_NE(entries, nullptr);
            EXPECT_EQ(entries[0].bits, row.nbal) << names[t] << sb;
            EXPECT_EQ(entries[0].levels, 0);
            ASSERT_EQ(static_cast<int>(row.steps.size()), (1 << row.nbal) - 1);
            for (const auto &[alloc, steps] : row.steps) {
                const auto [bits, grouped] = classes.at(steps);
                EXPECT_EQ(entries[alloc].bits, bits) << names[t] << " sb " << sb << " alloc " << alloc;
                if (grouped) {
                    EXPECT_EQ(entries[alloc].levels, steps);
                } else {
                    EXPECT_EQ(entries[alloc].levels, -((1 << (bits - 1)) - 1));
                }
                // An ungrouped quantiser of `bits` bits has 2^bits - 1 steps.
                if (!grouped) {
                    EXPECT_EQ(steps, (1 << bits) - 1);
                }
            }
        }
    }
}

// Header decoding finds the decoder's allocation tables by table number.
TEST(Layer2TablesTest, TablesAreRegisteredForHeaderDecoding) {
    q2::SharedLayer12Tables();
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(q2::LayerIIAllocTables[t], &q2::Layer2AllocTables[t]) << t;
}

// Header decoding picks the allocation table by the rule of ISO/IEC 11172-3 Annex B, from the
// bit rate per channel: up to 48 kbit/s table c (d at 32 kHz); above, table a at 48 kHz and at
// up to 80 kbit/s, else table b. The lower sampling frequencies have their own table.
TEST(Layer2TablesTest, HeaderChoosesTheTableForItsBitRate) {
    std::ifstream file(kestrel::test::IsoTablesDir() + "/bitrates.tsv");
    if (!file) GTEST_SKIP() << "ISO table data not found";
    std::map<std::pair<int, int>, int> kbps; // (version, index) -> Layer II bit rate
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line)) {
        std::istringstream f(line);
        int version, index, rate;
        std::string layer;
        ASSERT_TRUE(f >> version >> layer >> index >> rate) << line;
        if (layer == "II") kbps[{version, index}] = rate;
    }
    ASSERT_EQ(kbps.size(), 32u);
    for (int lsf = 0; lsf < 2; ++lsf) {
        for (int sampling = 0; sampling < 3; ++sampling) {
            for (int mode : {0, 3}) {
                for (int index = 1; index < 15; ++index) {
                    const uint32_t word = 0xFFE00000u | uint32_t(lsf ? 2 : 3) << 19 | 2u << 17 | 1u << 16 |
                                          uint32_t(index) << 12 | uint32_t(sampling) << 10 |
                                          uint32_t(mode) << 6;
                    q2::FrameHeader header;
                    if (q2::DecodeHeaderWord(word, header) != q2::HeaderFault::None) {
                        ADD_FAILURE() << std::hex << word;
                        continue;
                    }
                    const int perChannel = kbps.at({lsf ? 2 : 1, index}) / (mode == 3 ? 1 : 2);
                    int expected = 4;
                    if (!lsf) {
                        if (perChannel <= 48)
                            expected = sampling == 2 ? 3 : 2;
                        else
                            expected = sampling == 1 || perChannel <= 80 ? 0 : 1;
                    }
                    EXPECT_EQ(header.LayerIITableNumber, expected)
                        << "lsf " << lsf << " sampling " << sampling << " mode " << mode << " index "
                        << index;
                    EXPECT_EQ(header.LayerIISubbands, q2::Layer2AllocTables[expected].subbands);
                    EXPECT_EQ(header.LayerIIAllocTable, &q2::Layer2AllocTables[expected]);
                }
            }
        }
    }
}

} // namespace
