// SPDX-License-Identifier: MIT
// The converter on real signals: lengths, bit-exact pass-through, levels and distortion after
// resampling, timing across parts, and the formats it refuses.
#include <algorithm>
#include <stdexcept>

#include "cd_test_support.h"
#include "cdstage/cd_layout.h"

using cdstage::CdFramesFor;
using cdtest::CollectedConversion;

namespace {

// Writes `samples` (interleaved, `channels` wide) in blocks of varying size, as a decoder does.
template <typename Sample>
void WriteInBlocks(cdstage::CdConverter &converter, const std::vector<Sample> &samples, int rate,
                   int channels) {
    static const size_t kBlocks[] = {1152, 576, 1, 4096, 777};
    size_t frames = samples.size() / size_t(channels);
    for (size_t done = 0, b = 0; done < frames; ++b) {
        const size_t n = std::min(kBlocks[b % 5], frames - done);
        converter.Write(samples.data() + done * size_t(channels), n, rate, channels);
        done += n;
    }
}

} // namespace

TEST(CdConverter, PassesCdStereoThroughBitExact) {
    const auto input = cdtest::NonZeroNoise(100000, 7);
    CollectedConversion c;
    WriteInBlocks(c.converter, input, 44100, 2);
    c.converter.Finish();
    EXPECT_EQ(c.stereo, input);
    EXPECT_EQ(c.converter.ClippedSamples(), 0u);
}

TEST(CdConverter, PutsMonoIntoBothChannels) {
    std::vector<int16_t> mono(5000);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = int16_t(i * 37 - 30000);
    CollectedConversion c;
    WriteInBlocks(c.converter, mono, 44100, 1);
    c.converter.Finish();
    ASSERT_EQ(c.Frames(), mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(c.stereo[2 * i], mono[i]) << i;
        ASSERT_EQ(c.stereo[2 * i + 1], mono[i]) << i;
    }
}

TEST(CdConverter, RoundsCdRateFloatWithoutDitherAndCountsClips) {
    const std::vector<float> input = {0.0f, 0.5f / 32768, 1.4f / 32768, -1.6f / 32768,
                                      1.0f, -1.0f,        1.5f,         -2.0f};
    CollectedConversion c;
    c.converter.Write(input.data(), input.size() / 2, 44100, 2);
    c.converter.Finish();
    const std::vector<int16_t> expected = {0, 0, 1, -2, 32767, -32768, 32767, -32768};
    EXPECT_EQ(c.stereo, expected);
    EXPECT_EQ(c.converter.ClippedSamples(), 3u); // 1.0, 1.5 and -2.0; -1.0 is -32768 exactly
}

// Every rate gives round(n * 44100 / fs) frames, whatever n and the block sizes.
TEST(CdConverter, ResampledLengthsAreExact) {
    for (int rate : {48000, 32000, 22050, 11025, 8000}) {
        for (size_t frames : {size_t(0), size_t(1), size_t(3), size_t(rate) + 17, 3 * size_t(rate) / 2 + 1}) {
            for (int channels : {1, 2}) {
                CollectedConversion c;
                WriteInBlocks(c.converter, cdtest::Sine(440, 0.3, rate, frames, channels), rate, channels);
                c.converter.Finish();
                EXPECT_EQ(c.Frames(), CdFramesFor(frames, rate))
                    << rate << " Hz, " << frames << " frames, " << channels;
                EXPECT_EQ(c.converter.FramesOut(), c.Frames());
            }
        }
    }
    EXPECT_EQ(CdFramesFor(1, 48000), 1u);     // 0.91875
    EXPECT_EQ(CdFramesFor(160, 32000), 221u); // 220.5 rounds up
    EXPECT_EQ(CdFramesFor(8000, 8000), 44100u);
}

