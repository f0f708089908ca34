// SPDX-License-Identifier: MIT
// q2wav as a user runs it: good files, a missing one, a broken one, clashing names, several
// workers at once; the exit code, the per-file lines and the WAV files it leaves, and the user's
// files it must leave as they were.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine_test_support.h"
#include "tool_run.h"

namespace {

using namespace q2test;

// `shellFirst` runs in the same shell before q2wav (a limit set with ulimit, say).
ToolRun RunQ2wav(const TempFolder &folder, const std::string &arguments, const std::string &shellFirst = "") {
    // `shellFirst` is pasted straight in front of the command, so the caller must end it with its
    // own separator, as "ulimit -f 256; " and "ulimit -n 40 && " do. Paths in `arguments` go
    // through Quoted because a shell reads them.
    return RunTool(folder, shellFirst + std::string(Q2WAV_PATH) + " " + arguments);
}

// Follows symbolic links and takes a failed stat for absence, so a link to nothing counts as not
// there, while a folder of that name counts as there.
bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The engine's temporary files (".NAME.PID.part") left in a folder.
std::vector<std::string> PartFiles(const std::string &folder) {
    std::vector<std::string> found;
    DIR *dir = opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as a folder without temporary
    // files.
    if (dir == nullptr) return found;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test comes first because `name.size() - 5` would wrap round for a short name:
        // "." and ".." are always in the listing, and compare throws when its start lies past the
        // end.
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 5, 5, ".part") == 0)
            found.push_back(name);
    }
    closedir(dir);
    return found;
}

