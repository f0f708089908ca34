// SPDX-License-Identifier: MIT
// Playback through the exports: what reaches the WAV file or the sound device, from which
// frame to which, at which gain and rate, and how the thread ends.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using namespace q2test;
using Clock = std::chrono::steady_clock;

constexpr int64_t kFrameSamples = 1152;

class Playback : public EngineTest {};

// An information frame (Xing layout, "Info" for constant bit rate) announcing `frames` audio
// frames, without a LAME tag: it holds no audio and must not be played.
std::vector<uint8_t> InfoFrame(uint32_t frames) {
    std::vector<uint8_t> frame = SilentFrames(kLayer3JointStereo128k, 1);
    const size_t at = 4 + 32;
    const uint8_t fields[12] = {'I',
                                'n',
                                'f',
                                'o',
                                0,
                                0,
                                0,
                                1,
                                static_cast<uint8_t>(frames >> 24),
                                static_cast<uint8_t>(frames >> 16),
                                static_cast<uint8_t>(frames >> 8),
                                static_cast<uint8_t>(frames)};
    std::copy(std::begin(fields), std::end(fields), frame.begin() + at);
    return frame;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t> &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

WavFile ConvertBytes(const TempFolder &folder, const std::vector<uint8_t> &bytes, int32_t *code = nullptr) {
    const std::string input = folder.File("in.mp3");
    const std::string wav = folder.File("out.wav");
    WriteBytes(input, bytes);
    EXPECT_TRUE(ConvertToWav(input, wav, code));
    return ReadWav(wav);
}

TEST_F(Playback, EveryFrameOfTheFileIsConvertedTheFirstIncluded) {
    const WavFile wav = ConvertBytes(folder_, SilentFrames(kLayer3JointStereo128k, 100));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.Frames(), 100 * kFrameSamples);
    EXPECT_EQ(wav.dataSize, wav.samples.size() * 2);
    EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
}

TEST_F(Playback, AfterAStopTheNextPlayStartsAgainFromTheFirstFrame) {
    const std::string input = folder_.File("in.mp3");
    const std::string wav = folder_.File("out.wav");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 50));
    ASSERT_TRUE(ConvertToWav(input, wav));
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(MPEG_Play(), 0);
        ASSERT_TRUE(WaitForEndOfStream(20000));
        ASSERT_EQ(MPEG_Stop(), 0);
        EXPECT_EQ(MPEG_GetPosition(), 0);
        EXPECT_EQ(ReadWav(wav).Frames(), 50 * kFrameSamples) << "round " << round;
    }
    MPEG_Close();
}

TEST_F(Playback, AnInformationFrameIsNotPlayedAndItsCountEndsTheStream) {
    // The count says 60 frames; 80 follow. The 60 announced ones are played, all of them.
    const WavFile wav =
        ConvertBytes(folder_, Joined(InfoFrame(60), SilentFrames(kLayer3JointStereo128k, 80)));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.Frames(), 60 * kFrameSamples);
}

TEST_F(Playback, FewerFramesThanEstimatedEndAtTheEndOfTheData) {
    // 64 KiB of zeros and a tag after 40 frames: the estimate from the file size is far larger.
    std::vector<uint8_t> bytes = SilentFrames(kLayer3JointStereo128k, 40);
    bytes.resize(bytes.size() + 64 * 1024, 0);
    bytes = Joined(bytes, Id3v1Tag("tail"));
    const std::string input = folder_.File("in.mp3");
    WriteBytes(input, bytes);
    MPEG_SetInputFilename(input.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    EXPECT_GT(MPEG_GetLength(), 40 * 26);
    MPEG_Close();

    const auto start = Clock::now();
    const WavFile wav = ConvertBytes(folder_, bytes);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(wav.Frames(), 40 * kFrameSamples);
}

// A file that cannot be opened or is too short to read still opens (code 5, the stream open
// and stopped), but nothing plays: MPEG_Play refuses with code 5, and what has the WAV name
// stays as it was, with no file beside it.
TEST_F(Playback, AStreamWhoseFileCannotBeReadIsRefusedByPlayWithCode5) {
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        bool made;
    } inputs[] = {
        {"missing", {}, false}, {"empty", {}, true}, {"fifty bytes", std::vector<uint8_t>(50, 0xFF), true}};
    const std::string wav = folder_.File("out/out.wav"); // the engine keeps the pointers
    ASSERT_EQ(mkdir(folder_.File("out").c_str(), 0700), 0);
    const std::vector<uint8_t> earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    WriteBytes(wav, earlier);
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string path = folder_.File(std::string(input.name) + ".mp3");
        if (input.made) WriteBytes(path, input.bytes);
        MPEG_SetInputFilename(path.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        for (const int32_t mode : {Q2_OP_WAVE_FILE, Q2_OP_WAVE_MAPPER}) {
            MPEG_SetOutputMode(mode);
            EXPECT_EQ(MPEG_Open(), 0) << "callers read the code, not the result";
            EXPECT_EQ(MPEG_LastError(), Q2_ERR_STREAM);
            EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
            EXPECT_EQ(MPEG_Play(), -1);
            EXPECT_EQ(MPEG_LastError(), Q2_ERR_STREAM);
            EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
            EXPECT_EQ(MPEG_Close(), 0);
            EXPECT_EQ(ReadBytes(wav), earlier);
            EXPECT_EQ(FolderNames(folder_.File("out")), std::vector<std::string>{"out.wav"});
        }
    }
}