// A stream that changes rate and width is one track: every part has its exact length, a CD-rate
// part inside it comes through bit-exact at its place, and an impulse keeps its time.
TEST(CdConverter, RateChangeGivesOneContinuousStream) {
    CollectedConversion c;
    const size_t a = 48000 + 5, b = 22050 / 2 + 3, d = 8000 + 1;
    std::vector<float> first(2 * a, 0.0f);
    first[2 * 24000] = first[2 * 24000 + 1] = 0.5f; // an impulse 0.5 s in
    WriteInBlocks(c.converter, first, 48000, 2);
    WriteInBlocks(c.converter, cdtest::Sine(1000, 0.25, 22050, b, 1), 22050, 1);
    const auto exact = cdtest::NonZeroNoise(3000, 11);
    WriteInBlocks(c.converter, exact, 44100, 2);
    WriteInBlocks(c.converter, cdtest::Sine(300, 0.25, 8000, d, 2), 8000, 2);
    c.converter.Finish();
    EXPECT_EQ(c.converter.Parts(), 4);
    const size_t before = CdFramesFor(a, 48000) + CdFramesFor(b, 22050);
    ASSERT_EQ(c.Frames(), before + 3000 + CdFramesFor(d, 8000));
    EXPECT_TRUE(std::equal(exact.begin(), exact.end(), c.stereo.begin() + std::ptrdiff_t(2 * before)));
    size_t peak = 0;
    for (size_t i = 0; i < CdFramesFor(a, 48000); ++i)
        if (std::abs(c.stereo[2 * i]) > std::abs(c.stereo[2 * peak])) peak = i;
    EXPECT_NEAR(double(peak), 24000.0 * 44100 / 48000, 1.0);
}

// A 1 kHz tone at -6 dBFS: its level within 0.1 dB, no harmonics of note, and a residual that is
// the 16-bit TPDF dither's own noise (3 x LSB^2/12 over a -6 dBFS tone: -87.3 dB) and no more.
TEST(CdConverter, ResampledToneKeepsLevelAndPurity) {
    const double amplitude = std::pow(10.0, -6.0 / 20);
    const double ditherFloorDb = 10 * std::log10((3.0 / 12) / (32768.0 * 32768 * amplitude * amplitude / 2));
    for (int rate : {48000, 32000, 22050, 8000}) {
        for (auto quality : {cdstage::ResampleQuality::High, cdstage::ResampleQuality::VeryHigh}) {
            CollectedConversion c({quality});
            WriteInBlocks(c.converter, cdtest::Sine(1000, amplitude, rate, size_t(rate) * 2, 2), rate, 2);
            c.converter.Finish();
            for (int channel : {0, 1}) {
                const auto tone = cdtest::AnalyseTone(c.stereo, 22050, channel);
                SCOPED_TRACE(std::to_string(rate) + " Hz, channel " + std::to_string(channel));
                EXPECT_NEAR(tone.LevelDb(), -6.0, 0.1);
                EXPECT_LT(tone.ThdDb(), -110.0);
                EXPECT_LT(tone.ThdPlusNoiseDb(), ditherFloorDb + 0.3);
                EXPECT_GT(tone.ThdPlusNoiseDb(), ditherFloorDb - 0.3); // the dither is there
            }
            EXPECT_EQ(c.converter.ClippedSamples(), 0u);
        }
    }
}

TEST(CdConverter, SameInputSameOutput) {
    const auto input = cdtest::Sine(1000, 0.5, 48000, 20000, 2);
    CollectedConversion one, two;
    WriteInBlocks(one.converter, input, 48000, 2);
    WriteInBlocks(two.converter, input, 48000, 2);
    one.converter.Finish();
    two.converter.Finish();
    EXPECT_EQ(one.stereo, two.stereo);
}

TEST(CdConverter, LoudResampledAudioIsClippedAndCounted) {
    CollectedConversion c;
    WriteInBlocks(c.converter, cdtest::Sine(1000, 1.2, 48000, 4800, 2), 48000, 2);
    c.converter.Finish();
    EXPECT_GT(c.converter.ClippedSamples(), 100u);
    EXPECT_EQ(*std::max_element(c.stereo.begin(), c.stereo.end()), 32767);
}

TEST(CdConverter, RefusesFormatsOutsideItsRange) {
    CollectedConversion c;
    const int16_t samples[6] = {};
    EXPECT_THROW(c.converter.Write(samples, 1, 7999, 2), std::invalid_argument);
    EXPECT_THROW(c.converter.Write(samples, 1, 48001, 2), std::invalid_argument);
    EXPECT_THROW(c.converter.Write(samples, 1, 44100, 3), std::invalid_argument);
    EXPECT_THROW(c.converter.Write(samples, 1, 44100, 0), std::invalid_argument);
    c.converter.Write(samples, 1, 44100, 2);
    c.converter.Finish();
    c.converter.Finish();
    EXPECT_THROW(c.converter.Write(samples, 1, 44100, 2), std::logic_error);
    EXPECT_EQ(c.Frames(), 1u);
}
