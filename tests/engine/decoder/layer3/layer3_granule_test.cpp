// SPDX-License-Identifier: MIT
// Scale factors, Huffman decoding and requantisation of hand-built granules, and the
// handling of granules and frames that cannot be decoded.
#include <gtest/gtest.h>

#include <cmath>

#include "decoder/layer3.h"
#include "layer3_test_support.h"

namespace {

using q2test::BitWriter;
using q2test::CodeOf;

// Reads side information from `bytes` in format `f`; `bitsRead` receives how far the reader got.
q2::SideInfo ReadSide(const std::vector<uint8_t> &bytes, const q2::Layer3Format &f,
                      size_t *bitsRead = nullptr) {
    q2::BitReader reader(bytes.data(), bytes.size());
    q2::SideInfo side;
    q2::ReadSideInfo(reader, f, side);
    if (bitsRead != nullptr) *bitsRead = reader.Position();
    return side;
}

q2::Layer3Format MonoFormat() {
    q2::Layer3Format f;
    f.mode = 3;
    return f;
}

const q2::Layer3Tables &T() {
    return q2::GetLayer3Tables();
}

// Writes a pair (x, y) of table `table` with its linbits and sign bits.
void PutPair(BitWriter &w, int table, int x, int y, bool negativeX = false, bool negativeY = false) {
    const q2::HuffmanTree &tree = q2::kPairTrees[table];
    int cx = tree.linbits && x >= 15 ? 15 : x, cy = tree.linbits && y >= 15 ? 15 : y;
    w.PutCode(CodeOf(tree, cx << 4 | cy));
    if (cx == 15 && tree.linbits) w.Put(x - 15, tree.linbits);
    if (x) w.PutBit(negativeX);
    if (cy == 15 && tree.linbits) w.Put(y - 15, tree.linbits);
    if (y) w.PutBit(negativeY);
}

q2::GranuleInfo LongGranule(int globalGain, int bigValues, int table) {
    q2::GranuleInfo g;
    g.globalGain = globalGain;
    g.gainBase = 256 - globalGain;
    g.bigValues = bigValues;
    g.tableSelect[0] = g.tableSelect[1] = g.tableSelect[2] = table;
    g.region1Start = g.region2Start = 576;
    return g;
}

// A short (or mixed) block granule as window switching gives it: regions end at line 36.
q2::GranuleInfo ShortGranule(int globalGain, int bigValues, int table, bool mixed) {
    q2::GranuleInfo g = LongGranule(globalGain, bigValues, table);
    g.windowSwitching = 1;
    g.blockType = 2;
    g.mixedBlock = mixed;
    g.region1Start = 36;
    g.tableSelect[2] = 0;
    return g;
}

struct Decoded {
    bool ok;
    size_t position;
    float lines[576 + 32]; // room behind the row, to see that nothing lands there
};

Decoded DecodeGranuleBits(const BitWriter &w, q2::GranuleInfo g, const q2::ScaleFactors &sf, int rateRow,
                          int part2Bits = 0) {
    Decoded d;
    for (float &v : d.lines)
        v = 123.0f;
    auto bytes = w.Bytes(8);
    q2::BitReader reader(bytes.data(), bytes.size());
    reader.Seek(static_cast<size_t>(part2Bits));
    d.ok = q2::DecodeSpectrum(reader, 0, g, sf, rateRow, d.lines);
    d.position = reader.Position();
    return d;
}

double Expected(int q, int globalGain, int sf, int pretab, int scalefacScale) {
    return std::pow(q, 4.0 / 3.0) * std::pow(2.0, (globalGain - 210) / 4.0) *
           std::pow(2.0, -0.5 * (1 + scalefacScale) * (sf + pretab));
}

TEST(RequantisationTest, FollowsTheFormula) {
    // Long block, table 15 (values 0..15), scale factors per band, pre-emphasis on.
    BitWriter w;
    q2::GranuleInfo g = LongGranule(190, 144, 15);
    g.preflag = 1;
    g.scalefacScale = 1;
    q2::ScaleFactors sf;
    for (int b = 0; b < 22; ++b)
        sf.values[b] = b % 4;
    for (int pair = 0; pair < 144; ++pair)
        PutPair(w, 15, pair % 16, (pair * 7) % 16, pair % 3 == 0, pair % 5 == 0);
    g.part23Length = static_cast<int>(w.Bits());
    Decoded d = DecodeGranuleBits(w, g, sf, 0);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.position, w.Bits());
    for (int pair = 0; pair < 144; ++pair) {
        for (int half = 0; half < 2; ++half) {
            int line = 2 * pair + half;
            int band = 0;
            while (q2::kScaleBands[0].longBounds[band + 1] <= line)
                ++band;
            int q = half ? (pair * 7) % 16 : pair % 16;
            bool negative = half ? pair % 5 == 0 : pair % 3 == 0;
            double v =
                Expected(q, 190, sf.values[band], q2::kPreemphasis[band], 1) * (negative && q ? -1 : 1);
            EXPECT_NEAR(d.lines[line], v, std::fabs(v) * 1e-6) << "line " << line;
        }
    }
    for (int line = 288; line < 576; ++line)
        EXPECT_EQ(d.lines[line], 0.0f);
    EXPECT_EQ(d.lines[576], 123.0f);
}