TEST_F(Playback, UnusualBufferSettingsStillPlayEverySample) {
    // A block size that is no multiple of a synthesis step, and a queue of no blocks at all
    // (the sink queues one at a time then, each after a 77 ms poll: a short stream).
    const std::string input = folder_.File("in.mp3");
    const std::string wav = folder_.File("out.wav");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 3));
    MPEG_SetAudioBuffersize(1000);
    MPEG_SetAudioBuffers(-3);
    MPEG_SetInputFilename(input.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    EXPECT_TRUE(WaitForEndOfStream(10000)) << "playing on the device did not end";
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
    ASSERT_TRUE(ConvertToWav(input, wav));
    EXPECT_EQ(ReadWav(wav).Frames(), 3 * kFrameSamples);
}

TEST_F(Playback, AWavFileThatCannotBeCreatedIsRefusedWithCode2) {
    const std::string input = folder_.File("in.mp3");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 10));
    MPEG_SetInputFilename(input.c_str());
    const std::string wav = folder_.File("no-such-folder/out.wav"); // the engine keeps the pointer
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);
    EXPECT_EQ(MPEG_Play(), -1);
    EXPECT_EQ(MPEG_LastError(), Q2_ERR_MEMORY);
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
}

TEST_F(Playback, AnOutputFailureEndsTheThreadAndLeavesCode1UntilRead) {
    // A file size limit stands in for a full disk: the header fits, the audio does not.
    const std::string input = folder_.File("in.mp3");
    const std::string wav = folder_.File("out.wav");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 400));
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);
    MPEG_LastError();

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    // The caller polls as the component does; each successful poll records 0.
    bool ended = false;
    for (int poll = 0; poll < 400 && !ended; ++poll) {
        MPEG_GetPosition();
        ended = MPEG_GetEndOfStream();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(ended) << "the thread did not end after the output failed";
    MPEG_GetPosition();
    EXPECT_LT(MPEG_GetPosition(), 400 * 26) << "the stream was played to its end";
    EXPECT_EQ(MPEG_LastError(), Q2_ERR_OUTPUT);
    EXPECT_EQ(MPEG_LastError(), 0);
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_PLAYING);
    EXPECT_EQ(MPEG_Stop(), 0);
    MPEG_LastError();
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
    EXPECT_EQ(MPEG_Close(), 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space now in use, from /proc.
uint64_t AddressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

TEST_F(Playback, WhenTheThreadCannotStartPlayGivesUpTheWavFileAndStaysStopped) {
    if (kSanitized) GTEST_SKIP() << "sanitizers reserve address space of their own";
    const std::string input = folder_.File("in.mp3");
    const std::string wav = folder_.File("out.wav");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 20));
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    WriteBytes(wav, earlier);
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);

    // Too little address space left for a thread's stack, enough for the sink.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = AddressSpaceBytes() + 4 * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const int32_t played = MPEG_Play();
    const int32_t code = MPEG_LastError();
    setrlimit(RLIMIT_AS, &saved);
    if (played == 0) {
        MPEG_Stop();
        GTEST_SKIP() << "the thread started within the limit";
    }
    EXPECT_EQ(played, -1);
    EXPECT_EQ(code, Q2_ERR_ENGINE);
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
    EXPECT_EQ(ReadBytes(wav), earlier) << "the file of that name was changed";
    EXPECT_EQ(FolderNames(folder_.Path()), (std::vector<std::string>{"in.mp3", "out.wav"}))
        << "the begun WAV file was left";

    // Nothing is left behind: the next play converts the whole stream.
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitForEndOfStream(10000));
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(ReadWav(wav).Frames(), 20 * kFrameSamples);
}

