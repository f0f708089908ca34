// SPDX-License-Identifier: MIT
// The true peak measured around the top of a signal, whole or streamed, agrees with a full pass
// of libebur128's true-peak meter over all of it.
#include "loudness/gain_decision.h"
#include "loudness/track_analyser.h"
#include "loudness/true_peak.h"
#include "loudness_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <stdexcept>

namespace {

using namespace loudness_test;

TEST(TruePeakNearTheTop, AgreesWithAFullPass) {
    struct Case {
        const char *name;
        PcmRun run;
    };
    // A sparse burst: one loud second in the middle of quiet noise.
    PcmRun burst = Scaled(PinkNoise(12, 44100, 2, 1.0, 80), -30);
    const PcmRun loud = PinkNoise(1, 44100, 2, 1.05, 81);
    std::copy(loud.samples.begin(), loud.samples.end(), burst.samples.begin() + 5 * 44100 * 2);
    const Case cases[] = {
        {"loud master over full scale", PinkNoise(10, 44100, 2, 1.122, 82)},
        {"square at full scale", Square(5, 44100, 2, 997, 1.0)},
        {"quarter-rate sine between its samples", Sine(5, 44100, 2, 11025, 0.5, std::numbers::pi / 4)},
        {"mono at 8 kHz", PinkNoise(10, 8000, 1, 0.7, 83)},
        {"a loud second among quiet ones", burst},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        loudness::TrackAnalyser full(loudness::PeakMode::True);
        full.Add(item.run.samples, item.run.channels, item.run.rate);
        const auto measured = full.Result();
        const size_t frames = item.run.samples.size() / item.run.channels;
        const double near = loudness::TruePeakNearTheTop(item.run.samples.data(), frames, item.run.channels,
                                                         item.run.rate, measured.samplePeak);
        EXPECT_NEAR(loudness::ToDecibels(near), loudness::ToDecibels(*measured.truePeak), 0.01);
        EXPECT_GE(near, measured.samplePeak);
        // Streamed in blocks, not knowing the track's peak beforehand: the search follows the
        // peak seen so far and finds the same true peak, to the bit whatever the blocks' size (a
        // decoder's frame, a measuring thread's batch, the whole run at once).
        double first = -1;
        for (const size_t block : {size_t{1}, size_t{1152}, size_t{1237}, size_t{16384}, frames}) {
            SCOPED_TRACE(block);
            loudness::TruePeakSearch following(item.run.channels, item.run.rate, 0);
            for (size_t at = 0; at < frames; at += block)
                following.Add(item.run.samples.data() + at * item.run.channels, std::min(block, frames - at));
            const double peak = following.Finish();
            EXPECT_NEAR(loudness::ToDecibels(peak), loudness::ToDecibels(*measured.truePeak), 0.01);
            if (first < 0) first = peak;
            EXPECT_EQ(peak, first);
        }
    }
}

TEST(TruePeakNearTheTop, RefusesFormatsItCannotMeasureAndFindsNothingBelowTheTop) {
    const float samples[4] = {0.1f, -0.1f, 0.1f, -0.1f};
    EXPECT_THROW(loudness::TruePeakNearTheTop(samples, 1, 3, 44100, 1.0), std::invalid_argument);
    EXPECT_THROW(loudness::TruePeakNearTheTop(samples, 2, 2, 4000, 1.0), std::invalid_argument);
    // The track's peak is elsewhere: this run has nothing near it.
    EXPECT_EQ(loudness::TruePeakNearTheTop(samples, 2, 2, 44100, 1.0), 0.0);
}

} // namespace
