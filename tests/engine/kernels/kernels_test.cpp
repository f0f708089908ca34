// SPDX-License-Identifier: MIT
// Each SIMD form of the decoder kernels against its plain reference on random input. The seed
// is printed with any failure; KESTREL_KERNEL_SEED=<n> repeats a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "decoder/kernels.h"

namespace {

// Each kernel test runs once per TierCase: the fixture fetches the tier's kernel table and the
// plain one, then seeds the generator that the body draws its input from. The body hands the same
// input to both tables and requires equal output, with memcmp where the sign of zero must match
// too. Kernels that work in place get separate copies of the data. The last test stands apart from
// the fixture: it works out from the environment which tier the decoder should have picked and
// compares names.
struct TierCase {
    q2::KernelTier tier;
    const char *name;
};

// GoogleTest finds this by argument-dependent lookup and prints the tier's name instead of the raw
// bytes of the struct.
void PrintTo(const TierCase &tier, std::ostream *out) {
    *out << tier.name;
}

class KernelTest : public ::testing::TestWithParam<TierCase> {
protected:
    void SetUp() override {
        simd_ = q2::KernelsOfTier(GetParam().tier);
        // GTEST_SKIP returns from SetUp and the test body is not run, so the bodies may use simd_
        // without a null check.
        if (simd_ == nullptr) GTEST_SKIP() << GetParam().name << " is not available on this processor";
        plain_ = q2::KernelsOfTier(q2::KernelTier::Plain);
        const char *given = std::getenv("KESTREL_KERNEL_SEED");
        // Without the variable each test draws its own seed. A given seed restarts the sequence
        // for each test, so one test run alone under a filter sees the same numbers as in a full
        // run. Text that is not a number reads as seed 0.
        seed_ = given != nullptr ? std::strtoul(given, nullptr, 10) : std::random_device{}();
        random_.seed(seed_);
    }

    std::string Seed() const { return "seed " + std::to_string(seed_) + " (KESTREL_KERNEL_SEED)"; }
    // The distribution is built anew for each call, so the values depend on random_ alone and a
    // seed repeats them.
    float Uniform(float limit) { return std::uniform_real_distribution<float>(-limit, limit)(random_); }
    // Magnitudes spread over many octaves, as decoded audio has them.
    float Spread(float limit) {
        // The exponent is drawn evenly from 0 to 24, so small values come as often per octave as
        // large ones: with limit 4 a draw of 3 gives 4 / 8 = 0.5. The result is never zero, so
        // tests that want zeros put them in themselves.
        const float magnitude = limit * std::exp2(-std::uniform_real_distribution<float>(0, 24)(random_));
        return random_() & 1 ? -magnitude : magnitude;
    }

