// SPDX-License-Identifier: MIT
// The WAV file sink (output mode 2), the PCM block and the modes that take nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstring>

#include "output/output_sink.h"
#include "output/pcm_buffer.h"
#include "output/riff_wave_writer.h"
#include "output_test_support.h"

namespace q2::test {
namespace {

class WavOutputTest : public OutputTest {
protected:
    // The names in the test's folder, hidden ones included.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder_.File("")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<OutputSink> CreateWavSink(int32_t channels = 2, int32_t rate = 44100, int32_t bits = 16) {
        name_ = folder_.File("out.wav");
        SetOutput(context_, Q2_OP_WAVE_FILE);
        context_.WavFilename = name_.c_str();
        context_.OutputChannels = channels;
        context_.OutputRate = rate;
        context_.BitsPerSample = bits;
        return OutputSink::Create(context_);
    }

    TempFolder folder_;
    EngineContext context_;
    std::string name_;
};

struct FormatCase {
    int32_t Channels, Rate, Bits;
    uint32_t BytesPerSecond, BlockAlign;
};

TEST_F(WavOutputTest, HeaderFieldsAndSizesAfterClose) {
    const FormatCase cases[] = {
        {2, 44100, 16, 176400, 4},
        {1, 22050, 16, 44100, 2},
        {2, 48000, 8, 96000, 2},
        {1, 11025, 8, 11025, 1},
    };
    for (const FormatCase &format : cases) {
        SCOPED_TRACE(testing::Message() << format.Channels << " ch " << format.Rate << " Hz " << format.Bits);
        auto sink = CreateWavSink(format.Channels, format.Rate, format.Bits);
        ASSERT_NE(sink, nullptr);
        const auto first = Pattern(1000, 1), second = Pattern(3000, 2);
        EXPECT_EQ(sink->Write(first.data(), 1000), 1000);
        EXPECT_EQ(sink->Write(second.data(), 3000), 3000);
        ASSERT_TRUE(sink->Close());

        const auto file = ReadWholeFile(name_);
        ASSERT_EQ(file.size(), 46u + 4000u);
        EXPECT_EQ(Tag(file, 0), "RIFF");
        EXPECT_EQ(Le32(file, 4), file.size() - 8);
        EXPECT_EQ(Tag(file, 8), "WAVE");
        EXPECT_EQ(Tag(file, 12), "fmt ");
        EXPECT_EQ(Le32(file, 16), 18u);
        EXPECT_EQ(Le16(file, 20), 1u);
        EXPECT_EQ(Le16(file, 22), static_cast<uint32_t>(format.Channels));
        EXPECT_EQ(Le32(file, 24), static_cast<uint32_t>(format.Rate));
        EXPECT_EQ(Le32(file, 28), format.BytesPerSecond);
        EXPECT_EQ(Le16(file, 32), format.BlockAlign);
        EXPECT_EQ(Le16(file, 34), static_cast<uint32_t>(format.Bits));
        EXPECT_EQ(Le16(file, 36), 0u);
        EXPECT_EQ(Tag(file, 38), "data");
        EXPECT_EQ(Le32(file, 42), 4000u);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), file.begin() + 46));
        EXPECT_TRUE(std::equal(second.begin(), second.end(), file.begin() + 1046));
        EXPECT_EQ(LastError.load(), 0);
    }
}

// Until the file is finished it exists only under its temporary name, with both sizes 0; the
// target name appears when it is complete.
TEST_F(WavOutputTest, TheFileIsWrittenUnderATemporaryNameUntilFinished) {
    name_ = folder_.File("out.wav");
    auto writer = RiffWaveWriter::Create(name_.c_str(), PcmFormat{});
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->TemporaryPath(), folder_.File(".out.wav." + std::to_string(getpid()) + ".part"));
    const auto block = Pattern(70000, 3); // more than the writer buffers
    ASSERT_TRUE(writer->Append(block.data(), block.size()));
    EXPECT_FALSE(Exists(name_));
    const auto before = ReadWholeFile(writer->TemporaryPath());
    ASSERT_GE(before.size(), 46u);
    EXPECT_EQ(Le32(before, 4), 0u);
    EXPECT_EQ(Le32(before, 42), 0u);
    const std::string temporary = writer->TemporaryPath();
    ASSERT_TRUE(writer->Finish());
    EXPECT_FALSE(Exists(temporary));
    EXPECT_EQ(Le32(ReadWholeFile(name_), 42), 70000u);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.wav"});
}

