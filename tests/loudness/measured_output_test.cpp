// SPDX-License-Identifier: MIT
// The loudness path measured from outside: the 16-bit WAV files it writes, read by ffmpeg's
// ebur128 filter, reach the target (or the report says the peak ceiling held the gain back),
// and no sample reaches the limits of the 16-bit range.
#include "loudness_test_support.h"

#include "loudness/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace loudness_test;
using loudness::Mode;
using loudness::Settings;

namespace {

constexpr double kLoudnessTolerance = 0.3; // LU, ffmpeg against our measurement and gain
constexpr double kCeiling = -0.1;

class MeasuredOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_FALSE(dir.path().empty());
    }

    // Writes the track's single run and measures it.
    Meter Measure(const ConvertedTrack &track, const Track &input, const std::string &name) {
        const std::string path = dir.File(name + ".wav");
        EXPECT_TRUE(WriteRun(path, track, input));
        const auto meter = MeasureWithFfmpeg(path);
        EXPECT_TRUE(meter.has_value()) << "ffmpeg could not measure " << path;
        return meter.value_or(Meter{});
    }

    TempDir dir;
};

bool TouchesLimits(const std::vector<int16_t> &samples) {
    return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s == -32768 || s == 32767; });
}

struct TrackCase {
    const char *name;
    Track input;
    double targetLufs;
    bool capped; // what the report must say
};

std::vector<TrackCase> TrackCases() {
    return {
        {"square_full_scale", {Square(8, 44100, 2, 997, 1.0)}, -18, false},
        // A square's inter-sample peaks stand above its samples: the true peak sets the cap.
        {"square_full_scale_loud_target", {Square(8, 44100, 2, 997, 1.0)}, 6, true},
        {"loud_master_over_full_scale", {PinkNoise(10, 44100, 2, 1.122, 1)}, -18, false},
        {"loud_master_loud_target", {PinkNoise(10, 44100, 2, 1.122, 2)}, -8, true},
        {"quiet_mono_raised", {Scaled(PinkNoise(10, 32000, 1, 1.0, 3), -30)}, -18, false},
        {"dynamic_raised_to_the_ceiling", {PinkNoise(10, 48000, 2, 0.25, 4)}, -10, true},
        // A quarter-rate sine sampled at 45 degrees: its samples are 3 dB below its crest.
        {"sine_between_samples", {Sine(8, 44100, 2, 11025, 0.5, std::numbers::pi / 4)}, 6, true},
        {"low_rate_speech_band", {PinkNoise(10, 8000, 2, 0.5, 5)}, -20, false},
    };
}

TEST_F(MeasuredOutput, TrackModeReachesTheTargetOrReportsTheCap) {
    for (const TrackCase &item : TrackCases()) {
        SCOPED_TRACE(item.name);
        const Conversion done = Convert(Settings{Mode::Track, item.targetLufs}, {item.input});
        const loudness::TrackGain &gain = done.plan.tracks[0];
        const Meter out = Measure(done.tracks[0], item.input, item.name);
        const std::string line = loudness::FormatTrackLine(Mode::Track, gain, done.tracks[0].clipped);

        EXPECT_EQ(gain.capped, item.capped) << line;
        EXPECT_EQ(line.find("capped") != std::string::npos, item.capped) << line;
        if (item.capped) {
            // Held back: the output is as loud as measured plus the gain, its peak at the ceiling.
            EXPECT_LT(gain.gainDb, item.targetLufs - gain.loudnessLufs);
            EXPECT_NEAR(out.integratedLufs, gain.loudnessLufs + gain.gainDb, kLoudnessTolerance);
            EXPECT_TRUE(gain.truePeak) << "a gain this close to full scale respects the true peak";
        } else {
            EXPECT_NEAR(out.integratedLufs, item.targetLufs, kLoudnessTolerance) << line;
        }
        EXPECT_LE(out.samplePeakDbfs, kCeiling + 0.05) << line;
        // ffmpeg oversamples with a filter of its own: its true peak may differ a little.
        EXPECT_LE(out.truePeakDbfs, kCeiling + 0.3) << line;
        EXPECT_EQ(done.tracks[0].clipped, 0);
        EXPECT_FALSE(TouchesLimits(done.tracks[0].runs[0]));
        EXPECT_FALSE(TouchesLimits(ReadWav16(dir.File(std::string(item.name) + ".wav"))));
    }
}