TEST(RequantisationTest, ShortBlocksUseSubblockGainAndInterleaveWindows) {
    BitWriter w;
    q2::GranuleInfo g = ShortGranule(210, 6, 15, false);
    g.subblockGain[0] = 0;
    g.subblockGain[1] = 1;
    g.subblockGain[2] = 2;
    q2::ScaleFactors sf;
    sf.values[0] = 1; // band 0, window 0
    sf.values[1] = 2; // band 0, window 1
    // Band 0 has 4 coefficients per window: 2 pairs per window, windows in order 0, 1, 2.
    for (int pair = 0; pair < 6; ++pair)
        PutPair(w, 15, 1, 2);
    g.part23Length = static_cast<int>(w.Bits());
    Decoded d = DecodeGranuleBits(w, g, sf, 0);
    ASSERT_TRUE(d.ok);
    for (int window = 0; window < 3; ++window) {
        int sfValue = window == 0 ? 1 : window == 1 ? 2 : 0;
        double scale = std::pow(2.0, -2.0 * window) * std::pow(2.0, -0.5 * sfValue);
        for (int k = 0; k < 4; ++k) {
            int q = k % 2 ? 2 : 1;
            EXPECT_NEAR(d.lines[3 * k + window], std::pow(q, 4.0 / 3.0) * scale, 1e-6)
                << "window " << window << " k " << k;
        }
    }
}

TEST(RequantisationTest, LinbitsExtendFifteen) {
    // Table 24 (linbits 4): x = 15 + 0101b = 20, y = 3.
    BitWriter w;
    PutPair(w, 24, 20, 3);
    q2::GranuleInfo g = LongGranule(210, 1, 24);
    g.part23Length = static_cast<int>(w.Bits());
    q2::ScaleFactors sf;
    Decoded d = DecodeGranuleBits(w, g, sf, 0);
    ASSERT_TRUE(d.ok);
    EXPECT_FLOAT_EQ(d.lines[0], T().powerFourThirds[20] * std::pow(2.0f, -0.0f));
    EXPECT_FLOAT_EQ(d.lines[1], T().powerFourThirds[3]);
    // The largest magnitude 13 linbits can code.
    BitWriter big;
    PutPair(big, 31, 15 + 8191, 0);
    g = LongGranule(210, 1, 31);
    g.part23Length = static_cast<int>(big.Bits());
    d = DecodeGranuleBits(big, g, sf, 0);
    ASSERT_TRUE(d.ok);
    EXPECT_FLOAT_EQ(d.lines[0], T().powerFourThirds[8206]);
}

TEST(Count1Test, ValuesOfOneUntilTheBitsEnd) {
    BitWriter w;
    q2::GranuleInfo g = LongGranule(210, 0, 0);
    g.count1Table = 1; // table B: 4-bit complement codes
    w.Put(0b0000, 4);  // 1 1 1 1
    w.Put(0b1, 1);     // sign of v: negative
    w.Put(0b000, 3);   // w, x, y positive
    w.Put(0b1010, 4);  // 0 1 0 1
    w.Put(0b11, 2);
    g.part23Length = static_cast<int>(w.Bits());
    w.Put(0b0000, 4); // beyond the granule: must not be decoded
    q2::ScaleFactors sf;
    Decoded d = DecodeGranuleBits(w, g, sf, 0);
    ASSERT_TRUE(d.ok);
    const float expected[8] = {-1, 1, 1, 1, 0, -1, 0, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.lines[i], expected[i]) << i;
    for (int i = 8; i < 576; ++i)
        ASSERT_EQ(d.lines[i], 0.0f) << i;
    EXPECT_EQ(d.position, static_cast<size_t>(g.part23Length));
}

