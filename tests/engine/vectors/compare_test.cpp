// SPDX-License-Identifier: MIT
// vectorcheck's comparison: alignment by offset, the ISO accuracy classes and the readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pcm_compare.h"

namespace {

using vectorcheck::Accuracy;
using vectorcheck::Audio;

// A power of two, so whole multiples of it are exact doubles and the tests can compare samples
// with EXPECT_EQ.
constexpr double kLsb = 1.0 / 32768.0;

// Builds interleaved samples whose value depends on start + i, so frame i of Ramp(c, n, s) equals
// frame i + s of Ramp(c, n). Channels lie 1000 LSB apart, so mixing them up shows as a difference.
Audio Ramp(int channels, int frames, int start = 0) {
    Audio audio;
    audio.channels = channels;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            audio.samples.push_back(((start + i) * 7 + c * 1000) % 20000 * kLsb);
    return audio;
}

TEST(CompareTest, IdenticalAudioHasNoDifference) {
    const Audio a = Ramp(2, 1000);
    const vectorcheck::Difference d = vectorcheck::Compare(a, a, -1, 0);
    EXPECT_EQ(d.frames, 1000);
    EXPECT_EQ(d.rmsLsb, 0.0);
    EXPECT_EQ(d.maxLsb, 0.0);
    EXPECT_EQ(vectorcheck::Classify(d), Accuracy::Full);
}

// Decoded frame i is compared with reference frame i - offset, over what both hold.
TEST(CompareTest, OffsetsAlignDelayedAudio) {
    const Audio reference = Ramp(2, 1000);
    const Audio delayed = Ramp(2, 1100, -100); // 100 frames of lead-in before the reference starts
    // Unaligned, each sample is off by 100 frames * 7 = 700 LSB, far above the bound. The third
    // argument, -1, sets no limit on the frames compared.
    EXPECT_GT(vectorcheck::Compare(delayed, reference, -1, 0).rmsLsb, 100.0);
    const vectorcheck::Difference d = vectorcheck::Compare(delayed, reference, -1, 100);
    EXPECT_EQ(d.frames, 1000);
    EXPECT_EQ(d.maxLsb, 0.0);
    // Output that starts 50 frames into the reference.
    const vectorcheck::Difference early = vectorcheck::Compare(Ramp(2, 1000, 50), reference, -1, -50);
    EXPECT_EQ(early.frames, 950);
    EXPECT_EQ(early.maxLsb, 0.0);
    // A limit of 10 caps the count although 1000 frames overlap.
    EXPECT_EQ(vectorcheck::Compare(delayed, reference, 10, 100).frames, 10);
}

// A constant difference makes the RMS equal to it, so the cases sit either side of each limit:
// 1/sqrt(12), about 0.289 LSB, for full accuracy and 16/sqrt(12), about 4.62 LSB, for limited.
TEST(CompareTest, AccuracyClassesFollowTheIsoLimits) {
    struct Case {
        double difference; // every sample differs by this many LSB
        Accuracy expected;
    };
    for (const Case c : {Case{0.28, Accuracy::Full}, Case{0.29, Accuracy::Limited},
                         Case{4.6, Accuracy::Limited}, Case{4.7, Accuracy::None}}) {
        Audio reference = Ramp(1, 100), decoded = reference;
        for (double &s : decoded.samples)
            s += c.difference * kLsb;
        EXPECT_EQ(vectorcheck::Classify(vectorcheck::Compare(decoded, reference, -1, 0)), c.expected)
            << c.difference;
    }
    // A single difference above 2 LSB is not full accuracy even when the RMS is tiny.
    Audio reference = Ramp(1, 10000), decoded = reference;
    decoded.samples[5000] += 3 * kLsb;
    const vectorcheck::Difference d = vectorcheck::Compare(decoded, reference, -1, 0);
    // One error of 3 LSB in 10000 samples gives an RMS of 3 / sqrt(10000) = 0.03, so only the peak
    // rules out full accuracy.
    EXPECT_LT(d.rmsLsb, 0.05);
    EXPECT_EQ(d.maxLsb, 3.0);
    EXPECT_EQ(vectorcheck::Classify(d), Accuracy::Limited);
    // Nothing compared is never a pass.
    EXPECT_EQ(vectorcheck::Classify(vectorcheck::Difference{}), Accuracy::None);
}

TEST(CompareTest, FirstChannelOfStereo) {
    const Audio mono = vectorcheck::FirstChannel(Ramp(2, 10));
    EXPECT_EQ(mono.channels, 1);
    ASSERT_EQ(mono.samples.size(), 10u);
    // Frame 3 of interleaved stereo starts at sample 3 * 2 = 6.
    EXPECT_EQ(mono.samples[3], Ramp(2, 10).samples[6]);
}

// Gives each reader test a scratch file that Write replaces and TearDown deletes.
class ReaderTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }

    void Write(const std::vector<uint8_t> &bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // a reader opens it.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }

    // A PCM WAV file with an extra chunk before "data".
    static std::vector<uint8_t> Wav(int channels, int bits, const std::vector<uint8_t> &data) {
        std::vector<uint8_t> out;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        auto put16 = [&](uint32_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        auto tag = [&](const char *t) { out.insert(out.end(), t, t + 4); };
        tag("RIFF");
        // The RIFF size stays 0, so these tests also need ReadWav to accept a file whose RIFF size
        // is wrong.
        put32(0);
        tag("WAVE");
        tag("fmt ");
        // 18 bytes are the 16 basic format fields plus the zero extension size written last.
        put32(18);
        put16(1);
        put16(channels);
        put32(48000);
        put32(48000 * channels * bits / 8);
        put16(channels * bits / 8);
        put16(bits);
        put16(0);
        tag("LIST");
        // A reader that skips 3 bytes instead of 4 would take the pad byte as the start of the
        // next tag and miss "data".
        put32(3);
        out.insert(out.end(), {1, 2, 3, 0}); // odd size: a pad byte follows
        tag("data");
        put32(static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

    // The process ID keeps test processes running at the same time off each other's file.
    std::string path_ = "/tmp/vectorcheck-reader-" + std::to_string(getpid());
};

TEST_F(ReaderTest, RawPcm16) {
    // Little-endian -32768, 32767, 1 and -1, then one stray byte; the extremes show that the scale
    // is 1/32768 on both sides of zero.
    Write({0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF, 0x05});
    Audio audio;
    std::string error;
    ASSERT_TRUE(vectorcheck::ReadRawPcm16(path_, 2, audio, error)) << error;
    ASSERT_EQ(audio.samples.size(), 4u); // the odd trailing byte is dropped
    EXPECT_EQ(audio.samples[0], -1.0);
    EXPECT_EQ(audio.samples[1], 32767 * kLsb);
    EXPECT_EQ(audio.samples[2], kLsb);
    EXPECT_EQ(audio.samples[3], -kLsb);
}

TEST_F(ReaderTest, Wav16And24) {
    Audio audio;
    int32_t rate = 0;
    std::string error;
    Write(Wav(2, 16, {0x00, 0x80, 0x01, 0x00}));
    ASSERT_TRUE(vectorcheck::ReadWav(path_, audio, rate, error)) << error;
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(audio.channels, 2);
    ASSERT_EQ(audio.samples.size(), 2u);
    EXPECT_EQ(audio.samples[0], -1.0);
    EXPECT_EQ(audio.samples[1], kLsb);

    // Reuses audio, so the count of 3 also proves that a second read replaces the earlier samples.
    // The values are 128, -1 and -8388608: the first is half a 16-bit LSB, lost if reduced to 16
    // bits, and the others need sign extension from bit 23.
    Write(Wav(1, 24, {0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}));
    ASSERT_TRUE(vectorcheck::ReadWav(path_, audio, rate, error)) << error;
    ASSERT_EQ(audio.samples.size(), 3u);
    EXPECT_EQ(audio.samples[0], 128.0 / 8388608.0);
    EXPECT_EQ(audio.samples[1], -1.0 / 8388608.0);
    EXPECT_EQ(audio.samples[2], -1.0);
}

TEST_F(ReaderTest, NotAWavFile) {
    Write({'R', 'I', 'F', 'X', 0, 0, 0, 0});
    Audio audio;
    int32_t rate = 0;
    std::string error;
    EXPECT_FALSE(vectorcheck::ReadWav(path_, audio, rate, error));
    EXPECT_FALSE(error.empty());
    // Only the result is checked here, since error may still hold the text of the previous call.
    EXPECT_FALSE(vectorcheck::ReadWav(path_ + ".missing", audio, rate, error));
}

} // namespace