TEST_F(MeasuredOutput, OffLeavesTheSignalAndCountsTheClippedSamples) {
    const Track master{PinkNoise(10, 44100, 2, 1.122, 1)};
    const Conversion done = Convert(Settings{Mode::Off}, {master});
    int64_t over = 0;
    for (float sample : master[0].samples)
        over += std::fabs(sample * 32768.0) >= 32767.5;
    ASSERT_GT(over, 0);
    EXPECT_EQ(done.tracks[0].clipped, over);
    EXPECT_EQ(done.plan.tracks[0].gainDb, 0.0);
    EXPECT_GT(done.plan.tracks[0].peakDbfs, 0.9) << "the float peak is measured before quantisation";
    const std::string line =
        loudness::FormatTrackLine(Mode::Off, done.plan.tracks[0], done.tracks[0].clipped);
    EXPECT_NE(line.find(std::to_string(over) + " clipped"), std::string::npos) << line;
    EXPECT_NE(line.find("loudness option"), std::string::npos) << line;
    // Off loses nothing but the overs: the loudness is the input's.
    EXPECT_NEAR(Measure(done.tracks[0], master, "off").integratedLufs, done.plan.tracks[0].loudnessLufs,
                kLoudnessTolerance);
}

TEST_F(MeasuredOutput, TrackModeBringsInputsTwelveDecibelsApartTogether) {
    std::vector<Track> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.push_back({Scaled(PinkNoise(10, 44100, 2, 0.9, 10 + i), -12.0 * i)});
    const Conversion done = Convert(Settings{Mode::Track}, inputs);
    std::vector<double> measured;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(done.plan.tracks[i].capped);
        measured.push_back(Measure(done.tracks[i], inputs[i], "track" + std::to_string(i)).integratedLufs);
        EXPECT_NEAR(measured.back(), -18.0, kLoudnessTolerance);
    }
    const auto [low, high] = std::minmax_element(measured.begin(), measured.end());
    EXPECT_LE(*high - *low, kLoudnessTolerance);
}

TEST_F(MeasuredOutput, AlbumModeKeepsTheDifferencesBetweenTracks) {
    // A loud master among them: the album's one gain is capped by its peak, for every track.
    for (const double target : {-18.0, -6.0}) {
        SCOPED_TRACE(target);
        const std::vector<Track> inputs{{PinkNoise(10, 44100, 2, 0.5, 20)},
                                        {Scaled(PinkNoise(10, 44100, 2, 0.5, 21), -7)},
                                        {PinkNoise(10, 44100, 2, 1.122, 22)}};
        const Conversion before = Convert(Settings{Mode::Off}, inputs);
        const Conversion done = Convert(Settings{Mode::Album, target}, inputs);
        EXPECT_EQ(done.plan.albumCapped, target > -10);
        std::vector<double> in, out;
        std::vector<int16_t> whole;
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_DOUBLE_EQ(done.plan.tracks[i].gainDb, done.plan.albumGainDb);
            in.push_back(Measure(before.tracks[i], inputs[i], "in" + std::to_string(i)).integratedLufs);
            out.push_back(Measure(done.tracks[i], inputs[i], "out" + std::to_string(i)).integratedLufs);
            EXPECT_EQ(done.tracks[i].clipped, 0);
            EXPECT_FALSE(TouchesLimits(done.tracks[i].runs[0]));
            whole.insert(whole.end(), done.tracks[i].runs[0].begin(), done.tracks[i].runs[0].end());
        }
        for (size_t i = 1; i < inputs.size(); ++i)
            EXPECT_NEAR(out[i] - out[0], in[i] - in[0], 0.1) << "track " << i;
        // The album as one programme is at the target, or at its loudness plus the capped gain.
        ASSERT_TRUE(WriteWav16(dir.File("album.wav"), whole, 2, 44100));
        const auto album = MeasureWithFfmpeg(dir.File("album.wav"));
        ASSERT_TRUE(album.has_value());
        const double expected =
            done.plan.albumCapped ? done.plan.albumLoudnessLufs + done.plan.albumGainDb : target;
        EXPECT_NEAR(album->integratedLufs, expected, kLoudnessTolerance);
        EXPECT_LE(album->samplePeakDbfs, kCeiling + 0.05);
        const std::string line = loudness::FormatAlbumLine(done.plan);
        EXPECT_EQ(line.find("capped") != std::string::npos, done.plan.albumCapped) << line;
    }
}