TEST(Count1Test, AQuadrupleCutOffByTheEndKeepsTheValuesReadInFull) {
    // Table B code 0000 (all four set) with three bits left: three values with their sign
    // bits would need 7; the code and two signs fit in 6.
    BitWriter w;
    q2::GranuleInfo g = LongGranule(210, 0, 0);
    g.count1Table = 1;
    w.Put(0b0000, 4);
    w.Put(0b01, 2);
    g.part23Length = 6;
    w.Put(0b1111, 4);
    q2::ScaleFactors sf;
    Decoded d = DecodeGranuleBits(w, g, sf, 0);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.lines[0], 1.0f);
    EXPECT_EQ(d.lines[1], -1.0f);
    EXPECT_EQ(d.lines[2], 0.0f);
    EXPECT_EQ(d.lines[3], 0.0f);
}

TEST(DecodeSpectrumTest, SurplusBitsAreSkipped) {
    // 288 pairs of table 0 read no bits; all 100 bits of the granule are stuffing.
    BitWriter w;
    w.Put(0x3FFFFFF, 26);
    while (w.Bits() < 140)
        w.PutBit(1);
    q2::GranuleInfo g = LongGranule(210, 288, 0);
    g.part23Length = 100;
    q2::ScaleFactors sf;
    Decoded d = DecodeGranuleBits(w, g, sf, 0, 30);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.position, 100u);
    for (int i = 0; i < 576; ++i)
        ASSERT_EQ(d.lines[i], 0.0f);
}

TEST(DecodeSpectrumTest, TooFewBitsForTheBigValuesIsAnOverrun) {
    BitWriter w;
    for (int i = 0; i < 10; ++i)
        PutPair(w, 15, 9, 9);
    q2::GranuleInfo g = LongGranule(210, 10, 15);
    g.part23Length = static_cast<int>(w.Bits()) - 5;
    q2::ScaleFactors sf;
    Decoded d = DecodeGranuleBits(w, g, sf, 0);
    EXPECT_FALSE(d.ok);
}

TEST(DecodeSpectrumTest, BigValueWalkNeverReadsBeyondTheMainData) {
    // A damaged granule that claims more bits than the main data hold is not decoded.
    const uint8_t data[3] = {0xFF, 0xFF, 0xFF};
    q2::BitReader reader(data, sizeof data);
    q2::GranuleInfo g = LongGranule(210, 288, 24);
    g.part23Length = 4095;
    q2::ScaleFactors sf;
    float lines[576];
    EXPECT_FALSE(q2::DecodeSpectrum(reader, 0, g, sf, 0, lines));
    // Within its bits, the same claim of 288 pairs ends as an overrun: past the data the
    // reader yields zero bits, and the walk stops as soon as the granule's bits are spent.
    g.part23Length = 24;
    reader.Seek(0);
    EXPECT_FALSE(q2::DecodeSpectrum(reader, 0, g, sf, 0, lines));
    EXPECT_LE(reader.Position(), 24u + 32u);
}

// A mixed block at 22.05 kHz whose values run to the end of its map: the map ends at line
// 575, every line is written and nothing lands behind the row.
TEST(DecodeSpectrumTest, MixedBlockAt22kHzRunsToLine575AndNoFurther) {
    BitWriter w;
    q2::GranuleInfo g = ShortGranule(210, 288, 1, true);
    for (int pair = 0; pair < 288; ++pair)
        PutPair(w, 1, 1, 1);
    g.part23Length = static_cast<int>(w.Bits());
    q2::ScaleFactors sf;
    Decoded d = DecodeGranuleBits(w, g, sf, 3);
    ASSERT_TRUE(d.ok);
    for (int i = 0; i < 576; ++i)
        ASSERT_EQ(std::fabs(d.lines[i]), 1.0f) << i;
    for (int i = 576; i < 576 + 32; ++i)
        ASSERT_EQ(d.lines[i], 123.0f) << i;
}

// ---- Scale factors ----

struct ScaleBitsCase {
    int blockType, mixed, scalefacCompress, expectedBits;
};

class Mpeg1ScaleFactorBitsTest : public ::testing::TestWithParam<ScaleBitsCase> {};

