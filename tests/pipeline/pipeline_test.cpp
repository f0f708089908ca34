// SPDX-License-Identifier: MIT
// The conversion pipeline: the CD road quantises the decoded floats once, a file converted at
// 0 dB without a change of rate is the engine's own WAV file, and a file longer than the cache
// of floats is decoded again to the same result; the Track mode's gain, measured in one pass
// with the true peak taken only near the ceiling, is the gain of a full true-peak measurement.
#include "cdstage/wav_check.h"
#include "harness/decoded_stream.h"
#include "loudness/gain_decision.h"
#include "loudness/track_analyser.h"
#include "loudness_test_support.h"
#include "pipeline/measuring.h"
#include "pipeline/track_writer.h"

#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace loudness_test;

std::vector<char> Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"sox", "lame"})
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_FALSE(dir.path().empty());
    }
    // An MP3 file of `seconds` of pink noise at `rate`, with `channels`.
    std::string MakeMp3(const std::string &name, int rate, int channels, double seconds) {
        const std::string wav = dir.File(name + ".source.wav"), mp3 = dir.File(name + ".mp3");
        EXPECT_TRUE(Shell("sox -R -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                          " -b 16 '" + wav + "' synth " + std::to_string(seconds) +
                          " pinknoise vol 0.5 2>/dev/null"));
        EXPECT_TRUE(Shell("lame --quiet '" + wav + "' '" + mp3 + "'"));
        return mp3;
    }
    TempDir dir;
};

TEST_F(Pipeline, TheCdRoadQuantisesTheDecodedFloatsOnce) {
    const std::string mp3 = MakeMp3("song", 48000, 2, 4.0);
    // The reference: the decoder's floats resampled in one go, never quantised.
    std::vector<float> floats;
    ASSERT_TRUE(q2::DecodeStream(mp3, [&floats](const q2::DecodedBlock &block) {
                    floats.insert(floats.end(), block.stereo, block.stereo + 2 * block.frames);
                    return true;
                }).Ok());
    const size_t inFrames = floats.size() / 2;
    const size_t outFrames = static_cast<size_t>(std::llround(inFrames * 44100.0 / 48000.0));
    std::vector<float> reference(2 * outFrames);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    size_t made = 0;
    ASSERT_EQ(soxr_oneshot(48000, 44100, 2, floats.data(), inFrames, nullptr, reference.data(), outFrames,
                           &made, &io, &quality, nullptr),
              nullptr);
    ASSERT_EQ(made, outFrames);

    std::vector<int16_t> cd;
    pipeline::WriteRequest request;
    request.cdSink = [&cd](const int16_t *stereo, size_t frames) {
        cd.insert(cd.end(), stereo, stereo + 2 * frames);
    };
    const pipeline::WriteResult written = pipeline::WriteTrack(mp3, nullptr, request);
    ASSERT_TRUE(written.ok) << written.error;
    ASSERT_EQ(cd.size(), reference.size());

    // Quantised once with TPDF dither, a sample lies less than 1.5 steps from the reference
    // (1 of dither, half of rounding) and the error's power is 1/6 + 1/12 of a step squared.
    // The 16-bit samples resampled again would add their own rounding: a quarter more power.
    double power = 0, worst = 0;
    const size_t edge = 2 * 64; // the resampler's start and end, where streaming and one go differ
    for (size_t i = edge; i + edge < cd.size(); ++i) {
        const double error = cd[i] - reference[i] * 32768.0;
        power += error * error;
        worst = std::max(worst, std::fabs(error));
    }
    const double rms = std::sqrt(power / static_cast<double>(cd.size() - 2 * edge));
    EXPECT_LT(worst, 1.52);
    EXPECT_NEAR(rms, 0.5, 0.02);
}

TEST_F(Pipeline, AtZeroDecibelsWithoutAChangeOfRateTheEngineSamplesAreWritten) {
    struct Case {
        const char *name;
        int channels;
    };
    for (const Case item : {Case{"stereo", 2}, Case{"mono", 1}}) {
        SCOPED_TRACE(item.name);
        const std::string mp3 = MakeMp3(item.name, 44100, item.channels, 3.0);
        const std::string engineWav = dir.File(std::string(item.name) + ".wav");
        ASSERT_TRUE(Shell(std::string("'") + Q2WAV_PATH + "' -f '" + mp3 + "' >/dev/null"));
        const std::vector<char> engine = Bytes(engineWav);
        ASSERT_GT(engine.size(), 46u);

        // The engine's WAV files through the pipeline: the same file, byte for byte.
        pipeline::WriteRequest request;
        const std::string same = dir.File(std::string(item.name) + ".pipeline.wav");
        request.partName = [&same](int part) { return pipeline::EnginePartName(same, part); };
        ASSERT_TRUE(pipeline::WriteTrack(mp3, nullptr, request).ok);
        EXPECT_EQ(Bytes(same), engine);

        // CD audio: the engine's samples behind the CD header.
        pipeline::WriteRequest cdRequest;
        cdRequest.cdTarget = dir.File(std::string(item.name) + ".cd.wav");
        ASSERT_TRUE(pipeline::WriteTrack(mp3, nullptr, cdRequest).ok);
        const std::vector<char> cd = Bytes(cdRequest.cdTarget);
        ASSERT_EQ(cd.size() - 44, engine.size() - 46);
        EXPECT_TRUE(std::equal(cd.begin() + 44, cd.end(), engine.begin() + 46));
    }
}

