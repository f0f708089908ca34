// SPDX-License-Identifier: MIT
// The Layer III tables: values they are known by, the coefficient maps of all nine sampling
// rows, and the packed scale lengths of the lower sampling frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "decoder/layer3_tables.h"

namespace {

const q2::Layer3Tables &T() {
    return q2::GetLayer3Tables();
}

TEST(Layer3TablesTest, GainsAndPowers) {
    EXPECT_EQ(T().gainPower[46], 1.0f);
    EXPECT_FLOAT_EQ(T().gainPower[256], static_cast<float>(std::pow(2.0, -52.5)));
    for (int k = 0; k < q2::Layer3Tables::kGainEntries; ++k)
        EXPECT_FLOAT_EQ(T().gainPower[k], static_cast<float>(std::pow(2.0, -(k - 46) / 4.0))) << k;
    EXPECT_EQ(T().powerFourThirds[8], 16.0f);
    EXPECT_NEAR(T().powerFourThirds[8206], 165516.8, 0.1);
    for (int i = 0; i < 8207; i += 37)
        EXPECT_FLOAT_EQ(T().powerFourThirds[i], static_cast<float>(std::pow(i, 4.0 / 3.0))) << i;
}

TEST(Layer3TablesTest, EveryReachableGainIndexIsInsideTheTable) {
    // global_gain 0, mixed to one channel (+4), mid/side (+2), subblock_gain 7 (+56),
    // scale factor 15 with scalefac_scale 1 (+60).
    int largest = 256 + 4 + 2 + 56 + (15 << 2);
    EXPECT_EQ(largest, 378);
    EXPECT_LT(largest, q2::Layer3Tables::kGainEntries);
}

TEST(Layer3TablesTest, AliasButterflies) {
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(T().aliasCs[i], static_cast<float>(1.0 / std::sqrt(1 + c[i] * c[i])));
        EXPECT_FLOAT_EQ(T().aliasCa[i], static_cast<float>(c[i] / std::sqrt(1 + c[i] * c[i])));
    }
}

TEST(Layer3TablesTest, IntensityFactors) {
    for (int i = 0; i < 6; ++i) {
        double t = std::tan(i * std::numbers::pi / 12);
        EXPECT_FLOAT_EQ(T().intensityRatio[0][i], static_cast<float>(t / (1 + t)));
        EXPECT_FLOAT_EQ(T().intensityRatio[1][i], static_cast<float>(1 / (1 + t)));
        EXPECT_FLOAT_EQ(T().intensityRatio[3][i], static_cast<float>(std::sqrt(2.0) / (1 + t)));
    }
    // Position 0: all in the right channel; position 6: all in the left.
    EXPECT_EQ(T().intensityRatio[0][0], 0.0f);
    EXPECT_EQ(T().intensityRatio[1][0], 1.0f);
    EXPECT_EQ(T().intensityRatio[0][6], 1.0f);
    EXPECT_EQ(T().intensityRatio[1][6], 0.0f);
    // Lower frequencies: odd positions scale the left channel, even ones the right.
    EXPECT_EQ(T().lsfIntensity[0][0][0], 1.0f);
    EXPECT_EQ(T().lsfIntensity[1][0][0], 1.0f);
    EXPECT_FLOAT_EQ(T().lsfIntensity[0][0][3], static_cast<float>(std::pow(2.0, -0.25 * 2)));
    EXPECT_EQ(T().lsfIntensity[1][0][3], 1.0f);
    EXPECT_FLOAT_EQ(T().lsfIntensity[1][1][4], static_cast<float>(std::pow(2.0, -0.5 * 2)));
    EXPECT_FLOAT_EQ(T().lsfIntensity[3][1][4], static_cast<float>(std::sqrt(2.0) * std::pow(2.0, -1.0)));
    // 5-bit lengths (intensity scale lengths up to 5) code positions up to 30 (31 marks a
    // band as not intensity-coded): the table covers them all.
    EXPECT_FLOAT_EQ(T().lsfIntensity[0][1][29], static_cast<float>(std::pow(2.0, -0.5 * 15)));
    EXPECT_FLOAT_EQ(T().lsfIntensity[1][0][30], static_cast<float>(std::pow(2.0, -0.25 * 15)));
    uint16_t e = T().lsfIntensityScaleLengths[179];
    EXPECT_EQ(q2::ScaleLength(e, 1), 5);
}