TEST_P(Mpeg1ScaleFactorBitsTest, ReadsTheNamedNumberOfBits) {
    const ScaleBitsCase c = GetParam();
    std::vector<uint8_t> bytes(64, 0xA5);
    q2::BitReader reader(bytes.data(), bytes.size());
    q2::GranuleInfo g;
    g.blockType = c.blockType;
    g.mixedBlock = c.mixed;
    g.windowSwitching = c.blockType != 0;
    g.scalefacCompress = c.scalefacCompress;
    q2::ScaleFactors granule0, out;
    EXPECT_EQ(q2::ReadScaleFactorsMpeg1(reader, g, granule0, out), c.expectedBits);
    EXPECT_EQ(reader.Position(), static_cast<size_t>(c.expectedBits));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Mpeg1ScaleFactorBitsTest,
                         ::testing::Values(ScaleBitsCase{2, 1, 15, 17 * 4 + 18 * 3}, // slen 4, 3: 122
                                           ScaleBitsCase{2, 0, 15, 18 * (4 + 3)},
                                           ScaleBitsCase{0, 0, 15, 11 * 4 + 10 * 3},
                                           ScaleBitsCase{0, 0, 0, 0}, ScaleBitsCase{1, 0, 5, 11 + 10}));

// scfsi: granule 1 takes the band groups whose bit is set from granule 0 of the same
// channel, and reads only the others.
TEST(ScaleFactorsTest, ScfsiReusesGranuleZero) {
    q2::ScaleFactors granule0;
    for (int b = 0; b < 21; ++b)
        granule0.values[b] = b % 8;
    q2::GranuleInfo g;
    g.scalefacCompress = 13; // slen 3, 3
    g.scfsi = 15;
    std::vector<uint8_t> bytes(16, 0xFF);
    q2::BitReader reader(bytes.data(), bytes.size());
    q2::ScaleFactors out;
    EXPECT_EQ(q2::ReadScaleFactorsMpeg1(reader, g, granule0, out), 0);
    for (int b = 0; b < 21; ++b)
        EXPECT_EQ(out.values[b], b % 8) << b;
    EXPECT_EQ(out.values[21], 0);

    // Groups 6..10 and 16..20 reused (bits 4 and 1), the others read (all ones: 7).
    g.scfsi = 0b0101;
    reader.Seek(0);
    EXPECT_EQ(q2::ReadScaleFactorsMpeg1(reader, g, granule0, out), (6 + 5) * 3);
    for (int b = 0; b < 21; ++b) {
        bool reused = (b >= 6 && b <= 10) || b >= 16;
        EXPECT_EQ(out.values[b], reused ? b % 8 : 7) << b;
    }
}

TEST(ScaleFactorsTest, LowerFrequencyLengthsAndCounts) {
    std::vector<uint8_t> bytes(64, 0xFF);
    q2::BitReader reader(bytes.data(), bytes.size());
    q2::GranuleInfo g;
    // scalefac_compress 400 on the intensity channel: entry 200, slen 1, 1, 0, row 4 of the
    // long counts (6 6 6 3): 6 + 6 bits.
    g.scalefacCompress = 400;
    q2::ScaleFactors out;
    EXPECT_EQ(q2::ReadScaleFactorsLsf(reader, g, true, out), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(out.values[i], 1) << i;
        EXPECT_EQ(out.illegalPosition[i], 1) << i;
    }
    EXPECT_EQ(out.values[12], 0);
    EXPECT_EQ(out.illegalPosition[12], 0);
    // Entry 500 (not intensity): lengths 0, pre-emphasis on, nothing read.
    reader.Seek(0);
    g.scalefacCompress = 500;
    EXPECT_EQ(q2::ReadScaleFactorsLsf(reader, g, false, out), 0);
    EXPECT_EQ(g.preflag, 1);
    // Mixed block, entry 399 (4 4 3 3, row 0: 6 9 9 9): 6*4 + 9*4 + 9*3 + 9*3.
    reader.Seek(0);
    g.scalefacCompress = 399;
    g.blockType = 2;
    g.mixedBlock = 1;
    EXPECT_EQ(q2::ReadScaleFactorsLsf(reader, g, false, out), 6 * 4 + 9 * 4 + 9 * 3 + 9 * 3);
    EXPECT_EQ(g.preflag, 0);
}