TEST_F(MeasuredOutput, RateChangeWithinATrackIsMeasuredAsOneSignal) {
    if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    // 44.1 kHz, then 22.05 kHz 6 dB quieter, then 44.1 kHz again, as an MPEG stream may switch.
    const Track input{PinkNoise(8, 44100, 2, 0.5, 30), Scaled(PinkNoise(8, 22050, 2, 0.5, 31), -6),
                      PinkNoise(4, 44100, 2, 0.5, 32)};
    const Conversion done = Convert(Settings{Mode::Track}, {input});
    EXPECT_EQ(done.measured[0].parts, 3);
    EXPECT_FALSE(done.plan.tracks[0].capped);
    // ffmpeg reads one format per file: the slower run is brought to 44.1 kHz by sox (pink noise
    // below 11 kHz keeps its loudness) and the runs are joined.
    std::string join = "sox";
    for (size_t run = 0; run < input.size(); ++run) {
        const std::string name = dir.File("run" + std::to_string(run));
        ASSERT_TRUE(WriteRun(name + ".wav", done.tracks[0], input, run));
        if (input[run].rate != 44100) {
            ASSERT_TRUE(Shell("sox '" + name + ".wav' -r 44100 '" + name + "-44.wav'"));
        }
        join += " '" + name + (input[run].rate != 44100 ? "-44" : "") + ".wav'";
    }
    ASSERT_TRUE(Shell(join + " '" + dir.File("joined.wav") + "'"));
    const auto joined = MeasureWithFfmpeg(dir.File("joined.wav"));
    ASSERT_TRUE(joined.has_value());
    EXPECT_NEAR(joined->integratedLufs, -18.0, kLoudnessTolerance);
}

TEST_F(MeasuredOutput, SilenceGetsNoGainAndIsSaid) {
    const Track silence{Silence(5, 44100, 2)};
    // Pink noise 100 dB down lies under the absolute gate: no loudness either.
    const Track belowTheGate{Scaled(PinkNoise(5, 44100, 2, 1.0, 40), -100)};
    const Track music{PinkNoise(10, 44100, 2, 0.5, 41)};

    const Conversion track = Convert(Settings{Mode::Track}, {silence, belowTheGate, music});
    for (int i : {0, 1}) {
        const loudness::TrackGain &gain = track.plan.tracks[i];
        EXPECT_TRUE(gain.silent);
        EXPECT_EQ(gain.gainDb, 0.0);
        EXPECT_FALSE(gain.capped);
        EXPECT_NE(loudness::FormatTrackLine(Mode::Track, gain, 0).find("silent: gain 0"), std::string::npos);
    }
    EXPECT_TRUE(std::all_of(track.tracks[0].runs[0].begin(), track.tracks[0].runs[0].end(),
                            [](int16_t s) { return s == 0; }));
    EXPECT_NEAR(Measure(track.tracks[2], music, "music").integratedLufs, -18.0, kLoudnessTolerance);

    // In an album the silent tracks take no part in its loudness and share its gain.
    const Conversion album = Convert(Settings{Mode::Album}, {silence, music, belowTheGate});
    const Conversion alone = Convert(Settings{Mode::Album}, {music});
    EXPECT_NEAR(album.plan.albumLoudnessLufs, alone.plan.albumLoudnessLufs, 1e-9);
    EXPECT_DOUBLE_EQ(album.plan.tracks[0].gainDb, album.plan.albumGainDb);

    const Conversion allSilent = Convert(Settings{Mode::Album}, {silence, belowTheGate});
    EXPECT_TRUE(std::isinf(allSilent.plan.albumLoudnessLufs));
    EXPECT_EQ(allSilent.plan.albumGainDb, 0.0);
    EXPECT_EQ(loudness::FormatAlbumLine(allSilent.plan), "album silent: gain 0");
}

} // namespace