TEST(Layer3TablesTest, PackedScaleLengths) {
    uint16_t e = T().lsfScaleLengths[500];
    EXPECT_EQ(q2::ScaleLength(e, 0) + q2::ScaleLength(e, 1) + q2::ScaleLength(e, 2) + q2::ScaleLength(e, 3),
              0);
    EXPECT_EQ(q2::ScaleLengthRow(e), 2);
    EXPECT_EQ(q2::ScaleLengthPreflag(e), 1);
    e = T().lsfIntensityScaleLengths[255];
    EXPECT_EQ(q2::ScaleLength(e, 0), 3);
    EXPECT_EQ(q2::ScaleLength(e, 1), 2);
    EXPECT_EQ(q2::ScaleLengthRow(e), 5);
    // scalefac_compress 400 under intensity stereo: entry 200.
    e = T().lsfIntensityScaleLengths[400 >> 1];
    EXPECT_EQ(q2::ScaleLength(e, 0), 1);
    EXPECT_EQ(q2::ScaleLength(e, 1), 1);
    EXPECT_EQ(q2::ScaleLength(e, 2), 0);
    EXPECT_EQ(q2::ScaleLengthRow(e), 4);
    // n = 0..399: slen from the digits of n.
    e = T().lsfScaleLengths[399];
    EXPECT_EQ(q2::ScaleLength(e, 0), 4);
    EXPECT_EQ(q2::ScaleLength(e, 1), 4);
    EXPECT_EQ(q2::ScaleLength(e, 2), 3);
    EXPECT_EQ(q2::ScaleLength(e, 3), 3);
    EXPECT_EQ(q2::ScaleLengthPreflag(e), 0);
    // Every scale-factor count of a row adds up to the bands of its block class.
    for (int row = 0; row < 6; ++row) {
        const int expected[3] = {21, 36, 33};
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int g = 0; g < 4; ++g)
                sum += q2::kLsfBandCounts[c][row][g];
            EXPECT_EQ(sum, expected[c]) << "class " << c << " row " << row;
        }
    }
}

// Every map places each of the 576 lines exactly once, in coding order.
TEST(Layer3TablesTest, MapsCoverEveryLineOnce) {
    for (int rate = 0; rate < q2::kLayer3RateRows; ++rate) {
        for (int kind = 0; kind < 3; ++kind) {
            const q2::BandMap &map = T().maps[rate][kind];
            std::set<int> lines;
            int count = 0;
            for (int i = 0; i < map.spanCount; ++i) {
                const q2::BandSpan &s = map.spans[i];
                EXPECT_EQ(s.count % 2, 0) << "pairs never straddle two bands";
                for (int k = 0; k < s.count; ++k) {
                    lines.insert(s.firstLine + k * s.step);
                    ++count;
                }
            }
            EXPECT_EQ(count, 576) << "rate " << rate << " kind " << kind;
            EXPECT_EQ(lines.size(), 576u) << "rate " << rate << " kind " << kind;
            EXPECT_EQ(*lines.rbegin(), 575) << "rate " << rate << " kind " << kind;
        }
    }
}

// A mixed block codes 36 lines (two sub-bands) as long bands: 8 long bands at the MPEG-1
// rates, 6 at the lower rates, as their scale-factor counts say (6 long values); 8 long
// bands there would overlap the short part and run the map past line 575.
TEST(Layer3TablesTest, MixedMapsSwitchToShortBandsWhereTheLongPartEnds) {
    for (int rate = 0; rate < q2::kLayer3RateRows; ++rate) {
        const q2::BandMap &map = T().maps[rate][static_cast<int>(q2::BlockMap::Mixed)];
        int longBands = rate < 3 ? 8 : 6;
        EXPECT_EQ(map.longBands, longBands);
        int longLines = q2::kScaleBands[rate].longBounds[longBands];
        EXPECT_EQ(longLines, 3 * q2::kScaleBands[rate].shortBounds[3]) << rate;
        EXPECT_EQ(map.spans[longBands].firstLine, longLines) << rate;
        EXPECT_EQ(map.spans[longBands].band, 3);
        EXPECT_EQ(map.spans[longBands].scaleIndex, longBands);
    }
    // 22.05 kHz: long bands 0..5 cover lines 0..35.
    EXPECT_EQ(q2::kScaleBands[3].longBounds[6], 36);
}

