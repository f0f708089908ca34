// SPDX-License-Identifier: MIT
// Pause, resume, seek and stop from the caller's thread while the playback thread runs,
// again and again: nothing hangs, every call keeps its contract, and (under the thread
// sanitizer) no data race is reported.
#include <chrono>
#include <random>
#include <thread>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using namespace q2test;
using Clock = std::chrono::steady_clock;

class TransportRaces : public EngineParamTest<int32_t> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        input_ = folder_.File("long.mp3");
        // About 26 s of silence: the thread never reaches the end while the calls go on.
        WriteBytes(input_, SilentFrames(kLayer3JointStereo128k, 1000));
        wav_ = folder_.File("out.wav");
    }
    std::string input_;
    std::string wav_;
};

// Runs `call` and fails when it takes longer than a stop or a seek ever should.
template <typename Call> auto Timed(const char *what, Call call) {
    const auto start = Clock::now();
    auto result = call();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << what << " took too long";
    return result;
}

TEST_P(TransportRaces, CallsDuringPlaybackKeepTheirContract) {
    const int32_t mode = GetParam();
    MPEG_SetInputFilename(input_.c_str());
    MPEG_SetWAVFilename(wav_.c_str());
    MPEG_SetOutputMode(mode);
    MPEG_SetAudioBuffersize(4096);
    ASSERT_EQ(MPEG_Open(), 0);
    MPEG_LastError();

    std::mt19937 random(1234 + mode);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int32_t> position(0, 25000);
    // A fixed number of rounds, not a time: a loaded machine runs them slower, not fewer.
    // Opening a sound device takes a poll of 77 ms, so that output gets fewer rounds.
    const int kRounds = mode == Q2_OP_WAVE_MAPPER ? 80 : 400;
    for (int rounds = 1; rounds <= kRounds; ++rounds) {
        const int32_t state = MPEG_GetPlayState();
        const int choice = pick(random);
        if (state == Q2_STATE_STOPPED) {
            ASSERT_EQ(MPEG_Play(), 0) << "round " << rounds;
        } else if (choice < 25) {
            const q2_bool paused = MPEG_Pause();
            EXPECT_EQ(paused, state == Q2_STATE_PLAYING);
        } else if (choice < 50) {
            const q2_bool resumed = MPEG_Resume();
            EXPECT_EQ(resumed, state == Q2_STATE_PAUSED);
        } else if (choice < 75) {
            const q2_bool moved = Timed("seek", [&] { return MPEG_Seek(position(random)); });
            if (state == Q2_STATE_PAUSED) {
                EXPECT_FALSE(moved);
            }
        } else if (choice < 88) {
            EXPECT_EQ(Timed("stop", [] { return MPEG_Stop(); }), 0);
            EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
        } else {
            MPEG_SetScaleFactor(8192 + pick(random) * 300);
        }
        // What a caller polls meanwhile.
        MPEG_GetPosition();
        MPEG_GetLength();
        MPEG_GetEndOfStream();
        MPEG_GetAudioBufferLoad();
        MPEG_GetSubbandFloats(pick(random) % 18);
        MPEG_GetFrequency();
        MPEG_LastError();
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (pick(random) % 10)));
    }
    if (MPEG_GetPlayState() >= Q2_STATE_PLAYING) {
        EXPECT_EQ(MPEG_Stop(), 0);
    }
    EXPECT_EQ(MPEG_Close(), 0);
}

using TransportSequences = EngineTest;

INSTANTIATE_TEST_SUITE_P(Outputs, TransportRaces,
                         testing::Values(Q2_OP_WAVE_MAPPER, Q2_OP_WAVE_FILE, Q2_OP_NONE),
                         [](const testing::TestParamInfo<int32_t> &info) {
                             return info.param == Q2_OP_WAVE_MAPPER ? std::string("device")
                                    : info.param == Q2_OP_WAVE_FILE ? std::string("wav_file")
                                                                    : std::string("no_output");
                         });

TEST_F(TransportSequences, StopFromPausedThenPlayPlaysOnWithoutPausing) {
    TempFolder &folder = folder_;
    const std::string input = folder.File("silence.mp3");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 400));
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetAudioBuffersize(4096);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(MPEG_Pause());
    const auto start = Clock::now();
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "a stop while paused waited";
    EXPECT_EQ(MPEG_GetPosition(), 0);

    ASSERT_EQ(MPEG_Play(), 0);
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_PLAYING);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int32_t first = MPEG_GetPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_GT(MPEG_GetPosition(), first) << "playback after the stop is still paused";
    EXPECT_EQ(MPEG_Stop(), 0);
}

TEST_F(TransportSequences, ANaturalEndOnTheDeviceKeepsPlayingStateUntilStop) {
    TempFolder &folder = folder_;
    const std::string input = folder.File("short.mp3");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 20)); // about half a second
    MPEG_SetInputFilename(input.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    const auto start = Clock::now();
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitForEndOfStream(10000));
    // The end is reported once the audio has been played, not when decoding finished.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_PLAYING);
    const auto stopping = Clock::now();
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_LT(Clock::now() - stopping, std::chrono::milliseconds(300));
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
    EXPECT_FALSE(MPEG_GetEndOfStream() && MPEG_Play() != 0);
}

TEST_F(TransportSequences, PlayPrioritiesNeverFailPlayback) {
    TempFolder &folder = folder_;
    const std::string input = folder.File("short.mp3");
    const std::string wav = folder.File("out.wav");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 30));
    for (int32_t priority : {-15, -2, -1, 0, 1, 2, 15, 7, -9}) {
        MPEG_SetPlayPriority(priority);
        int32_t code = -1;
        ASSERT_TRUE(ConvertToWav(input, wav, &code)) << priority;
        EXPECT_EQ(code, 0) << priority;
        EXPECT_EQ(ReadWav(wav).Frames(), 30 * 1152) << priority;
    }
}

} // namespace