// Another process forked after Create writes its share of the data into the writer's own
// file at an offset (a long track written in pieces): through the descriptor, never by the
// temporary's name, so a link put at that name in the meantime leads nowhere.
TEST_F(WavOutputTest, DataWrittenAtAnOffsetGoesIntoTheWritersOwnFile) {
    name_ = folder_.File("out.wav");
    auto writer = RiffWaveWriter::Create(name_.c_str(), PcmFormat{});
    ASSERT_NE(writer, nullptr);
    const auto first = Pattern(1000, 3);
    const auto beyond = Pattern(600, 7);
    ASSERT_TRUE(writer->Append(first.data(), first.size()));

    const std::string temporary = writer->TemporaryPath();
    const std::string moved = folder_.File("moved.part");
    const std::string victim = folder_.File("victim.wav");
    const std::vector<uint8_t> victimBytes(4096, 'v');
    WriteWholeFile(victim, victimBytes);
    ASSERT_EQ(std::rename(temporary.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), temporary.c_str()), 0);
    ASSERT_TRUE(writer->WriteAt(46 + first.size(), beyond.data(), beyond.size()));
    EXPECT_EQ(ReadWholeFile(victim), victimBytes);
    ASSERT_EQ(unlink(temporary.c_str()), 0);
    ASSERT_EQ(std::rename(moved.c_str(), temporary.c_str()), 0);

    ASSERT_TRUE(writer->CountWrittenBeyond(beyond.size()));
    ASSERT_TRUE(writer->Finish());
    const auto file = ReadWholeFile(name_);
    ASSERT_EQ(file.size(), 46 + first.size() + beyond.size());
    EXPECT_EQ(Le32(file, 42), first.size() + beyond.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), file.begin() + 46));
    EXPECT_TRUE(std::equal(beyond.begin(), beyond.end(), file.begin() + 46 + first.size()));
}

// Two files for one name at once (a second writer in the same process) never share a
// temporary file: the second takes the next free temporary name.
TEST_F(WavOutputTest, ATemporaryNameInUseIsNeverShared) {
    name_ = folder_.File("out.wav");
    const std::string pid = std::to_string(getpid());
    WriteWholeFile(folder_.File(".out.wav." + pid + ".part"), {'x'}); // left by a process long gone
    auto first = RiffWaveWriter::Create(name_.c_str(), PcmFormat{});
    auto second = RiffWaveWriter::Create(name_.c_str(), PcmFormat{});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->TemporaryPath(), folder_.File(".out.wav." + pid + "-2.part"));
    EXPECT_EQ(second->TemporaryPath(), folder_.File(".out.wav." + pid + "-3.part"));
    EXPECT_EQ(ReadWholeFile(folder_.File(".out.wav." + pid + ".part")), std::vector<uint8_t>{'x'});
}

