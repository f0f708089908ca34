// SPDX-License-Identifier: MIT
// Disc folders read by the real tools: cdrdao reads every TOC without a warning and places the
// tracks where the plan says, cdrskin reads the CUE sheet, shntool finds every file CD quality
// and sector-aligned; and the track files hold exactly the sources' samples.
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../reliability/file_size_limit.h"
#include "cd_test_support.h"
#include "cdstage/cd_layout.h"
#include "cdstage/disc_assembler.h"
#include "cdstage/disc_files.h"
#include "cdstage/source_placement.h"
#include "cdstage/toc_writer.h"

using namespace cdstage;

namespace {

constexpr uint64_t kSecond = 44100;

#define REQUIRE_TOOL(program)                                                                                \
    if (std::string(program).empty()) GTEST_SKIP() << #program " is not installed"

std::string Quoted(const std::filesystem::path &p) {
    return "'" + p.string() + "'";
}

struct Disc {
    DiscPlan plan;
    std::vector<std::string> notes;
};

// Plans and writes a disc from the sources' CD audio, fed in blocks across their boundaries.
Disc MakeDisc(const cdtest::ScratchFolder &folder, const std::vector<std::vector<int16_t>> &audio,
              std::vector<DiscTrackSource> sources, const DiscSettings &settings,
              DiscOutputOptions options = {}) {
    std::vector<int16_t> joined;
    for (size_t i = 0; i < audio.size(); ++i) {
        sources[i].frames = audio[i].size() / 2;
        joined.insert(joined.end(), audio[i].begin(), audio[i].end());
    }
    Disc disc{PlanDisc(sources, settings), {}};
    EXPECT_TRUE(disc.plan.Ok()) << (disc.plan.errors.empty() ? "" : disc.plan.errors[0]);
    if (!disc.plan.Ok()) return disc;
    DiscAssembler assembler(disc.plan, folder.Path(), options);
    for (size_t done = 0; done < joined.size() / 2;) {
        const size_t n = std::min<size_t>(10000, joined.size() / 2 - done);
        assembler.Write(joined.data() + 2 * done, n);
        done += n;
    }
    disc.notes = assembler.Finish();
    return disc;
}

std::vector<DiscTrackSource> Titled(size_t count) {
    std::vector<DiscTrackSource> s;
    for (size_t i = 0; i < count; ++i)
        s.push_back({"Song " + std::to_string(i + 1), "", 0});
    return s;
}

// cdrdao toc-info and show-toc both take the TOC without a word of complaint; returns show-toc's
// sector numbers: each track's PREGAP (0 when none) and START.
std::vector<std::pair<uint64_t, uint64_t>> ExpectCdrdaoAccepts(const cdtest::ScratchFolder &folder) {
    std::vector<std::pair<uint64_t, uint64_t>> tracks;
    for (const char *command : {"toc-info", "show-toc"}) {
        std::string output;
        const int status = cdtest::Run(
            "cd " + Quoted(folder.Path()) + " && " CDRDAO_PROGRAM " " + command + " disc.toc", output);
        EXPECT_EQ(status, 0) << command << ":\n" << output;
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << command << ":\n" << output;
        EXPECT_EQ(output.find("ERROR"), std::string::npos) << command << ":\n" << output;
        if (std::string(command) != "show-toc") continue;
        std::istringstream lines(output);
        std::string line;
        const std::regex entry(R"(^\s*(PREGAP|START)\s+\d\d:\d\d:\d\d\(\s*(\d+)\))");
        std::smatch m;
        while (std::getline(lines, line)) {
            if (line.rfind("TRACK", 0) == 0) tracks.push_back({0, 0});
            if (std::regex_search(line, m, entry) && !tracks.empty()) {
                (m[1] == "PREGAP" ? tracks.back().first : tracks.back().second) = std::stoull(m[2]);
            }
        }
    }
    return tracks;
}

// The positions cdrdao reads from the TOC are the plan's: a gap is a PREGAP before the track's
// START, and without gaps every track starts where the one before ended.
void ExpectCdrdaoPlacesTracksAsPlanned(const cdtest::ScratchFolder &folder, const DiscPlan &plan) {
    const auto tracks = ExpectCdrdaoAccepts(folder);
    ASSERT_EQ(tracks.size(), plan.tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i].first, plan.tracks[i].pregapFrames / kSectorFrames) << "track " << i + 1;
        EXPECT_EQ(tracks[i].second, plan.tracks[i].discStart / kSectorFrames) << "track " << i + 1;
    }
}

