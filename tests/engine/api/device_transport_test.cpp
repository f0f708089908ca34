// SPDX-License-Identifier: MIT
// Transport on the sound device (SDL's dummy driver, which plays in real time): a seek near the
// end and while the output changes rate, the queries meanwhile, a block size set after the open,
// the default device's other number, and transport calls made from the played-block callback.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using namespace q2test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// PCM bytes of one MPEG-1 Layer III frame at 16-bit stereo.
constexpr int64_t kFrameBytes = 1152 * 4;

// What a caller waits at most for a seek that needs no searching; the device's queue of audio
// (about a second) and its reopening at a new rate are far longer.
constexpr auto kSeekPromptly = 200ms;

// What the played-block callback has been given.
struct Heard {
    std::mutex lock;
    std::vector<int32_t> sizes;
    int64_t bytes = 0;
};
Heard *heard = nullptr;

void CountPlayed(const void *, const int32_t *, const int32_t *, const int32_t *, const int32_t *size) {
    std::lock_guard guard(heard->lock);
    heard->sizes.push_back(*size);
    heard->bytes += *size;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t> &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class DeviceTransport : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        heard = &heard_;
        input_ = folder_.File("in.mp3");
    }
    void TearDown() override {
        EngineTest::TearDown();
        heard = nullptr;
    }
    int64_t HeardBytes() {
        std::lock_guard guard(heard_.lock);
        return heard_.bytes;
    }
    // Opens `bytes` and plays it on the device, leaving no code behind.
    void OpenAndPlay(const std::vector<uint8_t> &bytes) {
        WriteBytes(input_, bytes);
        MPEG_SetInputFilename(input_.c_str());
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_Play(), 0);
        MPEG_LastError();
    }
    // Waits until the thread has read the first frame at 48 kHz: it then lets the device play out
    // the audio queued at the former rate and opens it again at the new one.
    void WaitForTheRateChange() {
        const auto deadline = Clock::now() + 10s;
        while (MPEG_GetFrequency() != 48000 && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(MPEG_GetFrequency(), 48000) << "the thread never reached the change";
    }

    Heard heard_;
    std::string input_;
};

// One second at 44.1 kHz, then five at 48 kHz.
std::vector<uint8_t> RateChangeStream() {
    return Joined(SilentFrames(kLayer3JointStereo128k, 40), SilentFrames(kLayer3Stereo128k48k, 200));
}

