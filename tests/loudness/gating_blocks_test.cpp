// SPDX-License-Identifier: MIT
// Gating blocks recorded apart and gated together against the analyser that sees every track:
// a track's own blocks give its loudness, and the blocks of tracks far apart in level give the
// album's loudness of the joint gating, which a mean of the tracks' loudness would miss (the
// relative gate drops the quiet track's blocks).
#include "loudness/gating_blocks.h"
#include "loudness/track_analyser.h"
#include "loudness_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using loudness::GatingBlocks;
using loudness::TrackAnalyser;
using loudness_test::PcmRun;
using loudness_test::PinkNoise;
using loudness_test::Scaled;

TEST(GatingBlocks, GatedTogetherTheyGiveTheLoudnessOfOneAnalyser) {
    // Three tracks 12 dB apart, one of them one-channel at 22.05 kHz and changing to 32 kHz.
    const std::vector<std::vector<PcmRun>> tracks{
        {PinkNoise(6, 44100, 2, 0.9, 1)},
        {Scaled(PinkNoise(4, 22050, 1, 0.9, 2), -12), Scaled(PinkNoise(3, 32000, 1, 0.9, 3), -12)},
        {Scaled(PinkNoise(7, 48000, 2, 0.9, 4), -24)}};
    std::vector<TrackAnalyser> analysers;
    std::vector<double> all;
    for (const auto &track : tracks) {
        TrackAnalyser analyser;
        GatingBlocks blocks;
        for (const PcmRun &run : track) {
            analyser.Add(run.samples, run.channels, run.rate);
            // In uneven pieces: the blocks do not depend on how the samples arrive.
            const size_t frames = run.samples.size() / run.channels;
            for (size_t at = 0; at < frames; at += 1000 + at % 777) {
                const size_t piece = std::min<size_t>(1000 + at % 777, frames - at);
                blocks.Add(run.samples.data() + at * run.channels, piece, run.channels, run.rate);
            }
        }
        EXPECT_NEAR(loudness::GatedLoudness(blocks.Energies()), analyser.Result().loudnessLufs, 0.02);
        all.insert(all.end(), blocks.Energies().begin(), blocks.Energies().end());
        analysers.push_back(std::move(analyser));
    }
    std::vector<const TrackAnalyser *> pointers;
    for (const TrackAnalyser &analyser : analysers)
        pointers.push_back(&analyser);
    EXPECT_NEAR(loudness::GatedLoudness(all), loudness::AlbumLoudness(pointers), 0.02);
}

TEST(GatingBlocks, SilenceAndTooLittleGiveNoLoudnessAndBadFormatsAreRefused) {
    EXPECT_FALSE(std::isfinite(loudness::GatedLoudness({})));
    GatingBlocks blocks;
    const std::vector<float> silence(2 * 44100, 0.0f);
    blocks.Add(silence.data(), 44100, 2, 44100);
    EXPECT_EQ(blocks.Energies().size(), 7u); // one second: blocks end at 0.4, 0.5, ... 1.0 s
    EXPECT_FALSE(std::isfinite(loudness::GatedLoudness(blocks.Energies())));
    EXPECT_THROW(blocks.Add(silence.data(), 1, 3, 44100), std::invalid_argument);
    EXPECT_THROW(blocks.Add(silence.data(), 1, 2, 96000), std::invalid_argument);
}

} // namespace