// The one source of these bytes: tests write them under a name q2wav might want, and HoldsUserFile
// compares with them afterwards.
std::vector<uint8_t> UserFile() {
    const std::string text = "the user's own file, not a WAV file at all\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Compares the whole contents, so a file that was cut, extended or replaced by a WAV file fails
// alike.
bool HoldsUserFile(const std::string &path) {
    return ReadBytes(path) == UserFile();
}

// Counts newline characters, so a last line without its newline is not counted; tests use it to
// hold q2wav to one line on standard output per converted file.
size_t Lines(const std::string &text) {
    size_t count = 0;
    for (char c : text)
        count += c == '\n';
    return count;
}

// GoogleTest builds a new fixture for each test, so every test, and every parameter of the derived
// suites, works in its own `folder_` and may reuse names such as song.mp3.
class Q2wav : public testing::Test {
protected:
    // Writes `frames` silent Layer III frames under any name, whatever its extension, and returns
    // the full path. Each frame decodes to 1152 samples per channel, which is why the tests expect
    // `frames * 1152` and use different frame counts to tell outputs apart.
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
    // With no encoder tag in the stream nothing is trimmed, so all 30 frames count: 30 * 1152 =
    // 34560, the number looked for in the line below.
    EXPECT_EQ(wav.Frames(), 30 * 1152);
    EXPECT_NE(run.out.find("34560 samples"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no encoder delay tag"), std::string::npos) << run.out;
    EXPECT_EQ(Lines(run.out), 1u);
}

TEST_F(Q2wav, SaysWhenTheOutputIsTrimmedByTheEncoderTag) {
    // The two base names differ on purpose: tagged.mp3 becomes tagged.wav in the same folder, and
    // a source called tagged.wav would already hold that name and stop a run without --force.
    const std::string source = folder_.File("source.wav"), mp3 = folder_.File("tagged.mp3");
    if (!MakeSoxWav(source, 1.25, 44100, 2, "sine 500") || !Encode(source, mp3, "-b 128"))
        GTEST_SKIP() << "sox or lame is missing";
    const ToolRun run = RunQ2wav(folder_, "-o " + Quoted(folder_.Path()) + " " + Quoted(mp3));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // 1.25 s at 44100 Hz is 55125 samples. That is no multiple of 1152, so the number can only
    // come out if the delay and padding named in the tag were really cut off.
    EXPECT_NE(run.out.find("55125 samples"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sample-exact"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("encoder delay 576"), std::string::npos) << run.out;
}

// The line for a file says what happened to it. Each case is a stream made here with one thing
// wrong; the line must name it (and name nothing that did not happen), and the exit status stays 0.
struct StoryCase {
    const char *name;
    // A plain function pointer, which the lambdas of the table convert to because they capture
    // nothing; the bytes are built only when the case runs.
    std::vector<uint8_t> (*make)();
    // Texts that must all occur in standard output; those in `unsaid` must all be missing from it.
    std::vector<const char *> said;
    std::vector<const char *> unsaid;
};

std::vector<uint8_t> Frames(int32_t count) {
    return SilentFrames(kLayer3JointStereo128k, count);
}

// Takes `a` by value, so the caller's vector stays as it was and nested calls can build a stream
// piece by piece.
std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The filler bytes are 0x55 or 0, never 0xFF, so no frame header can start inside the junk and the
// byte counts are exact. Taking 100 bytes off the end stays within the last frame, which is over
// 400 bytes long at 128 kbit/s and 44.1 kHz.
const StoryCase kStories[] = {
    {"Clean",
     [] { return Frames(20); },
     {"no encoder delay tag"},
     {"junk", "sync", "clipped", "ends inside"}},
    {"CutInsideTheLastFrame",
     [] {
         std::vector<uint8_t> bytes = Frames(20);
         bytes.resize(bytes.size() - 100);
         return bytes;
     },
     {"the stream ends inside its last frame (100 bytes missing)"},
     {"junk", "sync"}},
    {"JunkBeforeTheFirstFrame",
     [] { return Joined(std::vector<uint8_t>(3000, 0x55), Frames(20)); },
     {"3000 bytes of junk skipped before the first frame"},
     {"sync", "ends inside"}},
    {"JunkAfterTheLastFrame",
     [] { return Joined(Frames(20), std::vector<uint8_t>(700, 0x55)); },
     {"700 bytes of junk after the last frame"},
     {"sync", "ends inside", "before the first"}},
    {"TagsAreNotJunk",
     [] { return Joined(Frames(20), Id3v1Tag("title")); },
     {"no encoder delay tag"},
     {"junk"}},
    {"LostSyncTwice",
     [] {
         // Two gaps between three runs of frames: 500 + 300 = 800 bytes, reported as one sum with
         // the number of losses. Frames stand at both ends, so neither gap may be reported as junk
         // before the first frame.
         return Joined(Joined(Joined(Joined(Frames(10), std::vector<uint8_t>(500, 0)), Frames(10)),
                              std::vector<uint8_t>(300, 0)),
                       Frames(10));
     },
     {"lost sync 2 times, 800 bytes skipped to find it again"},
     {"before the first", "ends inside"}},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of StoryCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const StoryCase &c, std::ostream *to) {
    *to << c.name;
}

// Q2wav already brings in testing::Test, so only the parameter interface is added here; deriving
// from TestWithParam as well would give two Test bases.
class Q2wavStory : public Q2wav, public testing::WithParamInterface<StoryCase> {};

TEST_P(Q2wavStory, TheLineSaysWhatHappened) {
    WriteBytes(folder_.File("story.mp3"), GetParam().make());
    const ToolRun run = RunQ2wav(folder_, Quoted(folder_.File("story.mp3")));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 1u) << run.out;
    for (const char *text : GetParam().said)
        EXPECT_NE(run.out.find(text), std::string::npos) << "lacks \"" << text << "\": " << run.out;
    // The output also carries the file paths, so the input's name must not contain any of the
    // texts that are forbidden here; "story" does not.
    for (const char *text : GetParam().unsaid)
        EXPECT_EQ(run.out.find(text), std::string::npos) << "says \"" << text << "\": " << run.out;
}

INSTANTIATE_TEST_SUITE_P(Streams, Q2wavStory, testing::ValuesIn(kStories),
                         [](const testing::TestParamInfo<StoryCase> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to be unique, so each `name` in kStories has
                             // to keep to that.
                             return std::string(info.param.name);
                         });

// What the trimming note claims agrees with the samples written: "sample-exact" exactly when the
// WAV file holds the encoded signal's samples, whatever is around the frames.
TEST_F(Q2wav, TheTrimmingNoteAgreesWithTheSamplesWritten) {
    const std::string source = folder_.File("source.wav"), mp3 = folder_.File("tagged.mp3");
    if (!MakeSoxWav(source, 1.25, 44100, 2, "sine 500") || !Encode(source, mp3, "-b 128"))
        GTEST_SKIP() << "sox or lame is missing";
    constexpr int64_t kEncoded = 55125;
    const std::vector<uint8_t> encoded = ReadBytes(mp3);
    // The last four bytes are the tag's size, seven bits in each: 0, 0x12, 0, 0 means 0x12 << 14 =
    // 294912 bytes. The size leaves out the ten-byte header, hence the `10 +` in the resize below.
    std::vector<uint8_t> bigTag = {'I', 'D', '3', 3, 0, 0, 0, 0x12, 0, 0}; // 288 KiB, past any first look
    bigTag.resize(10 + (0x12 << 14), 0);
    std::vector<uint8_t> ape(32, 0);
    std::memcpy(ape.data(), "APETAGEX", 8);
    // A bare APE footer with no items: 0x07D0 = 2000 is the version in little-endian order, and
    // the size field at offset 12 is 32, the footer itself.
    ape[8] = 0xD0, ape[9] = 0x07, ape[12] = 32;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> variants = {
        {"plain", encoded},
        {"large ID3v2 tag", Joined(bigTag, encoded)},
        {"cut short", std::vector<uint8_t>(encoded.begin(), encoded.end() - 1500)},
        {"APE tag after", Joined(encoded, ape)},
    };
    for (const auto &[what, bytes] : variants) {
        WriteBytes(folder_.File("variant.mp3"), bytes);
        // Every variant has the same name, so from the second one on variant.wav is already there
        // and the run needs -f.
        const ToolRun run =
            RunQ2wav(folder_, "-f -o " + Quoted(folder_.Path()) + " " + Quoted(folder_.File("variant.mp3")));
        EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
        const WavFile wav = ReadWav(folder_.File("variant.wav"));
        ASSERT_TRUE(wav.valid) << what;
        const bool claimed = run.out.find("sample-exact") != std::string::npos;
        // Checks both directions at once: claiming exactness with a different count fails, and so
        // does having exactly 55125 samples without saying so.
        EXPECT_EQ(claimed, wav.Frames() == kEncoded)
            << what << " (" << wav.Frames() << " samples): " << run.out;
        // A file that is not sample-exact must still explain its length; one of these four
        // wordings is enough, as which of them fits depends on what surrounds the frames.
        if (!claimed) {
            const bool saysWhatWasKept = run.out.find("not trimmed") != std::string::npos ||
                                         run.out.find("nothing dropped at the end") != std::string::npos ||
                                         run.out.find("fewer written") != std::string::npos ||
                                         run.out.find("more written") != std::string::npos;
            EXPECT_TRUE(saysWhatWasKept) << what << ": " << run.out;
        }
    }
}

TEST_F(Q2wav, ClippedSamplesAreCountedAndAreNoFailure) {
    const std::string source = folder_.File("square.wav"), mp3 = folder_.File("loud.mp3");
    // The square wave is raised to full scale, and lossy coding does not keep its flat tops, so
    // the decoded signal overshoots the 16-bit range.
    if (!MakeSoxWav(source, 0.5, 44100, 2, "square 300 norm 0") || !Encode(source, mp3, "-b 128"))
        GTEST_SKIP() << "sox or lame is missing";
    const ToolRun run = RunQ2wav(folder_, "-o " + Quoted(folder_.Path()) + " " + Quoted(mp3));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const WavFile wav = ReadWav(folder_.File("loud.wav"));
    ASSERT_TRUE(wav.valid);
    int64_t atFullScale = 0;
    // Counts single values of both channels, not sample pairs, at either end of the 16-bit range;
    // q2wav's own count has to equal this one.
    for (int16_t sample : wav.samples)
        atFullScale += sample == 32767 || sample == -32768;
    // Without any clipped value the check below would compare against a count of 0 and prove
    // nothing, so the test stops here.
    ASSERT_GT(atFullScale, 0) << "the material does not clip";
    // The leading "; " pins the start of the number: without it a count of 12 would also be found
    // inside 112.
    EXPECT_NE(run.out.find("; " + std::to_string(atFullScale) + " samples clipped at full scale"),
              std::string::npos)
        << run.out;
}

TEST_F(Q2wav, AMissingFileFailsWithTheEngineTextAndTheOthersStillConvert) {
    const std::string good = Silent("good.mp3", 10);
    // The missing file comes first, so the good one is converted only if q2wav goes on after a
    // failure.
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
    // A fixed seed gives the same bytes on every run. The remainder by 255 lies in 0 to 254, so
    // 0xFF, the byte every frame header starts with, cannot occur.
    std::mt19937 random(7);
    for (auto &byte : noise)
        byte = static_cast<uint8_t>(random() % 255);
    WriteBytes(folder_.File("noise.mp3"), noise);
    std::vector<uint8_t> cut = SilentFrames(kLayer3JointStereo128k, 1);
    // Three bytes are even less than the four-byte frame header, so there is nothing to decode.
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
    // The cut last frame still counts in full: the WAV file has 20 * 1152 samples, not 19 * 1152.
    EXPECT_EQ(ReadWav(folder_.File("damaged.wav")).Frames(), 20 * 1152);
}

TEST_F(Q2wav, SeveralWorkersConvertEveryFile) {
    std::string arguments = "-j 3 -o " + Quoted(folder_.Path() + "/out");
    // The folder has to exist before the run, because q2wav takes an -o folder that is not there
    // for a usage error and exits with 2.
    ASSERT_EQ(mkdir(folder_.File("out").c_str(), 0755), 0);
    for (int i = 0; i < 7; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%d.mp3", i);
        arguments += ' ';
        // Each input has its own length, 10 to 16 frames, so a WAV file written under another
        // input's name would show: f3.wav must have 13 * 1152 = 14976 samples.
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
    // With -o naming the test folder, clip.wav maps onto itself and both twins map onto twin.wav.
    // The 5 frames of twin.mp3 against the 6 of twin.mp2 show that the first input named gets the
    // output. The -o stands after the inputs, so options are accepted there too.
    const ToolRun run = RunQ2wav(folder_, "-j 1 " + Quoted(input) + " " + Quoted(first) + " " +
                                              Quoted(second) + " -o " + Quoted(folder_.Path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadBytes(input), before) << "the input was overwritten";
    EXPECT_NE(run.err.find("replace the input"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("same name"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWav(folder_.File("twin.wav")).Frames(), 5 * 1152);
}

// An interrupt (each of the three signals), with and without an earlier file of the WAV file's
// name: q2wav ends with 130, leaves no half-written file and no temporary file, and the earlier
// file is as it was.
struct InterruptCase {
    int signal;
    bool earlierFile;
};

// Only for failure messages; the test names come from the generator at the instantiation, since
// this text contains spaces.
void PrintTo(const InterruptCase &c, std::ostream *to) {
    *to << strsignal(c.signal) << (c.earlierFile ? " over an earlier file" : "");
}

class Q2wavInterrupt : public Q2wav, public testing::WithParamInterface<InterruptCase> {};

TEST_P(Q2wavInterrupt, LeavesNoHalfWrittenFileAndTheEarlierOneAsItWas) {
    // Long enough (about 17 minutes of audio) to be still converting when the signal comes.
    const std::string input = Silent("long.mp3", 40000);
    const std::string output = folder_.File("long.wav");
    if (GetParam().earlierFile) WriteBytes(output, UserFile());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Started without a shell in between, so `pid` is q2wav itself and the signal reaches it
        // directly.
        execl(Q2WAV_PATH, "q2wav", "-f", "-j", "1", input.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit ends the child without running the exit handlers or
        // flushing the output buffers it copied from the test process.
        _exit(127);
    }
    // Converting: the engine's temporary file is there (or, from an engine that writes the
    // target at once, the target).
    for (int wait = 0;
         wait < 15000 && PartFiles(folder_.Path()).empty() && (GetParam().earlierFile || !Exists(output));
         ++wait)
        usleep(2000);
    // The wait above ends after at most 15000 sleeps of 2 ms, about 30 seconds, and the signal is
    // sent even then. Where an earlier file exists, the target's presence says nothing, so only a
    // temporary file ends the wait early.
    kill(pid, GetParam().signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // q2wav has to catch the signal, clean up and exit by itself; a process ended by the signal
    // would fail here, before its status is looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    if (GetParam().earlierFile)
        EXPECT_TRUE(HoldsUserFile(output)) << "the earlier file was changed";
    else
        EXPECT_FALSE(Exists(output));
    // front() on an empty list would be undefined, but GoogleTest evaluates the streamed message
    // only when the expectation fails, and then the list has an entry.
    EXPECT_TRUE(PartFiles(folder_.Path()).empty()) << PartFiles(folder_.Path()).front();
}

INSTANTIATE_TEST_SUITE_P(Signals, Q2wavInterrupt,
                         testing::Values(InterruptCase{SIGTERM, false}, InterruptCase{SIGINT, false},
                                         InterruptCase{SIGHUP, false}, InterruptCase{SIGHUP, true},
                                         InterruptCase{SIGTERM, true}),
                         [](const testing::TestParamInfo<InterruptCase> &info) {
                             // The suffix keeps the names unique, as SIGHUP and SIGTERM each occur
                             // with and without an earlier file.
                             return std::string(info.param.signal == SIGHUP   ? "Hangup"
                                                : info.param.signal == SIGINT ? "Interrupt"
                                                                              : "Terminate") +
                                    (info.param.earlierFile ? "OverAnEarlierFile" : "");
                         });

TEST_F(Q2wav, AWorkerKilledOnTheWayLeavesNoTemporaryFileAndTheEarlierFileAsItWas) {
    const std::string input = Silent("long.mp3", 40000);
    const std::string output = folder_.File("long.wav");
    WriteBytes(output, UserFile());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(Q2WAV_PATH, "q2wav", "-f", "-j", "1", input.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // The worker is q2wav's only child; it is killed once it is converting (its temporary file is
    // there, or, from an engine that writes the target at once, the target has changed).
    pid_t worker = 0;
    for (int wait = 0; wait < 400; ++wait) {
        // Linux lists the children of a process's main thread in this file, as process numbers
        // separated by spaces.
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        // A stream that did not open leaves `worker` untouched, so it is set to 0 by hand when
        // nothing could be read.
        if (!(children >> worker)) worker = 0;
        if (worker != 0 && (!PartFiles(folder_.Path()).empty() || !HoldsUserFile(output))) break;
        // Forgets a worker that is not yet converting. If the loop runs out, `worker` is then 0
        // and the test fails below instead of killing a process at the wrong moment.
        worker = 0;
        usleep(2000);
    }
    // This must end the test before the kill: a process number of 0 would send SIGKILL to the
    // test's own process group.
    ASSERT_NE(worker, 0) << "no worker was seen converting";
    kill(worker, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Only the worker died. q2wav itself lives on, reports the file as failed with 1, not the 130
    // of an interrupt, and has to remove the temporary file, because SIGKILL gives the worker no
    // chance to.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(HoldsUserFile(output)) << "the earlier file was changed";
    EXPECT_TRUE(PartFiles(folder_.Path()).empty()) << PartFiles(folder_.Path()).front();
}

TEST_F(Q2wav, AFailedConversionLeavesTheEarlierFileAsItWas) {
    // A write that fails half way (a file-size limit of 256 KiB), and a stream whose only frame is
    // an information frame: neither replaces what had the name, even with --force.
    const std::string big = Silent("big.mp3", 2000);
    std::vector<uint8_t> info = SilentFrames(kLayer3JointStereo128k, 1);
    // The tag sits behind the 4 header bytes and the 32 bytes of side information of an MPEG-1
    // stereo frame; "Info" at that place makes the frame a description of the stream instead of
    // audio, so no samples are left.
    std::memcpy(info.data() + 4 + 32, "Info", 4);
    WriteBytes(folder_.File("empty.mp3"), info);
    for (const char *name : {"big.wav", "empty.wav"})
        WriteBytes(folder_.File(name), UserFile());
    // The limit is inherited by q2wav and its workers but does not touch the test process. big.mp3
    // decodes to 2000 * 1152 * 4 bytes, about 9 MB, so the write fails long before the end.
    const ToolRun run = RunQ2wav(folder_, "-f -j 2 " + Quoted(big) + " " + Quoted(folder_.File("empty.mp3")),
                                 "ulimit -f 256; ");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.err.find("big.mp3"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("empty.mp3"), std::string::npos) << run.err;
    for (const char *name : {"big.wav", "empty.wav"})
        EXPECT_TRUE(HoldsUserFile(folder_.File(name))) << name << " was changed";
    EXPECT_TRUE(PartFiles(folder_.Path()).empty()) << PartFiles(folder_.Path()).front();
}

TEST_F(Q2wav, WhatStandsInTheWayOfTheWavFileIsLeftAlone) {
    const std::string input = Silent("song.mp3", 5);
    ASSERT_EQ(mkdir(folder_.File("song.wav").c_str(), 0755), 0);
    const ToolRun run = RunQ2wav(folder_, Quoted(input));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot create"), std::string::npos) << run.err;
    struct stat info;
    // The folder must still be there and still be a folder: cleaning up after the failure must not
    // remove something q2wav did not make.
    ASSERT_EQ(stat(folder_.File("song.wav").c_str(), &info), 0) << "the folder in the way was removed";
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(Q2wav, BadUsageExitsWith2) {
    // 2 is kept apart from the 1 of a failed conversion. x.mp3 does not exist, so a command line
    // that was accepted would end with 1 and be noticed.
    EXPECT_EQ(RunQ2wav(folder_, "").exitCode, 2);
    EXPECT_EQ(RunQ2wav(folder_, "-j 0 x.mp3").exitCode, 2);
    EXPECT_EQ(RunQ2wav(folder_, "--jobs=x x.mp3").exitCode, 2);
    EXPECT_EQ(RunQ2wav(folder_, "--frobnicate x.mp3").exitCode, 2);
    EXPECT_EQ(RunQ2wav(folder_, "-o " + Quoted(folder_.File("nowhere")) + " x.mp3").exitCode, 2);
}

TEST_F(Q2wav, HelpAndVersionGoToStandardOutput) {
    for (const char *option : {"-h", "--help"}) {
        const ToolRun run = RunQ2wav(folder_, option);
        EXPECT_EQ(run.exitCode, 0) << option;
        for (const char *text : {"usage: q2wav", "--output", "--jobs", "--force", "--version", "--cd",
                                 "--disc", "--gap", "--image", "--capacity"})
            EXPECT_NE(run.out.find(text), std::string::npos)
                << option << " lacks " << text << ": " << run.out;
    }
    for (const char *option : {"-V", "--version"}) {
        const ToolRun run = RunQ2wav(folder_, option);
        EXPECT_EQ(run.exitCode, 0) << option;
        // rfind with position 0 can match only at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(run.out.rfind("q2wav ", 0), 0u) << run.out;
        // The version, then the licence.
        EXPECT_EQ(run.out.find('\n') + 1, run.out.find("Licence: MIT")) << run.out;
    }
}

TEST_F(Q2wav, EveryOptionHasALongForm) {
    ASSERT_EQ(mkdir(folder_.File("out").c_str(), 0755), 0);
    const std::string input = Silent("song.mp3", 8);
    // The name is taken before the first run, and by that run's WAV file before the second, so
    // exit status 0 shows that --force took effect both times.
    WriteBytes(folder_.File("out/song.wav"), UserFile());
    for (const std::string &options : {"--output " + Quoted(folder_.File("out")) + " --jobs 2 --force",
                                       "--output=" + Quoted(folder_.File("out")) + " --jobs=1 --force"}) {
        const ToolRun run = RunQ2wav(folder_, options + " " + Quoted(input));
        EXPECT_EQ(run.exitCode, 0) << options << ": " << run.err;
        EXPECT_EQ(ReadWav(folder_.File("out/song.wav")).Frames(), 8 * 1152) << options;
    }
}

TEST_F(Q2wav, AnExistingFileIsReplacedOnlyWithForce) {
    const std::string input = Silent("song.mp3", 6);
    const std::string other = Silent("other.mp3", 7);
    const std::string wav = folder_.File("song.wav");
    WriteBytes(wav, UserFile());
    // Two inputs, one of them blocked: the exit status is 1 for the run as a whole, yet other.mp3
    // must still be converted.
    ToolRun run = RunQ2wav(folder_, "-j 2 " + Quoted(input) + " " + Quoted(other));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("song.wav exists"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
    EXPECT_TRUE(HoldsUserFile(wav)) << "replaced without --force";
    EXPECT_EQ(ReadWav(folder_.File("other.wav")).Frames(), 7 * 1152) << "the other file was not converted";

    // A link at the name: with --force the name gets the new file, the file linked to stays.
    ASSERT_EQ(unlink(wav.c_str()), 0);
    const std::string linked = folder_.File("linked.dat");
    WriteBytes(linked, UserFile());
    ASSERT_EQ(symlink(linked.c_str(), wav.c_str()), 0);
    // A link at the name counts as an existing file, so without --force the run must fail and must
    // not write through the link.
    run = RunQ2wav(folder_, Quoted(input));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(HoldsUserFile(linked));

    run = RunQ2wav(folder_, "-f " + Quoted(input));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWav(wav).Frames(), 6 * 1152);
}

TEST_F(Q2wav, AFileNamedAsAnInputIsNeverAnOutput) {
    // "q2wav song.*" with song.mp3 and the user's song.wav: song.wav is neither converted into
    // itself nor overwritten by song.mp3's WAV file, even with --force; a link to an input at the
    // WAV file's name is no way round it.
    const std::string mp3 = Silent("song.mp3", 5);
    const std::string wav = folder_.File("song.wav");
    WriteBytes(wav, UserFile());
    const std::string clip = Silent("clip.mp3", 5);
    // Writing through this link would destroy clip.mp3 while it is being read.
    ASSERT_EQ(symlink(clip.c_str(), folder_.File("clip.wav").c_str()), 0);
    const ToolRun run = RunQ2wav(folder_, "-f -j 3 " + Quoted(mp3) + " " + Quoted(wav) + " " + Quoted(clip));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(HoldsUserFile(wav)) << "an input file was written over";
    EXPECT_NE(run.err.find("song.mp3: its WAV file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("song.wav: the WAV file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("clip.mp3: the WAV file"), std::string::npos) << run.err;
    struct stat info;
    // lstat looks at the link itself; stat would follow it to clip.mp3 and could not show that the
    // link was replaced.
    ASSERT_EQ(lstat(folder_.File("clip.wav").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadBytes(clip), SilentFrames(kLayer3JointStereo128k, 5));
}

TEST_F(Q2wav, TwoSpellingsOfOneWavFileAreOneOutput) {
    // However the folder is spelled (a relative path, extra slashes, a link to the folder), two
    // inputs that would both write d/a.wav are one output: one is converted, the other reported.
    ASSERT_EQ(mkdir(folder_.File("d").c_str(), 0755), 0);
    ASSERT_EQ(symlink(folder_.File("d").c_str(), folder_.File("link").c_str()), 0);
    WriteBytes(folder_.File("d/a.mp3"), SilentFrames(kLayer3JointStereo128k, 5));
    WriteBytes(folder_.File("d/a.mp2"), SilentFrames(kLayer3JointStereo128k, 9));
    for (const std::string &second :
         {std::string("./d/a.mp2"), std::string("d//a.mp2"), std::string("link/a.mp2")}) {
        // The WAV file of the previous spelling would otherwise block this run, which has no
        // --force. On the first pass there is nothing to remove and the failed call does not
        // matter.
        unlink(folder_.File("d/a.wav").c_str());
        // The relative paths are meant from the test folder, hence the cd; the && keeps q2wav from
        // running anywhere else should the cd fail.
        const ToolRun run =
            RunQ2wav(folder_, "-j 2 d/a.mp3 " + second, "cd " + Quoted(folder_.Path()) + " && ");
        EXPECT_EQ(run.exitCode, 1) << second;
        EXPECT_NE(run.err.find(second + ": another input file has the same name"), std::string::npos)
            << second << ": " << run.err;
        // 5 frames and not 9 shows that the first input on the command line was the one converted.
        EXPECT_EQ(ReadWav(folder_.File("d/a.wav")).Frames(), 5 * 1152) << second;
        EXPECT_EQ(Lines(run.out), 1u) << second << ": " << run.out;
    }
}

TEST_F(Q2wav, MoreWorkersThanOpenFilesWaitForAFreeOne) {
    // With 40 open files allowed, 80 workers cannot all run at once: the files wait their turn.
    ASSERT_EQ(mkdir(folder_.File("out").c_str(), 0755), 0);
    std::string arguments = "-j 80 -o " + Quoted(folder_.File("out"));
    for (int i = 0; i < 80; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%d.mp3", i);
        arguments += ' ';
        arguments += Quoted(Silent(name, 4));
    }
    // The && means q2wav does not run at all if the limit cannot be set, so the test cannot pass
    // without it.
    const ToolRun run = RunQ2wav(folder_, arguments, "ulimit -n 40 && ");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 80u);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(ReadWav(folder_.File("out/f" + std::to_string(i) + ".wav")).Frames(), 4 * 1152) << i;
}

} // namespace
