// q2wav as a user runs it: good files, a missing one, a broken one, clashing names, several
// workers at once; the exit code, the per-file lines and the WAV files it leaves.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <random>
#include <string>

#include "engine_test_support.h"

namespace {

using namespace q2test;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const std::string &path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

ToolRun RunQ2wav(const TempFolder &folder, const std::string &arguments) {
    ToolRun run;
    const std::string out = folder.File("stdout.txt"), err = folder.File("stderr.txt");
    const int status = std::system(
        (std::string(Q2WAV_PATH) + " " + arguments + " >" + Quoted(out) + " 2>" + Quoted(err)).c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

size_t Lines(const std::string &text) {
    size_t count = 0;
    for (char c : text)
        count += c == '\n';
    return count;
}

class Q2wav : public testing::Test {
protected:
    std::string Silent(const std::string &name, int32_t frames) {
        const std::string path = folder_.File(name);
        WriteBytes(path, SilentFrames(kLayer3JointStereo128k, frames));
        return path;
    }
    TempFolder folder_;
};

TEST_F(Q2wav, ConvertsAFileBesideItAndReportsItsSampleCount) {
    const std::string input = Silent("song.mp3", 30);
    const ToolRun run = RunQ2wav(folder_, Quoted(input));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const WavFile wav = ReadWav(folder_.File("song.wav"));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.Frames(), 30 * 1152);
    EXPECT_NE(run.out.find("34560 samples"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no encoder delay tag"), std::string::npos) << run.out;
    EXPECT_EQ(Lines(run.out), 1u);
}

TEST_F(Q2wav, SaysWhenTheOutputIsTrimmedByTheEncoderTag) {
    const std::string source = folder_.File("source.wav"), mp3 = folder_.File("tagged.mp3");
    if (!MakeSoxWav(source, 1.25, 44100, 2, "sine 500") || !Encode(source, mp3, "-b 128"))
        GTEST_SKIP() << "sox or lame is missing";
    const ToolRun run = RunQ2wav(folder_, "-o " + Quoted(folder_.Path()) + " " + Quoted(mp3));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("55125 samples"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sample-exact"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("encoder delay 576"), std::string::npos) << run.out;
}

TEST_F(Q2wav, AMissingFileFailsWithTheEngineTextAndTheOthersStillConvert) {
    const std::string good = Silent("good.mp3", 10);
    const ToolRun run = RunQ2wav(folder_, Quoted(folder_.File("missing.mp3")) + " " + Quoted(good));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("missing.mp3"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Stream failure!"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(folder_.File("missing.wav")));
    EXPECT_EQ(ReadWav(folder_.File("good.wav")).Frames(), 10 * 1152);
}

TEST_F(Q2wav, ABrokenFileFailsWithoutLeavingAWavFile) {
    // Bytes without a single frame header (no 0xFF at all), and a file cut inside its first frame.
    std::vector<uint8_t> noise(100000);
    std::mt19937 random(7);
    for (auto &byte : noise)
        byte = static_cast<uint8_t>(random() % 255);
    WriteBytes(folder_.File("noise.mp3"), noise);
    std::vector<uint8_t> cut = SilentFrames(kLayer3JointStereo128k, 1);
    cut.resize(3);
    WriteBytes(folder_.File("cut.mp3"), cut);
    const ToolRun run = RunQ2wav(folder_, "-j 2 " + Quoted(folder_.File("noise.mp3")) + " " +
                                              Quoted(folder_.File("cut.mp3")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("noise.mp3"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cut.mp3"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(folder_.File("noise.wav")));
    EXPECT_FALSE(Exists(folder_.File("cut.wav")));
}

TEST_F(Q2wav, ADamagedButPlayableFileConverts) {
    // Junk in front of the frames and a truncated last frame.
    std::vector<uint8_t> bytes(3000, 0x55);
    const std::vector<uint8_t> frames = SilentFrames(kLayer3JointStereo128k, 20);
    bytes.insert(bytes.end(), frames.begin(), frames.end() - 100);
    WriteBytes(folder_.File("damaged.mp3"), bytes);
    const ToolRun run = RunQ2wav(folder_, Quoted(folder_.File("damaged.mp3")));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWav(folder_.File("damaged.wav")).Frames(), 20 * 1152);
}

TEST_F(Q2wav, SeveralWorkersConvertEveryFile) {
    std::string arguments = "-j 3 -o " + Quoted(folder_.Path() + "/out");
    ASSERT_EQ(mkdir(folder_.File("out").c_str(), 0755), 0);
    for (int i = 0; i < 7; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%d.mp3", i);
        arguments += ' ';
        arguments += Quoted(Silent(name, 10 + i));
    }
    const ToolRun run = RunQ2wav(folder_, arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 7u) << run.out;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ReadWav(folder_.File("out/f" + std::to_string(i) + ".wav")).Frames(), (10 + i) * 1152) << i;
}

TEST_F(Q2wav, NeverWritesOverItsInputOrTwiceToOneName) {
    // An input named .wav would be its own output; two inputs of one base name share an output.
    const std::string input = Silent("clip.wav", 5);
    const std::vector<uint8_t> before = ReadBytes(input);
    ASSERT_EQ(mkdir(folder_.File("other").c_str(), 0755), 0);
    const std::string first = Silent("twin.mp3", 5);
    const std::string second = folder_.File("other/twin.mp2");
    WriteBytes(second, SilentFrames(kLayer3JointStereo128k, 6));
    const ToolRun run = RunQ2wav(folder_, "-j 1 " + Quoted(input) + " " + Quoted(first) + " " +
                                              Quoted(second) + " -o " + Quoted(folder_.Path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadBytes(input), before) << "the input was overwritten";
    EXPECT_NE(run.err.find("replace the input"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("same name"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWav(folder_.File("twin.wav")).Frames(), 5 * 1152);
}

TEST_F(Q2wav, AnInterruptedConversionLeavesNoHalfWrittenFile) {
    // Long enough (about 17 minutes of audio) to be still converting when the signal comes.
    const std::string input = Silent("long.mp3", 40000);
    const std::string output = folder_.File("long.wav");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(Q2WAV_PATH, "q2wav", "-j", "1", input.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    for (int wait = 0; wait < 200 && !Exists(output); ++wait)
        usleep(5000);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(Exists(output));
}

TEST_F(Q2wav, WhatStandsInTheWayOfTheWavFileIsLeftAlone) {
    const std::string input = Silent("song.mp3", 5);
    ASSERT_EQ(mkdir(folder_.File("song.wav").c_str(), 0755), 0);
    const ToolRun run = RunQ2wav(folder_, Quoted(input));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot create"), std::string::npos) << run.err;
    struct stat info;
    ASSERT_EQ(stat(folder_.File("song.wav").c_str(), &info), 0) << "the folder in the way was removed";
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(Q2wav, BadUsageExitsWith2) {
    EXPECT_EQ(RunQ2wav(folder_, "").exitCode, 2);
    EXPECT_EQ(RunQ2wav(folder_, "-j 0 x.mp3").exitCode, 2);
    EXPECT_EQ(RunQ2wav(folder_, "-o " + Quoted(folder_.File("nowhere")) + " x.mp3").exitCode, 2);
}

} // namespace