TEST(TemporaryWaveName, BesideTheTargetAndWithinTheLongestName) {
    const struct {
        const char *path;
        long pid;
        int attempt;
        size_t nameMax;
        const char *expected;
    } cases[] = {
        {"/music/song.wav", 42, 1, 255, "/music/.song.wav.42.part"},
        {"/music/song.wav", 42, 3, 255, "/music/.song.wav.42-3.part"},
        {"song.wav", 7, 1, 255, ".song.wav.7.part"},
        {"/a.b/c", 1, 1, 255, "/a.b/.c.1.part"},
        {"/x/abcdefghij.wav", 42, 1, 16, "/x/.abcdefg.42.part"}, // cut to 16 bytes
        {"/x/abcdefghij.wav", 42, 2, 16, "/x/.abcde.42-2.part"},
        // Cut before a character of two or three bytes, never inside it.
        {"/x/ab\u00e9.wav", 42, 1, 12, "/x/.ab.42.part"},
        {"/x/\u6b4c\u66f2.wav", 42, 1, 14, "/x/.\u6b4c.42.part"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TemporaryWaveName(c.path, c.pid, c.attempt, c.nameMax), c.expected) << c.path;
    }
}

TEST_F(WavOutputTest, SinkDroppedWithoutCloseStillLeavesAValidFile) {
    auto sink = CreateWavSink();
    ASSERT_NE(sink, nullptr);
    const auto block = Pattern(2048, 9);
    ASSERT_EQ(sink->Write(block.data(), 2048), 2048);
    sink.reset();
    const auto file = ReadWholeFile(name_);
    ASSERT_EQ(file.size(), 46u + 2048u);
    EXPECT_EQ(Le32(file, 4), file.size() - 8);
    EXPECT_EQ(Le32(file, 42), 2048u);
}

TEST_F(WavOutputTest, OddDataLengthIsFollowedByPadByte) {
    auto sink = CreateWavSink(1, 8000, 8);
    ASSERT_NE(sink, nullptr);
    const auto block = Pattern(1001, 4);
    ASSERT_EQ(sink->Write(block.data(), 1001), 1001);
    ASSERT_TRUE(sink->Close());
    const auto file = ReadWholeFile(name_);
    ASSERT_EQ(file.size(), 46u + 1001u + 1u);
    EXPECT_EQ(Le32(file, 42), 1001u);          // the data length leaves the pad out
    EXPECT_EQ(Le32(file, 4), file.size() - 8); // the RIFF size counts it
    EXPECT_EQ(file.back(), 0);
}

TEST_F(WavOutputTest, EmptyFileIsValid) {
    auto sink = CreateWavSink();
    ASSERT_NE(sink, nullptr);
    ASSERT_TRUE(sink->Close());
    const auto file = ReadWholeFile(name_);
    ASSERT_EQ(file.size(), 46u);
    EXPECT_EQ(Le32(file, 4), 38u);
    EXPECT_EQ(Le32(file, 42), 0u);
}

// More data than the writer buffers at once, in blocks of awkward sizes: every byte lands
// in order.
TEST_F(WavOutputTest, LongStreamLandsByteExact) {
    auto sink = CreateWavSink();
    ASSERT_NE(sink, nullptr);
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 80; ++i) {
        const auto block = Pattern(16384 - 128 * (i % 7), i);
        ASSERT_EQ(sink->Write(block.data(), static_cast<int32_t>(block.size())),
                  static_cast<int32_t>(block.size()));
        expected.insert(expected.end(), block.begin(), block.end());
    }
    ASSERT_TRUE(sink->Close());
    const auto file = ReadWholeFile(name_);
    ASSERT_EQ(file.size(), 46 + expected.size());
    EXPECT_EQ(Le32(file, 42), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 46));
}

TEST_F(WavOutputTest, SoxAcceptsTheFile) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    auto sink = CreateWavSink();
    ASSERT_NE(sink, nullptr);
    const auto block = Pattern(44100 * 4 / 10, 5); // 0.1 s
    ASSERT_EQ(sink->Write(block.data(), static_cast<int32_t>(block.size())),
              static_cast<int32_t>(block.size()));
    ASSERT_TRUE(sink->Close());

    const std::string command = "sox --i '" + name_ + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char line[256];
    while (fgets(line, sizeof line, pipe) != nullptr)
        report += line;
    ASSERT_EQ(pclose(pipe), 0) << report;
    EXPECT_NE(report.find("Channels       : 2"), std::string::npos) << report;
    EXPECT_NE(report.find("Sample Rate    : 44100"), std::string::npos) << report;
    EXPECT_NE(report.find("16-bit"), std::string::npos) << report;
    EXPECT_NE(report.find("4410 samples"), std::string::npos) << report;
}

