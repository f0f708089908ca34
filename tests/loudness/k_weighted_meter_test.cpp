// SPDX-License-Identifier: MIT
// The conversion's own K-weighted meter against libebur128 (through TrackAnalyser) on the same
// samples: the same loudness, gating blocks and sample peak at every rate and channel count it
// takes.
#include "loudness/gating_blocks.h"
#include "loudness/k_weighted_meter.h"
#include "loudness/track_analyser.h"
#include "loudness_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using loudness::KWeightedMeter;
using loudness::TrackAnalyser;
using loudness_test::PcmRun;

// The test divides the sample count by channels to get frames, so channels and rate must repeat
// what the generator of run was given.
struct Piece {
    PcmRun run;
    int channels;
    int rate;
};

// The pieces go in order into the same meters, so a case with several is one track that changes
// level or format on the way.
struct Case {
    const char *name;
    std::vector<Piece> pieces;
};

std::vector<Case> Cases() {
    using namespace loudness_test;
    // The 0.3 s case holds 13230 frames, fewer than the 17640 of a 400 ms block at 44.1 kHz, so no
    // block is completed.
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
        {"changes of rate and channels",
         {{PinkNoise(2, 22050, 1, 0.5, 6), 1, 22050},
          {PinkNoise(2.5, 24000, 2, 0.7, 7), 2, 24000},
          {PinkNoise(2, 11025, 2, 0.3, 8), 2, 11025}}},
    };
}

TEST(KWeightedMeter, MeasuresWhatLibebur128Measures) {
    for (const Case &item : Cases()) {
        SCOPED_TRACE(item.name);
        TrackAnalyser reference;
        loudness::GatingBlocks referenceBlocks;
        // whole takes each piece in one call; pieces takes the same frames in calls of 1, 8, 57,
        // 400, 2801, 4269 and so on, the last cut to what is left, so state must carry over
        // between calls.
        KWeightedMeter whole, pieces;
        for (const Piece &piece : item.pieces) {
            reference.Add(piece.run.samples, piece.channels, piece.rate);
            referenceBlocks.Add(piece.run.samples.data(), piece.run.samples.size() / piece.channels,
                                piece.channels, piece.rate);
            const size_t frames = piece.run.samples.size() / piece.channels;
            whole.Add(piece.run.samples.data(), frames, piece.channels, piece.rate);
            // Blocks of odd sizes, some across the 100 ms boundaries.
            for (size_t at = 0, size = 1; at < frames; at += size, size = size * 7 % 5113 + 1)
                pieces.Add(piece.run.samples.data() + at * piece.channels, std::min(size, frames - at),
                           piece.channels, piece.rate);
        }
        const loudness::TrackMeasurement expected = reference.Result();
        for (const loudness::TrackMeasurement &got : {whole.Result(), pieces.Result()}) {
            EXPECT_EQ(got.Silent(), expected.Silent());
            // Without a loudness there is no number to compare; the flag above has already been
            // checked.
            if (!expected.Silent()) {
                EXPECT_NEAR(got.loudnessLufs, expected.loudnessLufs, 1e-6);
            }
            EXPECT_EQ(got.samplePeak, expected.samplePeak);
            EXPECT_EQ(got.frames, expected.frames);
            EXPECT_EQ(got.parts, expected.parts);
            EXPECT_FALSE(got.truePeak);
        }
        // Comparing block by block also catches errors in blocks that the gates drop, which the
        // loudness would hide.
        const std::vector<double> &blocks = pieces.Energies(), &expectedBlocks = referenceBlocks.Energies();
        // Fatal, because the loop indexes both lists by the size of one.
        ASSERT_EQ(blocks.size(), expectedBlocks.size());
        // The tolerance is relative, with a floor of 1e-15 that still leaves room where the
        // expected energy is 0.
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_NEAR(blocks[i], expectedBlocks[i], 1e-9 * expectedBlocks[i] + 1e-15) << "block " << i;
    }
}

TEST(KWeightedMeter, RefusesFormatsItCannotMeasure) {
    KWeightedMeter meter;
    const float samples[6] = {};
    // Each pair breaks one limit only; 7999 and 48001 lie just outside the 8000 and 48000 measured
    // above. The first element is spelled std::pair so that the list's type can be deduced.
    for (auto [channels, rate] : {std::pair{0, 44100}, {3, 44100}, {2, 7999}, {2, 48001}})
        EXPECT_THROW(meter.Add(samples, 1, channels, rate), std::invalid_argument) << channels << " " << rate;
    // All four calls went to this one meter, so a refused Add must leave nothing behind.
    EXPECT_EQ(meter.Result().parts, 0);
    EXPECT_TRUE(meter.Result().Silent());
}

} // namespace