    const q2::DecoderKernels *plain_ = nullptr;
    const q2::DecoderKernels *simd_ = nullptr;
    unsigned long seed_ = 0;
    std::mt19937 random_;
};

// Every kernel repeats the reference's operations exactly (the references too are compiled
// without contracting products into fused multiply-adds): the tests compare bits.

// The DCT's factors as the synthesis builds them.
void FillDctFactors(q2::DctFactorTable &factors) {
    // Level n holds 16 >> n factors (16, 8, 4, 2, 1) and zeros after them. The angle stays below a
    // quarter turn, so the cosine is never zero; at level 4 the only factor is 1 / (2 cos(pi /
    // 4)), about 0.707.
    for (int level = 0; level < 5; ++level)
        for (int k = 0; k < 16; ++k)
            factors[level][k] =
                k < (16 >> level)
                    ? static_cast<float>(1.0 / (2.0 * std::cos(M_PI * (2 * k + 1) / (64 >> level))))
                    : 0.0f;
}

TEST_P(KernelTest, Dct32AndMatrixingEqualReference) {
    SCOPED_TRACE(Seed());
    q2::DctFactorTable factors;
    FillDctFactors(factors);
    for (int round = 0; round < 500; ++round) {
        float in[32], expected[32], got[32];
        // Rounds 0, 7, 14 and so on are all zeros; the others alternate between a limit of 1 and
        // one of 30000.
        for (float &x : in)
            x = round % 7 == 0 ? 0.0f : Spread(round % 2 ? 1.0f : 3e4f);
        plain_->dct32(in, expected, factors);
        simd_->dct32(in, got, factors);
        for (int m = 0; m < 32; ++m)
            ASSERT_EQ(got[m], expected[m]) << "round " << round << ", output " << m;
        double expectedV[64], gotV[64];
        plain_->matrixing(in, expectedV, factors);
        simd_->matrixing(in, gotV, factors);
        // Bit for bit, the sign of zero included.
        ASSERT_EQ(std::memcmp(gotV, expectedV, sizeof gotV), 0) << "round " << round;
        // Both channels at once, the second from the same samples reversed.
        float second[32];
        // Reversing gives the second channel different data, so a kernel that swaps the channels
        // or uses one twice does not pass.
        for (int k = 0; k < 32; ++k)
            second[k] = in[31 - k];
        double expectedPair[2][64], gotPair[2][64];
        plain_->matrixingPair(in, second, expectedPair[0], expectedPair[1], factors);
        simd_->matrixingPair(in, second, gotPair[0], gotPair[1], factors);
        // This ties the plain pair kernel to the plain single one. With the next comparison, which
        // covers both rows in one go, the SIMD pair is tied to the single form as well.
        ASSERT_EQ(std::memcmp(expectedPair[0], expectedV, sizeof expectedV), 0) << "round " << round;
        ASSERT_EQ(std::memcmp(gotPair, expectedPair, sizeof gotPair), 0) << "round " << round;
    }
}

TEST_P(KernelTest, SynthesisWindowingEqualsReference) {
    SCOPED_TRACE(Seed());
    // Floats widened to double, as the synthesis gives them.
    std::vector<double> window(512), ring(16 * 64);
    for (int round = 0; round < 200; ++round) {
        for (double &w : window)
            w = Spread(40000.0f);
        for (double &v : ring)
            v = Spread(round % 2 ? 8.0f : 1e-3f);
        const double *rows[16];
        // Row `age` starts in block `age` of 64 values, and odd ages start at its second half: age
        // 3 gives 192 + 32 = 224. The last row starts at 992, which leaves exactly 32 values
        // before the ring's end.
        for (int age = 0; age < 16; ++age)
            rows[age] = ring.data() + 64 * age + 32 * (age & 1);
        double expected[32], got[32];
        plain_->synthesisWindow(window.data(), rows, expected);
        simd_->synthesisWindow(window.data(), rows, got);
        for (int j = 0; j < 32; ++j)
            ASSERT_EQ(got[j], expected[j]) << "round " << round << ", output " << j;
    }
}

TEST_P(KernelTest, SynthesisWindowingOfBothChannelsEqualsReference) {
    SCOPED_TRACE(Seed());
    std::vector<double> window(512), rings(2 * 16 * 64);
    for (int round = 0; round < 200; ++round) {
        for (double &w : window)
            w = Spread(40000.0f);
        for (double &v : rings)
            v = Spread(round % 2 ? 8.0f : 1e-3f);
        const double *rows[2][16];
        // Here the blocks are also turned by the round, so the rows wrap around the ring: in round
        // 3, age 14 takes block 17 & 15 = 1. The half still follows the age, not the block.
        // Channel 1 has its own 1024 values after those of channel 0.
        for (int channel = 0; channel < 2; ++channel)
            for (int age = 0; age < 16; ++age)
                rows[channel][age] =
                    rings.data() + 1024 * channel + 64 * ((age + round) & 15) + 32 * (age & 1);
        // Outputs 0 to 31 belong to the first channel and 32 to 63 to the second.
        double expected[64], got[64];
        plain_->synthesisWindowPair(window.data(), rows[0], rows[1], expected);
        simd_->synthesisWindowPair(window.data(), rows[0], rows[1], got);
        ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0) << "round " << round;
        // And as the one-channel kernel gives each channel.
        for (int channel = 0; channel < 2; ++channel) {
            double single[32];
            simd_->synthesisWindow(window.data(), rows[channel], single);
            ASSERT_EQ(std::memcmp(single, got + 32 * channel, sizeof single), 0)
                << "round " << round << ", channel " << channel;
        }
    }
}

