// SPDX-License-Identifier: MIT
// q2wav in pipelines and scripts: standard input and output through real pipes, the quiet and
// verbose reports, option errors as GNU tools give them, folders as arguments, the help.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "tool_run.h"

namespace {

using namespace q2test;

// Runs the converter through a shell against small MPEG files made on the spot, and checks its
// exit code, its output and error text, and the files it leaves. A test puts its input in the
// fixture's temporary folder, starts the tool, and compares the result with exact bytes, messages
// or file names. Runs within one test can build on each other, because a WAV file written by an
// earlier run is still there for a later one. Tests that need real encoded sound skip themselves
// when the tools that make it are missing.
ToolRun RunQ2wav(const TempFolder &folder, const std::string &arguments) {
    return RunTool(folder, std::string(Q2WAV_PATH) + " " + arguments);
}

// For command lines where the tool is not the first word, as after a pipe or a TMPDIR assignment;
// RunQ2wav can only put it first.
const std::string kQ2wav = Q2WAV_PATH;

// True for anything stat can reach, folders as well as files.
bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Names come in the order readdir gives them, which is unspecified, so a caller that compares the
// whole list sorts it first. A folder that cannot be opened gives an empty list, just as an empty
// one does.
std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// GoogleTest builds a new fixture object for each test, so every test has its own folder_ and
// names such as tone.mp3 or tmp can be used again without clashing.
class Q2wavCommandLine : public testing::Test {
protected:
    // Writes bare frames with no encoder tag, so the length is known in advance: each Layer III
    // frame at 44100 Hz holds 1152 samples per channel, and 3 frames give 3456.
    std::string Silent(const std::string &name, int32_t frames, uint32_t header = kLayer3JointStereo128k) {
        const std::string path = folder_.File(name);
        WriteBytes(path, SilentFrames(header, frames));
        return path;
    }
    // A second of a tone through lame, with its encoder tag: the samples and the trimming are real.
    bool Tone(const std::string &mp3) {
        // The WAV source stays in folder_ under a name that differs from tone.wav, the file the
        // converter writes for tone.mp3. A false result makes the callers skip.
        const std::string source = folder_.File("tone-source.wav");
        return MakeSoxWav(source, 1.0, 44100, 2, "sine 440") && Encode(source, mp3, "-b 128");
    }
    TempFolder folder_;
};

TEST_F(Q2wavCommandLine, StandardInputToStandardOutputThroughPipesGivesTheFilesWavBytes) {
    const std::string mp3 = folder_.File("tone.mp3");
    if (!Tone(mp3)) GTEST_SKIP() << "sox or lame is missing";
    // With no -w or -o the WAV file lands beside its input as tone.wav. Its bytes are the
    // reference for every streamed run below.
    ASSERT_EQ(RunQ2wav(folder_, Quoted(mp3)).exitCode, 0);
    const std::vector<uint8_t> direct = ReadBytes(folder_.File("tone.wav"));
    // 44 bytes is the size of a plain WAV header, so a larger file holds samples too.
    ASSERT_GT(direct.size(), 44u);
    const std::string scratch = folder_.File("tmp");
    ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
    // Both ends are pipes: nothing can be sought, and the reader sees only what is written.
    const ToolRun piped = RunTool(folder_, "{ cat " + Quoted(mp3) + " | TMPDIR=" + Quoted(scratch) + " " +
                                               kQ2wav + " -w - - | cat; }");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, std::string(direct.begin(), direct.end()))
        << "standard output must carry the WAV file's bytes and nothing else";
    WriteBytes(folder_.File("piped.wav"), std::vector<uint8_t>(piped.out.begin(), piped.out.end()));
    const WavFile stream = ReadWav(folder_.File("piped.wav"));
    ASSERT_TRUE(stream.valid);
    EXPECT_EQ(stream.riffSize, stream.fileSize - 8) << "the RIFF sizes are the stream's own";
    // One second at 44100 Hz in two channels is 88200 interleaved samples.
    EXPECT_EQ(stream.samples.size(), 2u * 44100u);
    // rfind with position 0 matches only at the very start, so this is a prefix test. The report
    // goes to standard error here because standard output is taken by the WAV bytes.
    EXPECT_EQ(piped.err.rfind("-: 44100 samples, 44100 Hz, 2 channels -> standard output (sample-exact", 0),
              0u)
        << piped.err;
    EXPECT_TRUE(Entries(scratch).empty()) << "the run's scratch folder stays behind";