// shntool len: every WAV of the folder CD quality, sector-aligned, long enough, no header fault.
void ExpectShntoolFindsCdAudio(const cdtest::ScratchFolder &folder, size_t files) {
    REQUIRE_TOOL(SHNTOOL_PROGRAM);
    std::string output;
    ASSERT_EQ(cdtest::Run("cd " + Quoted(folder.Path()) + " && " SHNTOOL_PROGRAM " len *.wav", output), 0)
        << output;
    const std::regex row(R"(^\s*\S+\s+\d+ B\s+(\S+)\s+(\S+)\s+(\S+)\s+wav\s+\S+\s+(.+\.wav)$)");
    std::istringstream lines(output);
    std::string line;
    size_t rows = 0;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (!std::regex_search(line, m, row)) continue;
        ++rows;
        EXPECT_EQ(m[1].str() + " " + m[2].str() + " " + m[3].str(), "--- -- -----") << line;
    }
    EXPECT_EQ(rows, files) << output;
}

// cdrskin reads the sheet and the image it names; with no real burner, the stdio drive then
// refuses audio ("prohibited by non-CD"), which it says only once the sheet is read.
void ExpectCdrskinReadsSheet(const cdtest::ScratchFolder &folder, const std::string &sheet) {
    REQUIRE_TOOL(CDRSKIN_PROGRAM);
    std::string output;
    cdtest::Run("cd " + Quoted(folder.Path()) +
                    " && " CDRSKIN_PROGRAM
                    " --allow_emulated_drives dev=stdio:/dev/null -v -dummy -sao -text cuefile=" +
                    sheet,
                output);
    EXPECT_NE(output.find("audio track prohibited by non-CD"), std::string::npos) << output;
    EXPECT_EQ(output.find("ue sheet"), std::string::npos) << output; // "Cue sheet file ...: Reading aborted"
    EXPECT_EQ(output.find("FAILURE"), std::string::npos) << output;
}

std::vector<int16_t> Zeros(uint64_t frames) {
    return std::vector<int16_t>(2 * frames, 0);
}

std::vector<int16_t> Concat(std::vector<int16_t> a, const std::vector<int16_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool AllZero(const std::vector<int16_t> &v, size_t from) {
    return std::all_of(v.begin() + std::ptrdiff_t(from), v.end(), [](int16_t s) { return s == 0; });
}

} // namespace

TEST(DiscTools, WithGapsEachTrackIsItsSourceAndSomeZeros) {
    REQUIRE_TOOL(CDRDAO_PROGRAM);
    cdtest::ScratchFolder folder;
    std::vector<std::vector<int16_t>> audio;
    for (uint64_t length : {5 * kSecond + 123, 4 * kSecond + 1, 7 * kSecond + 587, 6 * kSecond})
        audio.push_back(cdtest::NonZeroNoise(length, uint32_t(length)));
    DiscOutputOptions options;
    options.image = true;
    const Disc disc = MakeDisc(folder, audio, Titled(audio.size()), {}, options);
    ASSERT_TRUE(disc.plan.Ok());

    std::vector<int16_t> image;
    for (size_t i = 0; i < audio.size(); ++i) {
        const PlannedTrack &t = disc.plan.tracks[i];
        const auto track = cdtest::ReadCdWav(folder / t.fileName);
        ASSERT_GE(track.size(), audio[i].size());
        EXPECT_LT(track.size() - audio[i].size(), 2 * kSectorFrames) << t.fileName;
        EXPECT_TRUE(std::equal(audio[i].begin(), audio[i].end(), track.begin())) << t.fileName;
        EXPECT_TRUE(AllZero(track, audio[i].size())) << t.fileName;
        image = Concat(Concat(image, Zeros(t.pregapFrames)), track);
    }
    EXPECT_EQ(cdtest::ReadCdWav(folder / "disc.wav"), image);
    ExpectCdrdaoPlacesTracksAsPlanned(folder, disc.plan);
    ExpectShntoolFindsCdAudio(folder, audio.size() + 1);

    // The sheet as written starts with the byte-order mark; cdrskin reads it without.
    const std::string cue = cdtest::ReadText(folder / "disc.cue");
    EXPECT_EQ(cue, "\xEF\xBB\xBF" + CueText(disc.plan, {false}));
    EXPECT_NE(
        cue.find("  TRACK 02 AUDIO\n    TITLE \"Song 2\"\n    INDEX 00 00:05:01\n    INDEX 01 00:07:01\n"),
        std::string::npos)
        << cue;
    WriteFileReplacing(folder / "burn.cue", CueText(disc.plan, {false}));
    ExpectCdrskinReadsSheet(folder, "burn.cue");
}