TEST(SideInfoTest, GainsAndRegions) {
    // MPEG-1 mono: main_data_begin 9, private 5, scfsi 4, then one granule after another.
    BitWriter w;
    w.Put(300, 9);
    w.Put(0, 5);
    w.Put(0b1010, 4);
    for (int gr = 0; gr < 2; ++gr) {
        w.Put(1000 + gr, 12); // part2_3_length
        w.Put(400, 9);        // big_values, above 288
        w.Put(210, 8);        // global_gain
        w.Put(7, 4);          // scalefac_compress
        if (gr == 0) {
            w.Put(0, 1); // no window switching
            w.Put(1, 5), w.Put(2, 5), w.Put(3, 5);
            w.Put(5, 4); // region0_count
            w.Put(2, 3); // region1_count
        } else {
            w.Put(1, 1); // window switching
            w.Put(1, 2); // start block
            w.Put(1, 1); // mixed flag
            w.Put(7, 5), w.Put(8, 5);
            w.Put(1, 3), w.Put(2, 3), w.Put(3, 3);
        }
        w.Put(0b101, 3); // preflag, scalefac_scale, count1table_select
    }
    size_t bitsRead = 0;
    const q2::SideInfo side = ReadSide(w.Bytes(4), MonoFormat(), &bitsRead);
    EXPECT_EQ(bitsRead, 17u * 8);
    EXPECT_TRUE(side.valid);
    EXPECT_EQ(side.mainDataBegin, 300);
    EXPECT_EQ(side.granules[1][0].scfsi, 0b1010);
    const q2::GranuleInfo &g0 = side.granules[0][0];
    EXPECT_EQ(g0.bigValues, 288);
    EXPECT_EQ(g0.gainBase, 46);
    EXPECT_EQ(T().gainPower[g0.gainBase], 1.0f);
    EXPECT_EQ(g0.region1Start, q2::kScaleBands[0].longBounds[6]);
    EXPECT_EQ(g0.region2Start, q2::kScaleBands[0].longBounds[9]);
    EXPECT_EQ(g0.preflag, 1);
    EXPECT_EQ(g0.scalefacScale, 0);
    EXPECT_EQ(g0.count1Table, 1);
    const q2::GranuleInfo &g1 = side.granules[1][0];
    EXPECT_EQ(g1.blockType, 1);
    EXPECT_EQ(g1.mixedBlock, 1);
    EXPECT_EQ(g1.region1Start, 36);
    EXPECT_EQ(g1.subblockGain[2], 3);
    EXPECT_EQ(g1.tableSelect[2], 0);
}

TEST(SideInfoTest, RegionCountsBeyondTheBandsEndAtTheLastLine) {
    // region0_count 15 and region1_count 7 name band boundaries 16 and 24; there are 23.
    BitWriter w;
    w.Put(0, 9), w.Put(0, 5), w.Put(0, 4);
    for (int gr = 0; gr < 2; ++gr) {
        w.Put(0, 12), w.Put(0, 9), w.Put(210, 8), w.Put(0, 4), w.Put(0, 1);
        w.Put(0, 15), w.Put(15, 4), w.Put(7, 3), w.Put(0, 3);
    }
    const q2::SideInfo side = ReadSide(w.Bytes(4), MonoFormat());
    EXPECT_EQ(side.granules[0][0].region1Start, q2::kScaleBands[0].longBounds[16]);
    EXPECT_EQ(side.granules[0][0].region2Start, 576);
}

TEST(SideInfoTest, LowerRateRegionsFollowTheRatesBands) {
    // One granule, mono, window switching with short blocks then with a start block.
    for (int rateRow : {3, 8}) {
        for (int blockType : {2, 1}) {
            BitWriter w;
            w.Put(0, 8), w.Put(0, 1);
            w.Put(0, 12), w.Put(0, 9), w.Put(210, 8), w.Put(0, 9);
            w.Put(1, 1), w.Put(blockType, 2), w.Put(0, 1), w.Put(0, 10), w.Put(0, 9);
            w.Put(0, 2);
            q2::Layer3Format f = MonoFormat();
            f.lowSamplingRate = 1;
            f.rateRow = rateRow;
            size_t bitsRead = 0;
            const q2::SideInfo side = ReadSide(w.Bytes(4), f, &bitsRead);
            EXPECT_EQ(bitsRead, 9u * 8);
            int expected = blockType == 2 ? 3 * q2::kScaleBands[rateRow].shortBounds[3]
                                          : q2::kScaleBands[rateRow].longBounds[8];
            EXPECT_EQ(side.granules[0][0].region1Start, expected) << rateRow << " " << blockType;
        }
    }
    EXPECT_EQ(3 * q2::kScaleBands[8].shortBounds[3], 72);
    EXPECT_EQ(q2::kScaleBands[3].longBounds[8], 54);
}

TEST(SideInfoTest, GainCarriesMidSideAndMixing) {
    q2::Layer3Format f;
    f.mode = 1;
    f.modeExtension = 2;
    f.channelSelect = 3;
    std::vector<uint8_t> bytes(32, 0);
    bytes[4] = 0; // global gain 0 for every granule
    const q2::SideInfo side = ReadSide(bytes, f);
    EXPECT_EQ(side.granules[0][0].gainBase, 256 + 4 + 2);
}

} // namespace
