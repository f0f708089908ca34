// SPDX-License-Identifier: MIT
// Playback on SDL's disk driver, which writes what the device plays into a file: what is played,
// and what the played-block callback is given, is exactly what a conversion of the same stream
// writes, however often the playback is paused and resumed.
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using namespace q2test;
using namespace std::chrono_literals;

std::vector<uint8_t> *callbackBytes = nullptr;
std::mutex callbackLock;

void KeepPlayed(const void *block, const int32_t *, const int32_t *, const int32_t *, const int32_t *size) {
    std::lock_guard guard(callbackLock);
    const auto *bytes = static_cast<const uint8_t *>(block);
    callbackBytes->insert(callbackBytes->end(), bytes, bytes + *size);
}

std::vector<uint8_t> PcmBytes(const WavFile &wav) {
    std::vector<uint8_t> bytes;
    for (int16_t sample : wav.samples) {
        bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
        bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
    }
    return bytes;
}

// The driver writes silence while nothing is queued and while the device is paused; zero bytes
// are left out on both sides of a comparison, which keeps every byte of sound in its order.
std::vector<uint8_t> WithoutZeros(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> kept;
    kept.reserve(bytes.size());
    for (uint8_t byte : bytes)
        if (byte != 0) kept.push_back(byte);
    return kept;
}

class DiskPlayback : public EngineTest {};

TEST_F(DiskPlayback, EveryBlockIsPlayedOnceAcrossManyPauses) {
    const std::string source = folder_.File("noise.wav"), mp3 = folder_.File("noise.mp3");
    if (!MakeSoxWav(source, 2.0, 44100, 2, "whitenoise vol 0.3") || !Encode(source, mp3, "-b 128"))
        GTEST_SKIP() << "sox or lame is missing";
    // A conversion first, so that the playback and the reference conversion after it start from
    // the same decoder state (that of this stream's end).
    ASSERT_TRUE(ConvertToWav(mp3, folder_.File("warm-up.wav")));

    const std::string played = folder_.File("played.raw");
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", played.c_str(), 1), 0);
    std::vector<uint8_t> heard;
    callbackBytes = &heard;
    MPEG_SetCallback(0, 1, KeepPlayed);
    // Room for the whole stream in the device queue: the thread never waits for the device, so
    // pauses land while it decodes and hands blocks over.
    MPEG_SetAudioBuffersize(4096);
    MPEG_SetAudioBuffers(100);
    MPEG_SetInputFilename(mp3.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_MAPPER);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    for (int pause = 0; pause < 300 && !MPEG_GetEndOfStream(); ++pause) {
        ASSERT_TRUE(MPEG_Pause());
        std::this_thread::sleep_for(300us);
        ASSERT_TRUE(MPEG_Resume());
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (pause % 7)));
    }
    ASSERT_TRUE(WaitForEndOfStream(20000));
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
    MPEG_SetCallback(0, 0, nullptr);
    EXPECT_EQ(MPEG_LastError(), 0);

    const std::string reference = folder_.File("reference.wav");
    ASSERT_TRUE(ConvertToWav(mp3, reference));
    const std::vector<uint8_t> written = PcmBytes(ReadWav(reference));
    ASSERT_GT(written.size(), 300000u);
    const std::vector<uint8_t> sound = WithoutZeros(ReadBytes(played));
    const std::vector<uint8_t> expected = WithoutZeros(written);
    EXPECT_EQ(sound.size(), expected.size()) << "bytes of sound played and written";
    EXPECT_TRUE(sound == expected) << "what was played is not what was written";
    std::lock_guard guard(callbackLock);
    EXPECT_EQ(heard.size(), written.size()) << "bytes given to the callback and written";
    EXPECT_TRUE(heard == written) << "the callback was not given what was played";
    callbackBytes = nullptr;
}

// Once MPEG_Pause has returned the stream stands where it is: the thread reads no further frame,
// whatever it was doing when the pause came. A window shows that place and seeks from it, and
// seeks a paused song by resuming, seeking and pausing again.
TEST_F(DiskPlayback, ThePositionStandsStillOnceAPauseHasReturned) {
    const std::string source = folder_.File("noise.wav"), mp3 = folder_.File("noise.mp3");
    if (!MakeSoxWav(source, 20.0, 44100, 2, "whitenoise vol 0.3") || !Encode(source, mp3, "-b 128"))
        GTEST_SKIP() << "sox or lame is missing";
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", folder_.File("played.raw").c_str(), 1), 0);
    MPEG_SetInputFilename(mp3.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_MAPPER);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    int moved = 0;
    for (int pause = 0; pause < 200 && !MPEG_GetEndOfStream(); ++pause) {
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (pause % 7)));
        if (pause % 2 == 1) ASSERT_TRUE(MPEG_Seek(1000 + 40 * pause));
        ASSERT_TRUE(MPEG_Pause());
        const int32_t pausedAt = MPEG_GetPosition();
        std::this_thread::sleep_for(3ms); // far longer than the thread takes for a frame
        if (MPEG_GetPosition() != pausedAt) ++moved;
        ASSERT_TRUE(MPEG_Resume());
    }
    EXPECT_EQ(moved, 0) << "pauses after which the position moved on";
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
}

} // namespace
