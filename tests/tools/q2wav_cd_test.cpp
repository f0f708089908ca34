// SPDX-License-Identifier: MIT
// q2wav --cd and --disc as a user runs them: CD audio that the burning tools accept, at exact
// lengths, a 44.1 kHz stream passed through untouched, a stream whose rate changes as one file,
// disc folders in both gap modes, their track names from the tags in the code page asked for,
// the checks made before anything is written, and no intermediate file left behind by an
// interrupt.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "tool_run.h"

namespace {

using namespace q2test;

ToolRun RunQ2wav(const TempFolder &folder, const std::string &arguments) {
    return RunTool(folder, std::string(Q2WAV_PATH) + " " + arguments);
}

// Runs q2wav as RunQ2wav does and gives the bytes it and its workers handed to write and pwrite
// (wchar of /proc/PID/io, which a shell's entry sums over the children it waited for).
ToolRun RunQ2wavCountingWrites(const TempFolder &folder, const std::string &arguments, uint64_t &written) {
    ToolRun run = RunTool(folder, "{ " + std::string(Q2WAV_PATH) + " " + arguments +
                                      "; status=$?; grep '^wchar' /proc/$$/io >&2; exit $status; }");
    const size_t at = run.err.rfind("wchar: ");
    written = at == std::string::npos ? 0 : std::stoull(run.err.substr(at + 7));
    if (at != std::string::npos) run.err.erase(at);
    return run;
}

// The bytes of the files in a folder.
uint64_t FolderBytes(const std::string &folder, const std::vector<std::string> &names) {
    uint64_t bytes = 0;
    for (const std::string &name : names) {
        struct stat info {};
        if (stat((folder + "/" + name).c_str(), &info) == 0) bytes += static_cast<uint64_t>(info.st_size);
    }
    return bytes;
}

bool HaveTool(const std::string &name) {
    return RunQuietly("command -v " + name) == 0;
}

// The entries of a folder (without "." and ".."), sorted.
std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> found;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") found.push_back(name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> HiddenEntries(const std::string &folder) {
    std::vector<std::string> hidden;
    for (const std::string &name : Entries(folder))
        if (name[0] == '.') hidden.push_back(name);
    return hidden;
}

std::string Joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// round(n * 44100 / rate), halves up.
int64_t CdFrames(int64_t frames, int64_t rate) {
    return (frames * 44100 * 2 + rate) / (2 * rate);
}

// A CD WAV file: 44.1 kHz, 16 bits, two channels behind the canonical 44-byte header.
void ExpectCdWav(const WavFile &wav, const std::string &name) {
    EXPECT_TRUE(wav.valid) << name;
    EXPECT_EQ(wav.rate, 44100) << name;
    EXPECT_EQ(wav.channels, 2) << name;
    EXPECT_EQ(wav.bits, 16) << name;
    EXPECT_EQ(wav.fileSize, 44u + wav.dataSize) << name << ": not the 44-byte header";
}

// shntool's "cdr" column for a file: "---" is CD quality, whole sectors and long enough.
std::string ShntoolCdr(const TempFolder &folder, const std::string &wav) {
    const ToolRun run = RunTool(folder, "shntool len " + Quoted(wav));
    if (run.exitCode != 0) return "shntool failed: " + run.err;
    const size_t line = run.out.find('\n');
    const std::string first = run.out.substr(line + 1, run.out.find('\n', line + 1) - line - 1);
    // "     0:05.00   882044 B   ---   --   -----    wav  1.0000  name"
    char length[32], size[32], unit[8], cdr[8];
    if (std::sscanf(first.c_str(), "%31s %31s %7s %7s", length, size, unit, cdr) != 4) return first;
    return cdr;
}

// cdrdao's checks of a TOC, run in its folder (cdrdao opens the track files from there):
// empty when both pass without a warning.
std::string CdrdaoComplaints(const TempFolder &folder, const std::string &disc) {
    std::string complaints;
    for (const char *command : {"toc-info", "show-toc"}) {
        const ToolRun run = RunTool(folder, "cd " + Quoted(disc) + " && cdrdao " + command + " disc.toc");
        if (run.exitCode != 0 || run.err.find("WARNING") != std::string::npos ||
            run.err.find("ERROR") != std::string::npos)
            complaints += std::string(command) + " (" + std::to_string(run.exitCode) + "): " + run.err;
    }
    return complaints;
}

class Q2wavCd : public testing::Test {
protected:
    // An MP3 made with lame from a sox signal; false when the tools are missing.
    bool MakeMp3(const std::string &mp3, double seconds, int rate, int channels, const std::string &synth,
                 const std::string &lameOptions = "") {
        const std::string wav = folder_.File(".source.wav");
        const bool made = MakeSoxWav(wav, seconds, rate, channels, synth) &&
                          Encode(wav, folder_.File(mp3), (channels == 1 ? "-m m " : "") + lameOptions);
        unlink(wav.c_str());
        return made;
    }
    // The plain conversion of an input, in a folder of its own.
    WavFile Plain(const std::string &mp3) {
        const std::string plain = folder_.File("plain");
        mkdir(plain.c_str(), 0755);
        const ToolRun run = RunQ2wav(folder_, "-f -o " + Quoted(plain) + " " + Quoted(folder_.File(mp3)));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadWav(plain + "/" + mp3.substr(0, mp3.size() - 4) + ".wav");
    }
    TempFolder folder_;
};

