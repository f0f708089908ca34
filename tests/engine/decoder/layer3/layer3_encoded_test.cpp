// SPDX-License-Identifier: MIT
// Streams made by the Debian encoder (run as a black box) from tones whose level is known,
// decoded by the engine's input, decoder and synthesis: a tone comes out at the level it went
// in with. A tone on a line near a scale-factor band boundary is quantised with that band's
// scale factor, so a wrong boundary in the band table shows as a wrong level.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/file_decoder.h"

namespace {

bool HaveTool(const char *name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

int RunQuietly(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// RMS of channel 0 over the middle of the decoded stream, full scale 1.0: the encoder's delay
// at the start and the end's padding and fade are left out.
double MiddleRms(const q2::DecodedFile &decoded) {
    const size_t frames = decoded.pcm.size() / 2;
    const size_t begin = frames / 4, end = frames - frames / 4;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        const double s = decoded.pcm[2 * i] / 32768.0;
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(end - begin));
}

struct ToneCase {
    const char *name;
    int rate;
    int frequency; // Hz; the line is frequency / (rate / 2) * 576
};

class EncodedTone : public testing::TestWithParam<ToneCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/layer3-encoded-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::remove(wav_.c_str());
        std::remove(mp3_.c_str());
        rmdir(folder_.c_str());
    }
    std::string folder_, wav_, mp3_;
};

// A sine of amplitude 0.5 (RMS 0.354), stereo, encoded at 64 kbit/s at the lower sampling rates.
TEST_P(EncodedTone, ComesOutAtItsLevel) {
    const ToneCase &c = GetParam();
    if (!HaveTool("sox") || !HaveTool("lame")) GTEST_SKIP() << "sox or lame is missing";
    wav_ = folder_ + "/tone.wav";
    mp3_ = folder_ + "/tone.mp3";
    ASSERT_EQ(RunQuietly("sox -R -n -r " + std::to_string(c.rate) + " -c 2 -b 16 " + wav_ + " synth 2 sine " +
                         std::to_string(c.frequency) + " vol 0.5"),
              0);
    ASSERT_EQ(RunQuietly("lame --quiet -b 64 --resample " + std::to_string(c.rate / 1000.0) + " " + wav_ +
                         " " + mp3_),
              0);
    q2::DecodedFile decoded;
    std::string error;
    ASSERT_TRUE(q2::DecodeFile(mp3_, q2::FileDecodeOptions{}, decoded, error)) << error;
    ASSERT_EQ(decoded.sampleRate, c.rate);
    const double level = 20.0 * std::log10(MiddleRms(decoded) / (0.5 / std::sqrt(2.0)));
    EXPECT_NEAR(level, 0.0, 1.0) << "dB against the source";
}

// Each tone lies on line 331: inside band 18 (278..332) at 24 kHz, and in band 18 at 22.05 kHz
// (284..336) and at 16 kHz (284..336).
INSTANTIATE_TEST_SUITE_P(LowerRates, EncodedTone,
                         testing::Values(ToneCase{"Rate24000", 24000, 6896},
                                         ToneCase{"Rate22050", 22050, 6336},
                                         ToneCase{"Rate16000", 16000, 4597}),
                         [](const testing::TestParamInfo<ToneCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