TEST_F(Playback, AStopIsNotHeldUpByASearchThroughGarbage) {
    // A few frames, then 4 GiB without a frame header (a sparse file: no disk is used).
    const std::string input = folder_.File("garbage.mp3");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 10));
    ASSERT_EQ(truncate(input.c_str(), 4LL << 30), 0);
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetOutputMode(Q2_OP_NONE);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(MPEG_GetEndOfStream()) << "the search ended too soon to test anything";
    const auto start = Clock::now();
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
}

TEST_F(Playback, CloseWhilePlayingStopsTheThreadFirst) {
    const std::string input = folder_.File("in.mp3");
    const std::string wav = folder_.File("out.wav");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 2000));
    for (int round = 0; round < 5; ++round) {
        MPEG_SetInputFilename(input.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_Play(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        if (round % 2 == 1) MPEG_Pause();
        EXPECT_EQ(MPEG_Close(), 0);
        EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_INITIALISED);
        const WavFile written = ReadWav(wav);
        EXPECT_TRUE(written.valid) << "the WAV file was not finished";
        EXPECT_EQ(written.riffSize, written.fileSize - 8);
    }
}

// --- Material made by the Debian tools ---

class EncodedPlayback : public Playback {
protected:
    // A WAV file of noise (which correlates with itself at one lag only) and its MP3.
    bool MakeNoise(const std::string &name, double seconds, int32_t rate, int32_t channels,
                   const std::string &lameOptions) {
        source_ = folder_.File(name + "-source.wav");
        mp3_ = folder_.File(name + ".mp3");
        return MakeSoxWav(source_, seconds, rate, channels, "whitenoise vol 0.3") &&
               Encode(source_, mp3_, lameOptions);
    }
    std::string source_;
    std::string mp3_;
};

