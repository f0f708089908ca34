// SPDX-License-Identifier: MIT
// Hostile input files through the engine's exports: every one must end, within a time bound,
// either with an engine error and no audio, or with a valid WAV file of plausible length.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using namespace q2test;
using Clock = std::chrono::steady_clock;

// Most samples per channel that one byte of input can yield: the shortest frames carry 1152
// samples in 48 bytes (MPEG-2 Layer II at 8 kbit/s and 24000 Hz).
constexpr int64_t kSamplesPerByte = 24;

// MPEG-1 Layer I, II and III and MPEG-2 Layer III header words, no CRC.
constexpr uint32_t kLayer1 = 0xFFFF9000;      // 288 kbit/s at 44100 Hz
constexpr uint32_t kLayer2At48k = 0xFFFD9400; // 160 kbit/s at 48000 Hz
constexpr uint32_t kMpeg2Layer3 = 0xFFF39000; // 80 kbit/s at 22050 Hz
constexpr uint32_t kLayer3At32k = 0xFFFB9800; // 128 kbit/s at 32000 Hz

// Frame length in bytes of a header word without padding (no free format).
int32_t FrameLength(uint32_t word) {
    static const int32_t rates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    static const int32_t kbps[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    const int version = (word >> 19) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int lsf = version == 3 ? 0 : 1;
    const int layer = 4 - int((word >> 17) & 3);
    const int rate = rates[(version == 3 ? 0 : version == 2 ? 3 : 6) + int((word >> 10) & 3)];
    const int bitrate = kbps[lsf][layer - 1][(word >> 12) & 15] * 1000;
    if (layer == 1) return 12 * bitrate / rate * 4;
    return (layer == 3 && lsf ? 72 : 144) * bitrate / rate;
}

void AppendFrame(std::vector<uint8_t> &bytes, uint32_t word, uint8_t fill = 0) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
    bytes.insert(bytes.end(), static_cast<size_t>(FrameLength(word) - 4), fill);
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

struct Outcome {
    bool ended = false;
    int32_t code = 0;
    WavFile wav;
    bool wavExists = false;
    double seconds = 0;
};

class HostileFiles : public testing::Test {
protected:
    void SetUp() override {
        MPEG_Deinit();
        ASSERT_TRUE(MPEG_Init());
        ASSERT_FALSE(folder_.Path().empty());
    }
    void TearDown() override { MPEG_Deinit(); }

    Outcome Convert(const std::string &input, int32_t timeoutMs = 20000) {
        const std::string wav = folder_.File("out.wav");
        unlink(wav.c_str());
        Outcome outcome;
        const auto start = Clock::now();
        outcome.ended = ConvertToWav(input, wav, &outcome.code, timeoutMs);
        outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        struct stat info {};
        outcome.wavExists = stat(wav.c_str(), &info) == 0;
        if (outcome.wavExists) outcome.wav = ReadWav(wav);
        return outcome;
    }

    // A clear engine error without audio, or a valid WAV file of at most `maxFrames` frames.
    static void ExpectSoundEnd(const Outcome &outcome, int64_t maxFrames, const std::string &what) {
        ASSERT_TRUE(outcome.ended) << what << ": did not end in time";
        if (outcome.wavExists) {
            ASSERT_TRUE(outcome.wav.valid) << what << ": the WAV file is not valid";
            EXPECT_EQ(outcome.wav.riffSize, outcome.wav.fileSize - 8) << what;
            EXPECT_LE(outcome.wav.Frames(), maxFrames) << what << ": implausibly long output";
        } else {
            EXPECT_NE(outcome.code, 0) << what << ": neither audio nor an error";
        }
    }

    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        const std::string path = folder_.File(name);
        WriteBytes(path, bytes);
        return path;
    }

    TempFolder folder_;
};

TEST_F(HostileFiles, AShortStreamCutAtEveryByteOffset) {
    // Two layers, so that both frame layouts and a reservoir reaching back are cut everywhere.
    // Short frames keep the number of cuts small: MPEG-2 Layer III at 32 kbit/s (104 bytes) and
    // single-channel Layer II at 32 kbit/s and 48000 Hz (96 bytes).
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; ++i)
        AppendFrame(stream, 0xFFF34000, static_cast<uint8_t>(0x11 * i));
    AppendFrame(stream, 0xFFFD14C0, 0x5A);
    const int64_t frameSamples = 576 * 3 + 1152;
    double slowest = 0;
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        const std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
        const Outcome outcome = Convert(Write("cut.mp3", part));
        ExpectSoundEnd(outcome, frameSamples * 2, "cut at " + std::to_string(cut));
        if (HasFatalFailure()) return;
        slowest = std::max(slowest, outcome.seconds);
    }
    EXPECT_LT(slowest, 5.0) << "one cut stream took long to convert";
}

struct GarbageCase {
    const char *name;
    std::function<std::vector<uint8_t>()> make;
};

