// SPDX-License-Identifier: MIT
// Stereo processing and alias reduction against their formulas: mid/side with and without
// intensity, intensity positions of both MPEG versions (including those that mean "not
// intensity-coded"), the top bands that borrow the position below, short and mixed blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "decoder/layer3.h"

namespace {

const q2::Layer3Tables &T() {
    return q2::GetLayer3Tables();
}

struct Rows {
    float left[576];
    float right[576];
};

q2::Layer3Format Joint(int extension, int rateRow = 0, int lsf = 0) {
    q2::Layer3Format f;
    f.mode = 1;
    f.modeExtension = extension;
    f.rateRow = rateRow;
    f.lowSamplingRate = lsf;
    return f;
}

// Left lines all `v`, right lines zero except band 0 (lines 0..3 at 44.1 kHz).
void LongSetup(Rows &r, float v) {
    for (int i = 0; i < 576; ++i) {
        r.left[i] = v;
        r.right[i] = i < 4 ? 0.5f : 0.0f;
    }
}

q2::BandMaxima Maxima(const float *right, const q2::GranuleInfo &g, int rateRow) {
    return q2::FindBandMaxima(right, T().maps[rateRow][static_cast<int>(g.Map())]);
}

int LongStart(int band) {
    return q2::kScaleBands[0].longBounds[band];
}

TEST(IntensityStereoTest, Mpeg1LongBlockPositions) {
    Rows r;
    LongSetup(r, 2.0f);
    q2::GranuleInfo g;
    q2::ScaleFactors sf;
    for (int b = 0; b < 22; ++b)
        sf.values[b] = 7; // not intensity-coded unless set below
    sf.values[5] = 0;
    sf.values[6] = 6;
    sf.values[8] = 12; // possible with 4-bit lengths: no ratio exists, the band is left alone
    sf.values[9] = 3;
    sf.values[20] = 2; // band 21 has no factor of its own and takes this one
    q2::Layer3Format f = Joint(1);
    q2::IntensityStereo(r.left, r.right, g, sf, Maxima(r.right, g, 0), f);

    // Band 0 holds channel 1's coded values: untouched.
    EXPECT_EQ(r.left[0], 2.0f);
    EXPECT_EQ(r.right[0], 0.5f);
    // Position 0: all of the signal in the right channel.
    EXPECT_EQ(r.left[LongStart(5)], 0.0f);
    EXPECT_EQ(r.right[LongStart(5)], 2.0f);
    // Position 6: all in the left channel.
    EXPECT_EQ(r.left[LongStart(6) + 1], 2.0f);
    EXPECT_NEAR(r.right[LongStart(6) + 1], 0.0f, 1e-7);
    // Positions 7 and 12: not intensity-coded.
    EXPECT_EQ(r.left[LongStart(7)], 2.0f);
    EXPECT_EQ(r.right[LongStart(7)], 0.0f);
    EXPECT_EQ(r.left[LongStart(8)], 2.0f);
    EXPECT_EQ(r.right[LongStart(8)], 0.0f);
    // Position 3: tan(pi/4) = 1, an even split.
    EXPECT_FLOAT_EQ(r.left[LongStart(9)], 1.0f);
    EXPECT_FLOAT_EQ(r.right[LongStart(9)], 1.0f);
    // Band 21 and band 20 both with position 2.
    double t = std::tan(2 * M_PI / 12);
    for (int line : {LongStart(20), 575}) {
        EXPECT_FLOAT_EQ(r.left[line], static_cast<float>(2.0 * t / (1 + t))) << line;
        EXPECT_FLOAT_EQ(r.right[line], static_cast<float>(2.0 / (1 + t))) << line;
    }
}

// MPEG-1: band 21 takes band 20's factor as its position even when band 20 holds channel
// 1's coded values (as peer decoders do).
TEST(IntensityStereoTest, Mpeg1TopBandAfterACodedBand) {
    Rows r;
    for (int i = 0; i < 576; ++i) {
        r.left[i] = 2.0f;
        r.right[i] = i >= LongStart(20) && i < LongStart(21) ? 0.5f : 0.0f;
    }
    q2::GranuleInfo g;
    q2::ScaleFactors sf;
    sf.values[20] = 3;
    q2::IntensityStereo(r.left, r.right, g, sf, Maxima(r.right, g, 0), Joint(1));
    EXPECT_EQ(r.left[LongStart(20)], 2.0f);
    EXPECT_EQ(r.right[LongStart(20)], 0.5f);
    EXPECT_FLOAT_EQ(r.left[LongStart(21)], 1.0f);
    EXPECT_FLOAT_EQ(r.right[LongStart(21)], 1.0f);
}

TEST(IntensityStereoTest, MidSideWithIntensityUsesTheScaledFactors) {
    // Mid in row 0 everywhere, side only in band 0.
    Rows r;
    LongSetup(r, 2.0f);
    q2::GranuleInfo g;
    q2::ScaleFactors sf;
    for (int b = 0; b < 22; ++b)
        sf.values[b] = 1;
    q2::Layer3Format f = Joint(3);
    q2::BandMaxima coded = Maxima(r.right, g, 0);
    q2::MidSideStereo(r.left, r.right);
    q2::IntensityStereo(r.left, r.right, g, sf, coded, f);
    // Band 0: mid/side (the 1/sqrt 2 is in the gains, not here).
    EXPECT_EQ(r.left[0], 2.5f);
    EXPECT_EQ(r.right[0], 1.5f);
    // Above: the mid value carries the 1/sqrt 2 of mid/side; the scaled ratios undo it.
    double t = std::tan(M_PI / 12);
    EXPECT_FLOAT_EQ(r.left[100], static_cast<float>(2.0 * std::sqrt(2.0) * t / (1 + t)));
    EXPECT_FLOAT_EQ(r.right[100], static_cast<float>(2.0 * std::sqrt(2.0) / (1 + t)));
}

TEST(MidSideStereoTest, WithoutIntensity) {
    Rows r;
    for (int i = 0; i < 576; ++i) {
        r.left[i] = static_cast<float>(i);
        r.right[i] = i % 3 == 0 ? 0.0f : 0.25f * i;
    }
    q2::MidSideStereo(r.left, r.right);
    for (int i = 0; i < 576; ++i) {
        float side = i % 3 == 0 ? 0.0f : 0.25f * i;
        EXPECT_EQ(r.left[i], i + side);
        EXPECT_EQ(r.right[i], i - side);
    }
}

TEST(IntensityStereoTest, ShortBlocksStartPerWindowAndBand12TakesBand11) {
    Rows r;
    q2::GranuleInfo g;
    g.windowSwitching = 1;
    g.blockType = 2;
    const q2::BandMap &map = T().maps[0][static_cast<int>(q2::BlockMap::Short)];
    for (int i = 0; i < 576; ++i) {
        r.left[i] = 1.0f;
        r.right[i] = 0.0f;
    }
    // Channel 1 codes window 1 of band 5 only.
    for (int i = 0; i < map.spanCount; ++i)
        if (map.spans[i].band == 5 && map.spans[i].window == 1) r.right[map.spans[i].firstLine] = 0.5f;
    q2::ScaleFactors sf;
    for (int b = 0; b < 13; ++b)
        for (int w = 0; w < 3; ++w)
            sf.values[3 * b + w] = 0; // position 0: all to the right
    sf.values[3 * 11 + 2] = 6;        // window 2 of band 11 (and so 12): all to the left
    q2::IntensityStereo(r.left, r.right, g, sf, Maxima(r.right, g, 0), Joint(1));
    for (int i = 0; i < map.spanCount; ++i) {
        const q2::BandSpan &s = map.spans[i];
        int line = s.firstLine + 3; // second coefficient of the span
        bool processed = s.window != 1 || s.band > 5;
        bool toLeft = s.window == 2 && s.band >= 11;
        if (!processed) {
            EXPECT_EQ(r.left[line], 1.0f) << "band " << int(s.band) << " window " << int(s.window);
            continue;
        }
        EXPECT_NEAR(r.left[line], toLeft ? 1.0f : 0.0f, 1e-7)
            << "band " << int(s.band) << " w " << int(s.window);
        EXPECT_NEAR(r.right[line], toLeft ? 0.0f : 1.0f, 1e-7)
            << "band " << int(s.band) << " w " << int(s.window);
    }
}

TEST(IntensityStereoTest, MixedBlockLongPartWhenTheShortPartIsEmpty) {
    Rows r;
    q2::GranuleInfo g;
    g.windowSwitching = 1;
    g.blockType = 2;
    g.mixedBlock = 1;
    for (int i = 0; i < 576; ++i) {
        r.left[i] = 1.0f;
        r.right[i] = i < 4 ? 0.5f : 0.0f; // long band 0 only
    }
    q2::ScaleFactors sf; // all positions 0
    q2::IntensityStereo(r.left, r.right, g, sf, Maxima(r.right, g, 0), Joint(1));
    EXPECT_EQ(r.left[0], 1.0f);   // coded band
    EXPECT_EQ(r.left[4], 0.0f);   // long band 1 processed
    EXPECT_EQ(r.left[35], 0.0f);  // long band 7
    EXPECT_EQ(r.left[300], 0.0f); // short bands
    // With a coded short value, the long part is left alone.
    for (int i = 0; i < 576; ++i)
        r.left[i] = 1.0f, r.right[i] = 0.0f;
    r.right[36 + 3 * 4] = 0.25f; // short band 4, window 0
    q2::IntensityStereo(r.left, r.right, g, sf, Maxima(r.right, g, 0), Joint(1));
    EXPECT_EQ(r.left[4], 1.0f);
    EXPECT_EQ(r.left[36 + 3 * 4 + 1], 0.0f); // window 1 of band 4: processed
}

TEST(IntensityStereoTest, LowerFrequenciesMarkTheLargestValueAsNotCoded) {
    Rows r;
    q2::GranuleInfo g;
    g.scalefacCompress = 1; // odd: the 2^(-1/2) factor steps
    for (int i = 0; i < 576; ++i) {
        r.left[i] = 1.0f;
        r.right[i] = 0.0f;
    }
    q2::ScaleFactors sf;
    for (int b = 0; b < 22; ++b) {
        sf.values[b] = 1;
        sf.illegalPosition[b] = 3; // 2-bit lengths
    }
    sf.values[4] = 3;
    // A 5-bit length: positions up to 30 are intensity positions, 31 is not.
    sf.values[6] = 30;
    sf.illegalPosition[6] = 31;
    sf.values[7] = 31;
    sf.illegalPosition[7] = 31;
    q2::IntensityStereo(r.left, r.right, g, sf, Maxima(r.right, g, 3), Joint(1, 3, 1));
    int band4 = q2::kScaleBands[3].longBounds[4];
    EXPECT_EQ(r.left[band4], 1.0f);
    EXPECT_EQ(r.right[band4], 0.0f);
    int band6 = q2::kScaleBands[3].longBounds[6], band7 = q2::kScaleBands[3].longBounds[7];
    EXPECT_EQ(r.left[band6], 1.0f);
    EXPECT_FLOAT_EQ(r.right[band6], static_cast<float>(std::pow(2.0, -0.5 * 15)));
    EXPECT_EQ(r.left[band7], 1.0f);
    EXPECT_EQ(r.right[band7], 0.0f);
    // Position 1 (odd): left scaled by 2^(-1/2), right keeps the value.
    EXPECT_FLOAT_EQ(r.left[0], static_cast<float>(std::pow(2.0, -0.5)));
    EXPECT_EQ(r.right[0], 1.0f);
}

// The top band has no factor: it takes the position of the band below when that band is
// intensity-coded too, and position 0 (both channels equal) when the band below holds
// channel 1's coded values. (The lower-rate compliance streams l3-test45 and l3-test46
// reach full accuracy only so.)
TEST(IntensityStereoTest, LowerFrequencyTopBandAfterACodedBand) {
    const int band20 = q2::kScaleBands[3].longBounds[20], band21 = q2::kScaleBands[3].longBounds[21];
    for (bool band20Coded : {false, true}) {
        Rows r;
        for (int i = 0; i < 576; ++i) {
            r.left[i] = 1.0f;
            r.right[i] = band20Coded && i >= band20 && i < band21 ? 0.5f : 0.0f;
        }
        q2::GranuleInfo g;
        q2::ScaleFactors sf;
        for (int b = 0; b < 22; ++b) {
            sf.values[b] = 3;
            sf.illegalPosition[b] = 7;
        }
        q2::IntensityStereo(r.left, r.right, g, sf, Maxima(r.right, g, 3), Joint(1, 3, 1));
        // Position 3 (odd, scalefac_compress even): left x 2^(-1/2), right unchanged.
        float expectedLeft = band20Coded ? 1.0f : static_cast<float>(std::pow(2.0, -0.5));
        EXPECT_FLOAT_EQ(r.left[band21], expectedLeft) << band20Coded;
        EXPECT_FLOAT_EQ(r.right[band21], 1.0f) << band20Coded;
        EXPECT_FLOAT_EQ(r.left[575], expectedLeft) << band20Coded;
        if (band20Coded) {
            EXPECT_EQ(r.left[band20], 1.0f);
            EXPECT_EQ(r.right[band20], 0.5f);
        }
    }
}

TEST(AliasReductionTest, ButterfliesAtEveryBoundaryBelowTheLimit) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    float lines[576], original[576];
    for (int i = 0; i < 576; ++i)
        original[i] = lines[i] = value(random);
    q2::GranuleInfo g;
    q2::AliasReduction(lines, g, 10);
    double expected[576];
    for (int i = 0; i < 576; ++i)
        expected[i] = original[i];
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int s = 1; s < 10; ++s)
        for (int i = 0; i < 8; ++i) {
            double cs = 1 / std::sqrt(1 + c[i] * c[i]), ca = c[i] / std::sqrt(1 + c[i] * c[i]);
            double a = original[18 * s - 1 - i], b = original[18 * s + i];
            expected[18 * s - 1 - i] = a * cs - b * ca;
            expected[18 * s + i] = b * cs + a * ca;
        }
    for (int i = 0; i < 576; ++i)
        EXPECT_NEAR(lines[i], expected[i], 1e-6) << i;
}