// The lag (in samples, output against source, first channel) at which the two correlate best.
int32_t BestLag(const WavFile &source, const WavFile &output, int32_t maxLag) {
    const int64_t begin = 4000, end = std::min<int64_t>(source.Frames(), output.Frames()) - maxLag - 1;
    double bestSum = -1e300;
    int32_t best = 0;
    for (int32_t lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (int64_t i = begin; i < end; i += 2)
            sum += static_cast<double>(source.samples[static_cast<size_t>(i * source.channels)]) *
                   output.samples[static_cast<size_t>((i + lag) * output.channels)];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

struct GaplessCase {
    const char *name;
    int32_t rate;
    int32_t channels;
    const char *lameOptions;
};

class Gapless : public EncodedPlayback, public testing::WithParamInterface<GaplessCase> {};

TEST_P(Gapless, OutputHoldsExactlyTheEncodedSamples) {
    const GaplessCase &c = GetParam();
    // A length that is no multiple of a frame, so that the padding is not trivial.
    if (!MakeNoise(c.name, 2.3456, c.rate, c.channels, c.lameOptions))
        GTEST_SKIP() << "sox or lame is missing";
    const std::string wav = folder_.File(std::string(c.name) + ".wav");
    ASSERT_TRUE(ConvertToWav(mp3_, wav));
    const WavFile source = ReadWav(source_);
    const WavFile output = ReadWav(wav);
    ASSERT_TRUE(source.valid);
    ASSERT_TRUE(output.valid);
    EXPECT_EQ(output.rate, c.rate);
    EXPECT_EQ(output.Frames(), source.Frames());
    EXPECT_EQ(BestLag(source, output, 1200), 0) << "the output is not aligned with the encoder's input";
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Gapless,
    testing::Values(GaplessCase{"cbr128", 44100, 2, "-b 128"}, GaplessCase{"vbr", 44100, 2, "-V 2"},
                    GaplessCase{"mono48k", 48000, 1, "-b 64"}, GaplessCase{"mpeg2", 22050, 2, "-b 64"}),
    [](const testing::TestParamInfo<GaplessCase> &info) { return std::string(info.param.name); });

TEST_F(EncodedPlayback, BlocksSmallerThanAFrameAreTrimmedAlike) {
    if (!MakeNoise("small-blocks", 1.7, 44100, 2, "-b 128")) GTEST_SKIP() << "sox or lame is missing";
    MPEG_SetAudioBuffersize(1024);
    const std::string wav = folder_.File("small-blocks.wav");
    ASSERT_TRUE(ConvertToWav(mp3_, wav));
    const WavFile source = ReadWav(source_), output = ReadWav(wav);
    EXPECT_EQ(output.Frames(), source.Frames());
    EXPECT_EQ(BestLag(source, output, 1200), 0);
}

TEST_F(EncodedPlayback, WithoutATagEveryDecodedSampleIsKept) {
    if (!MakeNoise("untagged", 1.5, 44100, 2, "-b 128 -t")) GTEST_SKIP() << "sox or lame is missing";
    const std::string wav = folder_.File("untagged.wav");
    ASSERT_TRUE(ConvertToWav(mp3_, wav));
    const WavFile output = ReadWav(wav);
    // Whole frames, none dropped: the source rounded up to frames plus the encoder's delay.
    EXPECT_EQ(output.Frames() % kFrameSamples, 0);
    EXPECT_GE(output.Frames(), ReadWav(source_).Frames());
    EXPECT_EQ(BestLag(ReadWav(source_), output, 1800), 576 + 529);
}

TEST_F(EncodedPlayback, ScaleFactor16384HalvesTheOutput) {
    if (!MakeSoxWav(folder_.File("tone.wav"), 2.0, 44100, 2, "sine 440 sine 660 vol 0.5") ||
        !Encode(folder_.File("tone.wav"), folder_.File("tone.mp3"), "-b 192"))
        GTEST_SKIP() << "sox or lame is missing";
    const std::string full = folder_.File("full.wav"), half = folder_.File("half.wav");
    ASSERT_TRUE(ConvertToWav(folder_.File("tone.mp3"), full));
    MPEG_SetScaleFactor(16384);
    ASSERT_TRUE(ConvertToWav(folder_.File("tone.mp3"), half));
    const WavFile a = ReadWav(full), b = ReadWav(half);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    ASSERT_GT(PeakOf(a.samples, 0, a.samples.size()), 8000);
    int32_t worst = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        worst = std::max(worst, std::abs(a.samples[i] - 2 * b.samples[i]));
    EXPECT_LE(worst, 2) << "half gain is not half the samples";
}

// Played blocks on the sound device, as the callback sees them.
struct PlayedAudio {
    std::mutex lock;
    std::vector<int16_t> samples;
    std::vector<int32_t> rates; // the rate of each block
};
PlayedAudio *Played = nullptr;

void CollectPlayedBlock(const void *block, const int32_t *, const int32_t *, const int32_t *rate,
                        const int32_t *size) {
    std::lock_guard lock(Played->lock);
    const int16_t *samples = static_cast<const int16_t *>(block);
    Played->samples.insert(Played->samples.end(), samples, samples + *size / 2);
    Played->rates.push_back(*rate);
}

TEST_F(EncodedPlayback, AGainChangeWhilePlayingTakesEffectAtAFrameBoundary) {
    if (!MakeSoxWav(folder_.File("tone.wav"), 3.0, 44100, 2, "sine 440 sine 660 vol 0.5") ||
        !Encode(folder_.File("tone.wav"), folder_.File("tone.mp3"), "-b 192 -t"))
        GTEST_SKIP() << "sox or lame is missing";
    const std::string reference = folder_.File("reference.wav");
    ASSERT_TRUE(ConvertToWav(folder_.File("tone.mp3"), reference));
    const WavFile full = ReadWav(reference);

    PlayedAudio played;
    Played = &played;
    MPEG_SetCallback(0, 1, CollectPlayedBlock);
    MPEG_SetAudioBuffersize(4096);
    const std::string tone = folder_.File("tone.mp3"); // the engine keeps the pointer
    MPEG_SetInputFilename(tone.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_MAPPER);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    MPEG_SetScaleFactor(16384);
    ASSERT_TRUE(WaitForEndOfStream(20000));
    MPEG_Stop();
    MPEG_Close();
    MPEG_SetCallback(0, 0, nullptr);

    std::lock_guard lock(played.lock);
    const std::vector<int16_t> &heard = played.samples;
    ASSERT_GE(heard.size(), full.samples.size() / 2);
    // Frame by frame, what was heard is either the reference or the reference halved; never a
    // frame of both. The first frames may differ a little: the synthesis keeps its history
    // from the conversion before.
    const size_t frame = static_cast<size_t>(kFrameSamples) * 2;
    const size_t frames = std::min(heard.size(), full.samples.size()) / frame;
    std::string sequence;
    for (size_t f = 2; f < frames; ++f) {
        int32_t asFull = 0, asHalf = 0;
        for (size_t i = f * frame; i < (f + 1) * frame; ++i) {
            asFull = std::max(asFull, std::abs(heard[i] - full.samples[i]));
            asHalf = std::max(asHalf, std::abs(full.samples[i] - 2 * heard[i]));
        }
        sequence += asFull <= 2 ? 'F' : asHalf <= 3 ? 'H' : '?';
    }
    const size_t firstHalf = sequence.find('H');
    ASSERT_NE(firstHalf, std::string::npos) << "the gain change was never heard: " << sequence;
    EXPECT_EQ(sequence.find('?'), std::string::npos) << "a frame mixes both gains: " << sequence;
    EXPECT_GT(firstHalf, 0u) << sequence;
    EXPECT_EQ(sequence.find('F', firstHalf), std::string::npos) << sequence;
}

// Parts of a tone encoded by lame at the given rates, without an information frame (whose
// frame count would end the joined stream after its first part), each also converted alone,
// and the stream of all of them joined. The part at 22.05 kHz is MPEG-2 (576 samples a frame).
struct RateChangeStream {
    std::string joined;
    std::vector<WavFile> parts; // each part converted alone
    bool made = false;
};

RateChangeStream MakeRateChangeStream(const TempFolder &folder, const std::vector<int32_t> &rates,
                                      double seconds) {
    RateChangeStream stream;
    stream.joined = folder.File("joined.mp3");
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < rates.size(); ++i) {
        const std::string name = folder.File("part" + std::to_string(i + 1));
        if (!MakeSoxWav(name + ".wav", seconds, rates[i], 2, "sine " + std::to_string(440 + 220 * i)) ||
            !Encode(name + ".wav", name + ".mp3", rates[i] < 32000 ? "-b 64 -t" : "-b 128 -t"))
            return stream;
        joined = Joined(joined, ReadBytes(name + ".mp3"));
        EXPECT_TRUE(ConvertToWav(name + ".mp3", name + "-alone.wav"));
        stream.parts.push_back(ReadWav(name + "-alone.wav"));
    }
    WriteBytes(stream.joined, joined);
    stream.made = true;
    return stream;
}

// A whole WAV file holding one part of a rate-change stream: its rate, every one of its
// samples, and sizes that match. The first frame may differ a little: the synthesis keeps its
// history across a change, and from the conversion before.
void ExpectHoldsPart(const std::string &path, const WavFile &part) {
    SCOPED_TRACE(path);
    const WavFile wav = ReadWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, part.rate);
    EXPECT_EQ(wav.channels, part.channels);
    EXPECT_EQ(wav.dataSize, wav.samples.size() * 2);
    EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
    ASSERT_EQ(wav.Frames(), part.Frames());
    const size_t skip = static_cast<size_t>(kFrameSamples) * 2;
    ASSERT_GT(wav.samples.size(), skip);
    const auto differ = std::mismatch(wav.samples.begin() + static_cast<long>(skip), wav.samples.end(),
                                      part.samples.begin() + static_cast<long>(skip));
    EXPECT_EQ(differ.first, wav.samples.end())
        << "differs from the part alone from sample " << (differ.first - wav.samples.begin()) / 2;
}