    // A file to standard output, and standard input to a named file.
    const ToolRun fromFile = RunTool(folder_, "{ " + kQ2wav + " -w - " + Quoted(mp3) + " | cat; }");
    EXPECT_EQ(fromFile.out, piped.out);
    const ToolRun toFile = RunTool(folder_, "cat " + Quoted(mp3) + " | " + kQ2wav + " -w " +
                                                Quoted(folder_.File("named.wav")) + " -");
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(ReadBytes(folder_.File("named.wav")), direct);
    // With the WAV going to a named file, standard output is free again and the report returns
    // there.
    EXPECT_NE(toFile.out.find("-: 44100 samples"), std::string::npos) << toFile.out;
}

TEST_F(Q2wavCommandLine, AStreamThatChangesRateGoesToStandardOutputOnlyAsCdAudio) {
    // Twenty frames at 44100 Hz followed by twenty at 48000 Hz in one file. A WAV header states a
    // single rate, so the two parts cannot share one stream unless they are resampled.
    std::vector<uint8_t> joined = SilentFrames(kLayer3JointStereo128k, 20);
    const std::vector<uint8_t> tail = SilentFrames(kLayer3Stereo128k48k, 20);
    joined.insert(joined.end(), tail.begin(), tail.end());
    const std::string mp3 = folder_.File("joined.mp3");
    WriteBytes(mp3, joined);
    const ToolRun plain = RunTool(folder_, "{ " + kQ2wav + " -w - " + Quoted(mp3) + " | cat; }");
    EXPECT_EQ(plain.exitCode, 0) << "the exit code is the last command's, cat";
    EXPECT_TRUE(plain.out.empty()) << "a part of the stream is no stream to send";
    EXPECT_NE(plain.err.find("standard output takes one WAV stream"), std::string::npos) << plain.err;
    // No cat at the end this time, so the shell returns the converter's own exit code.
    EXPECT_EQ(RunTool(folder_, kQ2wav + " -w - " + Quoted(mp3) + " >/dev/null").exitCode, 1);

    const ToolRun cd = RunTool(folder_, "{ " + kQ2wav + " --cd -w - " + Quoted(mp3) + " | cat; }");
    WriteBytes(folder_.File("cd.wav"), std::vector<uint8_t>(cd.out.begin(), cd.out.end()));
    const WavFile stream = ReadWav(folder_.File("cd.wav"));
    ASSERT_TRUE(stream.valid) << cd.err;
    EXPECT_EQ(stream.rate, 44100) << "one CD audio stream of both parts";
    EXPECT_EQ(stream.riffSize, stream.fileSize - 8);
}

TEST_F(Q2wavCommandLine, AReaderThatGoesAwayFailsTheRunAndLeavesNothingBehind) {
    const std::string mp3 = Silent("long.mp3", 400); // about 1.8 MB of WAV: more than a pipe holds
    const std::string scratch = folder_.File("tmp");
    ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
    const std::string status = folder_.File("status");
    // head quits after 100 bytes while most of the WAV is still unwritten, so a later write fails.
    // The inner braces save the converter's own exit code to a file, since the pipeline would
    // report head's. A value of 1 also shows that the tool handled the error itself: death by
    // SIGPIPE would read as 141, which is 128 + 13.
    const ToolRun run =
        RunTool(folder_, "{ { TMPDIR=" + Quoted(scratch) + " " + kQ2wav + " -w - " + Quoted(mp3) +
                             "; echo $? >" + Quoted(status) + "; } | head -c 100 >/dev/null; }");
    EXPECT_EQ(ReadText(status), "1\n");
    EXPECT_NE(run.err.find("standard output: Broken pipe"), std::string::npos) << run.err;
    EXPECT_TRUE(Entries(scratch).empty()) << "the run's scratch folder stays behind";
}