struct SourceCase {
    const char *name;
    int rate;
    int channels;
};

void PrintTo(const SourceCase &c, std::ostream *to) {
    *to << c.name;
}

class Q2wavCdSource : public Q2wavCd, public testing::WithParamInterface<SourceCase> {};

// Each source becomes CD audio of the exact length, that shntool calls CD quality and that
// cdrdao burns (as the track of a disc folder), and the line says what it was made from.
TEST_P(Q2wavCdSource, BecomesCdAudioOfTheExactLength) {
    const SourceCase &source = GetParam();
    const std::string mp3 = std::string(source.name) + ".mp3";
    if (!MakeMp3(mp3, 6.0, source.rate, source.channels, "sine 1000 vol 0.5"))
        GTEST_SKIP() << "sox or lame is missing";
    const WavFile plain = Plain(mp3);
    ASSERT_TRUE(plain.valid);
    ASSERT_EQ(plain.rate, source.rate);

    const ToolRun run = RunQ2wav(folder_, "--cd " + Quoted(folder_.File(mp3)));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string name = std::string(source.name) + ".wav";
    const WavFile cd = ReadWav(folder_.File(name));
    ExpectCdWav(cd, name);
    EXPECT_EQ(cd.Frames(), CdFrames(plain.Frames(), source.rate));
    EXPECT_NE(
        run.out.find(std::to_string(cd.Frames()) + " samples, 44100 Hz, 2 channels -> " + folder_.File(name)),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("made CD format from " + std::to_string(source.rate) + " Hz"), std::string::npos)
        << run.out;
    EXPECT_EQ(HiddenEntries(folder_.Path()), std::vector<std::string>{});
    if (HaveTool("shntool")) {
        EXPECT_EQ(ShntoolCdr(folder_, folder_.File(name))[0], '-');
    }

    if (!HaveTool("cdrdao")) GTEST_SKIP() << "cdrdao is missing";
    const ToolRun disc =
        RunQ2wav(folder_, "--disc " + Quoted(folder_.File("disc")) + " " + Quoted(folder_.File(mp3)));
    ASSERT_EQ(disc.exitCode, 0) << disc.err;
    EXPECT_EQ(CdrdaoComplaints(folder_, folder_.File("disc")), "");
}

