// SPDX-License-Identifier: MIT
// Gating blocks against libebur128's own integrated mode (TrackAnalyser) on the same samples:
// the same loudness and sample peak at every rate and channel count, whole, in pieces of odd
// sizes and measured channel by channel. Recorded apart and gated together, the blocks of tracks
// far apart in level give the album's loudness of the joint gating, which a mean of the tracks'
// loudness would miss (the relative gate drops the quiet track's blocks).
#include "loudness/gating_blocks.h"
#include "loudness/track_analyser.h"
#include "loudness_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using loudness::GatingBlocks;
using loudness::TrackAnalyser;
using loudness_test::PcmRun;
using loudness_test::PinkNoise;
using loudness_test::Scaled;

struct Piece {
    PcmRun run;
    int channels;
    int rate;
};

struct Case {
    const char *name;
    std::vector<Piece> pieces;
};

std::vector<Case> Cases() {
    using namespace loudness_test;
    return {
        {"pink noise 44.1 kHz stereo over full scale", {{PinkNoise(5, 44100, 2, 1.2, 1), 2, 44100}}},
        {"sine 48 kHz mono", {{Sine(3, 48000, 1, 997, 0.5, 0.3), 1, 48000}}},
        {"square 8 kHz stereo", {{Square(3, 8000, 2, 440, 0.25), 2, 8000}}},
        // Loud, then quiet enough that the relative gate drops it, then below the absolute gate.
        {"levels that the gates drop",
         {{PinkNoise(3, 32000, 2, 0.9, 2), 2, 32000},
          {Scaled(PinkNoise(3, 32000, 2, 0.9, 3), -25), 2, 32000},
          {Scaled(PinkNoise(3, 32000, 2, 0.9, 4), -80), 2, 32000}}},
        {"silence", {{Silence(2, 22050, 2), 2, 22050}}},
        {"shorter than one block", {{PinkNoise(0.3, 44100, 2, 0.5, 5), 2, 44100}}},
        // 11025 Hz: libebur128's 100 ms are 1103 frames there, its window of 100 ms 1102.
        {"changes of rate and channels",
         {{PinkNoise(2, 22050, 1, 0.5, 6), 1, 22050},
          {PinkNoise(2.5, 24000, 2, 0.7, 7), 2, 24000},
          {PinkNoise(2, 11025, 2, 0.3, 8), 2, 11025},
          {PinkNoise(1.5, 12000, 2, 0.6, 9), 2, 12000},
          {PinkNoise(1.5, 16000, 1, 0.6, 10), 1, 16000}}},
    };
}

TEST(GatingBlocks, MeasureWhatLibebur128sIntegratedModeMeasures) {
    for (const Case &item : Cases()) {
        SCOPED_TRACE(item.name);
        TrackAnalyser reference;
        GatingBlocks whole, pieces, left(0), right(1);
        for (const Piece &piece : item.pieces) {
            reference.Add(piece.run.samples, piece.channels, piece.rate);
            const size_t frames = piece.run.samples.size() / piece.channels;
            whole.Add(piece.run.samples.data(), frames, piece.channels, piece.rate);
            // Blocks of odd sizes, some across the 100 ms boundaries; the channels apart.
            for (size_t at = 0, size = 1; at < frames; at += size, size = size * 7 % 5113 + 1) {
                const float *from = piece.run.samples.data() + at * piece.channels;
                const size_t count = std::min(size, frames - at);
                pieces.Add(from, count, piece.channels, piece.rate);
                left.Add(from, count, piece.channels, piece.rate);
                right.Add(from, count, piece.channels, piece.rate);
            }
        }
        GatingBlocks &joined = left;
        joined.AddShare(right);
        const loudness::TrackMeasurement expected = reference.Result();
        for (const GatingBlocks *blocks : {&whole, &pieces, &joined}) {
            const loudness::TrackMeasurement got = blocks->Result();
            EXPECT_EQ(got.Silent(), expected.Silent());
            if (!expected.Silent()) {
                EXPECT_NEAR(got.loudnessLufs, expected.loudnessLufs, 1e-6);
            }
            EXPECT_EQ(got.samplePeak, expected.samplePeak);
            EXPECT_EQ(got.frames, expected.frames);
            EXPECT_EQ(got.parts, expected.parts);
            EXPECT_FALSE(got.truePeak);
            EXPECT_EQ(blocks->Energies().size(), whole.Energies().size());
        }
    }
}

TEST(GatingBlocks, SharesOfDifferentFramesAreRefused) {
    const PcmRun run = PinkNoise(1, 44100, 2, 0.5, 11);
    GatingBlocks left(0), right(1);
    left.Add(run.samples.data(), 44100, 2, run.rate);
    right.Add(run.samples.data(), 22050, 2, run.rate);
    EXPECT_THROW(left.AddShare(right), std::invalid_argument);
}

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
