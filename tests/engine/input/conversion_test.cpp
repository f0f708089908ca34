// SPDX-License-Identifier: MIT
// Whole conversions through the exports: a file with junk in front of its first frame or tags and
// junk after its last gives the same WAV as the file alone, its encoder delay and padding trimmed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine_test_support.h"
#include "tag_fixtures.h"

namespace q2test {
namespace {

// Encodes one 30-second tone for the whole suite, then converts it alone to get reference samples.
// Each case wraps the same MP3 bytes in junk or tags, converts the result and compares it with
// that reference. The static folder and flag are set before the first test runs, and the test
// reads them.
class JunkAndTags : public EngineTest {
protected:
    static void SetUpTestSuite() {
        material_ = new TempFolder;
        const std::string wav = material_->File("tone.wav");
        // The && skips encoding when the WAV could not be made; either failure leaves the flag
        // false, so the test is skipped rather than failed.
        ready_ =
            MakeSoxWav(wav, 30, 44100, 2, "sine 440") && Encode(wav, material_->File("tone.mp3"), "-b 128");
    }
    static void TearDownTestSuite() {
        delete material_;
        material_ = nullptr;
    }
    static TempFolder *material_;
    static bool ready_;
};
TempFolder *JunkAndTags::material_ = nullptr;
bool JunkAndTags::ready_ = false;

TEST_F(JunkAndTags, GiveTheWavOfTheFileAlone) {
    if (!ready_) GTEST_SKIP() << "sox or lame not installed";
    const std::string plainMp3 = material_->File("tone.mp3");
    ASSERT_TRUE(ConvertToWav(plainMp3, folder_.File("plain.wav")));
    const WavFile plain = ReadWav(folder_.File("plain.wav"));
    ASSERT_TRUE(plain.valid);
    // 30 * 44100 is 1323000 frames. This absolute check keeps an untrimmed reference from agreeing
    // with equally untrimmed cases below.
    ASSERT_EQ(plain.Frames(), 30 * 44100) << "the encoder delay and padding are trimmed";

    const std::vector<uint8_t> mp3 = ReadBytes(plainMp3);
    struct Case {
        const char *name;
        std::vector<uint8_t> before, after;
    };
    // The first argument is a copy, so mp3 and id3v1 stay intact for reuse across cases.
    auto with = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<uint8_t> id3v1 = Id3v1Tag("Tone");
    const Case cases[] = {
        {"zeros_2MiB_before", std::vector<uint8_t>(2 << 20, 0), {}},
        {"junk_2MiB_before", Noise(2 << 20, 5), {}},
        {"ape_with_header_cover_and_id3v1", {}, with(ApeTag(60 * 1024, true), id3v1)},
        {"ape_without_header", {}, ApeTag(60 * 1024, false)},
        {"lyrics3v2_and_id3v1", {}, with(Lyrics3v2(6000), id3v1)},
        {"junk_after", {}, Noise(80000, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = folder_.File(std::string(c.name) + ".mp3");
        WriteBytes(input, with(with(c.before, mp3), c.after));
        const std::string output = folder_.File(std::string(c.name) + ".wav");
        // Starting at -1 means the check for 0 passes only if the call stored a code.
        int32_t code = -1;
        ASSERT_TRUE(ConvertToWav(input, output, &code));
        EXPECT_EQ(code, 0);
        const WavFile wav = ReadWav(output);
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.Frames(), plain.Frames());
        EXPECT_TRUE(wav.samples == plain.samples) << "the same samples as the file alone";
    }
}

} // namespace
} // namespace q2test