// The scratch folder on a full file system (a real tmpfs in a child's mount namespace): standard
// input that does not fit, and a WAV stream that does not, each fail with the system's reason,
// write nothing to standard output and leave nothing in TMPDIR.
TEST_F(Q2wavCommandLine, AFullScratchFileSystemFailsWithItsReasonAndLeavesNothing) {
    // Against the 512k limit, 524288 bytes, this input is already too large to be stored, so the
    // run fails while taking in standard input.
    const std::string big = Silent("big.mp3", 2000);    // 0.8 MB of MPEG audio
    // This one fits as input, but 200 frames of 1152 samples at 4 bytes make 921600 bytes of WAV,
    // so the run fails later, while writing the result.
    const std::string small = Silent("small.mp3", 200); // 80 kB, but 0.9 MB of WAV
    const std::string scratch = folder_.File("tmp");
    ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
    // Both logs lie outside the scratch folder, so the full file system cannot cut them short and
    // the parent can read them after the child's mount is gone.
    const std::string out = folder_.File(".stdout-full"), err = folder_.File(".stderr-full");
    // The mount is made in a child so that it never appears in the test process and disappears
    // when the child ends.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit on each path, so it runs no destructors or exit handlers
        // of the test program it was copied from. Code 77 tells the parent to skip.
        if (!MountPrivateTmpfs(scratch, "512k")) _exit(77);
        for (const std::string &input : {big, small}) {
            // The converter ends this pipeline, so the status is its own. Output is appended
            // because both runs share the two logs.
            const int status = std::system(("cat " + Quoted(input) + " | TMPDIR=" + Quoted(scratch) + " " +
                                            kQ2wav + " -w - - >>" + Quoted(out) + " 2>>" + Quoted(err))
                                               .c_str());
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) _exit(10);
            // This has to be checked in the child: the parent sees the plain folder underneath,
            // not the tmpfs. A leftover would also take space from the second run.
            if (!Entries(scratch).empty()) _exit(11);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 a wrong exit code, 11 a file left in TMPDIR";
    const std::string said = ReadText(err);
    EXPECT_NE(said.find("q2wav: -: cannot hold standard input in " + scratch), std::string::npos) << said;
    size_t full = 0;
    // Counts the matches. Moving on by one character after each match keeps find from returning
    // the same one for ever.
    for (size_t at = 0; (at = said.find("No space left on device", at)) != std::string::npos; ++at)
        ++full;
    EXPECT_EQ(full, 2u) << "both runs say why: " << said;
    EXPECT_EQ(ReadText(out), "") << "standard output carries nothing of a failed stream";
}

