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

TEST(Q2wavRateChange, TheLineNamesTheFurtherFileAndANewRunTakesTheNextFreeName) {
    TempFolder folder;
    const std::string first = folder.File("first.wav"), second = folder.File("second.wav");
    const std::string joined = folder.File("joined.mp3");
    if (!MakeSoxWav(first, 1.0, 44100, 2, "sine 440") || !MakeSoxWav(second, 1.0, 22050, 2, "sine 660") ||
        !Encode(first, folder.File("first.mp3"), "-b 128 -t") ||
        !Encode(second, folder.File("second.mp3"), "-b 64 -t"))
        GTEST_SKIP() << "sox or lame is missing";
    std::vector<uint8_t> bytes = ReadBytes(folder.File("first.mp3"));
    const std::vector<uint8_t> tail = ReadBytes(folder.File("second.mp3"));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    WriteBytes(joined, bytes);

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

} // namespace
