// SPDX-License-Identifier: MIT
// q2wav on a stream whose sampling rate changes: the audio after the change is in a numbered
// WAV file, which q2wav names on the file's line with its sample count and rate; a second run
// writes the same files, and a numbered name that is not free for the conversion stops it first.
#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine_test_support.h"
#include "tool_run.h"

namespace {

using namespace q2test;

size_t Lines(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

ToolRun RunQ2wav(const TempFolder &folder, const std::string &arguments) {
    return RunTool(folder, std::string(Q2WAV_PATH) + " " + arguments);
}

// The WAV files in a folder, by name.
std::vector<std::string> WavFiles(const std::string &folder) {
    std::vector<std::string> found;
    DIR *dir = opendir(folder.c_str());
    while (dir != nullptr) {
        const dirent *entry = readdir(dir);
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) found.push_back(name);
    }
    if (dir != nullptr) closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::string Facts(const WavFile &wav, const std::string &path) {
    return std::to_string(wav.Frames()) + " samples, " + std::to_string(wav.rate) + " Hz, 2 channels -> " +
           path;
}

class Q2wavRateChange : public testing::Test {
protected:
    // joined.mp3: a second at 44.1 kHz, then a second at 22.05 kHz (second.mp3).
    bool MakeJoined() {
        const std::string first = folder.File("first.wav"), second = folder.File("second.wav");
        if (!MakeSoxWav(first, 1.0, 44100, 2, "sine 440") || !MakeSoxWav(second, 1.0, 22050, 2, "sine 660") ||
            !Encode(first, folder.File("first.mp3"), "-b 128 -t") ||
            !Encode(second, folder.File("second.mp3"), "-b 64 -t"))
            return false;
        std::vector<uint8_t> bytes = ReadBytes(folder.File("first.mp3"));
        const std::vector<uint8_t> tail = ReadBytes(folder.File("second.mp3"));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        WriteBytes(joined, bytes);
        return true;
    }
    TempFolder folder;
    const std::string joined = folder.File("joined.mp3");
};

TEST_F(Q2wavRateChange, TheLineNamesTheNumberedFileAndASecondRunWritesTheSameFiles) {
    if (!MakeJoined()) GTEST_SKIP() << "sox or lame is missing";
    const std::string wav = folder.File("joined.wav");
    const std::string numbered2 = folder.File("joined (2).wav");
    // The source material of MakeJoined is WAV files too; only the converted ones are counted.
    const std::vector<std::string> sources = WavFiles(folder.Path());
    ToolRun run = RunQ2wav(folder, Quoted(joined));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    WavFile main = ReadWav(wav), further = ReadWav(numbered2);
    ASSERT_TRUE(main.valid);
    ASSERT_TRUE(further.valid);
    EXPECT_EQ(main.rate, 44100);
    EXPECT_EQ(further.rate, 22050);
    EXPECT_NE(
        run.out.find(Facts(main, wav) + "; the sampling rate changes, then " + Facts(further, numbered2)),
        std::string::npos)
        << run.out;
    const std::vector<std::string> first = WavFiles(folder.Path());
    EXPECT_EQ(first.size(), sources.size() + 2);

    // Again without --force: nothing is replaced.
    const std::vector<uint8_t> kept = ReadBytes(numbered2);
    run = RunQ2wav(folder, Quoted(joined));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadBytes(numbered2), kept);
    EXPECT_EQ(WavFiles(folder.Path()), first);

    // With --force: the same two files, written again, and the line names them.
    run = RunQ2wav(folder, "--force " + Quoted(joined));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(WavFiles(folder.Path()), first) << "a second run made other files than the first";
    further = ReadWav(numbered2);
    ASSERT_TRUE(further.valid);
    EXPECT_NE(run.out.find("then " + Facts(further, numbered2)), std::string::npos) << run.out;
}

TEST_F(Q2wavRateChange, ANumberedNameThatIsNotFreeStopsTheConversionBeforeItStarts) {
    if (!MakeJoined()) GTEST_SKIP() << "sox or lame is missing";
    const std::string numbered2 = folder.File("joined (2).wav");
    // The user's file of that name: left alone without --force.
    WriteBytes(numbered2, {'m', 'i', 'n', 'e'});
    ToolRun run = RunQ2wav(folder, Quoted(joined));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadBytes(numbered2), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_FALSE(ReadWav(folder.File("joined.wav")).valid) << "half of the conversion was written";

    // The WAV file of another input of the run ("joined (2).mp3"): never written by joined.mp3's
    // rate change, even with --force, whichever runs first.
    std::remove(numbered2.c_str());
    const std::string other = folder.File("joined (2).mp3");
    WriteBytes(other, ReadBytes(folder.File("second.mp3")));
    run = RunQ2wav(folder, "-f -j 2 " + Quoted(joined) + " " + Quoted(other));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const WavFile own = ReadWav(numbered2);
    ASSERT_TRUE(own.valid);
    EXPECT_EQ(own.rate, 22050);
    EXPECT_NE(run.out.find(other + ": " + Facts(own, numbered2)), std::string::npos) << run.out;
    EXPECT_EQ(Lines(run.out), 1u) << run.out;
    EXPECT_FALSE(ReadWav(folder.File("joined.wav")).valid);
}

TEST_F(Q2wavRateChange, AStreamThatKeepsChangingRateStopsAtSixteenFilesAndKeepsThemWhole) {
    // Two frames at 44.1 kHz, two at 48 kHz, twenty times over: 40 parts.
    const std::vector<uint8_t> at44 = SilentFrames(kLayer3JointStereo128k, 2),
                               at48 = SilentFrames(kLayer3Stereo128k48k, 2);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 20; ++i) {
        bytes.insert(bytes.end(), at44.begin(), at44.end());
        bytes.insert(bytes.end(), at48.begin(), at48.end());
    }
    const std::string input = folder.File("flip.mp3");
    WriteBytes(input, bytes);
    const ToolRun run = RunQ2wav(folder, Quoted(input));
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> made = WavFiles(folder.Path());
    EXPECT_EQ(made.size(), 16u);
    for (const std::string &name : made) {
        const WavFile wav = ReadWav(folder.File(name));
        EXPECT_TRUE(wav.valid && wav.fileSize == wav.riffSize + 8u && wav.Frames() == 2 * 1152) << name;
    }
    EXPECT_FALSE(ReadWav(folder.File("flip (17).wav")).valid);
}

} // namespace