TEST_F(Q2wavCommandLine, OptionErrorsAreSaidAsGnuToolsSayThem) {
    const std::string input = Quoted(Silent("song.mp3", 4));
    const std::string other = Quoted(Silent("other.mp3", 4));
    // said holds only the line particular to the case; the closing hint about --help is the same
    // for all and is added in the loop.
    struct Case {
        std::string arguments;
        std::string said;
    };
    // The arguments are shell text, so a case can carry its own redirection. Reading from
    // /dev/null keeps a run that names standard input from waiting on the terminal.
    const Case cases[] = {
        {"-Z " + input, "q2wav: invalid option -- 'Z'\n"},
        {"--frobnicate " + input, "q2wav: unrecognized option '--frobnicate'\n"},
        {"-o", "q2wav: option requires an argument -- 'o'\n"},
        {"--force=yes " + input, "q2wav: option '--force' doesn't allow an argument\n"},
        {"", "q2wav: no input file (- reads standard input)\n"},
        {"-j 0 " + input, "q2wav: --jobs needs a number of at least 1\n"},
        {"-o " + Quoted(folder_.File("a.wav")) + " " + input,
         "q2wav: " + folder_.File("a.wav") +
             " is not a folder (-w FILE names the WAV file "
             "of one input)\n"},
        {"-w x.wav " + input + " " + other, "q2wav: -w names the WAV file of one input; 2 were given\n"},
        {"- < /dev/null", "q2wav: standard input has no name to give its WAV file: -w FILE names it (-w - "
                          "writes to standard output)\n"},
        {"-q -v " + input, "q2wav: -q and -v do not go together\n"},
        {"--title Album " + input, "q2wav: --gap, --image, --capacity, --charset, --title and --performer go "
                                   "with --disc\n"},
        {"--disc " + Quoted(folder_.File("cd")) + " - </dev/null",
         "q2wav: --disc takes files and folders, not standard input\n"},
    };
    for (const Case &c : cases) {
        const ToolRun run = RunQ2wav(folder_, c.arguments);
        // Usage errors exit with 2, apart from the 1 that a failed conversion gives.
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_EQ(run.err, c.said + "Try 'q2wav --help' for more information.\n") << c.arguments;
        EXPECT_TRUE(run.out.empty()) << c.arguments;
    }
    EXPECT_FALSE(Exists(folder_.File("song.wav"))) << "bad usage converts nothing";
}

TEST_F(Q2wavCommandLine, QuietSaysOnlyErrorsAndVerboseAddsTheScan) {
    const std::string mp3 = folder_.File("tone.mp3");
    if (!Tone(mp3)) GTEST_SKIP() << "sox or lame is missing";
    const ToolRun quiet = RunQ2wav(folder_, "-q " + Quoted(mp3));
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
    // Relies on the run before it: tone.wav now exists, so the first input is refused, and no.mp3
    // was never made. Both messages must appear, so one failed input does not end the run.
    const ToolRun failed = RunQ2wav(folder_, "--quiet " + Quoted(mp3) + " " + Quoted(folder_.File("no.mp3")));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find(" exists: not replaced"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("no.mp3: "), std::string::npos) << failed.err;

    // -f is needed because tone.wav is still there. The scan counts whole frames, 40 × 1152 =
    // 46080 samples, while the conversion reports 44100: the other 1980 are the encoder's delay
    // and padding, trimmed away.
    const ToolRun verbose = RunQ2wav(folder_, "-f -v " + Quoted(mp3));
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_NE(verbose.out.find(mp3 + ": the scan found 40 audio frames: 44100 Hz (40 frames, 46080 samples); "
                                     "encoder tag LAME"),
              std::string::npos)
        << verbose.out;
    EXPECT_NE(verbose.out.find(mp3 + ": 44100 samples"), std::string::npos) << verbose.out;
    const ToolRun untagged = RunQ2wav(folder_, "--verbose " + Quoted(Silent("silent.mp3", 3)));
    EXPECT_NE(untagged.out.find("the scan found 3 audio frames: 44100 Hz (3 frames, 3456 samples); no "
                                "information frame"),
              std::string::npos)
        << untagged.out;
}