TEST_P(KernelTest, Pcm16ConversionEqualsReference) {
    SCOPED_TRACE(Seed());
    // Ties, both limits and their neighbours, signed zeros and values that are not numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0.49999999999999994 is the largest double below one half: adding 0.5 to it rounds up to 1.0,
    // so rounding by floor(x + 0.5) would give 1 instead of 0. The values of 1e300 and the
    // infinities do not fit any integer register.
    const double special[] = {0.5,
                              -0.5,
                              1.5,
                              -1.5,
                              2.5,
                              -0.0,
                              0.0,
                              32767.5,
                              32767.49,
                              -32768.5,
                              -32768.49,
                              32768.0,
                              -32769.0,
                              1e300,
                              -1e300,
                              nan,
                              -nan,
                              inf,
                              -inf,
                              0.49999999999999994,
                              -0.49999999999999994};
    for (int round = 0; round < 400; ++round) {
        double sums[32];
        for (int n = 0; n < 32; ++n) {
            // A quarter of the sums are special values, a quarter are ties (-12.3 becomes -13 +
            // 0.5 = -12.5), and half are spread to 40000 either way, beyond the 16-bit range, so
            // that clipping occurs often.
            const int pick = static_cast<int>(random_() % 4);
            if (pick == 0)
                sums[n] = special[random_() % std::size(special)];
            else if (pick == 1)
                sums[n] = std::floor(Uniform(33000.0f)) + 0.5; // an exact tie
            else
                sums[n] = std::uniform_real_distribution<double>(-40000.0, 40000.0)(random_);
        }
        // Both channels at once, channel 1 from the same sums reversed.
        double both[64];
        // The input keeps the channels apart, 32 sums each, while the output is in interleaved
        // frames.
        for (int n = 0; n < 32; ++n) {
            both[n] = sums[n];
            both[32 + n] = sums[31 - n];
        }
        int16_t expectedFrames[64], gotFrames[64];
        const int32_t expectedPairClips = plain_->pcm16Pair(both, expectedFrames);
        ASSERT_EQ(simd_->pcm16Pair(both, gotFrames), expectedPairClips) << "round " << round;
        ASSERT_EQ(std::memcmp(gotFrames, expectedFrames, sizeof gotFrames), 0) << "round " << round;
        for (int channel = 0; channel < 2; ++channel) {
            int16_t expected[64], got[64];
            // Both buffers start with the same random samples. One channel fills only every second
            // sample, so comparing all 64 also shows a write into the other channel's places.
            for (int i = 0; i < 64; ++i)
                expected[i] = got[i] = static_cast<int16_t>(random_());
            const int32_t expectedClips = plain_->pcm16(sums, expected, channel);
            const int32_t gotClips = simd_->pcm16(sums, got, channel);
            ASSERT_EQ(gotClips, expectedClips) << "round " << round << ", channel " << channel;
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(got[i], expected[i]) << "round " << round << ", channel " << channel << ", sample "
                                               << i << " from " << sums[i / 2];
        }
    }
}

TEST_P(KernelTest, LongImdctEqualsReference) {
    SCOPED_TRACE(Seed());
    float cosine[18][q2::kImdctColumns];
    for (int round = 0; round < 200; ++round) {
        // Random factors for the distinct outputs; the unused columns are zero, as the decoder's
        // table has them.
        for (auto &row : cosine) {
            // The whole row is cleared first because the loop below sets only the 18 columns that
            // ImdctColumn picks.
            for (float &c : row)
                c = 0.0f;
            for (int r = 0; r < 9; ++r) {
                row[q2::ImdctColumn(r)] = Uniform(1.0f);
                row[q2::ImdctColumn(18 + r)] = Uniform(1.0f);
            }
        }
        float lines[18], window[36], overlap[18];
        // In every fifth round about a third of the lines are zero, mixed in with ordinary values.
        for (float &x : lines)
            x = round % 5 == 0 && random_() % 3 == 0 ? 0.0f : Spread(round % 2 ? 4.0f : 1e4f);
        for (float &w : window)
            w = Uniform(1.0f);
        for (float &o : overlap)
            o = Spread(100.0f);
        const int stride = round % 3 == 0 ? 1 : 32;
        // The 7.0 marks places that must stay unwritten. At stride 32 the last slot is at 17 * 32
        // = 544 of 576 values.
        std::vector<float> expectedOut(18 * stride, 7.0f), gotOut(18 * stride, 7.0f);
        float expectedOverlap[18], gotOverlap[18];
        // The overlap is both input and output, so each kernel needs its own copy of the same
        // start values.
        std::memcpy(expectedOverlap, overlap, sizeof overlap);
        std::memcpy(gotOverlap, overlap, sizeof overlap);
        plain_->imdctLong(lines, cosine, window, expectedOverlap, expectedOut.data(), stride);
        simd_->imdctLong(lines, cosine, window, gotOverlap, gotOut.data(), stride);
        // Bit for bit, the sign of zero included.
        for (int i = 0; i < 18; ++i) {
            ASSERT_EQ(std::memcmp(&gotOut[i * stride], &expectedOut[i * stride], sizeof(float)), 0)
                << "round " << round << ", slot " << i << ": " << gotOut[i * stride] << " against "
                << expectedOut[i * stride];
            ASSERT_EQ(std::memcmp(&gotOverlap[i], &expectedOverlap[i], sizeof(float)), 0)
                << "round " << round << ", overlap " << i << ": " << gotOverlap[i] << " against "
                << expectedOverlap[i];
        }
        // At stride 1 every place is a slot and nothing is checked here; at stride 32 the 558
        // places between and after the slots are.
        for (int i = 0; i < 18 * stride; ++i) {
            if (i % stride != 0) {
                ASSERT_EQ(gotOut[i], 7.0f) << "wrote between the slots at " << i;
            }
        }
    }
}