bool Exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

TEST_F(EncodedPlayback, ASamplingRateChangeReopensTheDeviceAtTheNewRate) {
    const RateChangeStream stream = MakeRateChangeStream(folder_, {44100, 22050}, 1.0);
    if (!stream.made) GTEST_SKIP() << "sox or lame is missing";

    // On the device: the blocks change from the first rate to the second. A short queue, so
    // that blocks of the first part are reported while it plays.
    PlayedAudio played;
    Played = &played;
    MPEG_SetCallback(0, 1, CollectPlayedBlock);
    MPEG_SetAudioBuffersize(4096);
    MPEG_SetAudioBuffers(2);
    MPEG_SetOutputMode(Q2_OP_WAVE_MAPPER);
    MPEG_SetInputFilename(stream.joined.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    EXPECT_EQ(MPEG_GetFrequency(), 44100);
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitForEndOfStream(20000));
    EXPECT_EQ(MPEG_GetFrequency(), 22050);
    MPEG_Stop();
    MPEG_Close();
    MPEG_SetCallback(0, 0, nullptr);
    std::lock_guard lock(played.lock);
    ASSERT_FALSE(played.rates.empty());
    EXPECT_EQ(played.rates.front(), 44100);
    EXPECT_EQ(played.rates.back(), 22050);
}