TEST(DiscTools, GaplessTracksJoinedAreTheSourcesJoined) {
    REQUIRE_TOOL(CDRDAO_PROGRAM);
    cdtest::ScratchFolder folder;
    std::vector<std::vector<int16_t>> audio;
    std::vector<int16_t> joined;
    for (uint64_t length :
         {5 * kSecond + 100, 5 * kSecond + 400, 4 * kSecond + 294, 6 * kSecond + 295, 5 * kSecond + 7}) {
        audio.push_back(cdtest::NonZeroNoise(length, uint32_t(length)));
        joined = Concat(joined, audio.back());
    }
    DiscSettings settings;
    settings.gapSeconds = 0;
    DiscOutputOptions options;
    options.image = true;
    options.cue.byteOrderMark = false;
    const Disc disc = MakeDisc(folder, audio, Titled(audio.size()), settings, options);
    ASSERT_TRUE(disc.plan.Ok());

    std::vector<int16_t> tracks;
    for (const PlannedTrack &t : disc.plan.tracks)
        tracks = Concat(tracks, cdtest::ReadCdWav(folder / t.fileName));
    ASSERT_GE(tracks.size(), joined.size());
    EXPECT_LE(tracks.size() - joined.size(), 2 * 587u);
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), tracks.begin()));
    EXPECT_TRUE(AllZero(tracks, joined.size()));
    EXPECT_EQ(cdtest::ReadCdWav(folder / "disc.wav"), tracks);
    ExpectCdrdaoPlacesTracksAsPlanned(folder, disc.plan);
    ExpectShntoolFindsCdAudio(folder, audio.size() + 1);
    ExpectCdrskinReadsSheet(folder, "disc.cue");
}

// CD-TEXT through cdrdao's own reading of the TOC (toc2cddb prints what it parsed): quotes,
// backslashes, accents and controls come back as the ISO-8859-1 text, cut to 80 characters.
TEST(DiscTools, CdTextReadsBackThroughCdrdao) {
    REQUIRE_TOOL(CDRDAO_PROGRAM);
    REQUIRE_TOOL(TOC2CDDB_PROGRAM);
    cdtest::ScratchFolder folder;
    const std::string longTitle(300, 'x');
    std::vector<DiscTrackSource> sources = {{"Say \"hi\" \\ back\\", "", 0},
                                            {"Caf\xc3\xa9 \xc3\x96lbr\xc3\xbc"
                                             "ck",
                                             "", 0},
                                            {"tab\there\r\nnew \x7f", "", 0},
                                            {longTitle, "", 0}};
    DiscSettings settings;
    settings.albumTitle = "\"Album\" \\ \xc3\xa9t\xc3\xa9";
    settings.albumPerformer = "The Band";
    std::vector<std::vector<int16_t>> audio(sources.size(), cdtest::NonZeroNoise(4 * kSecond, 1));
    const Disc disc = MakeDisc(folder, audio, sources, settings);
    ASSERT_TRUE(disc.plan.Ok());
    ExpectCdrdaoAccepts(folder);
    std::string output;
    ASSERT_EQ(cdtest::Run("cd " + Quoted(folder.Path()) + " && " TOC2CDDB_PROGRAM " disc.toc", output), 0)
        << output;
    std::map<std::string, std::string> fields;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        fields[line.substr(0, eq)] += line.substr(eq + 1); // long values continue on repeated keys
    }
    EXPECT_EQ(fields["DTITLE"], "The Band / \"Album\" \\ \xe9t\xe9");
    EXPECT_EQ(fields["TTITLE0"], "Say \"hi\" \\ back\\");
    EXPECT_EQ(fields["TTITLE1"], "Caf\xe9 \xd6lbr\xfc"
                                 "ck");
    EXPECT_EQ(fields["TTITLE2"], "tab here  new  ");
    EXPECT_EQ(fields["TTITLE3"], std::string(80, 'x'));
    EXPECT_TRUE(disc.notes.empty());
}

