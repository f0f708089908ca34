// SPDX-License-Identifier: MIT
// Quantising float PCM to 16 bits: rounding, limiting and its count, and the margin the peak
// ceiling leaves right at the cap.
#include "loudness/gain_decision.h"
#include "loudness/pcm_gain.h"
#include "loudness/quantise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 32768.0f;

TEST(Quantise, RoundsToTheNearestStepAndCountsWhatItLimits) {
    struct Case {
        float in;
        int16_t out;
        bool limited;
    };
    const Case cases[] = {
        {0.0f, 0, false},
        // Just under half a step: adding 0.5 in float would round this up to 1.
        {(0.5f - 0x1p-25f) * kStep, 0, false},
        {0.5f * kStep, 1, false},
        {-0.5f * kStep, -1, false},
        {1.49f * kStep, 1, false},
        {32767.0f * kStep, 32767, false},
        {32767.49f * kStep, 32767, false},
        {32767.5f * kStep, 32767, true},
        {-1.0f, -32768, false},
        {-32768.49f * kStep, -32768, false},
        {-32768.5f * kStep, -32768, true},
        {1.122f, 32767, true},
        {-1.5f, -32768, true},
        {std::numeric_limits<float>::infinity(), 32767, true},
        {std::numeric_limits<float>::quiet_NaN(), 0, true},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.in * 32768.0);
        int16_t out = 1234;
        const float in[] = {item.in};
        EXPECT_EQ(loudness::QuantiseTo16(in, std::span<int16_t>(&out, 1)), item.limited ? 1 : 0);
        EXPECT_EQ(out, item.out);
    }
}

TEST(Quantise, AppliesItsGainAndStopsAtTheShorterBuffer) {
    const std::vector<float> in{0.25f, -0.25f, 0.6f, 0.1f};
    std::vector<int16_t> out(3, 7);
    EXPECT_EQ(loudness::QuantiseTo16(in, out, 2.0f), 1); // 1.2 is limited
    EXPECT_EQ(out, (std::vector<int16_t>{16384, -16384, 32767}));

    std::vector<float> gained = in;
    loudness::ApplyGain(gained, 0.5f);
    EXPECT_EQ(gained, (std::vector<float>{0.125f, -0.125f, 0.3f, 0.05f}));
}

TEST(Quantise, TheCappedGainNeverReachesTheLimits) {
    // Peaks from far below to well above full scale, each raised as far as the ceiling allows:
    // after the gain and the rounding no sample lands on -32768 or +32767.
    loudness::Settings settings{loudness::Mode::Track, 0.0};
    for (double peak = 0.01; peak < 2.0; peak *= 1.0007) {
        loudness::TrackMeasurement measured;
        measured.loudnessLufs = -40;
        measured.samplePeak = peak;
        measured.truePeak = peak;
        const loudness::GainPlan plan = loudness::DecideGains(settings, std::span(&measured, 1));
        ASSERT_TRUE(plan.tracks[0].capped);
        const float gain = static_cast<float>(loudness::ToLinear(plan.tracks[0].gainDb));
        std::vector<float> samples{static_cast<float>(peak), static_cast<float>(-peak)};
        std::vector<int16_t> fused(2), separate(2);
        EXPECT_EQ(loudness::QuantiseTo16(samples, fused, gain), 0);
        loudness::ApplyGain(samples, gain);
        EXPECT_EQ(loudness::QuantiseTo16(samples, separate), 0);
        for (int16_t sample : {fused[0], fused[1], separate[0], separate[1]})
            ASSERT_LE(std::abs(sample), 32394) << "peak " << peak;
    }
}

} // namespace