TEST_F(EncodedPlayback, ASamplingRateChangeGoesOnInANumberedWavFileAndLosesNothing) {
    const RateChangeStream stream = MakeRateChangeStream(folder_, {44100, 22050}, 1.0);
    if (!stream.made) GTEST_SKIP() << "sox or lame is missing";
    const std::string wav = folder_.File("joined.wav");
    const std::string second = folder_.File("joined (2).wav"), third = folder_.File("joined (3).wav");

    MPEG_SetInputFilename(stream.joined.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitForEndOfStream(20000));
    ASSERT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_LastError(), 0);
    EXPECT_STREQ(MPEG_GetWAVFilename(), wav.c_str()) << "the caller's setting changed";
    ExpectHoldsPart(wav, stream.parts[0]);
    ExpectHoldsPart(second, stream.parts[1]);
    EXPECT_FALSE(Exists(third));

    // Played again: the same two files are made anew, and no third.
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitForEndOfStream(20000));
    ASSERT_EQ(MPEG_Stop(), 0);
    MPEG_Close();
    ExpectHoldsPart(wav, stream.parts[0]);
    ExpectHoldsPart(second, stream.parts[1]);
    EXPECT_FALSE(Exists(third));
}

TEST_F(EncodedPlayback, EachRateChangeGoesToTheFileOfItsNumberWhateverHadThatName) {
    const RateChangeStream stream = MakeRateChangeStream(folder_, {44100, 22050, 48000}, 0.6);
    if (!stream.made) GTEST_SKIP() << "sox or lame is missing";
    // Files of an earlier conversion of another stream, where the second and third parts go.
    const std::string second = folder_.File("joined (2).wav"), third = folder_.File("joined (3).wav");
    WriteBytes(second, {'o', 'l', 'd'});
    WriteBytes(third, {'o', 'l', 'd'});

    const std::string wav = folder_.File("joined.wav");
    int32_t code = -1;
    ASSERT_TRUE(ConvertToWav(stream.joined, wav, &code));
    EXPECT_EQ(code, 0);
    ExpectHoldsPart(wav, stream.parts[0]);
    ExpectHoldsPart(second, stream.parts[1]);
    ExpectHoldsPart(third, stream.parts[2]);
    EXPECT_FALSE(Exists(folder_.File("joined (4).wav")));
}

TEST_F(EncodedPlayback, ANumberedFileThatCannotBeMadeEndsTheThreadWithCode1) {
    const RateChangeStream stream = MakeRateChangeStream(folder_, {44100, 22050}, 1.0);
    if (!stream.made) GTEST_SKIP() << "sox or lame is missing";
    // The longest name a folder takes: with " (2)" added it is too long to be made.
    const std::string wav = folder_.File(std::string(NAME_MAX - 4, 'w') + ".wav");
    MPEG_SetInputFilename(stream.joined.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);
    MPEG_LastError();
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitForEndOfStream(20000)) << "the thread did not end after the output failed";
    EXPECT_EQ(MPEG_LastError(), Q2_ERR_OUTPUT);
    EXPECT_EQ(MPEG_Stop(), 0);
    MPEG_Close();
    // What was converted before the change is kept, whole.
    ExpectHoldsPart(wav, stream.parts[0]);
}

