// SPDX-License-Identifier: MIT
// The stream facts through the exports, for every layer and MPEG version: rate (the true one
// at the MPEG-2.5 rates), bit rate, mode, layer and length by each layer's own frame duration;
// and a conversion yielding every frame's samples at that rate.
#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using namespace q2test;

struct FactsCase {
    const char *name;
    uint32_t header;
    int32_t frameLength; // bytes, header included
    int32_t rate;
    int32_t bitrate; // bit/s
    int32_t mode;
    int32_t layer;
    int32_t samplesPerFrame;
};

void PrintTo(const FactsCase &c, std::ostream *out) {
    *out << c.name;
}

using StreamFacts = EngineParamTest<FactsCase>;

constexpr int32_t kFrames = 100;

TEST_P(StreamFacts, FactsLengthAndConversion) {
    const FactsCase &c = GetParam();
    const std::string input = folder_.File("stream.mp3");
    WriteBytes(input, SilentFrames(c.header, c.frameLength, kFrames));
    MPEG_SetInputFilename(input.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    EXPECT_EQ(MPEG_LastError(), 0);
    EXPECT_EQ(MPEG_GetFrequency(), c.rate);
    EXPECT_EQ(MPEG_GetBitrate(), c.bitrate);
    EXPECT_EQ(MPEG_GetChannels(), c.mode);
    EXPECT_EQ(MPEG_GetLayer(), c.layer);
    const double lengthMs = 1000.0 * kFrames * c.samplesPerFrame / c.rate;
    // Without an information frame the length is an estimate from the file size and the
    // current frame's length: right to within a frame or so.
    EXPECT_NEAR(MPEG_GetLength(), lengthMs, lengthMs * 0.012 + 1.0);
    EXPECT_EQ(MPEG_GetPosition(), 0);
    EXPECT_EQ(MPEG_Close(), 0);

    const std::string wav = folder_.File("stream.wav");
    int32_t code = -1;
    ASSERT_TRUE(ConvertToWav(input, wav, &code));
    EXPECT_EQ(code, 0);
    const WavFile out = ReadWav(wav);
    EXPECT_EQ(out.rate, c.rate);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.Frames(), static_cast<int64_t>(kFrames) * c.samplesPerFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, StreamFacts,
    testing::Values(FactsCase{"mpeg1_layer1_mono", 0xFFFFC0C0, 416, 44100, 384000, 3, 1, 384},
                    FactsCase{"mpeg1_layer2_48k", 0xFFFDA400, 576, 48000, 192000, 0, 2, 1152},
                    FactsCase{"mpeg2_layer2_24k", 0xFFF58400, 384, 24000, 64000, 0, 2, 1152},
                    FactsCase{"mpeg1_layer3_joint", 0xFFFB9040, 417, 44100, 128000, 1, 3, 1152},
                    FactsCase{"mpeg1_layer3_crc", 0xFFFA9040, 417, 44100, 128000, 1, 3, 1152},
                    FactsCase{"mpeg1_layer3_dual", 0xFFFB9080, 417, 44100, 128000, 2, 3, 1152},
                    FactsCase{"mpeg2_layer3_22k", 0xFFF38040, 208, 22050, 64000, 1, 3, 576},
                    FactsCase{"mpeg25_layer3_11k", 0xFFE38000, 417, 11025, 64000, 0, 3, 576},
                    FactsCase{"mpeg25_layer3_12k", 0xFFE38400, 384, 12000, 64000, 0, 3, 576},
                    FactsCase{"mpeg25_layer3_8k", 0xFFE38800, 576, 8000, 64000, 0, 3, 576}),
    [](const testing::TestParamInfo<FactsCase> &info) { return std::string(info.param.name); });

using StreamFactsTag = EngineTest;

TEST_F(StreamFactsTag, TheTagBlockIsTheFilesAndStaysUntilClose) {
    TempFolder &folder = folder_;
    std::vector<uint8_t> bytes = SilentFrames(kLayer3JointStereo128k, 20);
    const std::vector<uint8_t> tag = Id3v1Tag("A title of more than thirty characters");
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    const std::string input = folder.File("tagged.mp3");
    WriteBytes(input, bytes);
    MPEG_SetInputFilename(input.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    const unsigned char *block = MPEG_GetID3Tag();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block), 3), "TAG");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block) + 3), "A title of more than thirty c");
    ASSERT_EQ(MPEG_Play(), 0);
    EXPECT_EQ(MPEG_GetID3Tag(), block);
    MPEG_Stop();
    EXPECT_EQ(MPEG_GetID3Tag(), block);
    MPEG_Close();
}

} // namespace
