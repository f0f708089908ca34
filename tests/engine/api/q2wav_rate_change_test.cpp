// q2wav on a stream whose sampling rate changes: the audio after the change is in a further
// WAV file, which q2wav names on the file's line with its sample count and rate.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "engine_test_support.h"

namespace {

using namespace q2test;

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

ToolRun RunQ2wav(const TempFolder &folder, const std::string &arguments) {
    ToolRun run;
    const std::string out = folder.File("stdout.txt");
    const int status = std::system(
        (std::string(Q2WAV_PATH) + " " + arguments + " >" + Quoted(out) + " 2>/dev/null").c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> bytes = ReadBytes(out);
    run.out.assign(bytes.begin(), bytes.end());
    return run;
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

TEST_F(Q2wavRateChange, TheLineNamesTheFurtherFileAndANewRunTakesTheNextFreeName) {
    if (!MakeJoined()) GTEST_SKIP() << "sox or lame is missing";
    const std::string wav = folder.File("joined.wav");
    const std::string numbered2 = folder.File("joined (2).wav"), numbered3 = folder.File("joined (3).wav");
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

    // Again: the file of the first run stays, the new one takes the next number.
    const std::vector<uint8_t> kept = ReadBytes(numbered2);
    run = RunQ2wav(folder, Quoted(joined));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(ReadBytes(numbered2), kept);
    further = ReadWav(numbered3);
    ASSERT_TRUE(further.valid);
    EXPECT_NE(run.out.find("then " + Facts(further, numbered3)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(numbered2), std::string::npos)
        << "a file of the run before was reported: " << run.out;
}

TEST_F(Q2wavRateChange, AnInputNamedLikeAFurtherFileKeepsItsOwnWavFile) {
    if (!MakeJoined()) GTEST_SKIP() << "sox or lame is missing";
    // "joined (2).mp3" is converted to "joined (2).wav", the name the rate change of joined.mp3
    // would take first; joined.mp3 runs first.
    const std::string other = folder.File("joined (2).mp3");
    WriteBytes(other, ReadBytes(folder.File("second.mp3")));
    const ToolRun run = RunQ2wav(folder, "-j 1 " + Quoted(joined) + " " + Quoted(other));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::string numbered2 = folder.File("joined (2).wav"), numbered3 = folder.File("joined (3).wav");
    const WavFile own = ReadWav(numbered2), further = ReadWav(numbered3);
    ASSERT_TRUE(own.valid);
    ASSERT_TRUE(further.valid);
    EXPECT_EQ(own.Frames(), further.Frames()) << "both hold the part at 22.05 kHz";
    EXPECT_NE(run.out.find("then " + Facts(further, numbered3)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(other + ": " + Facts(own, numbered2)), std::string::npos) << run.out;
}

} // namespace