TEST_F(EncodedPlayback, ASeekAcrossARateChangeRecreatesTheOutput) {
    const std::string first = folder_.File("first.wav"), second = folder_.File("second.wav");
    if (!MakeSoxWav(first, 2.0, 44100, 2, "sine 440") || !MakeSoxWav(second, 2.0, 48000, 2, "sine 880") ||
        !Encode(first, folder_.File("first.mp3"), "-b 128 -t") ||
        !Encode(second, folder_.File("second.mp3"), "-b 128 -t"))
        GTEST_SKIP() << "sox or lame is missing";
    const std::string joined = folder_.File("joined.mp3");
    WriteBytes(joined, Joined(ReadBytes(folder_.File("first.mp3")), ReadBytes(folder_.File("second.mp3"))));

    PlayedAudio played;
    Played = &played;
    MPEG_SetCallback(0, 1, CollectPlayedBlock);
    MPEG_SetAudioBuffersize(4096);
    MPEG_SetAudioBuffers(2);
    MPEG_SetInputFilename(joined.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    // Straight into the second part: the frame the seek reads is the first at the new rate.
    ASSERT_TRUE(MPEG_Seek(3000));
    ASSERT_TRUE(WaitForEndOfStream(20000));
    EXPECT_EQ(MPEG_GetFrequency(), 48000);
    MPEG_Stop();
    MPEG_Close();
    MPEG_SetCallback(0, 0, nullptr);
    std::lock_guard lock(played.lock);
    ASSERT_FALSE(played.rates.empty());
    EXPECT_EQ(played.rates.back(), 48000);
}

// A pause that lands while the thread changes the device over to a new sampling rate: the
// thread has read the first frame at the new rate and waits for the queued audio of the former
// rate to play before it opens the device again.
struct PauseAtRateChangeCase {
    const char *name;
    int32_t delayMs; // after the thread has reached the change
    bool resume;     // resume, else stop
};

class PauseAtRateChange : public EncodedPlayback,
                          public testing::WithParamInterface<PauseAtRateChangeCase> {};

// Blocks of the default size that `wav`'s samples fill, the last one partly.
size_t BlocksOf(const WavFile &wav) {
    const int64_t bytes = wav.Frames() * wav.channels * 2;
    return static_cast<size_t>((bytes + 16383) / 16384);
}

TEST_P(PauseAtRateChange, PlaybackGoesOnAfterAResumeAndAStopEndsIt) {
    const PauseAtRateChangeCase &c = GetParam();
    const RateChangeStream stream = MakeRateChangeStream(folder_, {44100, 22050}, 1.0);
    if (!stream.made) GTEST_SKIP() << "sox or lame is missing";
    PlayedAudio played;
    Played = &played;
    MPEG_SetCallback(0, 1, CollectPlayedBlock);
    MPEG_SetOutputMode(Q2_OP_WAVE_MAPPER);
    MPEG_SetInputFilename(stream.joined.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (MPEG_GetFrequency() != 22050 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(MPEG_GetFrequency(), 22050) << "the thread never reached the change";
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
    ASSERT_TRUE(MPEG_Pause());
    const auto playedCount = [&played] {
        std::lock_guard lock(played.lock);
        return played.rates.size();
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t whenPaused = playedCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(playedCount(), whenPaused) << "audio played on while paused";

    if (c.resume) {
        ASSERT_TRUE(MPEG_Resume());
        const bool ended = WaitForEndOfStream(10000);
        const auto stopStart = Clock::now();
        EXPECT_EQ(MPEG_Stop(), 0);
        EXPECT_LT(Clock::now() - stopStart, std::chrono::seconds(2));
        ASSERT_TRUE(ended) << "playback did not go on after the resume";
        EXPECT_EQ(MPEG_LastError(), 0);
        // Every block of both parts was played, the last partly filled one of each included.
        std::lock_guard lock(played.lock);
        const std::vector<int32_t> &rates = played.rates;
        EXPECT_EQ(static_cast<size_t>(std::count(rates.begin(), rates.end(), 44100)),
                  BlocksOf(stream.parts[0]));
        EXPECT_EQ(static_cast<size_t>(std::count(rates.begin(), rates.end(), 22050)),
                  BlocksOf(stream.parts[1]));
    } else {
        const auto stopStart = Clock::now();
        EXPECT_EQ(MPEG_Stop(), 0);
        EXPECT_LT(Clock::now() - stopStart, std::chrono::seconds(1)) << "the stop waited for the device";
        EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
        // A new play starts from the first frame, at its rate, and is not paused.
        {
            std::lock_guard lock(played.lock);
            played.rates.clear();
        }
        ASSERT_EQ(MPEG_Play(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_PLAYING);
        EXPECT_EQ(MPEG_Stop(), 0);
        std::lock_guard lock(played.lock);
        ASSERT_FALSE(played.rates.empty()) << "nothing played after the stop";
        EXPECT_EQ(played.rates.front(), 44100);
    }
    MPEG_Close();
    MPEG_SetCallback(0, 0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Transport, PauseAtRateChange,
                         testing::Values(PauseAtRateChangeCase{"AtOnceThenResume", 0, true},
                                         PauseAtRateChangeCase{"LaterThenResume", 300, true},
                                         PauseAtRateChangeCase{"AtOnceThenStop", 0, false},
                                         PauseAtRateChangeCase{"LaterThenStop", 300, false}),
                         [](const testing::TestParamInfo<PauseAtRateChangeCase> &info) {
                             return std::string(info.param.name);
                         });

// Polls the sub-band snapshot while `mp3` plays on the device; the largest magnitude seen.
float LargestSubbandFloat(const std::string &mp3) {
    MPEG_SetInputFilename(mp3.c_str());
    EXPECT_EQ(MPEG_Open(), 0);
    EXPECT_EQ(MPEG_Play(), 0);
    float largest = 0.0f;
    for (int poll = 0; poll < 40 && !MPEG_GetEndOfStream(); ++poll) {
        for (int index = 0; index < 18; ++index)
            largest = std::max(largest, std::fabs(MPEG_GetSubbandFloats(index)));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    MPEG_Stop();
    MPEG_Close();
    return largest;
}

TEST_F(EncodedPlayback, OnlyLayerIIIFillsTheSubbandSnapshot) {
    const std::string tone = folder_.File("tone.wav");
    const std::string layer2 = folder_.File("tone.mp2"), layer3 = folder_.File("tone.mp3");
    if (!MakeSoxWav(tone, 1.0, 44100, 2, "sine 300 vol 0.5") || !HaveTool("twolame") ||
        RunQuietly("twolame --quiet -b 192 " + Quoted(tone) + " " + Quoted(layer2)) != 0 ||
        !Encode(tone, layer3, "-b 128"))
        GTEST_SKIP() << "sox, lame or twolame is missing";
    // Whatever played before: every stream starts with a clear snapshot, and Layer II leaves
    // it so, also right after a Layer III stream.
    EXPECT_GT(LargestSubbandFloat(layer3), 0.0f);
    EXPECT_EQ(LargestSubbandFloat(layer2), 0.0f);
    EXPECT_GT(LargestSubbandFloat(layer3), 0.0f);
    EXPECT_EQ(LargestSubbandFloat(layer2), 0.0f);
}

TEST_F(EncodedPlayback, TheCrcWordIsSkippedAndAWrongOneChangesNothing) {
    if (!MakeNoise("crc", 1.5, 44100, 2, "-b 128 -p -t")) GTEST_SKIP() << "sox or lame is missing";
    std::vector<uint8_t> bytes = ReadBytes(mp3_);
    // Every frame's CRC word (right after its header) made wrong.
    int32_t damaged = 0;
    for (size_t at = 0; at + 6 <= bytes.size();) {
        const uint32_t header =
            static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        ASSERT_EQ(header & 0xFFFF0000u, 0xFFFA0000u) << "not a protected MPEG-1 Layer III frame at " << at;
        bytes[at + 4] ^= 0x5A;
        bytes[at + 5] ^= 0xA5;
        ++damaged;
        at += static_cast<size_t>(Layer3FrameLength(header));
    }
    ASSERT_GT(damaged, 50);
    const std::string wrong = folder_.File("wrong-crc.mp3");
    WriteBytes(wrong, bytes);

    const std::string right = folder_.File("right.wav"), damagedWav = folder_.File("wrong.wav");
    ASSERT_TRUE(ConvertToWav(mp3_, right));
    ASSERT_TRUE(ConvertToWav(wrong, damagedWav));
    const WavFile a = ReadWav(right), b = ReadWav(damagedWav);
    // Equal from the first sample: the second conversion holds nothing of the first.
    ASSERT_EQ(a.samples.size(), b.samples.size());
    EXPECT_TRUE(a.samples == b.samples);
    // And the stream decodes as the noise it was made from.
    EXPECT_EQ(BestLag(ReadWav(source_), a, 1800), 576 + 529);
}

TEST_F(EncodedPlayback, SeekingMovesThePosition) {
    if (!MakeNoise("seek", 12.0, 44100, 2, "-V 4")) GTEST_SKIP() << "sox or lame is missing";
    MPEG_SetInputFilename(mp3_.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    const int32_t length = MPEG_GetLength();
    EXPECT_NEAR(length, 12000, 60);
    ASSERT_EQ(MPEG_Play(), 0);
    for (int32_t target : {6000, 2000, 10500, 300}) {
        ASSERT_TRUE(MPEG_Seek(target)) << target;
        // The thread may refill the emptied device queue (about 0.3 s) before we look.
        const int32_t position = MPEG_GetPosition();
        EXPECT_GE(position, target - 30) << target;
        EXPECT_LE(position, target + 400) << target;
    }
    EXPECT_FALSE(MPEG_Seek(length + 1000));
    EXPECT_FALSE(MPEG_Seek(5));
    EXPECT_EQ(MPEG_Stop(), 0);
}

} // namespace