TEST_F(HostileFiles, GarbageEndsCleanly) {
    const std::vector<GarbageCase> cases = {
        {"all zero", [] { return std::vector<uint8_t>(256 * 1024, 0x00); }},
        {"all 0xFF", [] { return std::vector<uint8_t>(256 * 1024, 0xFF); }},
        {"random 1", [] { return RandomBytes(1, 1); }},
        {"random 4 KiB", [] { return RandomBytes(4096, 2); }},
        {"random 300 KiB", [] { return RandomBytes(300 * 1024, 3); }},
        {"valid header then garbage",
         [] {
             std::vector<uint8_t> bytes;
             AppendFrame(bytes, kLayer3At32k);
             const std::vector<uint8_t> junk = RandomBytes(64 * 1024, 4);
             bytes.insert(bytes.end(), junk.begin(), junk.end());
             return bytes;
         }},
        {"headers everywhere, frames nowhere",
         [] {
             std::vector<uint8_t> bytes;
             for (int i = 0; i < 20000; ++i)
                 for (int shift = 24; shift >= 0; shift -= 8)
                     bytes.push_back(static_cast<uint8_t>(kLayer1 >> shift));
             return bytes;
         }},
        {"frame length past the end",
         [] {
             std::vector<uint8_t> bytes;
             AppendFrame(bytes, 0xFFFDE800); // Layer II 384 kbit/s at 32000 Hz: 1728 bytes
             bytes.resize(100);
             return bytes;
         }},
        {"huge ID3 version 2 size",
         [] {
             std::vector<uint8_t> bytes = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
             for (int i = 0; i < 10; ++i)
                 AppendFrame(bytes, kLayer3At32k);
             return bytes;
         }},
        {"ID3 version 2 size with the high bits set",
         [] {
             std::vector<uint8_t> bytes = {'I', 'D', '3', 3, 0, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};
             for (int i = 0; i < 10; ++i)
                 AppendFrame(bytes, kLayer3At32k);
             return bytes;
         }},
        {"a tag and nothing else",
         [] {
             std::vector<uint8_t> bytes = Id3v1Tag("only a tag");
             return bytes;
         }},
    };
    for (const GarbageCase &c : cases) {
        const std::vector<uint8_t> bytes = c.make();
        const Outcome outcome = Convert(Write("garbage.mp3", bytes));
        ExpectSoundEnd(outcome, kSamplesPerByte * static_cast<int64_t>(bytes.size()) + 1152, c.name);
    }
}

TEST_F(HostileFiles, LayerVersionOrRateChangingEveryFrame) {
    const uint32_t words[] = {kLayer3At32k, kLayer1, kLayer2At48k, kMpeg2Layer3, 0xFFE39000 /* 2.5 */};
    std::vector<uint8_t> bytes;
    constexpr int kFrames = 60;
    for (int frame = 0; frame < kFrames; ++frame)
        AppendFrame(bytes, words[frame % 5], static_cast<uint8_t>(frame * 37));
    const Outcome outcome = Convert(Write("changing.mp3", bytes));
    // At most 1152 samples a frame, in whichever output the frames of each rate went to.
    ExpectSoundEnd(outcome, int64_t(kFrames) * 1152, "changing every frame");
}

TEST_F(HostileFiles, TwoGibibyteSparseFileOfZeros) {
#ifdef KESTREL_THREAD_SANITIZER
    // The frame search looks at every byte; instrumented for threads that takes minutes, and
    // the search has no threads of its own to check. The other builds run it.
    GTEST_SKIP() << "too slow under ThreadSanitizer; run in the plain and address-sanitizer builds";
#endif
    const std::string path = folder_.File("sparse.mp3");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, int64_t(2) << 30) != 0) {
        close(fd);
        GTEST_SKIP() << "no room for a sparse 2 GiB file here";
    }
    close(fd);
    const Outcome outcome = Convert(path, 120000);
    ExpectSoundEnd(outcome, 0, "2 GiB of zeros");
    EXPECT_LT(outcome.seconds, 60.0);
}

TEST_F(HostileFiles, ADirectoryIsNoInput) {
    const std::string dir = folder_.File("folder.mp3");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const Outcome outcome = Convert(dir);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.code, Q2_ERR_STREAM);
    EXPECT_FALSE(outcome.wavExists && outcome.wav.Frames() > 0);
}

TEST_F(HostileFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
    const std::string fifo = folder_.File("pipe.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Should the engine wait for a writer, this one comes after a while and lets it go on, so
    // that the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread rescuer([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (!done && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    const auto start = Clock::now();
    const Outcome outcome = Convert(fifo);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    rescuer.join();
    EXPECT_LT(seconds, 2.5) << "the engine waited for a writer to open the FIFO";
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.code, Q2_ERR_STREAM);
}

// A file that is removed, or cut to nothing, while it plays.
TEST_F(HostileFiles, AFileThatDisappearsWhileItIsRead) {
    for (const bool truncate : {false, true}) {
        const std::string input = Write("vanishing.mp3", SilentFrames(kLayer3JointStereo128k, 2000));
        const std::string wav = folder_.File("vanishing.wav");
        MPEG_SetInputFilename(input.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_Play(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (truncate)
            ASSERT_EQ(::truncate(input.c_str(), 0), 0);
        else
            ASSERT_EQ(unlink(input.c_str()), 0);
        EXPECT_TRUE(WaitForEndOfStream(30000)) << (truncate ? "cut" : "removed") << ": did not end";
        MPEG_Stop();
        EXPECT_EQ(MPEG_Close(), 0);
        MPEG_LastError();
        const WavFile out = ReadWav(wav);
        ASSERT_TRUE(out.valid) << (truncate ? "cut" : "removed");
        EXPECT_LE(out.Frames(), 2000 * 1152);
        if (!truncate) {
            EXPECT_EQ(out.Frames(), 2000 * 1152) << "an open file that is removed is still read whole";
        }
        unlink(input.c_str());
    }
}

} // namespace