// A title CD-TEXT cannot carry: no CD-TEXT, a note that names the track, and the track file
// (whose name is UTF-8) still found by cdrdao through the TOC's escapes.
TEST(DiscTools, TitlesBeyondLatin1LeaveCdTextOut) {
    REQUIRE_TOOL(CDRDAO_PROGRAM);
    cdtest::ScratchFolder folder;
    std::vector<DiscTrackSource> sources = {{"One", "", 0}, {"\xe4\xb8\xad\xe6\x96\x87\xe6\xad\x8c", "", 0}};
    std::vector<std::vector<int16_t>> audio(2, cdtest::NonZeroNoise(5 * kSecond, 2));
    const Disc disc = MakeDisc(folder, audio, sources, {});
    ASSERT_TRUE(disc.plan.Ok());
    EXPECT_EQ(cdtest::ReadText(folder / "disc.toc").find("CD_TEXT"), std::string::npos);
    ASSERT_EQ(disc.notes.size(), 1u);
    EXPECT_NE(disc.notes[0].find("Track 2 \"\xe4\xb8\xad\xe6\x96\x87\xe6\xad\x8c\""), std::string::npos)
        << disc.notes[0];
    EXPECT_TRUE(std::filesystem::exists(folder / "02 \xe4\xb8\xad\xe6\x96\x87\xe6\xad\x8c.wav"));
    ExpectCdrdaoPlacesTracksAsPlanned(folder, disc.plan);
    ExpectShntoolFindsCdAudio(folder, 2);
}

// Sources that are not CD audio, converted and made into discs in both gap modes: a 48 kHz, a
// 22.05 kHz mono, an 8 kHz, a rate-changing and a 3-second file.
TEST(DiscTools, ConvertedSourcesMakeDiscsCdrdaoAccepts) {
    REQUIRE_TOOL(CDRDAO_PROGRAM);
    struct Source {
        std::vector<std::pair<int, double>> parts; // rate, seconds
        int channels;
    };
    const std::vector<Source> sources = {{{{48000, 5.0}}, 2},
                                         {{{22050, 6.3}}, 1},
                                         {{{8000, 4.5}}, 2},
                                         {{{32000, 2.5}, {48000, 2.01}}, 2},
                                         {{{44100, 3.0}}, 2}};
    std::vector<std::vector<int16_t>> audio;
    for (const Source &s : sources) {
        cdtest::CollectedConversion c;
        uint64_t expected = 0;
        for (const auto &[rate, seconds] : s.parts) {
            const size_t frames = size_t(seconds * rate);
            const auto tone = cdtest::Sine(440, 0.4, rate, frames, s.channels);
            c.converter.Write(tone.data(), frames, rate, s.channels);
            expected += CdFramesFor(frames, rate);
        }
        c.converter.Finish();
        EXPECT_EQ(c.Frames(), expected);
        audio.push_back(std::move(c.stereo));
    }
    for (double gap : {2.0, 0.0}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        cdtest::ScratchFolder folder;
        DiscSettings settings;
        settings.gapSeconds = gap;
        DiscOutputOptions options;
        options.image = true;
        options.cue.byteOrderMark = false;
        const Disc disc = MakeDisc(folder, audio, Titled(audio.size()), settings, options);
        ASSERT_TRUE(disc.plan.Ok());
        ASSERT_EQ(disc.notes.size(), 1u); // the 3-second track
        EXPECT_NE(disc.notes[0].find("Track 05 \"Song 5\" lasts 0:03.00"), std::string::npos)
            << disc.notes[0];
        ExpectCdrdaoPlacesTracksAsPlanned(folder, disc.plan);
        ExpectShntoolFindsCdAudio(folder, audio.size() + 1);
        ExpectCdrskinReadsSheet(folder, "disc.cue");
    }
}