TEST_F(WavOutputTest, FileThatCannotBeCreatedFailsWithError1) {
    const std::string missingFolder = folder_.File("no-such-folder/out.wav");
    const char *names[] = {missingFolder.c_str(), "", nullptr};
    for (const char *name : names) {
        SCOPED_TRACE(name == nullptr ? "(null)" : name);
        LastError.store(0);
        SetOutput(context_, Q2_OP_WAVE_FILE);
        context_.WavFilename = name;
        EXPECT_EQ(OutputSink::Create(context_), nullptr);
        EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    }
}

// What had the name stays as it was while the file is written, and is replaced when it is
// finished; a file that is given up leaves it for good.
TEST_F(WavOutputTest, AnExistingFileIsReplacedOnlyByAFinishedFile) {
    name_ = folder_.File("out.wav");
    const std::vector<uint8_t> earlier(100000, 'x');
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "discarded");
        WriteWholeFile(name_, earlier);
        auto sink = CreateWavSink();
        ASSERT_NE(sink, nullptr);
        const auto block = Pattern(4096, 3);
        ASSERT_EQ(sink->Write(block.data(), 4096), 4096);
        EXPECT_EQ(ReadWholeFile(name_), earlier);
        if (finish) {
            ASSERT_TRUE(sink->Close());
            EXPECT_EQ(ReadWholeFile(name_).size(), 46u + 4096u);
        } else {
            sink->Discard();
            EXPECT_EQ(ReadWholeFile(name_), earlier);
        }
        EXPECT_EQ(Names(), std::vector<std::string>{"out.wav"}) << "a temporary file was left";
        EXPECT_EQ(LastError.load(), 0);
    }
}

TEST_F(WavOutputTest, AFolderAtTheNameIsNotReplaced) {
    name_ = folder_.File("out.wav");
    ASSERT_EQ(mkdir(name_.c_str(), 0700), 0);
    const std::string withSlash = folder_.File("other/");
    for (const std::string &path : {name_, withSlash}) {
        SCOPED_TRACE(path);
        LastError.store(0);
        SetOutput(context_, Q2_OP_WAVE_FILE);
        context_.WavFilename = path.c_str();
        EXPECT_EQ(OutputSink::Create(context_), nullptr);
        EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"out.wav"});
}

// A file that can no longer grow (here a file size limit, as a full disk would do): the
// failing Write and Close record error 1, the sink says it failed, and the file of that name
// from before is left as it was.
TEST_F(WavOutputTest, WriteFailureIsReportedAndRecorded) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit limit = oldLimit;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    name_ = folder_.File("out.wav");
    const std::vector<uint8_t> earlier = Pattern(1000, 11);
    WriteWholeFile(name_, earlier);
    auto sink = CreateWavSink();
    ASSERT_NE(sink, nullptr);
    const auto block = Pattern(16384, 6);
    int32_t result = 0;
    for (int i = 0; i < 64 && result >= 0; ++i)
        result = sink->Write(block.data(), 16384);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(sink->Failed());
    EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    LastError.store(0);
    EXPECT_EQ(sink->Write(block.data(), 16384), -1); // stays failed
    EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    LastError.store(0);
    EXPECT_FALSE(sink->Close());
    EXPECT_EQ(LastError.load(), Q2_ERR_OUTPUT);
    // The earlier file is as it was, and the begun one is gone.
    EXPECT_EQ(ReadWholeFile(name_), earlier);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.wav"});

    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &previous, nullptr);
}

