// SPDX-License-Identifier: MIT
// The sound-device sink on SDL's disk driver, which writes what it plays into a file: what
// was written is played once, in order, and a device whose output fails is survived.
#include <chrono>
#include <cstdlib>

#include "output/output_sink.h"
#include "output_test_support.h"

namespace q2::test {
namespace {

class DiskOutputTest : public OutputTest {
protected:
    // The disk driver reads the file name each time a device is opened.
    std::unique_ptr<OutputSink> CreateDiskSink(const std::string &played, int32_t bufferSize,
                                               int32_t count = 12) {
        setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
        SetOutput(context_, Q2_OP_WAVE_MAPPER, bufferSize, count);
        return OutputSink::Create(context_);
    }

    // The played bytes without the silence the driver writes while nothing is queued or
    // the device is paused (the patterns hold no zero byte).
    static std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t> &played) {
        std::vector<uint8_t> sound;
        for (uint8_t byte : played)
            if (byte != 0) sound.push_back(byte);
        return sound;
    }

    // Writes `count` pattern blocks of `size` bytes (the last one `lastSize`) and adds them to
    // what should be heard.
    static void WriteHeard(OutputSink &sink, uint32_t count, int32_t size, int32_t lastSize, uint32_t seed,
                           std::vector<uint8_t> &heard) {
        for (uint32_t i = 0; i < count; ++i) {
            const auto block = Pattern(static_cast<size_t>(i + 1 == count ? lastSize : size), seed + i);
            ASSERT_EQ(sink.Write(block.data(), static_cast<int32_t>(block.size())),
                      static_cast<int32_t>(block.size()));
            heard.insert(heard.end(), block.begin(), block.end());
        }
    }

    TempFolder folder_;
    EngineContext context_;
};

TEST_F(DiskOutputTest, WrittenBlocksArePlayedOnceInOrder) {
    const std::string played = folder_.File("played.raw");
    const int32_t size = StereoBytesFor(20);
    auto sink = CreateDiskSink(played, size, 12);
    ASSERT_NE(sink, nullptr);
    std::vector<uint8_t> expected;
    WriteHeard(*sink, 24, size, size / 2, 0, expected);
    sink->Drain();
    ASSERT_TRUE(sink->Close());
    sink.reset();
    EXPECT_EQ(WithoutSilence(ReadWholeFile(played)), expected);
    EXPECT_EQ(LastError.load(), 0);
}

TEST_F(DiskOutputTest, PauseAndRestartLoseNothingQueued) {
    const std::string played = folder_.File("played.raw");
    const int32_t size = StereoBytesFor(20);
    auto sink = CreateDiskSink(played, size, 12);
    ASSERT_NE(sink, nullptr);
    std::vector<uint8_t> expected;
    WriteHeard(*sink, 8, size, size, 50, expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    sink->Pause();
    const auto dropped = Pattern(static_cast<size_t>(size), 99);
    EXPECT_EQ(sink->Write(dropped.data(), size), -1); // dropped, never played
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sink->Restart();
    sink->Drain();
    ASSERT_TRUE(sink->Close());
    sink.reset();
    EXPECT_EQ(WithoutSilence(ReadWholeFile(played)), expected);
}

TEST_F(DiskOutputTest, ResetDropsWhatIsQueued) {
    const std::string played = folder_.File("played.raw");
    const int32_t size = StereoBytesFor(50);
    auto sink = CreateDiskSink(played, size, 12);
    ASSERT_NE(sink, nullptr);
    const auto kept = Pattern(static_cast<size_t>(size), 1);
    ASSERT_EQ(sink->Write(kept.data(), size), size);
    sink->Drain();
    sink->Pause();
    for (uint32_t i = 0; i < 6; ++i) {
        sink->Restart(); // queued while playing, held at once
        const auto block = Pattern(static_cast<size_t>(size), 10 + i);
        ASSERT_EQ(sink->Write(block.data(), size), size);
        sink->Pause();
    }
    sink->Reset();
    EXPECT_EQ(sink->QueuedCount(), 0);
    sink->Restart();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(sink->Close());
    sink.reset();
    // Only the first block and at most the start of the next, which was already playing.
    const auto sound = WithoutSilence(ReadWholeFile(played));
    ASSERT_GE(sound.size(), kept.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), sound.begin()));
    EXPECT_LT(sound.size(), kept.size() * 2);
}

// The driver's file cannot be written (a full disk): SDL gives the device up, and the sink
// reports the failure with error 1 instead of waiting for blocks that never come back.
TEST_F(DiskOutputTest, OutputThatFailsWhilePlayingIsReported) {
    const int32_t size = StereoBytesFor(20);
    auto sink = CreateDiskSink("/dev/full", size, 3);
    ASSERT_NE(sink, nullptr);
    const auto block = Pattern(static_cast<size_t>(size), 3);
    const auto start = std::chrono::steady_clock::now();
    int32_t result = 0;
    for (int i = 0; i < 200 && result >= 0; ++i)
        result = sink->Write(block.data(), size);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(sink->Failed());
    EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    EXPECT_EQ(sink->QueuedCount(), 0);
    sink->Drain();
    sink->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
} // namespace q2::test