// A disc that fails (a plan over capacity, audio of the wrong length, a full disk) leaves the
// folder as it was.
TEST(DiscTools, FailedDiscLeavesFolderAsItWas) {
    cdtest::ScratchFolder folder;
    std::ofstream(folder / "01 Song 1.wav") << "earlier";
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(e.path().filename());
        return names;
    };
    auto sources = Titled(2);
    sources[0].frames = 40 * 60 * kSecond;
    sources[1].frames = 40 * 60 * kSecond;
    const DiscPlan over = PlanDisc(sources, {});
    ASSERT_FALSE(over.Ok());
    EXPECT_THROW(DiscAssembler(over, folder.Path()), std::invalid_argument);

    sources[0].frames = sources[1].frames = 5 * kSecond;
    const DiscPlan plan = PlanDisc(sources, {});
    const auto audio = cdtest::NonZeroNoise(10 * kSecond, 5);
    {
        DiscAssembler assembler(plan, folder.Path());
        assembler.Write(audio.data(), 10 * kSecond - 1);
        EXPECT_THROW(assembler.Finish(), std::runtime_error);
    }
    {
        DiscAssembler assembler(plan, folder.Path());
        EXPECT_THROW(assembler.Write(audio.data(), 10 * kSecond + 1), std::runtime_error);
    }
    {
        DiscFiles files(plan, folder.Path());
        auto source = files.SourceWriter(0);
        source.Write(audio.data(), 5 * kSecond);
        source.Finish();
        EXPECT_THROW(files.Finish(), std::logic_error); // the second source never came
    }
    {
        // The files take their full size at once, so a full disk stops the disc before any audio.
        FileSizeLimit limit(500000);
        ASSERT_TRUE(limit.Ok());
        EXPECT_THROW(
            {
                DiscAssembler assembler(plan, folder.Path(), {true, {}});
                assembler.Write(audio.data(), 10 * kSecond);
                assembler.Finish();
            },
            std::runtime_error);
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"01 Song 1.wav"});
    EXPECT_EQ(cdtest::ReadText(folder / "01 Song 1.wav"), "earlier");
}

// A source's audio handed to its writer in blocks of 3000 frames.
template <typename Writer> void WriteInBlocks(Writer &writer, const std::vector<int16_t> &audio) {
    for (size_t done = 0; done < audio.size() / 2;) {
        const size_t n = std::min<size_t>(3000, audio.size() / 2 - done);
        writer.Write(audio.data() + 2 * done, n);
        done += n;
    }
    writer.Finish();
}

void ExpectSameFiles(const cdtest::ScratchFolder &expected, const cdtest::ScratchFolder &made) {
    for (const auto &entry : std::filesystem::directory_iterator(expected.Path()))
        EXPECT_EQ(cdtest::ReadBytes(entry.path()), cdtest::ReadBytes(made / entry.path().filename()))
            << entry.path().filename();
}

// Sources written side by side from threads, in any order, or by other processes through their
// placements (each straight into the disc's files made at their final size), give the same
// files as one stream.
TEST(DiscTools, SourcesWrittenSideBySideGiveTheSameDisc) {
    std::vector<std::vector<int16_t>> audio;
    for (uint64_t length :
         {5 * kSecond + 100, 5 * kSecond + 400, 2 * kSecond, 6 * kSecond + 295, 5 * kSecond + 7})
        audio.push_back(cdtest::NonZeroNoise(length, uint32_t(length)));
    for (double gap : {0.0, 2.0}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        DiscSettings settings;
        settings.gapSeconds = gap;
        DiscOutputOptions options;
        options.image = true;
        cdtest::ScratchFolder inOrder, sideBySide, placed;
        const Disc disc = MakeDisc(inOrder, audio, Titled(audio.size()), settings, options);
        ASSERT_TRUE(disc.plan.Ok());
        {
            DiscFiles files(disc.plan, sideBySide.Path(), options);
            std::vector<std::thread> threads;
            for (size_t i : {3, 0, 4, 2, 1}) {
                threads.emplace_back([&, i] {
                    auto source = files.SourceWriter(i);
                    WriteInBlocks(source, audio[i]);
                });
            }
            for (auto &t : threads)
                t.join();
            EXPECT_EQ(files.Finish(), disc.notes);
            ExpectSameFiles(inOrder, sideBySide);
        }
        DiscFiles files(disc.plan, placed.Path(), options);
        std::vector<pid_t> writers;
        for (size_t i = 0; i < audio.size(); ++i) {
            const SourcePlacement placement = files.Placement(i);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                try {
                    PlacedSourceWriter writer(placement);
                    WriteInBlocks(writer, audio[i]);
                } catch (...) {
                    _exit(1);
                }
                _exit(0);
            }
            writers.push_back(pid);
        }
        for (size_t i = 0; i < writers.size(); ++i) {
            int status = 0;
            ASSERT_EQ(waitpid(writers[i], &status, 0), writers[i]);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "source " << i + 1;
            files.Delivered(i);
        }
        EXPECT_EQ(files.Finish(), disc.notes);
        ExpectSameFiles(inOrder, placed);
    }
}

