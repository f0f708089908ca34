// SPDX-License-Identifier: MIT
// The analyser's handling of its input: formats it refuses, blocks of any size, and changes of
// rate or channel count within a track.
#include "loudness/gain_decision.h"
#include "loudness/track_analyser.h"
#include "loudness_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using loudness::PeakMode;
using loudness::TrackAnalyser;
using loudness_test::PinkNoise;

TEST(TrackAnalyser, RefusesFormatsItCannotMeasure) {
    TrackAnalyser analyser;
    const float samples[6] = {};
    for (auto [channels, rate] : {std::pair{0, 44100}, {3, 44100}, {2, 7999}, {2, 48001}, {1, 96000}}) {
        EXPECT_THROW(analyser.Add(samples, 1, channels, rate), std::invalid_argument)
            << channels << " " << rate;
        EXPECT_THROW(analyser.Add(std::span(samples), channels, rate), std::invalid_argument) << channels;
    }
    EXPECT_NO_THROW(analyser.Add(samples, 3, 2, 8000));
    EXPECT_NO_THROW(analyser.Add(samples, 6, 1, 48000));
    EXPECT_EQ(analyser.Result().parts, 2);
}

TEST(TrackAnalyser, NothingFedIsSilence) {
    const auto result = TrackAnalyser(PeakMode::True).Result();
    EXPECT_TRUE(result.Silent());
    EXPECT_EQ(result.frames, 0);
    EXPECT_EQ(result.parts, 0);
    EXPECT_EQ(result.Peak(), 0.0);
}

TEST(TrackAnalyser, BlocksOfAnySizeMeasureTheSame) {
    const auto run = PinkNoise(6, 44100, 2, 1.1, 50);
    TrackAnalyser whole(PeakMode::True), pieces(PeakMode::True);
    whole.Add(run.samples, 2, 44100);
    const size_t frames = run.samples.size() / 2;
    for (size_t at = 0, size = 1; at < frames; at += size, size = size * 3 % 2311 + 1)
        pieces.Add(run.samples.data() + at * 2, std::min(size, frames - at), 2, 44100);
    const auto a = whole.Result(), b = pieces.Result();
    EXPECT_EQ(b.parts, 1);
    EXPECT_EQ(b.frames, a.frames);
    EXPECT_NEAR(b.loudnessLufs, a.loudnessLufs, 1e-9);
    EXPECT_EQ(b.samplePeak, a.samplePeak);
    EXPECT_NEAR(*b.truePeak, *a.truePeak, 1e-9);
    EXPECT_NEAR(b.samplePeak, 1.1, 1e-6) << "the float peak above full scale is kept";
}

TEST(TrackAnalyser, AChangeOfChannelsStartsAPartAndKeepsTheLoudness) {
    // A stream switching between mono and stereo at one level: each part alone and the track
    // as a whole measure the same, within the gating's blocks lost at the change.
    const auto mono = PinkNoise(6, 22050, 1, 0.5, 60);
    auto stereo = PinkNoise(6, 22050, 2, 0.5, 61);
    TrackAnalyser monoAlone, stereoAlone, both;
    monoAlone.Add(mono.samples, 1, 22050);
    stereoAlone.Add(stereo.samples, 2, 22050);
    // Stereo made 3 dB quieter sums to the mono part's loudness.
    const double difference = stereoAlone.Result().loudnessLufs - monoAlone.Result().loudnessLufs;
    for (float &sample : stereo.samples)
        sample *= static_cast<float>(std::pow(10.0, -difference / 20));
    both.Add(mono.samples, 1, 22050);
    both.Add(stereo.samples, 2, 22050);
    both.Add(mono.samples, 1, 22050);
    const auto result = both.Result();
    EXPECT_EQ(result.parts, 3);
    EXPECT_NEAR(result.loudnessLufs, monoAlone.Result().loudnessLufs, 0.1);
    EXPECT_EQ(result.frames, 2 * static_cast<int64_t>(mono.samples.size()) + stereo.samples.size() / 2);
}

} // namespace

namespace {

TEST(TrackAnalyser, SegmentsMeasuredSideBySideAgreeWithOneThread) {
    // A minute whose level steps every few seconds, so the cuts fall on changing material.
    std::vector<float> samples;
    for (int piece = 0; piece < 12; ++piece) {
        auto run = loudness_test::Scaled(PinkNoise(5, 44100, 2, 0.9, 70 + piece), -3.0 * (piece % 5));
        samples.insert(samples.end(), run.samples.begin(), run.samples.end());
    }
    TrackAnalyser one(PeakMode::True), four(PeakMode::True, 4);
    one.Add(samples, 2, 44100);
    four.Add(samples, 2, 44100);
    // Later small blocks continue the last segment's state.
    const auto tail = PinkNoise(1, 44100, 2, 0.5, 99);
    one.Add(tail.samples, 2, 44100);
    four.Add(tail.samples, 2, 44100);
    const auto a = one.Result(), b = four.Result();
    EXPECT_EQ(b.parts, 4);
    EXPECT_EQ(b.frames, a.frames);
    EXPECT_NEAR(b.loudnessLufs, a.loudnessLufs, 0.02);
    EXPECT_EQ(b.samplePeak, a.samplePeak);
    EXPECT_NEAR(loudness::ToDecibels(*b.truePeak), loudness::ToDecibels(*a.truePeak), 0.01);
}

} // namespace
