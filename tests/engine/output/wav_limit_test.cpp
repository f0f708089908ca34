// SPDX-License-Identifier: MIT
// The size limit of a WAV file, reached by a conversion through the exports: the file is cut at
// the limit, finished with a correct header and put in place, and the stream ends as at its end,
// without an error. The limit is lowered for the test: the real one takes 4 GiB of audio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.h"
#include "output/riff_wave_writer.h"
#include "quiver2.h"

namespace {

using namespace q2test;

constexpr int64_t kFrameBytes = 1152 * 4; // one frame of 16-bit stereo

class WavSizeLimit : public EngineTest {
protected:
    void TearDown() override {
        q2::SetWaveDataLimitForTests(0);
        EngineTest::TearDown();
    }
};

TEST_F(WavSizeLimit, AConversionThatReachesTheLimitIsCutThereAndKept) {
    // Inside a PCM block, at the end of one, and a single sample; the second stream changes its
    // rate after the limit, so no further file is begun.
    std::vector<uint8_t> changing = SilentFrames(kLayer3JointStereo128k, 20);
    const std::vector<uint8_t> tail = SilentFrames(kLayer3Stereo128k48k, 20);
    changing.insert(changing.end(), tail.begin(), tail.end());
    const struct {
        const char *name;
        uint32_t limit;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"inside a block", 50000, SilentFrames(kLayer3JointStereo128k, 20)},
        {"at the end of a block", 2 * 16384, SilentFrames(kLayer3JointStereo128k, 20)},
        {"one sample", 4, SilentFrames(kLayer3JointStereo128k, 20)},
        {"before a rate change", 50000, changing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.limit, 20 * kFrameBytes);
        const std::string input = folder_.File("in.mp3"), wav = folder_.File("out.wav");
        WriteBytes(input, c.stream);
        WriteBytes(wav, {'o', 'l', 'd'});
        q2::SetWaveDataLimitForTests(c.limit);
        int32_t code = -1;
        ASSERT_TRUE(ConvertToWav(input, wav, &code)) << "the stream did not end at the limit";
        EXPECT_EQ(code, 0);
        const WavFile out = ReadWav(wav);
        ASSERT_TRUE(out.valid);
        EXPECT_EQ(out.dataSize, c.limit);
        EXPECT_EQ(out.riffSize, out.fileSize - 8);
        EXPECT_EQ(out.fileSize, 46u + c.limit);
        EXPECT_EQ(FolderNames(folder_.Path()), (std::vector<std::string>{"in.mp3", "out.wav"}));
    }
}

} // namespace