INSTANTIATE_TEST_SUITE_P(Rates, Q2wavCdSource,
                         testing::Values(SourceCase{"stereo48k", 48000, 2}, SourceCase{"mono22k", 22050, 1},
                                         SourceCase{"mono8k", 8000, 1}),
                         [](const testing::TestParamInfo<SourceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Q2wavCd, A44kStereoStreamPassesThroughBitExact) {
    if (!MakeMp3("song.mp3", 3.0, 44100, 2, "pinknoise vol 0.5")) GTEST_SKIP() << "sox or lame is missing";
    const WavFile plain = Plain("song.mp3");
    ASSERT_TRUE(plain.valid);
    const ToolRun run = RunQ2wav(folder_, "--cd " + Quoted(folder_.File("song.mp3")));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavFile cd = ReadWav(folder_.File("song.wav"));
    ExpectCdWav(cd, "song.wav");
    EXPECT_TRUE(cd.samples == plain.samples) << "the samples differ from the plain conversion";
}

TEST_F(Q2wavCd, AStreamWhoseRateChangesIsOneFile) {
    // A second at 44.1 kHz, then a second at 22.05 kHz.
    if (!MakeMp3("first.mp3", 1.0, 44100, 2, "sine 440", "-b 128 -t") ||
        !MakeMp3("second.mp3", 1.0, 22050, 2, "sine 660", "-b 64 -t"))
        GTEST_SKIP() << "sox or lame is missing";
    std::vector<uint8_t> bytes = ReadBytes(folder_.File("first.mp3"));
    const std::vector<uint8_t> tail = ReadBytes(folder_.File("second.mp3"));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    WriteBytes(folder_.File("joined.mp3"), bytes);
    const WavFile first = Plain("joined.mp3");
    const WavFile second = ReadWav(folder_.File("plain/joined (2).wav"));
    ASSERT_EQ(first.rate, 44100);
    ASSERT_EQ(second.rate, 22050);

    const ToolRun run = RunQ2wav(folder_, "--cd " + Quoted(folder_.File("joined.mp3")));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavFile cd = ReadWav(folder_.File("joined.wav"));
    ExpectCdWav(cd, "joined.wav");
    EXPECT_EQ(cd.Frames(), first.Frames() + CdFrames(second.Frames(), 22050));
    // The first part passes through untouched.
    EXPECT_TRUE(std::equal(first.samples.begin(), first.samples.end(), cd.samples.begin()));
    EXPECT_NE(run.out.find("from 44100 Hz, 2 channels then 22050 Hz, 2 channels"), std::string::npos)
        << run.out;
    const std::vector<std::string> expected = {"first.mp3", "joined.mp3", "joined.wav", "plain",
                                               "second.mp3"};
    EXPECT_EQ(Entries(folder_.Path()), expected) << "a numbered or an intermediate file is left";
}

// A disc folder in either gap mode: cdrdao and shntool accept it, each track is the file's CD
// conversion (gapless: the conversions joined, moved to sector boundaries; with gaps: each
// followed by fewer than 588 zeros), the short track is padded and said, and with the image
// cdrskin takes the CUE sheet.
struct GapCase {
    const char *gap;
    bool gapless;
};

void PrintTo(const GapCase &c, std::ostream *to) {
    *to << "gap " << c.gap;
}

class Q2wavDisc : public Q2wavCd, public testing::WithParamInterface<GapCase> {};

TEST_P(Q2wavDisc, TracksAreTheConversionsOnSectorBoundaries) {
    if (!MakeMp3("a.mp3", 5.3, 44100, 2, "pinknoise vol 0.4") ||
        !MakeMp3("b.mp3", 6.1, 48000, 2, "sine 1000") || !MakeMp3("c.mp3", 3.0, 22050, 1, "sine 500") ||
        !MakeMp3("d.mp3", 4.7, 44100, 2, "sine 300"))
        GTEST_SKIP() << "sox or lame is missing";
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    std::string inputs;
    for (const std::string &name : names)
        inputs += " " + Quoted(folder_.File(name + ".mp3"));
    const ToolRun cd = RunQ2wav(folder_, "--cd" + inputs);
    ASSERT_EQ(cd.exitCode, 0) << cd.err;
    const std::string disc = folder_.File("disc");
    uint64_t written = 0;
    const ToolRun run = RunQ2wavCountingWrites(
        folder_, "--disc " + Quoted(disc) + " --image --gap " + GetParam().gap + inputs, written);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Track 03 \"c\" lasts 0:03"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("padded"), std::string::npos) << run.out;
    const std::vector<std::string> files = {"01 a.wav", "02 b.wav", "03 c.wav", "04 d.wav",
                                            "disc.cue", "disc.toc", "disc.wav"};
    ASSERT_EQ(Entries(disc), files);
    // Each track's CD audio is written once, into its track file and the image: nothing to a
    // file of its own first that is read back (the report lines and the silence made at the
    // files' full size aside).
    const uint64_t discBytes = FolderBytes(disc, files);
    EXPECT_LE(written, discBytes * 105 / 100) << "the disc's files hold " << discBytes << " bytes";

    std::vector<int16_t> tracksJoined, conversionsJoined;
    for (size_t i = 0; i < names.size(); ++i) {
        const WavFile track = ReadWav(disc + "/" + files[i]);
        const WavFile conversion = ReadWav(folder_.File(names[i] + ".wav"));
        ExpectCdWav(track, files[i]);
        EXPECT_EQ(track.Frames() % 588, 0) << files[i];
        EXPECT_GE(track.Frames(), 4 * 44100) << files[i];
        if (HaveTool("shntool")) {
            EXPECT_EQ(ShntoolCdr(folder_, disc + "/" + files[i]), "---") << files[i];
        }
        if (!GetParam().gapless && i > 0) tracksJoined.resize(tracksJoined.size() + 2 * 2 * 44100, 0);
        tracksJoined.insert(tracksJoined.end(), track.samples.begin(), track.samples.end());
        if (GetParam().gapless && names[i] != "c") {
            conversionsJoined.insert(conversionsJoined.end(), conversion.samples.begin(),
                                     conversion.samples.end());
            continue;
        }
        // A track of its own: its conversion, then silence (fewer than 588 frames of it, or up to 4 s).
        ASSERT_GE(track.samples.size(), conversion.samples.size()) << files[i];
        EXPECT_TRUE(std::equal(conversion.samples.begin(), conversion.samples.end(), track.samples.begin()))
            << files[i];
        EXPECT_TRUE(std::all_of(track.samples.begin() + static_cast<ptrdiff_t>(conversion.samples.size()),
                                track.samples.end(), [](int16_t s) { return s == 0; }))
            << files[i];
        if (names[i] != "c") {
            EXPECT_LT(track.Frames() - conversion.Frames(), 588) << files[i];
        }
    }
    if (GetParam().gapless) {
        // Tracks 01 and 02 join without a sample inserted; the short track 03 ends the join.
        EXPECT_NE(run.out.find("boundary 01|02"), std::string::npos) << run.out;
        const WavFile first = ReadWav(disc + "/01 a.wav"), second = ReadWav(disc + "/02 b.wav");
        std::vector<int16_t> joined = first.samples;
        joined.insert(joined.end(), second.samples.begin(), second.samples.end());
        const WavFile a = ReadWav(folder_.File("a.wav")), b = ReadWav(folder_.File("b.wav"));
        std::vector<int16_t> expected = a.samples;
        expected.insert(expected.end(), b.samples.begin(), b.samples.end());
        ASSERT_GE(joined.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), joined.begin()));
        EXPECT_LT(joined.size() - expected.size(), 2u * 588);
    }
    // The image is the tracks with their gaps.
    const WavFile image = ReadWav(disc + "/disc.wav");
    ExpectCdWav(image, "disc.wav");
    EXPECT_TRUE(image.samples == tracksJoined) << "the image is not the tracks with their gaps";

    if (HaveTool("cdrdao")) {
        EXPECT_EQ(CdrdaoComplaints(folder_, disc), "");
    }
    if (HaveTool("cdrskin")) {
        // With no burner, the stdio drive refuses audio, which it says once the sheet is read.
        const ToolRun burn = RunTool(folder_, "cd " + Quoted(disc) +
                                                  " && cdrskin --allow_emulated_drives dev=stdio:/dev/null "
                                                  "-v -dummy -sao -text cuefile=disc.cue");
        const std::string said = burn.out + burn.err;
        EXPECT_NE(said.find("audio track prohibited by non-CD"), std::string::npos) << said;
        EXPECT_EQ(said.find("ue sheet"), std::string::npos) << said; // "Cue sheet file ...: Reading aborted"
        EXPECT_EQ(said.find("FAILURE"), std::string::npos) << said;
    }
    EXPECT_EQ(HiddenEntries(disc), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Gaps, Q2wavDisc, testing::Values(GapCase{"2", false}, GapCase{"0", true}),
                         [](const testing::TestParamInfo<GapCase> &info) {
                             return std::string(info.param.gapless ? "Gapless" : "TwoSecondGaps");
                         });

