// SPDX-License-Identifier: MIT
// A machine on which SDL audio cannot start (here: a driver that does not exist).
#include "output/output_sink.h"
#include "output/sound_device.h"
#include "output_test_support.h"

namespace q2::test {
namespace {

TEST_F(OutputTest, WithoutAudioThereIsNoDeviceAndCreationFailsWithError1) {
    EXPECT_FALSE(SoundDevice::StartAudio());
    EXPECT_EQ(SoundDevice::DeviceCount(), 0);
    // The callback can stay empty because no device is expected to open.
    EXPECT_EQ(SoundDevice::Open(
                  0, PcmFormat{}, [](void *, DeviceBuffer *, bool) {}, nullptr),
              nullptr);
    EngineContext context;
    SetOutput(context, Q2_OP_WAVE_MAPPER);
    EXPECT_EQ(OutputSink::Create(context), nullptr);
    // SetUp stored 0 in LastError, so the error seen here was recorded during this test.
    EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
}

TEST_F(OutputTest, WithoutAudioFilesAreStillWritten) {
    TempFolder folder;
    const std::string name = folder.File("out.wav");
    EngineContext context;
    SetOutput(context, Q2_OP_WAVE_FILE);
    // The context holds a bare pointer into name, so name has to outlive its use by the sink.
    context.WavFilename = name.c_str();
    auto sink = OutputSink::Create(context);
    ASSERT_NE(sink, nullptr);
    const auto block = Pattern(128, 1);
    EXPECT_EQ(sink->Write(block.data(), 128), 128);
    EXPECT_TRUE(sink->Close());
    // The header takes 46 bytes: 12 for RIFF and WAVE, 26 for the fmt chunk, 8 for the data
    // chunk's head. 128 is even, so no pad byte follows.
    EXPECT_EQ(ReadWholeFile(name).size(), 46u + 128u);
}

} // namespace
} // namespace q2::test
