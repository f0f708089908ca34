// SPDX-License-Identifier: MIT
// The sound-device sink (output mode 1) on SDL's dummy driver, which consumes audio at
// real-time pace: queueing, pause, reset, drain, the load figure, the played-block
// callback and a device that goes away.
#include <signal.h>

#include <atomic>
#include <chrono>

#include "output/output_sink.h"
#include "output/sound_device.h"
#include "output_test_support.h"

namespace q2::test {
namespace {

using Clock = std::chrono::steady_clock;

// What "at once" allows on a loaded machine: a few 77 ms polls, far below what a wait for
// ever would show.
constexpr double kPromptly = 6 * kOutputPollMs;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class DeviceOutputTest : public OutputTest {
protected:
    std::unique_ptr<OutputSink> CreateDeviceSink(int32_t bufferSize = 4096, int32_t count = 12) {
        SetOutput(context_, Q2_OP_WAVE_MAPPER, bufferSize, count);
        return OutputSink::Create(context_);
    }

    // Writes `count` blocks of `length` bytes; each must be taken.
    static void WriteBlocks(OutputSink &sink, int count, int32_t length, uint32_t seed = 0) {
        for (int i = 0; i < count; ++i) {
            const auto block = Pattern(static_cast<size_t>(length), seed + static_cast<uint32_t>(i));
            ASSERT_EQ(sink.Write(block.data(), length), length) << "block " << i;
        }
    }

    // The end of every sound road: nothing left queued, a clean close, no error.
    static void ExpectEmptyAndClosed(OutputSink &sink) {
        EXPECT_EQ(sink.QueuedCount(), 0);
        EXPECT_TRUE(sink.Close());
        EXPECT_EQ(LastError.load(), 0);
    }

    EngineContext context_;
};

TEST_F(DeviceOutputTest, DummyDriverOffersTheDefaultDevice) {
    EXPECT_GE(SoundDevice::DeviceCount(), 1);
}

// The host program keeps its own handling of SIGINT and SIGTERM.
TEST_F(DeviceOutputTest, StartingAudioLeavesSignalsAlone) {
    ASSERT_TRUE(SoundDevice::StartAudio());
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

// The layer itself: one completion per buffer, in queue order, a close refused while
// buffers are queued, nothing taken after the close.
TEST_F(DeviceOutputTest, DeviceHandsEveryBufferBackOnceInOrder) {
    struct Returned {
        std::mutex Lock;
        std::vector<std::pair<const DeviceBuffer *, bool>> Buffers;
    } returned;
    auto done = [](void *instance, DeviceBuffer *buffer, bool played) {
        auto &record = *static_cast<Returned *>(instance);
        std::lock_guard<std::mutex> guard(record.Lock);
        record.Buffers.emplace_back(buffer, played);
    };
    auto device = SoundDevice::Open(0, PcmFormat{}, done, &returned);
    ASSERT_NE(device, nullptr);
    const auto bytes = Pattern(2048, 1);
    DeviceBuffer buffers[5];
    for (auto &buffer : buffers) {
        buffer.Data = bytes.data();
        buffer.Length = static_cast<uint32_t>(bytes.size());
        ASSERT_TRUE(device->Queue(&buffer));
    }
    EXPECT_EQ(device->Close(), DeviceCloseResult::StillPlaying);
    while (device->QueuedBuffers() > 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    device->Reset(); // the rest comes back unplayed
    EXPECT_EQ(device->QueuedBuffers(), 0);
    EXPECT_EQ(device->Close(), DeviceCloseResult::Closed);
    EXPECT_FALSE(device->Queue(&buffers[0]));
    std::lock_guard<std::mutex> guard(returned.Lock);
    ASSERT_EQ(returned.Buffers.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(returned.Buffers[i].first, &buffers[i]) << i;
        if (i < 3) {
            EXPECT_TRUE(returned.Buffers[i].second) << i; // played out before the reset
        }
    }
}

TEST_F(DeviceOutputTest, DeviceNumberOutOfRangeFailsWithError1) {
    for (int32_t number : {SoundDevice::DeviceCount(), 1000, -2}) {
        SCOPED_TRACE(number);
        LastError.store(0);
        context_.WaveDevice = number;
        EXPECT_EQ(CreateDeviceSink(), nullptr);
        EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    }
}

TEST_F(DeviceOutputTest, EveryListedDeviceOpensInEveryFormat) {
    const struct {
        int32_t Channels, Rate, Bits;
    } formats[] = {{2, 44100, 16}, {1, 22050, 16}, {2, 48000, 8}, {1, 8000, 8}};
    for (int32_t number = 0; number < SoundDevice::DeviceCount(); ++number) {
        for (const auto &format : formats) {
            SCOPED_TRACE(testing::Message() << "device " << number << ", " << format.Channels << " ch "
                                            << format.Rate << " Hz " << format.Bits << " bits");
            context_.WaveDevice = number;
            context_.OutputChannels = format.Channels;
            context_.OutputRate = format.Rate;
            context_.BitsPerSample = format.Bits;
            auto sink = CreateDeviceSink(1024);
            ASSERT_NE(sink, nullptr);
            WriteBlocks(*sink, 2, 1024);
            sink->Drain();
            EXPECT_EQ(sink->QueuedCount(), 0);
            EXPECT_TRUE(sink->Close());
        }
    }
    EXPECT_EQ(LastError.load(), 0);
}

TEST_F(DeviceOutputTest, UnplayableFormatFailsWithError1) {
    context_.BitsPerSample = 24;
    EXPECT_EQ(CreateDeviceSink(), nullptr);
    EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
}

TEST_F(DeviceOutputTest, WriteWhilePausedDropsTheBlock) {
    auto sink = CreateDeviceSink();
    ASSERT_NE(sink, nullptr);
    sink->Pause();
    EXPECT_TRUE(sink->Paused());
    const auto block = Pattern(4096, 1);
    EXPECT_EQ(sink->Write(block.data(), 4096), -1);
    EXPECT_EQ(sink->QueuedCount(), 0);
    EXPECT_FALSE(sink->Failed()); // a drop, not a failure
    EXPECT_EQ(LastError.load(), 0);
    sink->Restart();
    EXPECT_EQ(sink->Write(block.data(), 4096), 4096);
    sink->Drain();
    EXPECT_TRUE(sink->Close());
}

// Blocks of 150 ms, two at most queued: the third Write waits, in whole polls, until the
// first has played.
TEST_F(DeviceOutputTest, FullQueueMakesWriteWait) {
    const int32_t length = StereoBytesFor(150);
    auto sink = CreateDeviceSink(length, 2);
    ASSERT_NE(sink, nullptr);
    WriteBlocks(*sink, 2, length);
    EXPECT_EQ(sink->QueuedCount(), 2);
    const auto start = Clock::now();
    WriteBlocks(*sink, 1, length, 2);
    const double waited = MillisecondsSince(start);
    EXPECT_GE(waited, kOutputPollMs - 1);
    EXPECT_LT(waited, 1000);
    EXPECT_LE(sink->QueuedCount(), 2);
    sink->Reset();
    EXPECT_TRUE(sink->Close());
}

TEST_F(DeviceOutputTest, AQueueCountOfZeroStillLetsBlocksThrough) {
    auto sink = CreateDeviceSink(1024, 0);
    ASSERT_NE(sink, nullptr);
    WriteBlocks(*sink, 3, 1024);
    sink->Drain();
    EXPECT_EQ(sink->QueuedCount(), 0);
    EXPECT_TRUE(sink->Close());
}

TEST_F(DeviceOutputTest, ResetReturnsEveryBuffer) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        auto sink = CreateDeviceSink(StereoBytesFor(100));
        ASSERT_NE(sink, nullptr);
        WriteBlocks(*sink, 8, StereoBytesFor(100));
        if (paused) sink->Pause();
        sink->Reset();
        EXPECT_EQ(sink->QueuedCount(), 0);
        EXPECT_EQ(sink->Device()->QueuedBuffers(), 0);
        if (paused) sink->Restart();
        WriteBlocks(*sink, 1, 1024); // the device plays on after a reset
        sink->Drain();
        EXPECT_TRUE(sink->Close());
    }
}

// A stop from the paused state resets the paused device and closes it: every block comes
// back, is released (the leak checker of the sanitizer build would see one that is not)
// and is counted down, and the close does not wait for ever.
TEST_F(DeviceOutputTest, StopWhilePausedReleasesEveryBlock) {
    auto sink = CreateDeviceSink(StereoBytesFor(100));
    ASSERT_NE(sink, nullptr);
    WriteBlocks(*sink, 6, StereoBytesFor(100));
    sink->Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int32_t queuedWhilePaused = sink->QueuedCount();
    EXPECT_GE(queuedWhilePaused, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // nothing plays while paused
    EXPECT_EQ(sink->QueuedCount(), queuedWhilePaused);
    sink->Reset();
    EXPECT_EQ(sink->QueuedCount(), 0);
    const auto start = Clock::now();
    EXPECT_TRUE(sink->Close());
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_EQ(LastError.load(), 0);
}

// The writer waits on a full queue of a paused sink; a stop request lets it go (the block
// is dropped, no error), so the playback thread can end and the stop can reset the device.
TEST_F(DeviceOutputTest, StopRequestReleasesAWriterWaitingOnAPausedQueue) {
    const int32_t length = StereoBytesFor(250);
    auto sink = CreateDeviceSink(length, 2);
    ASSERT_NE(sink, nullptr);
    WriteBlocks(*sink, 2, length);
    std::atomic<int32_t> result{0};
    std::atomic<bool> entered{false}, returned{false};
    std::thread writer([&] {
        const auto block = Pattern(static_cast<size_t>(length), 9);
        entered = true;
        result = sink->Write(block.data(), length);
        returned = true;
    });
    while (!entered)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // into the wait, before a block is done
    sink->Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(returned.load()); // still waiting: the paused device keeps its blocks
    const auto start = Clock::now();
    StopRequest.store(1);
    writer.join();
    EXPECT_LT(MillisecondsSince(start), kPromptly);
    EXPECT_EQ(result.load(), -1);
    EXPECT_FALSE(sink->Failed());
    StopRequest.store(0);
    sink->Reset();
    ExpectEmptyAndClosed(*sink);
}

// At a natural end the thread drains; a stop while paused must still reach it.
TEST_F(DeviceOutputTest, DrainOfAPausedSinkGivesWayToAStop) {
    auto sink = CreateDeviceSink(StereoBytesFor(100));
    ASSERT_NE(sink, nullptr);
    WriteBlocks(*sink, 3, StereoBytesFor(100));
    sink->Pause();
    std::thread playback([&] { sink->Drain(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    StopRequest.store(1);
    playback.join();
    EXPECT_LT(MillisecondsSince(start), kPromptly);
    EXPECT_FALSE(sink->Failed());
    StopRequest.store(0);
    sink->Reset();
    ExpectEmptyAndClosed(*sink);
}

TEST_F(DeviceOutputTest, DrainReturnsAfterTheLastBlock) {
    auto sink = CreateDeviceSink(StereoBytesFor(50));
    ASSERT_NE(sink, nullptr);
    const auto start = Clock::now();
    WriteBlocks(*sink, 4, StereoBytesFor(50));
    WriteBlocks(*sink, 1, StereoBytesFor(20), 4); // the last block may be shorter
    sink->Drain();
    EXPECT_GE(MillisecondsSince(start), 200); // 220 ms were queued
    EXPECT_EQ(sink->QueuedCount(), 0);
    EXPECT_EQ(sink->Device()->QueuedBuffers(), 0);
    EXPECT_TRUE(sink->Close());
}

TEST_F(DeviceOutputTest, LoadPercentFollowsTheQueue) {
    const struct {
        int Queued;
        int32_t Expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 8}, {6, 41}, {12, 91}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Queued);
        auto sink = CreateDeviceSink(16384, 12); // the engine's defaults
        ASSERT_NE(sink, nullptr);
        // The first block takes about 93 ms to play: all are still queued when paused.
        WriteBlocks(*sink, c.Queued, 16384);
        sink->Pause();
        ASSERT_EQ(sink->QueuedCount(), c.Queued);
        EXPECT_EQ(sink->LoadPercent(), c.Expected);
        sink->Reset();
        EXPECT_EQ(sink->LoadPercent(), 0);
        EXPECT_TRUE(sink->Close());
    }
}

TEST_F(DeviceOutputTest, CallbackSeesEachPlayedBlockInOrder) {
    context_.CallbackEnabled = 1;
    context_.PlayedBlockCallback = &CallbackRecorder::Callback;
    context_.OutputRate = 32000;
    const int32_t size = 2048;
    auto sink = CreateDeviceSink(size, 3);
    ASSERT_NE(sink, nullptr);
    std::vector<std::vector<uint8_t>> written;
    for (uint32_t i = 0; i < 10; ++i) {
        written.push_back(Pattern(i == 9 ? 1000 : size, 100 + i)); // a short last block
        ASSERT_EQ(sink->Write(written.back().data(), static_cast<int32_t>(written.back().size())),
                  static_cast<int32_t>(written.back().size()));
    }
    sink->Drain();
    const auto played = CallbackRecorder::Instance().Take();
    ASSERT_EQ(played.size(), written.size());
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(played[i].Bits, 16);
        EXPECT_EQ(played[i].Channels, 2);
        EXPECT_EQ(played[i].Rate, 32000);
        EXPECT_EQ(played[i].Thread, std::this_thread::get_id()); // the writing thread
        // Each block as it was played: a short one with its own length, no silence added.
        EXPECT_EQ(played[i].BufferSize, static_cast<int32_t>(written[i].size()));
        EXPECT_EQ(played[i].Bytes, written[i]);
    }
    EXPECT_TRUE(sink->Close());
}

// Blocks that a reset hands back were never heard; with the callback off nothing is told.
TEST_F(DeviceOutputTest, CallbackIsToldOfNothingElse) {
    const struct {
        uint8_t Enabled;
        bool ResetWhilePaused;
    } cases[] = {{1, true}, {0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Enabled ? "blocks dropped by a reset" : "callback disabled");
        context_.CallbackEnabled = c.Enabled;
        context_.PlayedBlockCallback = &CallbackRecorder::Callback;
        auto sink = CreateDeviceSink(16384);
        ASSERT_NE(sink, nullptr);
        WriteBlocks(*sink, 4, 16384);
        if (c.ResetWhilePaused) {
            sink->Pause();
            sink->Reset();
            sink->Restart();
        }
        sink->Drain();
        EXPECT_TRUE(CallbackRecorder::Instance().Take().empty());
        EXPECT_TRUE(sink->Close());
    }
}

// The output vanishes while blocks are queued (as when it is unplugged): the waiting Write
// fails with error 1 instead of waiting for ever, the blocks are released, and Drain and
// Close return.
TEST_F(DeviceOutputTest, LostDeviceFailsWriteAndNothingHangs) {
    auto sink = CreateDeviceSink(StereoBytesFor(100), 3);
    ASSERT_NE(sink, nullptr);
    WriteBlocks(*sink, 3, StereoBytesFor(100));
    sink->Device()->SimulateLoss();
    const auto start = Clock::now();
    const auto block = Pattern(static_cast<size_t>(StereoBytesFor(100)), 7);
    EXPECT_EQ(sink->Write(block.data(), StereoBytesFor(100)), -1);
    EXPECT_LT(MillisecondsSince(start), kPromptly);
    EXPECT_TRUE(sink->Failed());
    EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    EXPECT_EQ(sink->QueuedCount(), 0);
    sink->Drain();
    EXPECT_FALSE(sink->Close());
    EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
}

TEST_F(DeviceOutputTest, LostDeviceEndsDrainAndClose) {
    for (bool closeWithoutDrain : {false, true}) {
        SCOPED_TRACE(closeWithoutDrain ? "close" : "drain");
        LastError.store(0);
        auto sink = CreateDeviceSink(StereoBytesFor(100), 6);
        ASSERT_NE(sink, nullptr);
        WriteBlocks(*sink, 6, StereoBytesFor(100));
        sink->Device()->SimulateLoss();
        const auto start = Clock::now();
        if (!closeWithoutDrain) {
            sink->Drain();
            EXPECT_TRUE(sink->Failed());
        }
        EXPECT_FALSE(sink->Close());
        EXPECT_LT(MillisecondsSince(start), kPromptly);
        EXPECT_EQ(sink->QueuedCount(), 0);
        EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    }
}

// The playback thread writes while the caller's thread pauses, resumes, resets (as a seek
// does) and reads the load: every block is either played, dropped or handed back, and the
// count ends at 0.
TEST_F(DeviceOutputTest, WriterAndCallerThreadsTogether) {
    context_.CallbackEnabled = 1;
    context_.PlayedBlockCallback = &CallbackRecorder::Callback;
    auto sink = CreateDeviceSink(1024, 4);
    ASSERT_NE(sink, nullptr);
    std::atomic<bool> done{false};
    std::thread playback([&] {
        const auto block = Pattern(1024, 11);
        for (int i = 0; i < 120; ++i) {
            if (sink->Write(block.data(), 1024) < 0) {
                EXPECT_FALSE(sink->Failed());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        done = true;
    });
    for (int round = 0; !done; ++round) {
        const int32_t load = sink->LoadPercent();
        EXPECT_TRUE(load >= 0 && load < 100);
        if (round % 3 == 0) sink->Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (round % 3 == 0) sink->Restart();
        if (round % 5 == 0) sink->Reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    playback.join();
    sink->Drain();
    ExpectEmptyAndClosed(*sink);
}

// A sink dropped without Close (an error path of its owner) takes its blocks back and
// closes the device first, so SDL's thread never calls into a destroyed sink.
TEST_F(DeviceOutputTest, DestroyingAnOpenSinkReleasesEverything) {
    for (bool paused : {false, true}) {
        auto sink = CreateDeviceSink(StereoBytesFor(20));
        ASSERT_NE(sink, nullptr);
        WriteBlocks(*sink, 8, StereoBytesFor(20));
        if (paused) sink->Pause();
        sink.reset();
    }
    EXPECT_EQ(LastError.load(), 0);
}

TEST_F(DeviceOutputTest, CloseWaitsForQueuedBlocksToPlay) {
    auto sink = CreateDeviceSink(StereoBytesFor(60));
    ASSERT_NE(sink, nullptr);
    const auto start = Clock::now();
    WriteBlocks(*sink, 3, StereoBytesFor(60));
    EXPECT_TRUE(sink->Close());
    EXPECT_GE(MillisecondsSince(start), 150);
    EXPECT_EQ(sink->QueuedCount(), 0);
    EXPECT_TRUE(sink->Close()); // a second close does nothing
    const auto block = Pattern(64, 1);
    EXPECT_EQ(sink->Write(block.data(), 64), -1);
}

} // namespace
} // namespace q2::test