// A disc that cannot be made is refused before anything is written: the folder keeps what it
// had (a folder the run would make is not made).
TEST_F(Q2wavCd, ADiscThatCannotBeMadeWritesNothing) {
    if (!MakeMp3("short.mp3", 1.0, 44100, 2, "sine 440")) GTEST_SKIP() << "sox or lame is missing";
    const std::string input = Quoted(folder_.File("short.mp3"));
    std::string over, tooMany;
    // 81 tracks of 4 s with a minute between them last 85 minutes.
    for (int i = 0; i < 81; ++i)
        over += " " + input;
    for (int i = 0; i < 100; ++i)
        tooMany += " " + input;
    const std::string disc = folder_.File("disc");
    ASSERT_EQ(mkdir(disc.c_str(), 0755), 0);
    WriteBytes(disc + "/notes.txt", {'x'});

    ToolRun run = RunQ2wav(folder_, "--disc " + Quoted(disc) + " --gap 60" + over);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("more than a 80-minute CD holds"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing is written"), std::string::npos) << run.err;
    EXPECT_EQ(Entries(disc), std::vector<std::string>{"notes.txt"});

    run = RunQ2wav(folder_, "--disc " + Quoted(disc) + tooMany);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("at most 99"), std::string::npos) << run.err;
    EXPECT_EQ(Entries(disc), std::vector<std::string>{"notes.txt"});

    // A file that cannot be decoded: no disc either.
    WriteBytes(folder_.File("broken.mp3"), std::vector<uint8_t>(4000, 0x5a));
    run =
        RunQ2wav(folder_, "--disc " + Quoted(disc) + " " + input + " " + Quoted(folder_.File("broken.mp3")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("broken.mp3"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the disc is not made"), std::string::npos) << run.err;
    EXPECT_EQ(Entries(disc), std::vector<std::string>{"notes.txt"});

    const std::string missing = folder_.File("new disc");
    run = RunQ2wav(folder_, "--disc " + Quoted(missing) + " --capacity 74 --gap 60" + over);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("more than a 74-minute CD holds"), std::string::npos) << run.err;
    struct stat info;
    EXPECT_NE(stat(missing.c_str(), &info), 0) << "the refused disc's folder was made";
}

TEST_F(Q2wavCd, AnExistingTrackIsReplacedOnlyWithForce) {
    if (!MakeMp3("song.mp3", 1.0, 44100, 2, "sine 440")) GTEST_SKIP() << "sox or lame is missing";
    const std::string disc = folder_.File("disc");
    ASSERT_EQ(mkdir(disc.c_str(), 0755), 0);
    WriteBytes(disc + "/01 song.wav", {'x'});
    ToolRun run = RunQ2wav(folder_, "--disc " + Quoted(disc) + " " + Quoted(folder_.File("song.mp3")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
    EXPECT_EQ(Entries(disc), std::vector<std::string>{"01 song.wav"});
    EXPECT_EQ(ReadBytes(disc + "/01 song.wav"), std::vector<uint8_t>{'x'});
    run = RunQ2wav(folder_, "-f --disc " + Quoted(disc) + " " + Quoted(folder_.File("song.mp3")));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectCdWav(ReadWav(disc + "/01 song.wav"), "01 song.wav");
}

TEST_F(Q2wavCd, TheTitleComesFromTheTagElseTheFileName) {
    if (!MakeMp3("tagged.mp3", 1.0, 44100, 2, "sine 440", "--id3v1-only") ||
        !MakeMp3("untagged.mp3", 1.0, 44100, 2, "sine 440"))
        GTEST_SKIP() << "sox or lame is missing";
    // An ID3 version 1 tag of its own, with an ISO-8859-1 title, in place of lame's.
    std::vector<uint8_t> bytes = ReadBytes(folder_.File("tagged.mp3"));
    ASSERT_GT(bytes.size(), 128u);
    std::vector<uint8_t> tag(128, 0);
    const std::string title = "Caf\xe9 Song", performer = "Someone";
    std::copy(std::begin("TAG"), std::end("TAG") - 1, tag.begin());
    std::copy(title.begin(), title.end(), tag.begin() + 3);
    std::copy(performer.begin(), performer.end(), tag.begin() + 33);
    const bool hadTag = std::equal(tag.begin(), tag.begin() + 3, bytes.end() - 128);
    bytes.resize(bytes.size() - (hadTag ? 128 : 0));
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    WriteBytes(folder_.File("tagged.mp3"), bytes);
    const std::string disc = folder_.File("disc");
    const ToolRun run =
        RunQ2wav(folder_, "--disc " + Quoted(disc) + " " + Quoted(folder_.File("tagged.mp3")) + " " +
                              Quoted(folder_.File("untagged.mp3")));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The tag's ISO-8859-1 title in UTF-8 in the name, in ISO-8859-1 in the TOC's CD-TEXT.
    const std::vector<std::string> expected = {"01 Caf\xc3\xa9 Song.wav", "02 untagged.wav", "disc.toc"};
    EXPECT_EQ(Entries(disc), expected);
    const std::string toc = ReadText(disc + "/disc.toc");
    EXPECT_NE(toc.find("PERFORMER \"Someone\""), std::string::npos) << toc;
}

// The tags of a disc title case: ID3 version 1 fields as raw bytes, ID3 version 2.4 fields in
// UTF-8; an empty field is not written, a tag with no field not at all.
struct TitleCase {
    const char *name;
    std::string v1Title, v1Performer;
    std::string v2Title, v2Performer;
    std::string options;  // beside --disc
    int exitCode;         // 2: refused as bad usage, before any file is made
    std::string fileName; // the track file expected
    std::string tocText;  // expected in disc.toc; empty: the TOC has no CD-TEXT
    // A field CD-TEXT cannot carry ("TITLE"): not in disc.toc, and the output says so in `leftOutNote`.
    std::string leftOutField = {}, leftOutNote = {};
};

void PrintTo(const TitleCase &c, std::ostream *to) {
    *to << c.name;
}

class Q2wavDiscTitle : public Q2wavCd, public testing::WithParamInterface<TitleCase> {};

std::vector<uint8_t> Syncsafe(size_t size) {
    return {static_cast<uint8_t>(size >> 21 & 0x7F), static_cast<uint8_t>(size >> 14 & 0x7F),
            static_cast<uint8_t>(size >> 7 & 0x7F), static_cast<uint8_t>(size & 0x7F)};
}

// An ID3 version 2.4 tag with UTF-8 text frames, made by hand as the standard lays it out.
std::vector<uint8_t> Id3v24Tag(const std::vector<std::pair<std::string, std::string>> &frames) {
    std::vector<uint8_t> body;
    for (const auto &[id, text] : frames) {
        if (text.empty()) continue;
        body.insert(body.end(), id.begin(), id.end());
        const std::vector<uint8_t> size = Syncsafe(text.size() + 1);
        body.insert(body.end(), size.begin(), size.end());
        body.insert(body.end(), {0, 0, 3}); // no flags; UTF-8
        body.insert(body.end(), text.begin(), text.end());
    }
    if (body.empty()) return {};
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0};
    const std::vector<uint8_t> size = Syncsafe(body.size());
    tag.insert(tag.end(), size.begin(), size.end());
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

std::vector<uint8_t> Id3v1Tag(const std::string &title, const std::string &performer) {
    if (title.empty() && performer.empty()) return {};
    std::vector<uint8_t> tag(128, 0);
    std::copy(std::begin("TAG"), std::end("TAG") - 1, tag.begin());
    std::copy(title.begin(), title.end(), tag.begin() + 3);
    std::copy(performer.begin(), performer.end(), tag.begin() + 33);
    return tag;
}

TEST_P(Q2wavDiscTitle, NamesTheTrackFromTheTags) {
    const TitleCase &c = GetParam();
    if (!MakeMp3("song.mp3", 1.0, 44100, 2, "sine 440", "--id3v1-only"))
        GTEST_SKIP() << "sox or lame is missing";
    std::vector<uint8_t> audio = ReadBytes(folder_.File("song.mp3"));
    ASSERT_GT(audio.size(), 128u);
    if (std::equal(audio.end() - 128, audio.end() - 125, "TAG")) audio.resize(audio.size() - 128);
    std::vector<uint8_t> bytes = Id3v24Tag({{"TIT2", c.v2Title}, {"TPE1", c.v2Performer}});
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    const std::vector<uint8_t> v1 = Id3v1Tag(c.v1Title, c.v1Performer);
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    WriteBytes(folder_.File("song.mp3"), bytes);

    const std::string disc = folder_.File("disc");
    const ToolRun run = RunQ2wav(folder_, "--disc " + Quoted(disc) + " " + c.options + " " +
                                              Quoted(folder_.File("song.mp3")));
    ASSERT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(ReadBytes(folder_.File("song.mp3")), bytes) << "the input file was changed";
    if (c.exitCode != 0) {
        EXPECT_NE(run.err.find("--charset"), std::string::npos) << run.err;
        struct stat info;
        EXPECT_NE(lstat(disc.c_str(), &info), 0) << "the refused disc made its folder";
        return;
    }
    const std::vector<std::string> expected = {c.fileName, "disc.toc"};
    EXPECT_EQ(Entries(disc), expected) << run.out;
    const std::string toc = ReadText(disc + "/disc.toc");
    if (c.tocText.empty()) {
        EXPECT_EQ(toc.find("CD_TEXT"), std::string::npos) << toc;
        EXPECT_NE(run.out.find("CD-TEXT is left out"), std::string::npos) << run.out;
    } else {
        EXPECT_NE(toc.find(c.tocText), std::string::npos) << toc;
    }
    if (!c.leftOutField.empty()) {
        EXPECT_EQ(toc.find(c.leftOutField), std::string::npos) << toc;
        EXPECT_NE(run.out.find(c.leftOutNote), std::string::npos) << run.out;
    }
    if (!HaveTool("cdrdao")) GTEST_SKIP() << "cdrdao is missing";
    EXPECT_EQ(CdrdaoComplaints(folder_, disc), "");
}

// "歌曲" in Big5 is ba71 a6b1; read as ISO-8859-1 it is "ºq¦±".
const std::string kBig5Title = "\xba\x71\xa6\xb1";
const std::string kReplacement = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Tags, Q2wavDiscTitle,
    testing::Values(
        // Field by field: the title of version 2, the performer it lacks from version 1.
        TitleCase{"V2TitleWins", "Old Title", "Someone", "Caf\xc3\xa9 Night", "", "--charset BIG5", 0,
                  "01 Caf\xc3\xa9 Night.wav", "PERFORMER \"Someone\""},
        TitleCase{"V2OnlyInUtf8", "", "", "\xe6\x99\xb4\xe5\xa4\xa9", "\xe5\x91\xa8", "", 0,
                  "01 \xe6\x99\xb4\xe5\xa4\xa9.wav", ""},
        TitleCase{"V1Big5WithCharset", kBig5Title, "", "", "", "--charset BIG5", 0,
                  "01 \xe6\xad\x8c\xe6\x9b\xb2.wav", ""},
        TitleCase{"V1Big5WithoutCharsetIsLatin1", kBig5Title, "", "", "", "", 0,
                  "01 \xc2\xbaq\xc2\xa6\xc2\xb1.wav", "TITLE"},
        // A byte Big5 does not have, and a character cut off by the field's end.
        TitleCase{"V1InvalidBytesBecomeReplacements", "\xba\x71\xff\xa6", "", "", "", "--charset BIG5", 0,
                  "01 \xe6\xad\x8c" + kReplacement + kReplacement + ".wav", ""},
        // The euro sign has no place in ISO-8859-1: the titles are left out, the performers stay.
        TitleCase{"V1Cp1252", "Caf\xe9 \x80", "Someone", "", "", "--charset CP1252", 0,
                  "01 Caf\xc3\xa9 \xe2\x82\xac.wav", "PERFORMER \"Someone\"", "TITLE",
                  "CD-TEXT leaves out the titles of the disc and of every track"},
        TitleCase{"NoTagIsTheFileName", "", "", "", "", "--charset GB18030", 0, "01 song.wav",
                  "TITLE \"song\""},
        TitleCase{"UnknownCharsetIsRefused", kBig5Title, "", "", "", "--charset NO-SUCH-SET", 2, "", ""}),
    [](const testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

// The disc's own CD-TEXT and its tracks' names, read back by cdrdao: each file a name and its ID3
// version 2.4 frames (an empty one not written); silent frames are enough audio.
struct DiscTextFile {
    std::string name;
    std::vector<std::pair<std::string, std::string>> frames;
};

struct DiscTextCase {
    const char *name;
    std::vector<DiscTextFile> files;
    std::string options;
    std::vector<std::string> tracks;      // the disc folder's files
    std::string discLine;                 // toc2cddb's DTITLE: "performer / title" in ISO-8859-1
    std::vector<std::string> trackTitles; // its TTITLEn; empty when the titles are left out
    std::vector<std::string> inToc, notInToc;
    std::string note; // said on the disc's lines; empty: no note
};

void PrintTo(const DiscTextCase &c, std::ostream *to) {
    *to << c.name;
}

class Q2wavDiscText : public Q2wavCd, public testing::WithParamInterface<DiscTextCase> {};

TEST_P(Q2wavDiscText, TheDiscsTitleAndPerformerComeFromTheTagsOrTheOptions) {
    const DiscTextCase &c = GetParam();
    std::string inputs;
    for (const DiscTextFile &file : c.files) {
        std::vector<uint8_t> bytes = Id3v24Tag(file.frames);
        const std::vector<uint8_t> audio = SilentFrames(kLayer3JointStereo128k, 40);
        bytes.insert(bytes.end(), audio.begin(), audio.end());
        WriteBytes(folder_.File(file.name), bytes);
        inputs += " " + Quoted(folder_.File(file.name));
    }
    const std::string disc = folder_.File("disc");
    const ToolRun run = RunQ2wav(folder_, "--disc " + Quoted(disc) + " " + c.options + inputs);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> expected = c.tracks;
    expected.push_back("disc.toc");
    EXPECT_EQ(Entries(disc), expected) << run.out;
    const std::string toc = ReadText(disc + "/disc.toc");
    for (const std::string &text : c.inToc)
        EXPECT_NE(toc.find(text), std::string::npos) << text << " is not in\n" << toc;
    for (const std::string &text : c.notInToc)
        EXPECT_EQ(toc.find(text), std::string::npos) << text << " is in\n" << toc;
    if (c.note.empty())
        EXPECT_EQ(run.out.find("CD-TEXT"), std::string::npos) << run.out;
    else
        EXPECT_NE(run.out.find(disc + ": " + c.note), std::string::npos) << run.out;
    if (!HaveTool("cdrdao")) GTEST_SKIP() << "cdrdao is missing";
    EXPECT_EQ(CdrdaoComplaints(folder_, disc), "");
    if (!HaveTool("toc2cddb")) GTEST_SKIP() << "toc2cddb is missing";
    const ToolRun cddb = RunTool(folder_, "cd " + Quoted(disc) + " && toc2cddb disc.toc");
    EXPECT_NE(cddb.out.find("\nDTITLE=" + c.discLine + "\n"), std::string::npos) << cddb.out;
    for (size_t k = 0; k < c.trackTitles.size(); ++k)
        EXPECT_NE(cddb.out.find("\nTTITLE" + std::to_string(k) + "=" + c.trackTitles[k] + "\n"),
                  std::string::npos)
            << cddb.out;
}

const std::vector<std::pair<std::string, std::string>> kAlbumOne = {
    {"TIT2", "One"}, {"TPE1", "Anna"}, {"TALB", "Blue"}, {"TPE2", "The Band"}};
const std::vector<std::pair<std::string, std::string>> kAlbumTwo = {
    {"TIT2", "Two"}, {"TPE1", "Ben"}, {"TALB", "Blue"}, {"TPE2", "The Band"}};

INSTANTIATE_TEST_SUITE_P(
    Discs, Q2wavDiscText,
    testing::Values(
        DiscTextCase{"AlbumAndAlbumArtist",
                     {{"a.mp3", kAlbumOne}, {"b.mp3", kAlbumTwo}},
                     "",
                     {"01 One.wav", "02 Two.wav"},
                     "The Band / Blue",
                     {"One", "Two"},
                     {"PERFORMER \"Anna\"", "PERFORMER \"Ben\""},
                     {"TITLE \"\"", "PERFORMER \"\""},
                     ""},
        // No album artist: the artist when every track has the same; an untagged track's album
        // does not count against the others'.
        DiscTextCase{"AgreeingArtists",
                     {{"a.mp3", {{"TIT2", "One"}, {"TPE1", "Cleo"}, {"TALB", "Red"}}},
                      {"b.mp3", {{"TIT2", "Two"}, {"TPE1", "Cleo"}}}},
                     "",
                     {"01 One.wav", "02 Two.wav"},
                     "Cleo / Red",
                     {"One", "Two"},
                     {},
                     {},
                     ""},
        DiscTextCase{"DisagreeingTagsGiveNoDiscText",
                     {{"a.mp3", {{"TIT2", "One"}, {"TPE1", "Anna"}, {"TALB", "Red"}}},
                      {"b.mp3", {{"TIT2", "Two"}, {"TPE1", "Ben"}, {"TALB", "Blue"}}}},
                     "",
                     {"01 One.wav", "02 Two.wav"},
                     " / ",
                     {"One", "Two"},
                     {},
                     {},
                     ""},
        DiscTextCase{"TheOptionsWin",
                     {{"a.mp3", kAlbumOne}, {"b.mp3", kAlbumTwo}},
                     "--title 'My Mix' --performer 'Various'",
                     {"01 One.wav", "02 Two.wav"},
                     "Various / My Mix",
                     {"One", "Two"},
                     {},
                     {"Blue", "The Band"},
                     ""},
        // Untagged: the name without its track number, one in ISO-8859-1 read as such.
        DiscTextCase{"UntaggedNames",
                     {{"01 r\xe9sum\xe9.mp3", {}}, {"02 - Two.mp3", {}}, {"3.mp3", {}}},
                     "",
                     {"01 r\xc3\xa9sum\xc3\xa9.wav", "02 Two.wav", "03 3.wav"},
                     " / ",
                     {"r\xe9sum\xe9", "Two", "3"},
                     {},
                     {},
                     ""},
        // A Big5 name ("歌曲"): the titles cannot be CD-TEXT, so none is; the performers stay.
        DiscTextCase{
            "Big5NameLeavesTheTitlesOut",
            {{"01 \xba\x71\xa6\xb1.mp3", {{"TPE1", "Dana"}}}, {"b.mp3", {{"TIT2", "Two"}, {"TPE1", "Dana"}}}},
            "--charset BIG5",
            {"01 \xe6\xad\x8c\xe6\x9b\xb2.wav", "02 Two.wav"},
            "Dana / ",
            {},
            {"PERFORMER \"Dana\""},
            {"TITLE"},
            "CD-TEXT leaves out the titles of the disc and of every track: Track 1 "
            "\"\xe6\xad\x8c\xe6\x9b\xb2\" has characters"},
        DiscTextCase{
            "AGivenPerformerBeyondLatin1LeavesThePerformersOut",
            {{"a.mp3", kAlbumOne}, {"b.mp3", kAlbumTwo}},
            "--performer '\xe5\x91\xa8'",
            {"01 One.wav", "02 Two.wav"},
            " / Blue",
            {"One", "Two"},
            {"TITLE \"Blue\""},
            {"PERFORMER"},
            "CD-TEXT leaves out the performers of the disc and of every track: the disc's performer has "
            "characters"}),
    [](const testing::TestParamInfo<DiscTextCase> &info) { return std::string(info.param.name); });

TEST_F(Q2wavCd, AFailedCdWriteLeavesTheEarlierFileAsItWas) {
    // 3 s at 8 kHz decode into 96 KiB but make 517 KiB of CD audio: a file-size limit of 256 KiB
    // fails the CD file, not the decoding.
    if (!MakeMp3("low.mp3", 3.0, 8000, 1, "sine 300")) GTEST_SKIP() << "sox or lame is missing";
    const std::vector<uint8_t> earlier = {'u', 's', 'e', 'r'};
    WriteBytes(folder_.File("low.wav"), earlier);
    const ToolRun run = RunTool(folder_, "ulimit -f 256; " + std::string(Q2WAV_PATH) + " -f --cd " +
                                             Quoted(folder_.File("low.mp3")));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.err.find("low.mp3"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(folder_.File("low.wav")), earlier) << "the earlier file was changed";
    EXPECT_EQ(Joined(HiddenEntries(folder_.Path())), "");
}

// An interrupt while the file is decoded or made CD audio, or while a disc's tracks are decoded:
// q2wav ends with 130 and no intermediate file is left; an earlier file of the name is as it was.
struct InterruptCase {
    const char *name;
    bool disc;
    bool inCdStage; // wait until the engine's decoded file is in place first
};

void PrintTo(const InterruptCase &c, std::ostream *to) {
    *to << c.name;
}

class Q2wavCdInterrupt : public Q2wavCd, public testing::WithParamInterface<InterruptCase> {};

TEST_P(Q2wavCdInterrupt, LeavesNoIntermediateFile) {
    // About 16 minutes of 48 kHz audio: still being converted when the signal comes.
    const std::string input = folder_.File("long.mp3");
    WriteBytes(input, SilentFrames(kLayer3Stereo128k48k, 40000));
    const std::string output = folder_.File("long.wav"), disc = folder_.File("disc");
    const std::vector<uint8_t> earlier = {'u', 's', 'e', 'r'};
    WriteBytes(output, earlier);
    ASSERT_EQ(mkdir(disc.c_str(), 0755), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (GetParam().disc)
            execl(Q2WAV_PATH, "q2wav", "-j", "1", "--disc", disc.c_str(), input.c_str(),
                  static_cast<char *>(nullptr));
        else
            execl(Q2WAV_PATH, "q2wav", "-f", "-j", "1", "--cd", input.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    const std::string watched = GetParam().disc ? disc : folder_.Path();
    auto converting = [&] {
        for (const std::string &name : HiddenEntries(watched)) {
            const bool engineTemporary = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
            if (!GetParam().inCdStage || !engineTemporary) return true;
        }
        return false;
    };
    // The CD stage begins once the whole file is decoded: a few tenths of a second in a release
    // build, but some 25 s under ThreadSanitizer, hence the generous bound.
    for (int wait = 0; wait < 60000 && !converting(); ++wait)
        usleep(2000);
    EXPECT_TRUE(converting()) << "no conversion was seen";
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(ReadBytes(output), earlier) << "the earlier file was changed";
    EXPECT_EQ(Joined(HiddenEntries(folder_.Path())), "");
    EXPECT_EQ(Joined(Entries(disc)), "");
}

INSTANTIATE_TEST_SUITE_P(Stages, Q2wavCdInterrupt,
                         testing::Values(InterruptCase{"WhileDecoding", false, false},
                                         InterruptCase{"WhileMakingCdAudio", false, true},
                                         InterruptCase{"WhileDecodingADisc", true, false}),
                         [](const testing::TestParamInfo<InterruptCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
