// SPDX-License-Identifier: MIT
// The hybrid filter bank against its defining sums, in double precision: the 36-point
// transform with the windows of block types 0, 1 and 3, the three 12-point transforms of a
// short block, the overlap-add, and the frequency inversion of odd sub-bands.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "decoder/imdct.h"

namespace {

constexpr double kPi = std::numbers::pi;

double LongWindow(int type, int i) {
    double normal = std::sin(kPi / 36 * (i + 0.5));
    switch (type) {
    case 1:
        return i < 18 ? normal : i < 24 ? 1.0 : i < 30 ? std::sin(kPi / 12 * (i - 18 + 0.5)) : 0.0;
    case 3:
        return i < 6 ? 0.0 : i < 12 ? std::sin(kPi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : normal;
    default:
        return normal;
    }
}

// Windowed 36-sample block of one sub-band by the defining sums.
void LongBlock(const double *x, int type, double *block) {
    for (int i = 0; i < 36; ++i) {
        double y = 0.0;
        for (int k = 0; k < 18; ++k)
            y += x[k] * std::cos(kPi / 72 * (2 * i + 19) * (2 * k + 1));
        block[i] = y * LongWindow(type, i);
    }
}

void ShortBlock(const double *x, double *block) {
    for (int i = 0; i < 36; ++i)
        block[i] = 0.0;
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 12; ++i) {
            double y = 0.0;
            for (int k = 0; k < 6; ++k)
                y += x[3 * k + w] * std::cos(kPi / 24 * (2 * i + 7) * (2 * k + 1));
            block[6 + 6 * w + i] += y * std::sin(kPi / 12 * (i + 0.5));
        }
}

struct Case {
    int blockType; // 0, 1, 3 long; 2 short
    bool odd;
};

class ImdctTest : public ::testing::TestWithParam<Case> {};

// Two granules in a row: each output is its block's first half plus the overlap stored
// before, and the block's second half becomes the new overlap.
TEST_P(ImdctTest, MatchesTheDefiningSumWithOverlap) {
    const Case c = GetParam();
    std::mt19937 random(7 + c.blockType * 2 + c.odd);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    double x[2][18], initial[18];
    float lines[2][18], overlap[18];
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 18; ++k)
            lines[g][k] = static_cast<float>(x[g][k] = value(random));
    for (int i = 0; i < 18; ++i)
        overlap[i] = static_cast<float>(initial[i] = value(random));

    double previous[18];
    for (int i = 0; i < 18; ++i)
        previous[i] = initial[i];
    for (int g = 0; g < 2; ++g) {
        double block[36];
        if (c.blockType == 2)
            ShortBlock(x[g], block);
        else
            LongBlock(x[g], c.blockType, block);
        float out[18 * 4];
        if (c.blockType == 2)
            q2::ImdctShort(lines[g], c.odd, overlap, out, 4);
        else
            q2::ImdctLong(lines[g], c.blockType, c.odd, overlap, out, 4);
        // Odd sub-bands: every odd time slot is inverted, in the output and in the stored overlap.
        for (int t = 0; t < 18; ++t) {
            double sign = c.odd && (t & 1) ? -1.0 : 1.0;
            EXPECT_NEAR(out[4 * t], previous[t] + sign * block[t], 2e-5) << "granule " << g << " slot " << t;
            EXPECT_NEAR(overlap[t], sign * block[18 + t], 2e-5) << "overlap " << t;
            previous[t] = sign * block[18 + t];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BlockTypesAndParities, ImdctTest,
                         ::testing::Values(Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true},
                                           Case{2, false}, Case{2, true}, Case{3, false}, Case{3, true}),
                         [](const auto &info) {
                             return "type" + std::to_string(info.param.blockType) +
                                    (info.param.odd ? "_odd" : "_even");
                         });

TEST(ImdctSingleLineTest, KnownValues) {
    float lines[18] = {1.0f};
    float overlap[18] = {};
    float even[18], odd[18];
    q2::ImdctLong(lines, 0, false, overlap, even, 1);
    EXPECT_NEAR(even[0], std::cos(19 * kPi / 72) * std::sin(kPi / 72), 1e-6);
    EXPECT_NEAR(even[0], 0.02947, 1e-5);
    EXPECT_NEAR(even[17], -0.67495, 1e-5);
    float overlap2[18] = {};
    q2::ImdctLong(lines, 0, true, overlap2, odd, 1);
    for (int t = 0; t < 18; ++t)
        EXPECT_FLOAT_EQ(odd[t], (t & 1) ? -even[t] : even[t]) << t;
}

TEST(ImdctSilentTest, PassesTheOverlapAndClearsIt) {
    float overlap[18], out[18];
    for (int i = 0; i < 18; ++i)
        overlap[i] = static_cast<float>(i + 1);
    q2::ImdctSilent(overlap, out, 1);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(out[i], static_cast<float>(i + 1));
        EXPECT_EQ(overlap[i], 0.0f);
    }
}

} // namespace