// A source that gives more or fewer frames than its placement holds is refused, as is a file
// that is not the one made for it (too short, a link, another put at its name); the disc's files
// are then never finished and leave nothing.
TEST(DiscTools, APlacedSourceOfAnotherLengthIsRefused) {
    cdtest::ScratchFolder folder;
    auto sources = Titled(2);
    sources[0].frames = 5 * kSecond;
    sources[1].frames = 5 * kSecond + 10;
    const DiscPlan plan = PlanDisc(sources, {});
    const auto audio = cdtest::NonZeroNoise(6 * kSecond, 9);
    {
        DiscFiles files(plan, folder.Path(), {true, {}});
        {
            PlacedSourceWriter writer(files.Placement(0));
            writer.Write(audio.data(), 5 * kSecond - 1);
            EXPECT_THROW(writer.Finish(), std::runtime_error);
            writer.Write(audio.data(), 1);
            EXPECT_THROW(writer.Write(audio.data(), 1), std::runtime_error);
            EXPECT_EQ(writer.Written(), 5 * kSecond);
            EXPECT_NO_THROW(writer.Finish());
        }
        SourcePlacement shorter = files.Placement(1);
        shorter.runs[0].offset += 44 * kSecond; // past the file's end
        EXPECT_THROW(PlacedSourceWriter{shorter}, std::runtime_error);
        // The file made for the source put aside between the passes and another put at its name:
        // a link to it, a FIFO, a hard link to a file of the user's as long as the track. Each is
        // refused before a byte is written, and the user's file keeps its own.
        const SourcePlacement placement = files.Placement(1);
        const std::filesystem::path made = placement.files[0].path, aside = folder / ".aside",
                                    mine = folder / "mine.wav";
        const std::string own(std::filesystem::file_size(made), 'm');
        std::ofstream(mine, std::ios::binary) << own;
        std::filesystem::rename(made, aside);
        const std::vector<std::pair<const char *, std::function<void()>>> swaps{
            {"a link", [&] { std::filesystem::create_symlink(aside, made); }},
            {"a FIFO", [&] { ASSERT_EQ(mkfifo(made.c_str(), 0600), 0); }},
            {"a hard link", [&] { std::filesystem::create_hard_link(mine, made); }},
        };
        for (const auto &[what, swap] : swaps) {
            swap();
            EXPECT_THROW(PlacedSourceWriter{placement}, std::runtime_error) << what;
            std::filesystem::remove(made);
        }
        std::filesystem::rename(aside, made);
        EXPECT_EQ(cdtest::ReadText(mine), own);
        std::filesystem::remove(mine);
        EXPECT_NO_THROW(PlacedSourceWriter{placement});
        SourcePlacement linked = placement;
        const auto link = folder / ".link";
        std::filesystem::create_symlink(linked.files[0].path, link);
        linked.files[0].path = link.string();
        EXPECT_THROW(PlacedSourceWriter{linked}, std::runtime_error);
        std::filesystem::remove(link);
        files.Delivered(0);
        EXPECT_THROW(files.Finish(), std::logic_error); // the second source never came
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}