TEST_F(DeviceTransport, ASeekInTheLastSecondIsPlayedBeforeTheStreamEnds) {
    // 3 s, of which the device queue holds about 1.1 s: the thread reads the last frame while
    // the last second still plays, and waits for it to play out.
    MPEG_SetCallback(0, 1, CountPlayed);
    OpenAndPlay(SilentFrames(kLayer3JointStereo128k, 115));
    const int32_t length = MPEG_GetLength();
    const auto deadline = Clock::now() + 10s;
    while (MPEG_GetPosition() < length - 30 && Clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(MPEG_GetEndOfStream()) << "the stream ended before it could be tested";

    const int32_t target = length - 700;
    const int64_t before = HeardBytes();
    ASSERT_TRUE(MPEG_Seek(target));
    ASSERT_TRUE(WaitForEndOfStream(10000));
    // Every frame from the target on was played (the first may be cut by the block it starts).
    const int64_t frames = (length - target) * 44100 / 1152 / 1000;
    EXPECT_GE(HeardBytes() - before, (frames - 1) * kFrameBytes);
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
}

TEST_F(DeviceTransport, ASeekAfterTheStreamHasPlayedOutIsRefused) {
    OpenAndPlay(SilentFrames(kLayer3JointStereo128k, 20));
    ASSERT_TRUE(WaitForEndOfStream(10000));
    EXPECT_FALSE(MPEG_Seek(200));
    EXPECT_EQ(MPEG_LastError(), 0);
    EXPECT_TRUE(MPEG_GetEndOfStream());
    EXPECT_EQ(MPEG_Stop(), 0);
}

TEST_F(DeviceTransport, ASeekDoesNotWaitForTheDeviceQueue) {
    // One block of 0.74 s queued at a time: the thread spends nearly all its time waiting for
    // the device to take the next one.
    MPEG_SetAudioBuffersize(131072);
    MPEG_SetAudioBuffers(1);
    OpenAndPlay(SilentFrames(kLayer3JointStereo128k, 1000));
    std::this_thread::sleep_for(300ms);
    Clock::duration longest{};
    for (int32_t seek = 0; seek < 6; ++seek) {
        const auto start = Clock::now();
        EXPECT_TRUE(MPEG_Seek(2000 + 3000 * seek));
        longest = std::max(longest, Clock::now() - start);
        EXPECT_EQ(MPEG_LastError(), 0);
        std::this_thread::sleep_for(150ms);
    }
    EXPECT_LT(longest, kSeekPromptly);
    EXPECT_EQ(MPEG_Stop(), 0);
}

TEST_F(DeviceTransport, ASeekWhileTheOutputChangesRateIsNotHeldUpAndSucceeds) {
    OpenAndPlay(RateChangeStream());
    WaitForTheRateChange();
    const auto start = Clock::now();
    EXPECT_TRUE(MPEG_Seek(3000));
    EXPECT_LT(Clock::now() - start, kSeekPromptly);
    EXPECT_EQ(MPEG_LastError(), 0);
    // The seek dropped what was queued at the former rate: the device is opened again now.
    int32_t failed = 0;
    for (const auto until = Clock::now() + 400ms; Clock::now() < until;) {
        if (!MPEG_Seek(2500)) ++failed;
        if (MPEG_LastError() != 0) ++failed;
        std::this_thread::sleep_for(3ms);
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(MPEG_Stop(), 0);
}

TEST_F(DeviceTransport, QueriesKeepWorkingWhileTheDeviceIsOpenedAtANewRate) {
    OpenAndPlay(RateChangeStream());
    WaitForTheRateChange();
    // Past the play-out of the former rate (about 1.1 s) and the reopening.
    int32_t failed = 0, polls = 0;
    for (const auto until = Clock::now() + 1800ms; Clock::now() < until; ++polls) {
        const int32_t load = MPEG_GetAudioBufferLoad();
        if (load < 0 || MPEG_LastError() != 0) ++failed;
        MPEG_GetSubbandFloats(0);
        if (MPEG_LastError() != 0) ++failed;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(failed, 0) << "of " << polls << " polls";
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_PLAYING);
    EXPECT_EQ(MPEG_Stop(), 0);
}

struct BlockSizeCase {
    const char *name;
    int32_t size;       // set with MPEG_SetAudioBuffersize
    bool setAfterOpen;  // in play state 2 rather than 1
    int32_t blockBytes; // what each played block holds but the last
};

class BlockSizes : public DeviceTransport, public testing::WithParamInterface<BlockSizeCase> {};

// The callback is given each block as it was played: its own length (the last one is shorter),
// no silence added and nothing cut.
TEST_P(BlockSizes, TheCallbackGetsExactlyThePlayedBlocks) {
    const BlockSizeCase &c = GetParam();
    MPEG_SetCallback(0, 1, CountPlayed);
    if (!c.setAfterOpen) MPEG_SetAudioBuffersize(c.size);
    const int32_t frames = 20;
    WriteBytes(input_, SilentFrames(kLayer3JointStereo128k, frames));
    MPEG_SetInputFilename(input_.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    if (c.setAfterOpen) MPEG_SetAudioBuffersize(c.size);
    EXPECT_EQ(MPEG_LastError(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitForEndOfStream(10000));
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);

    std::lock_guard guard(heard_.lock);
    const int64_t total = frames * kFrameBytes;
    EXPECT_EQ(heard_.bytes, total);
    const size_t blocks = static_cast<size_t>((total + c.blockBytes - 1) / c.blockBytes);
    ASSERT_EQ(heard_.sizes.size(), blocks);
    for (size_t i = 0; i + 1 < blocks; ++i)
        EXPECT_EQ(heard_.sizes[i], c.blockBytes) << "block " << i;
    EXPECT_EQ(heard_.sizes.back(), total - static_cast<int64_t>(blocks - 1) * c.blockBytes);
}

INSTANTIATE_TEST_SUITE_P(Transport, BlockSizes,
                         testing::Values(BlockSizeCase{"DefaultSize", 16384, false, 16384},
                                         BlockSizeCase{"SetAfterTheOpen", 4096, true, 4096},
                                         BlockSizeCase{"NoMultipleOfAStep", 1000, false, 896},
                                         BlockSizeCase{"NoMultipleOfAStepAfterTheOpen", 5000, true, 4992}),
                         [](const testing::TestParamInfo<BlockSizeCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(DeviceTransport, DeviceMinusOneIsTheDefaultDevice) {
    MPEG_SetAudioDevice(-1);
    EXPECT_EQ(MPEG_GetAudioDevice(), -1);
    OpenAndPlay(SilentFrames(kLayer3JointStereo128k, 10));
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_PLAYING);
    EXPECT_TRUE(WaitForEndOfStream(10000));
    EXPECT_EQ(MPEG_Stop(), 0);
}

// A transport call made from the played-block callback, on the playback thread: the calls that
// would wait for that thread, or change what it is using, are refused with code 3.
struct CallbackCallCase {
    const char *name;
    double (*call)();
    double refused; // the call's failure value
};

struct FromCallback {
    std::atomic<bool> done{false};
    double (*call)() = nullptr;
    double result = 0;
    int32_t code = -1;
};
FromCallback *fromCallback = nullptr;

void CallFromCallback(const void *, const int32_t *, const int32_t *, const int32_t *, const int32_t *) {
    FromCallback &record = *fromCallback;
    if (record.done.load()) return;
    record.result = record.call();
    record.code = MPEG_LastError();
    record.done.store(true);
}

class CallbackCalls : public DeviceTransport, public testing::WithParamInterface<CallbackCallCase> {};

TEST_P(CallbackCalls, AreRefusedWithCode3AndPlaybackGoesOn) {
    FromCallback record;
    record.call = GetParam().call;
    fromCallback = &record;
    MPEG_SetCallback(0, 1, CallFromCallback);
    MPEG_SetAudioBuffersize(4096);
    WriteBytes(input_, SilentFrames(kLayer3JointStereo128k, 400));
    MPEG_SetInputFilename(input_.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    // Nothing is called meanwhile: the code the callback reads must be the one its call left.
    const auto deadline = Clock::now() + 5s;
    while (!record.done.load() && Clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(record.done.load()) << "the callback was never called";
    EXPECT_EQ(record.result, GetParam().refused);
    EXPECT_EQ(record.code, Q2_ERR_ENGINE);
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_PLAYING);
    const int32_t position = MPEG_GetPosition();
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(MPEG_GetPosition(), position) << "playback did not go on";
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
    fromCallback = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Transport, CallbackCalls,
                         testing::Values(CallbackCallCase{"Stop", [] { return double(MPEG_Stop()); }, -1},
                                         CallbackCallCase{"Close", [] { return double(MPEG_Close()); }, -1},
                                         CallbackCallCase{"Pause", [] { return double(MPEG_Pause()); }, 0},
                                         CallbackCallCase{"Resume", [] { return double(MPEG_Resume()); }, 0},
                                         CallbackCallCase{"Seek", [] { return double(MPEG_Seek(2000)); }, 0},
                                         CallbackCallCase{"Play", [] { return double(MPEG_Play()); }, -1},
                                         CallbackCallCase{"Open", [] { return double(MPEG_Open()); }, -1},
                                         CallbackCallCase{"Init", [] { return double(MPEG_Init()); }, 0},
                                         CallbackCallCase{"Deinit", [] { return double(MPEG_Deinit()); }, 0}),
                         [](const testing::TestParamInfo<CallbackCallCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
