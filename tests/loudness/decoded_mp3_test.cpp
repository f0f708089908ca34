// SPDX-License-Identifier: MIT
// Real decoded material: a loud master encoded by lame overshoots full scale once decoded.
// The engine's own 16-bit output clips it; the loudness path, fed the decoder's floats, does not.
#include "loudness/report.h"
#include "loudness/track_analyser.h"
#include "loudness/true_peak.h"
#include "loudness_test_support.h"

#include "harness/file_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace loudness_test;

namespace {

class DecodedMp3 : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        for (const char *tool : {"sox", "lame", "ffmpeg"})
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_FALSE(dir.path().empty());
    }
    TempDir dir;
};

TEST_P(DecodedMp3, FloatsCarryTheOvershootAndTheGainKeepsItUnclipped) {
    // Pink noise brought to full scale, then squeezed by a compressor as a loud master is.
    const std::string master = dir.File("master.wav"), mp3 = dir.File("loud.mp3");
    ASSERT_TRUE(Shell("sox -R -n -r 44100 -c 2 -b 16 '" + master +
                      "' synth 8 pinknoise compand 0.01,0.1 -60,-60,-30,-10,0,-3 gain -n 0 2>/dev/null"));
    ASSERT_TRUE(Shell(std::string("lame --quiet ") + GetParam() + " '" + master + "' '" + mp3 + "'"));

    q2::FileDecodeOptions options;
    options.captureFloats = true;
    q2::DecodedFile decoded;
    std::string error;
    ASSERT_TRUE(q2::DecodeFile(mp3, options, decoded, error)) << error;
    ASSERT_FALSE(decoded.floats.empty());
    float peak = 0;
    for (float sample : decoded.floats)
        peak = std::max(peak, std::fabs(sample));
    ASSERT_GT(peak, 1.0f) << "the material should overshoot once decoded";
    EXPECT_GT(decoded.clipCount, 0) << "the engine's 16-bit output limits the overs";

    const Track input{PcmRun{decoded.floats, 2, decoded.sampleRate}};
    {
        // The true peak taken around the top agrees with a full pass over decoded music.
        loudness::TrackAnalyser full(loudness::PeakMode::True);
        full.Add(decoded.floats, 2, decoded.sampleRate);
        const auto measured = full.Result();
        const double near = loudness::TruePeakNearTheTop(decoded.floats.data(), decoded.floats.size() / 2, 2,
                                                         decoded.sampleRate, measured.samplePeak);
        EXPECT_NEAR(loudness::ToDecibels(near), loudness::ToDecibels(*measured.truePeak), 0.01);
    }
    // Off counts what the engine limits, per written sample: the engine counts a one-channel
    // stream's samples before it doubles them.
    const Conversion off = Convert(loudness::Settings{loudness::Mode::Off}, {input});
    EXPECT_EQ(off.tracks[0].clipped, decoded.clipCount * 2 / decoded.streamChannels);

    for (const double target : {-18.0, -8.0}) {
        SCOPED_TRACE(target);
        const Conversion done = Convert(loudness::Settings{loudness::Mode::Track, target}, {input});
        const loudness::TrackGain &gain = done.plan.tracks[0];
        const std::string line =
            loudness::FormatTrackLine(loudness::Mode::Track, gain, done.tracks[0].clipped);
        EXPECT_EQ(done.tracks[0].clipped, 0) << line;
        const std::string out = dir.File("out.wav");
        ASSERT_TRUE(WriteRun(out, done.tracks[0], input));
        const std::vector<int16_t> written = ReadWav16(out);
        ASSERT_EQ(written.size(), decoded.floats.size());
        EXPECT_TRUE(std::none_of(written.begin(), written.end(),
                                 [](int16_t s) { return s == -32768 || s == 32767; }));
        const auto meter = MeasureWithFfmpeg(out);
        ASSERT_TRUE(meter.has_value());
        if (gain.capped) {
            EXPECT_NE(line.find("capped"), std::string::npos) << line;
            EXPECT_NEAR(meter->integratedLufs, gain.loudnessLufs + gain.gainDb, 0.3) << line;
        } else {
            EXPECT_NEAR(meter->integratedLufs, target, 0.3) << line;
        }
        EXPECT_LE(meter->samplePeakDbfs, -0.05) << line;
    }
}

// Joint stereo at 128 kbit/s, and MPEG-2 at 22.05 kHz from a one-channel encode.
INSTANTIATE_TEST_SUITE_P(Encodings, DecodedMp3,
                         ::testing::Values("-b 128 -m j", "-b 64 -m m --resample 22.05"));

} // namespace