TEST_F(Q2wavCommandLine, AFolderGivesItsMpegAudioFilesInNaturalOrder) {
    const std::string album = folder_.File("album");
    ASSERT_EQ(mkdir(album.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((album + "/CD2").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((album + "/CD2/extra").c_str(), 0755), 0);
    // The names test the extension rule and the order: case does not matter, only the last
    // extension counts, so cover.mp3.jpg is left out, and plain byte order would put 10 ten before
    // 2 two.
    for (const char *name : {"10 ten.mp3", "2 two.MP3", "1 one.mpa", "3 three.Mp2", "notes.txt",
                             "cover.mp3.jpg", "CD2/4 four.mp1", "CD2/extra/5 five.mp3"})
        WriteBytes(album + "/" + name, SilentFrames(kLayer3JointStereo128k, 3));
    // One job at a time, so the report lines follow the order in which the files are taken. The
    // trailing slash must not be doubled in the reported paths, or the names cut out below would
    // begin with a slash.
    ToolRun flat = RunQ2wav(folder_, "-j 1 " + Quoted(album + "/"));
    EXPECT_EQ(flat.exitCode, 0) << flat.err;
    std::vector<std::string> order;
    // Takes the file name out of each finished line. If album were /tmp/album, 10 characters, the
    // line "/tmp/album/2 two.MP3: ..." has its ": " at 20, and 20 - 10 - 1 = 9 characters from
    // position 11 give "2 two.MP3".
    for (size_t at = 0, end; (end = flat.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = flat.out.substr(at, end - at);
        order.push_back(line.substr(album.size() + 1, line.find(": ") - album.size() - 1));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1 one.mpa", "2 two.MP3", "3 three.Mp2", "10 ten.mp3"}))
        << flat.out;
    EXPECT_TRUE(Exists(album + "/10 ten.wav"));
    EXPECT_FALSE(Exists(album + "/CD2/4 four.wav")) << "the folders below wait for -r";

    const std::string out = folder_.File("out");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    // Only out itself was made here; the converter has to create CD2 and CD2/extra below it.
    const ToolRun mirrored = RunQ2wav(folder_, "-r -o " + Quoted(out) + " " + Quoted(album));
    EXPECT_EQ(mirrored.exitCode, 0) << mirrored.err;
    for (const char *name : {"1 one.wav", "10 ten.wav", "CD2/4 four.wav", "CD2/extra/5 five.wav"})
        EXPECT_TRUE(Exists(out + "/" + name)) << name;

    // Tracks are numbered afresh across the whole tree, with a folder's own files before those of
    // its subfolders. The number that led the old name is replaced: 10 ten.mp3 is the fourth file
    // and becomes 04 ten.wav.
    const ToolRun disc =
        RunQ2wav(folder_, "--recursive --disc " + Quoted(folder_.File("cd")) + " " + Quoted(album));
    EXPECT_EQ(disc.exitCode, 0) << disc.err;
    std::vector<std::string> tracks = Entries(folder_.File("cd"));
    // Sorting makes the list comparable, and comparing it whole also shows that nothing else was
    // left in the disc folder.
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(tracks, (std::vector<std::string>{"01 one.wav", "02 two.wav", "03 three.wav", "04 ten.wav",
                                                "05 four.wav", "06 five.wav", "disc.toc"}));

    const std::string empty = folder_.File("empty");
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    const ToolRun none = RunQ2wav(folder_, Quoted(empty));
    // An empty folder is a failed input, not bad usage, hence 1 and not 2.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "q2wav: " + empty +
                            ": no MPEG audio files (.mp3, .mp2, .mp1, .mpa) in the folder (-r also reads the "
                            "folders below it)\n");
}

TEST_F(Q2wavCommandLine, TheHelpNamesEveryOptionInItsSynopsisAndWhereToReportBugs) {
    const ToolRun help = RunQ2wav(folder_, "--help");
    EXPECT_EQ(help.exitCode, 0);
    // Keeps only the text before the description, so an option explained further down but absent
    // from the usage lines is caught.
    const std::string synopsis = help.out.substr(0, help.out.find("\nConverts"));
    for (const char *option :
         {"-f",        "-q",         "-v",          "-r",         "-o FOLDER", "-w FILE", "-j N",
          "--cd",      "--loudness", "--target",    "--disc DIR", "--gap",     "--image", "--capacity",
          "--charset", "--title",    "--performer", "--help",     "--version", "FOLDER",  "-..."})
        EXPECT_NE(synopsis.find(option), std::string::npos) << option << " is not in the synopsis:\n"
                                                            << synopsis;
    // Long forms of options that the synopsis gives by their short letters; these may stand
    // anywhere in the help.
    for (const char *option :
         {"--output", "--wav", "--recursive", "--jobs", "--force", "--quiet", "--verbose"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_NE(help.out.find("\nReport bugs to: "), std::string::npos) << help.out;
    const ToolRun version = RunQ2wav(folder_, "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("\nLicence: MIT"), std::string::npos) << version.out;
}

} // namespace