// RIFF sizes are 32 bits. The real limit for every format the engine writes, and a header
// at that limit whose sizes still fit.
TEST(WaveDataLimit, TheLargestWholeFileARiffSizeHolds) {
    for (const PcmFormat format :
         {PcmFormat{2, 44100, 16}, PcmFormat{1, 22050, 16}, PcmFormat{2, 48000, 8}, PcmFormat{1, 8000, 8}}) {
        EXPECT_EQ(WaveDataLimit(format), 4294967256u) << format.Channels << " ch " << format.BitsPerSample;
    }
    const auto header = BuildWaveHeader(PcmFormat{}, kMaxWaveDataBytes);
    const std::vector<uint8_t> bytes(header.begin(), header.end());
    EXPECT_EQ(Le32(bytes, 4), 4294967294u); // the file of 4,294,967,302 bytes, less 8
    EXPECT_EQ(Le32(bytes, 42), 4294967256u);
}

// With the limit lowered for the test: the data is cut at the limit (rounded to whole sample
// frames), what came after is dropped, and the file is finished and kept with sizes that fit.
TEST_F(WavOutputTest, DataBeyondTheSizeLimitIsCutAndTheFileKept) {
    struct LimitCase {
        uint32_t limit;
        int32_t channels, bits;
        uint32_t kept;
    };
    for (const LimitCase &c : {LimitCase{1000, 2, 16, 1000}, LimitCase{1003, 2, 16, 1000},
                               LimitCase{1001, 1, 8, 1001}, LimitCase{999, 1, 16, 998}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", " << c.channels << " ch " << c.bits);
        SetWaveDataLimitForTests(c.limit);
        auto sink = CreateWavSink(c.channels, 44100, c.bits);
        SetWaveDataLimitForTests(0);
        ASSERT_NE(sink, nullptr);
        const auto block = Pattern(600, 12);
        EXPECT_EQ(sink->Write(block.data(), 600), 600);
        EXPECT_FALSE(sink->LimitReached());
        EXPECT_EQ(sink->Write(block.data(), 600), 600); // taken as far as it fits
        EXPECT_TRUE(sink->LimitReached());
        EXPECT_EQ(sink->Write(block.data(), 600), 600); // dropped, not a failure
        EXPECT_FALSE(sink->Failed());
        ASSERT_TRUE(sink->Close());
        EXPECT_EQ(LastError.load(), 0);
        const auto file = ReadWholeFile(name_);
        ASSERT_EQ(file.size(), 46u + c.kept + (c.kept & 1));
        EXPECT_EQ(Le32(file, 4), file.size() - 8);
        EXPECT_EQ(Le32(file, 42), c.kept);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin() + 46));
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + (c.kept - 600), file.begin() + 646));
    }
}

TEST_F(WavOutputTest, DeviceOperationsDoNothingForAFile) {
    auto sink = CreateWavSink();
    ASSERT_NE(sink, nullptr);
    sink->Pause();
    EXPECT_FALSE(sink->Paused());
    const auto block = Pattern(512, 7);
    EXPECT_EQ(sink->Write(block.data(), 512), 512); // a file sink is never paused
    sink->Reset();
    sink->Drain();
    EXPECT_EQ(sink->LoadPercent(), 0);
    EXPECT_EQ(sink->QueuedCount(), 0);
    ASSERT_TRUE(sink->Close());
    EXPECT_EQ(Le32(ReadWholeFile(name_), 42), 512u);
}

TEST_F(OutputTest, OtherModesTakeNothing) {
    for (int32_t mode : {int32_t{Q2_OP_NONE}, int32_t{Q2_OP_CALLBACK}, int32_t{Q2_OP_DSOUND},
                         int32_t{Q2_OP_MIDAS}, 99, -1}) {
        SCOPED_TRACE(mode);
        EngineContext context;
        SetOutput(context, mode);
        auto sink = OutputSink::Create(context);
        ASSERT_NE(sink, nullptr);
        const auto block = Pattern(4096, 8);
        EXPECT_EQ(sink->Write(block.data(), 4096), -1);
        EXPECT_FALSE(sink->Failed()); // refusing is not a failure
        sink->Pause();
        sink->Restart();
        sink->Reset();
        sink->Drain();
        EXPECT_EQ(sink->LoadPercent(), 0);
        EXPECT_EQ(sink->QueuedCount(), 0);
        EXPECT_TRUE(sink->Close());
        EXPECT_EQ(LastError.load(), 0);
    }
}