// A CD file that would pass the largest size a WAV file holds is cut at the last whole CD frame
// that fits and put in place, as the engine's WAV files are, and the result says so; the output
// is new, so nothing the user had is lost. The limit is lowered: the real one is 6 h 45 min.
TEST_F(Pipeline, ACdFileOverTheSizeLimitIsCutThereAndSaidSo) {
    const std::string mp3 = MakeMp3("long", 48000, 1, 3.0);
    struct Case {
        const char *name;
        double gainDb;
        uint64_t limit;
        bool cut;
    };
    for (const Case item :
         {Case{"resampled, cut", -3.0, 44100, true}, Case{"below the limit", 0.0, 44100 * 4, false}}) {
        SCOPED_TRACE(item.name);
        pipeline::WriteRequest request;
        request.gainDb = item.gainDb;
        request.cdTarget = dir.File("cut.wav");
        request.mostCdFrames = item.limit;
        const pipeline::WriteResult written = pipeline::WriteTrack(mp3, nullptr, request);
        ASSERT_TRUE(written.ok) << written.error;
        ASSERT_EQ(written.files.size(), 1u);
        EXPECT_EQ(written.files[0].atSizeLimit, item.cut);
        const cdstage::WavCheck check = cdstage::CheckWav(request.cdTarget, false);
        ASSERT_TRUE(check.valid && check.whole);
        EXPECT_EQ(check.rate, 44100);
        if (item.cut)
            EXPECT_EQ(check.samples, static_cast<int64_t>(item.limit));
        else
            EXPECT_LT(check.samples, static_cast<int64_t>(item.limit));
        EXPECT_EQ(written.cdFrames, static_cast<uint64_t>(check.samples));
        EXPECT_EQ(written.files[0].frames, static_cast<uint64_t>(check.samples));
    }
}

TEST_F(Pipeline, AFileLongerThanTheCacheIsDecodedAgainToTheSameResult) {
    const std::string mp3 = MakeMp3("long", 32000, 2, 6.0);
    std::vector<char> written[2];
    double truePeak[2] = {0, 0};
    const size_t bounds[2] = {pipeline::kMostCachedBytes, 64 * 1024};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(bounds[k]);
        pipeline::Measurement measured =
            pipeline::MeasureFile(mp3, pipeline::Meter::Album, nullptr, bounds[k]);
        ASSERT_TRUE(measured.ok) << measured.error;
        EXPECT_EQ(measured.cache.Whole(), k == 0);
        truePeak[k] = *measured.track.truePeak;
        pipeline::WriteRequest request;
        request.gainDb = -3.0;
        request.cdTarget = dir.File("long." + std::to_string(k) + ".wav");
        const pipeline::WriteResult result = pipeline::WriteTrack(mp3, &measured.cache, request);
        ASSERT_TRUE(result.ok) << result.error;
        written[k] = Bytes(request.cdTarget);
    }
    EXPECT_EQ(written[0], written[1]);
    // The true peak followed while decoding finds what the search around the known peak finds.
    EXPECT_NEAR(loudness::ToDecibels(truePeak[1]), loudness::ToDecibels(truePeak[0]), 0.01);
}

TEST_F(Pipeline, TheTrackGainIsTheGainOfAFullTruePeakMeasurement) {
    const std::string mp3 = MakeMp3("gain", 44100, 2, 5.0);
    // The reference: every decoded float through libebur128 with its true peak, then the decision.
    loudness::TrackAnalyser full(loudness::PeakMode::True);
    ASSERT_TRUE(q2::DecodeStream(mp3, [&full](const q2::DecodedBlock &block) {
                    full.Add(block.stereo, block.frames, 2, block.sampleRate);
                    return true;
                }).Ok());
    const std::vector<loudness::TrackMeasurement> reference{full.Result()};
    struct Case {
        double target;
        bool nearTheCeiling;
    };
    // Far below the ceiling, just below it, and so loud that the true peak caps the gain.
    for (const Case item : {Case{-30, false}, Case{-16, false}, Case{-6, true}, Case{0, true}}) {
        const loudness::Settings settings{loudness::Mode::Track, item.target};
        const loudness::TrackGain expected = loudness::DecideGains(settings, reference).tracks[0];
        for (const size_t bound : {pipeline::kMostCachedBytes, size_t{64 * 1024}}) {
            for (const int threads : {1, 2}) {
                SCOPED_TRACE(std::to_string(item.target) + " LUFS, cache " + std::to_string(bound) +
                             ", threads " + std::to_string(threads));
                pipeline::Measurement measured =
                    pipeline::MeasureFile(mp3, pipeline::Meter::Analyser, nullptr, bound, threads);
                ASSERT_TRUE(measured.ok) << measured.error;
                std::string error;
                const loudness::TrackGain gain = pipeline::DecideTrackGain(settings, mp3, measured, error);
                ASSERT_TRUE(error.empty()) << error;
                EXPECT_NEAR(gain.gainDb, expected.gainDb, 1e-5);
                EXPECT_EQ(gain.capped, expected.capped);
                EXPECT_EQ(gain.capped, item.nearTheCeiling);
                EXPECT_EQ(gain.truePeak, item.nearTheCeiling) << "the true peak only where it can matter";
            }
        }
    }
}

} // namespace