TEST(AliasReductionTest, ShortBlocksNoneAndMixedBlocksOneBoundary) {
    float lines[576];
    for (int i = 0; i < 576; ++i)
        lines[i] = 1.0f;
    q2::GranuleInfo g;
    g.windowSwitching = 1;
    g.blockType = 2;
    q2::AliasReduction(lines, g, 32);
    for (int i = 0; i < 576; ++i)
        ASSERT_EQ(lines[i], 1.0f);
    g.mixedBlock = 1;
    q2::AliasReduction(lines, g, 32);
    EXPECT_NE(lines[17], 1.0f);
    EXPECT_NE(lines[18], 1.0f);
    EXPECT_EQ(lines[35], 1.0f);
    EXPECT_EQ(lines[36], 1.0f);
}

TEST(ActiveSubbandsTest, OneMoreForTheButterfliesToSpillInto) {
    float lines[576] = {};
    EXPECT_EQ(q2::ActiveSubbands(lines), 1);
    lines[17] = 1.0f;
    EXPECT_EQ(q2::ActiveSubbands(lines), 2);
    lines[18 * 30] = 1.0f;
    EXPECT_EQ(q2::ActiveSubbands(lines), 32);
    lines[575] = 1.0f;
    EXPECT_EQ(q2::ActiveSubbands(lines), 32);
}

} // namespace