TEST(PcmBlockSize, RoundsDownToWholeSynthesisSteps) {
    const struct {
        int32_t Requested, Expected;
    } cases[] = {{16384, 16384}, {16383, 16256}, {1000, 896}, {256, 256}, {129, 128},
                 {128, 128},     {127, 128},     {1, 128},    {-5, 128},  {INT32_MAX, INT32_MAX - 127}};
    for (const auto &c : cases) {
        EXPECT_EQ(PcmBlockSize(c.Requested), c.Expected) << c.Requested;
    }
}

// Fills the block in steps of every width the synthesis writes, as the decoder does, for
// sizes that are not whole steps: no step may reach past the block (the sanitizer build
// catches a stray byte), and every flushed block but the last is exactly full.
TEST_F(WavOutputTest, StepwiseFillNeverOverrunsTheBlock) {
    for (int32_t requested : {1000, 300, 130, 16384}) {
        for (int32_t step : {128, 64, 32, 16}) {
            SCOPED_TRACE(testing::Message() << requested << " bytes, steps of " << step);
            ASSERT_TRUE(AllocatePcmBuffer(requested));
            ASSERT_EQ(PcmBufferSize, PcmBlockSize(requested));
            auto sink = CreateWavSink();
            ASSERT_NE(sink, nullptr);
            const int32_t steps = 50;
            for (int32_t i = 0; i < steps; ++i) {
                ASSERT_LE(PcmFill + step, PcmBufferSize);
                std::memset(PcmBuffer + PcmFill, 1 + i % 200, static_cast<size_t>(step));
                PcmFill += step;
                if (PcmFill >= PcmBufferSize) {
                    EXPECT_EQ(FlushPcmBuffer(sink.get()), PcmBufferSize);
                }
            }
            FlushPcmBuffer(sink.get()); // the last, partly filled block
            EXPECT_EQ(PcmFill, 0);
            ASSERT_TRUE(sink->Close());
            const auto file = ReadWholeFile(name_);
            ASSERT_EQ(Le32(file, 42), static_cast<uint32_t>(steps * step));
            for (int32_t i = 0; i < steps; ++i)
                EXPECT_EQ(file[46 + i * step], 1 + i % 200);
            ReleasePcmBuffer();
        }
    }
}

TEST(PcmBuffer, AllocateAndRelease) {
    ASSERT_TRUE(AllocatePcmBuffer(16384));
    EXPECT_NE(PcmBuffer, nullptr);
    EXPECT_EQ(PcmBufferSize, 16384);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(PcmBuffer) % 64, 0u);
    PcmFill = 256;
    ASSERT_TRUE(AllocatePcmBuffer(8192)); // replaces the former block
    EXPECT_EQ(PcmBufferSize, 8192);
    EXPECT_EQ(PcmFill, 0);
    ReleasePcmBuffer();
    EXPECT_EQ(PcmBuffer, nullptr);
    EXPECT_EQ(PcmBufferSize, 0);
    ReleasePcmBuffer(); // twice is harmless
}

TEST(PcmBuffer, FlushWithoutSinkOrFillDoesNothingHarmful) {
    ASSERT_TRUE(AllocatePcmBuffer(4096));
    EXPECT_EQ(FlushPcmBuffer(nullptr), 0); // nothing filled
    PcmFill = 128;
    EXPECT_EQ(FlushPcmBuffer(nullptr), -1);
    EXPECT_EQ(PcmFill, 0);
    ReleasePcmBuffer();
}

} // namespace
} // namespace q2::test