TEST_P(KernelTest, AliasReductionEqualsReference) {
    SCOPED_TRACE(Seed());
    float cs[8], ca[8];
    // Any factors will do, since both kernels get the same ones; they need not form rotations as
    // the decoder's would.
    for (int i = 0; i < 8; ++i) {
        cs[i] = Uniform(1.0f);
        ca[i] = Uniform(1.0f);
    }
    // 576 lines are 32 subbands of 18, so 31 is the number of boundaries between them. All lines
    // are compared for the smaller counts too, which shows work done past the last boundary asked
    // for.
    for (int boundaries : {0, 1, 2, 17, 31}) {
        std::vector<float> lines(576);
        for (float &x : lines)
            x = Spread(1e4f);
        // The kernels work in place, so the copy must be taken before either runs.
        std::vector<float> expected = lines;
        plain_->aliasReduction(expected.data(), boundaries, cs, ca);
        simd_->aliasReduction(lines.data(), boundaries, cs, ca);
        for (int i = 0; i < 576; ++i)
            ASSERT_EQ(lines[i], expected[i]) << boundaries << " boundaries, line " << i;
    }
}

TEST_P(KernelTest, MidSideEqualsReference) {
    SCOPED_TRACE(Seed());
    // The counts are multiples of 4. Twelve is not a multiple of 8 or 16, so it leaves a remainder
    // for registers of 8 or 16 floats.
    for (int count : {4, 8, 12, 576}) {
        std::vector<float> left(count), right(count);
        for (int i = 0; i < count; ++i) {
            left[i] = Spread(1e3f);
            right[i] = Spread(1e3f);
        }
        std::vector<float> expectedLeft = left, expectedRight = right;
        plain_->midSide(expectedLeft.data(), expectedRight.data(), count);
        simd_->midSide(left.data(), right.data(), count);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(left[i], expectedLeft[i]) << count << " lines, line " << i;
            ASSERT_EQ(right[i], expectedRight[i]) << count << " lines, line " << i;
        }
    }
}

// The last argument makes the tier's name the test's suffix, as in
// Tiers/KernelTest.MidSideEqualsReference/avx2. GoogleTest needs these names to be unique and
// without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Tiers, KernelTest,
                         ::testing::Values(TierCase{q2::KernelTier::Sse2, "sse2"},
                                           TierCase{q2::KernelTier::Avx2, "avx2"},
                                           TierCase{q2::KernelTier::Avx512, "avx512"}),
                         [](const ::testing::TestParamInfo<TierCase> &info) { return info.param.name; });

// The decoder uses the best tier there is (up to the one QUIVER2_KERNEL_TIER names), and the plain
// one when the environment says so.
TEST(KernelDispatch, BestTierUnlessPlainForced) {
    const char *setting = std::getenv("QUIVER2_PLAIN_KERNELS");
    // Unset, empty and "0" all mean not forced; any other text forces the plain kernels.
    const bool forced = setting != nullptr && *setting != '\0' && std::strcmp(setting, "0") != 0;
    const char *cap = std::getenv("QUIVER2_KERNEL_TIER");
    const q2::DecoderKernels *best = nullptr;
    // The order is from widest to narrowest, so the first tier present is the default and a later
    // match with the cap replaces it: "avx2" on an AVX-512 processor first takes avx512, then
    // avx2. A cap naming a tier that is absent matches nothing and leaves the widest one present.
    for (q2::KernelTier tier : {q2::KernelTier::Avx512, q2::KernelTier::Avx2, q2::KernelTier::Sse2}) {
        const q2::DecoderKernels *kernels = q2::KernelsOfTier(tier);
        if (kernels == nullptr) continue;
        if (best == nullptr) best = kernels;
        if (cap != nullptr && std::strcmp(cap, kernels->name) == 0) {
            best = kernels;
            break;
        }
    }
    // The loop does not visit the plain tier, so it is chosen here: when no SIMD tier exists, when
    // it is forced (which overrides any cap), or when the cap names it.
    if (best == nullptr || forced || (cap != nullptr && std::strcmp(cap, "plain") == 0))
        best = q2::KernelsOfTier(q2::KernelTier::Plain);
    EXPECT_STREQ(q2::Kernels().name, best->name);
    ASSERT_NE(q2::KernelsOfTier(q2::KernelTier::Plain), nullptr);
#if defined(__x86_64__)
    EXPECT_NE(q2::KernelsOfTier(q2::KernelTier::Sse2), nullptr) << "SSE2 is the x86-64 baseline";
#endif
}

} // namespace