// The band widths as the standards print them (ISO/IEC 11172-3 Table B.8 for the MPEG-1
// rates, ISO/IEC 13818-3 Table B.2 as corrected for the lower rates, and the bands every
// MPEG-2.5 stream is coded with): each row's boundaries are their running sums. Written as
// widths so that a boundary mistyped in the table (24 kHz once had 330 for 332) shows as two
// wrong widths here.
TEST(Layer3TablesTest, ScaleBandsAreTheStandardBandWidths) {
    struct Row {
        const char *rate;
        int longWidths[22];
        int shortWidths[13];
    };
    const Row kRows[q2::kLayer3RateRows] = {
        {"44100",
         {4, 4, 4, 4, 4, 4, 6, 6, 8, 8, 10, 12, 16, 20, 24, 28, 34, 42, 50, 54, 76, 158},
         {4, 4, 4, 4, 6, 8, 10, 12, 14, 18, 22, 30, 56}},
        {"48000",
         {4, 4, 4, 4, 4, 4, 6, 6, 6, 8, 10, 12, 16, 18, 22, 28, 34, 40, 46, 54, 54, 192},
         {4, 4, 4, 4, 6, 6, 10, 12, 14, 16, 20, 26, 66}},
        {"32000",
         {4, 4, 4, 4, 4, 4, 6, 6, 8, 10, 12, 16, 20, 24, 30, 38, 46, 56, 68, 84, 102, 26},
         {4, 4, 4, 4, 6, 8, 12, 16, 20, 26, 34, 42, 12}},
        {"22050",
         {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
         {4, 4, 4, 6, 6, 8, 10, 14, 18, 26, 32, 42, 18}},
        {"24000",
         {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 18, 22, 26, 32, 38, 46, 54, 62, 70, 76, 36},
         {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 32, 44, 12}},
        {"16000",
         {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
         {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18}},
        {"11025",
         {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
         {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18}},
        {"12000",
         {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
         {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18}},
        {"8000",
         {12, 12, 12, 12, 12, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 76, 90, 2, 2, 2, 2, 2},
         {8, 8, 8, 12, 16, 20, 24, 28, 36, 2, 2, 2, 26}},
    };
    for (int rate = 0; rate < q2::kLayer3RateRows; ++rate) {
        const q2::ScaleBandRow &row = q2::kScaleBands[rate];
        SCOPED_TRACE(std::string(kRows[rate].rate) + " Hz");
        int line = 0;
        EXPECT_EQ(row.longBounds[0], 0);
        for (int band = 0; band < 22; ++band) {
            line += kRows[rate].longWidths[band];
            EXPECT_EQ(row.longBounds[band + 1], line) << "long boundary " << band + 1;
        }
        EXPECT_EQ(line, 576);
        line = 0;
        EXPECT_EQ(row.shortBounds[0], 0);
        for (int band = 0; band < 13; ++band) {
            line += kRows[rate].shortWidths[band];
            EXPECT_EQ(row.shortBounds[band + 1], line) << "short boundary " << band + 1;
        }
        EXPECT_EQ(line, 192);
    }
}

TEST(Layer3TablesTest, RowsOfTheMpeg25Rates) {
    // 11025 and 12000 Hz share the 16000 Hz bands; 8000 Hz has its own.
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(q2::kScaleBands[6].longBounds[i], q2::kScaleBands[5].longBounds[i]);
        EXPECT_EQ(q2::kScaleBands[7].longBounds[i], q2::kScaleBands[5].longBounds[i]);
    }
    EXPECT_EQ(q2::kScaleBands[8].longBounds[1], 12);
    EXPECT_EQ(q2::kScaleBands[8].longBounds[17], 566);
    EXPECT_EQ(q2::kScaleBands[8].shortBounds[9], 160);
}

} // namespace
