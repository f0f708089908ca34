// SPDX-License-Identifier: MIT
// q2wav --loudness, measured from outside: ffmpeg's ebur128 filter on every file written gives
// the target (or the peak cap applies and the file's line says so), no sample sits at full
// scale, an album keeps the differences between its files, and all of it in plain WAV, CD
// format and a disc folder. The inputs are made by sox and lame: a loud master that goes over
// full scale once decoded, a square wave at full scale, quiet material, a one-channel file at
// 22.05 kHz and one at 48 kHz (resampled for CD format).
#include "engine_test_support.h"
#include "loudness_test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <map>
#include <regex>

namespace {

using q2test::Quoted;
using q2test::RunTool;
using q2test::TempFolder;
using q2test::ToolRun;

// Expected wherever a run gives no --target, so it has to agree with the tool's own default.
constexpr double kTarget = -18.0;

// A recipe that Make turns into an MP3. The name becomes the file name, so two inputs of one test
// need different names or the second replaces the first.
struct Input {
    const char *name;
    int32_t rate, channels;
    const char *synth; // sox's synth effect and what follows
    const char *lame;
};

// Six seconds each: long enough for a disc track (four seconds at least) and for the gating.
const Input kLoudMaster{"master", 44100, 2, "pinknoise compand 0.01,0.1 -60,-60,-30,-10,0,-3 gain -n 0",
                        "-b 128"};
const Input kSquare{"square", 44100, 2, "square 100 gain -n 0", "-b 192"};
// The peak is normalised to -32 dBFS, so reaching -18 LUFS takes a positive gain, whereas the two
// inputs above start near full scale.
const Input kQuiet{"quiet", 48000, 2, "pinknoise gain -n -32", "-b 160"};
const Input kMono{"mono", 22050, 1, "sine 440 gain -n -6", "-b 64 -m m"};

class Q2wavLoudness : public testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the first tool found
    // missing is the one reported.
    void SetUp() override {
        for (const char *tool : {"sox", "lame", "ffmpeg"})
            if (!loudness_test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }

    // Builds the source WAV with sox, encodes it with lame and returns the MP3's path. The checks
    // are EXPECT because ASSERT needs a function returning void; after a failure the path is still
    // returned.
    std::string Make(const Input &input, double seconds = 6.0) {
        const std::string wav = folder_.File(std::string(".") + input.name + ".source.wav");
        const std::string mp3 = folder_.File(std::string(input.name) + ".mp3");
        EXPECT_TRUE(q2test::MakeSoxWav(wav, seconds, input.rate, input.channels, input.synth) &&
                    q2test::Encode(wav, mp3, input.lame))
            << input.name;
        unlink(wav.c_str());
        return mp3;
    }

    // The options go into the command as they are, so one string can carry several, and a caller
    // that puts a path in them must quote it. The input paths are quoted here.
    ToolRun Run(const std::string &options, const std::vector<std::string> &inputs) {
        std::string command = std::string(Q2WAV_PATH) + " " + options;
        for (const std::string &input : inputs)
            command.append(" ").append(Quoted(input));
        return RunTool(folder_, command);
    }

    // The line q2wav printed for `input`.
    static std::string LineOf(const ToolRun &run, const std::string &input) {
        // An input without a line gives an empty string, in which every later search for expected
        // text fails. If the last line has no newline, the length becomes huge and substr stops at
        // the end of the output.
        const size_t at = run.out.find(input + ": ");
        if (at == std::string::npos) return {};
        return run.out.substr(at, run.out.find('\n', at) - at);
    }

    // Each test has its own folder, but the runs inside one test share it. Runs that meet WAV
    // files left by an earlier run pass -f.
    TempFolder folder_;
};

// The WAV file's samples never reach full scale, and ffmpeg measures the target, or the line
// says the peak capped the gain (and ffmpeg measures what the line says).
void ExpectMatched(const std::string &wav, const std::string &line, double target) {
    SCOPED_TRACE(wav + "\n" + line);
    const q2test::WavFile file = q2test::ReadWav(wav);
    ASSERT_TRUE(file.valid);
    ASSERT_FALSE(file.samples.empty());
    const auto atFullScale = std::count_if(file.samples.begin(), file.samples.end(),
                                           [](int16_t s) { return s == 32767 || s == -32768; });
    EXPECT_EQ(atFullScale, 0);
    EXPECT_NE(line.find("loudness: "), std::string::npos);
    EXPECT_NE(line.find(", 0 clipped"), std::string::npos);
    const auto meter = loudness_test::MeasureWithFfmpeg(wav);
    ASSERT_TRUE(meter.has_value());
    // Stricter than the count above: -0.05 dBFS is about 0.994 of full scale, or a sample value
    // near 32580.
    EXPECT_LE(meter->samplePeakDbfs, -0.05);
    if (line.find("capped by the peak") == std::string::npos) {
        EXPECT_NEAR(meter->integratedLufs, target, 0.3);
        return;
    }
    std::smatch match;
    // The sign of the gain must be printed, and the loudness must be a number, so a line with
    // "-inf" does not match. With "loudness: -9.5 LUFS, gain -3.2 dB" ffmpeg has to measure -12.7
    // within 0.3.
    ASSERT_TRUE(
        std::regex_search(line, match, std::regex(R"(loudness: (-?[0-9.]+) LUFS, gain ([-+][0-9.]+) dB)")));
    EXPECT_NEAR(meter->integratedLufs, std::stod(match[1]) + std::stod(match[2]), 0.3);
    // A cap is only a valid excuse when the file really ended up below the target.
    EXPECT_LT(meter->integratedLufs, target);
}

// Swaps the last four characters, so "a/quiet.mp3" becomes "a/quiet.wav". The path must end in an
// extension of that length.
std::string WavOf(const std::string &mp3) {
    return mp3.substr(0, mp3.size() - 4) + ".wav";
}

TEST_F(Q2wavLoudness, TrackModeBringsEveryFileToTheTargetWithoutClippingInWavAndCdFormat) {
    const std::vector<std::string> inputs{Make(kLoudMaster), Make(kSquare), Make(kQuiet), Make(kMono)};
    struct Case {
        const char *options;
        double target;
    };
    // Every case converts the same inputs to the same output names, so the results have to be
    // checked before the next run replaces them.
    for (const Case &c : {Case{"--loudness track", kTarget}, Case{"--loudness track --target -14", -14.0},
                          Case{"--cd --loudness track", kTarget}}) {
        SCOPED_TRACE(c.options);
        const ToolRun run = Run(std::string("-f ") + c.options, inputs);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        for (const std::string &input : inputs)
            ExpectMatched(WavOf(input), LineOf(run, input), c.target);
        if (std::string(c.options).find("--cd") != std::string::npos) {
            for (const std::string &input : inputs) {
                const q2test::WavFile file = q2test::ReadWav(WavOf(input));
                EXPECT_EQ(file.rate, 44100);
                EXPECT_EQ(file.channels, 2);
            }
        }
    }
    // Noise with its peaks near full scale cannot reach a loud target under the ceiling: capped.
    const std::string peaky = Make({"peaky", 44100, 2, "pinknoise gain -n -1", "-b 192"});
    const ToolRun run = Run("--loudness track --target -5", {peaky});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // ExpectMatched accepts a capped and an uncapped file alike, so the cap itself has to be
    // demanded here.
    EXPECT_NE(LineOf(run, peaky).find("capped by the peak"), std::string::npos) << run.out;
    ExpectMatched(WavOf(peaky), LineOf(run, peaky), -5.0);
}

// A burst shorter than a gating block has no loudness to match; its overs are still lowered under
// the ceiling, in Track and in Album mode.
TEST_F(Q2wavLoudness, ABurstTooShortToMeasureIsStillKeptUnderTheCeiling) {
    // 0.3 seconds stays below the 0.4 second gating block, with some room for the padding MP3
    // coding adds.
    const std::string burst = Make({"burst", 44100, 2, "square 100 gain -n 0", "-b 192"}, 0.3);
    for (const char *options : {"-f --loudness track", "-f --loudness album"}) {
        SCOPED_TRACE(options);
        const ToolRun run = Run(options, {burst});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string line = LineOf(run, burst);
        // With no measured loudness there is no figure to compare with a target, so this test
        // checks the line and the samples itself instead of calling ExpectMatched.
        EXPECT_NE(line.find("-inf LUFS"), std::string::npos) << line;
        EXPECT_NE(line.find(", 0 clipped"), std::string::npos) << line;
        EXPECT_NE(line.find("capped by the peak"), std::string::npos) << line;
        const q2test::WavFile file = q2test::ReadWav(WavOf(burst));
        ASSERT_FALSE(file.samples.empty());
        EXPECT_TRUE(std::none_of(file.samples.begin(), file.samples.end(),
                                 [](int16_t s) { return s == 32767 || s == -32768; }));
    }
}

TEST_F(Q2wavLoudness, WithTheOptionOffTheClippedSamplesAreCountedWithTheHint) {
    const std::string master = Make(kLoudMaster);
    const ToolRun run = Run("", {master});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        LineOf(run, master).find("samples clipped at full scale (--loudness track or album avoids clipping)"),
        std::string::npos)
        << run.out;
    // Searches the whole output, not just the file's line, so no loudness report may appear
    // anywhere.
    EXPECT_EQ(run.out.find("loudness: "), std::string::npos);
}

// The peaks a file's line gives are the output's, after the gain: the largest sample written
// (also where --cd resamples the 48 kHz file), and where the gain was decided on the true peak,
// that one as ffmpeg measures it in the file. The quiet file is raised by some 14 dB, so the
// source's own peak would be far off.
TEST_F(Q2wavLoudness, TheLineGivesTheOutputsPeaks) {
    struct Case {
        std::string input;
        const char *target;
        bool capped;
    };
    const Case cases[] = {{Make(kQuiet), "-18", false},
                          {Make({"peaky", 44100, 2, "pinknoise gain -n -1", "-b 192"}), "-5", true}};
    for (const Case &item : cases) {
        for (const char *options : {"-f --loudness track", "-f --cd --loudness track"}) {
            const ToolRun run = Run(std::string(options) + " --target " + item.target, {item.input});
            ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
            const std::string line = LineOf(run, item.input);
            SCOPED_TRACE(line);
            std::smatch said;
            ASSERT_TRUE(std::regex_search(line, said, std::regex(R"(output peak (-?[0-9.]+) dBFS)")));
            const q2test::WavFile file = q2test::ReadWav(WavOf(item.input));
            ASSERT_FALSE(file.samples.empty());
            int largest = 0;
            for (const int16_t sample : file.samples)
                largest = std::max(largest, std::abs(int{sample}));
            EXPECT_NEAR(std::stod(said[1]), 20 * std::log10(largest / 32768.0), 0.051);
            EXPECT_EQ(line.find("capped by the peak") != std::string::npos, item.capped);
            ASSERT_EQ(std::regex_search(line, said, std::regex(R"(\(true peak (-?[0-9.]+) dBTP\))")),
                      item.capped);
            if (!item.capped) continue;
            const auto meter = loudness_test::MeasureWithFfmpeg(WavOf(item.input));
            ASSERT_TRUE(meter.has_value());
            // Both rounded to a tenth, from meters that oversample differently.
            EXPECT_NEAR(std::stod(said[1]), meter->truePeakDbfs, 0.25);
        }
    }
}

// Three files of one material 12 dB apart.
std::vector<std::string> ThreeLevels(Q2wavLoudness &, const std::function<std::string(const Input &)> &make) {
    // Make is a protected member of the fixture and out of reach for a free function, so the test
    // passes it in as a callback. The peaks are at -3, -15 and -27 dBFS, returned from loudest to
    // softest.
    return {make({"loud", 44100, 2, "pinknoise gain -n -3", "-b 160"}),
            make({"middle", 44100, 2, "pinknoise gain -n -15", "-b 160"}),
            make({"soft", 44100, 2, "pinknoise gain -n -27", "-b 160"})};
}

TEST_F(Q2wavLoudness, TrackModeEvensOutFilesTwelveDecibelsApart) {
    const auto inputs = ThreeLevels(*this, [this](const Input &input) { return Make(input); });
    const ToolRun run = Run("--loudness track", inputs);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<double> measured;
    for (const std::string &input : inputs) {
        ExpectMatched(WavOf(input), LineOf(run, input), kTarget);
        const auto meter = loudness_test::MeasureWithFfmpeg(WavOf(input));
        ASSERT_TRUE(meter.has_value());
        measured.push_back(meter->integratedLufs);
    }
    const auto [low, high] = std::minmax_element(measured.begin(), measured.end());
    // Tighter than the check on each file: two files at -18.3 and -17.7 would both match the
    // target yet lie 0.6 apart.
    EXPECT_LE(*high - *low, 0.3);
}

TEST_F(Q2wavLoudness, AlbumModeKeepsTheDifferencesBetweenItsFiles) {
    const auto inputs = ThreeLevels(*this, [this](const Input &input) { return Make(input); });
    // The differences as they are, from the plain conversion.
    ASSERT_EQ(Run("", inputs).exitCode, 0);
    // Must be measured before the loop, whose runs write over the same WAV files.
    std::vector<double> before;
    for (const std::string &input : inputs)
        before.push_back(
            loudness_test::MeasureWithFfmpeg(WavOf(input)).value_or(loudness_test::Meter{}).integratedLufs);
    for (const char *options : {"-f --loudness album", "-f --cd --loudness album"}) {
        SCOPED_TRACE(options);
        const ToolRun run = Run(options, inputs);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        std::smatch album;
        // The leading newline ties the match to the start of a line, so "album" inside a path or
        // another line does not count.
        ASSERT_TRUE(std::regex_search(run.out, album,
                                      std::regex(R"(\nalbum (-?[0-9.]+) LUFS, gain ([-+][0-9.]+) dB)")))
            << run.out;
        const double gain = std::stod(album[2]);
        for (size_t k = 0; k < inputs.size(); ++k) {
            const std::string line = LineOf(run, inputs[k]);
            // Compared as text: each file's line must show the album's gain digit for digit.
            EXPECT_NE(line.find("gain " + std::string(album[2]) + " dB"), std::string::npos) << line;
            const auto meter = loudness_test::MeasureWithFfmpeg(WavOf(inputs[k]));
            ASSERT_TRUE(meter.has_value());
            // One gain for all moves every file equally: with a gain of +4.0, a file at -30.0
            // before must now measure -26.0.
            EXPECT_NEAR(meter->integratedLufs - before[k], gain, 0.1) << line;
            const q2test::WavFile file = q2test::ReadWav(WavOf(inputs[k]));
            EXPECT_TRUE(std::none_of(file.samples.begin(), file.samples.end(),
                                     [](int16_t s) { return s == 32767 || s == -32768; }));
        }
        // The album as one programme (the files one after another) is at the target.
        const std::string joined = folder_.File(".album.wav");
        // sox joins its inputs in the order given and needs them to share rate and channel count,
        // which these three do.
        ASSERT_TRUE(loudness_test::Shell("sox " + Quoted(WavOf(inputs[0])) + " " + Quoted(WavOf(inputs[1])) +
                                         " " + Quoted(WavOf(inputs[2])) + " " + Quoted(joined)));
        const auto whole = loudness_test::MeasureWithFfmpeg(joined);
        ASSERT_TRUE(whole.has_value());
        EXPECT_NEAR(whole->integratedLufs, kTarget, 0.3);
        // The printed figures must add up as well, for example -16.4 LUFS with a gain of -1.6 dB.
        // This holds only while the peak does not cap the album.
        EXPECT_NEAR(std::stod(album[1]) + gain, kTarget, 0.05);
        unlink(joined.c_str());
    }
}

// The album's figures do not depend on how many files are measured at once nor on the order in
// which their workers finish: with one worker and with three, every line says the same. The
// target is high enough for the gain to be capped, so the loud file's true peak is measured.
TEST_F(Q2wavLoudness, AlbumFiguresAreTheSameWhateverTheNumberOfWorkers) {
    const auto inputs = ThreeLevels(*this, [this](const Input &input) { return Make(input); });
    std::vector<std::string> lines[2];
    for (int k = 0; k < 2; ++k) {
        const ToolRun run =
            Run(k == 0 ? "-f -j 1 --loudness album -t -8" : "-f -j 3 --loudness album -t -8", inputs);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        for (const std::string &input : inputs)
            lines[k].push_back(LineOf(run, input));
        const size_t album = run.out.find("\nalbum ");
        ASSERT_NE(album, std::string::npos) << run.out;
        lines[k].push_back(run.out.substr(album + 1, run.out.find('\n', album + 1) - album - 1));
    }
    EXPECT_NE(lines[0][0].find("dBTP"), std::string::npos) << lines[0][0];
    EXPECT_NE(lines[0].back().find("capped by the peak"), std::string::npos) << lines[0].back();
    EXPECT_EQ(lines[0], lines[1]);
}

// The track files of a disc folder, in order.
std::vector<std::string> TrackFiles(const std::string &folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which the callers' check on the number
    // of tracks turns into a failure.
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The size test keeps the subtraction in compare from wrapping around.
            if (name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".wav") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order. The callers pair track k with input k, so the names must sort in
    // track order.
    std::sort(names.begin(), names.end());
    for (std::string &name : names)
        name = folder + "/" + name;
    return names;
}

TEST_F(Q2wavLoudness, ADiscFolderGetsTheGainsToo) {
    const std::vector<std::string> inputs{Make(kLoudMaster), Make(kQuiet), Make(kMono)};
    {
        const std::string disc = folder_.File("track-disc");
        const ToolRun run = Run("--disc " + Quoted(disc) + " --loudness track", inputs);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::vector<std::string> tracks = TrackFiles(disc);
        // An ASSERT, because the loop below indexes the tracks by input number.
        ASSERT_EQ(tracks.size(), inputs.size());
        for (size_t k = 0; k < inputs.size(); ++k)
            ExpectMatched(tracks[k], LineOf(run, inputs[k]), kTarget);
    }
    {
        const std::string disc = folder_.File("album-disc");
        const ToolRun run = Run("--disc " + Quoted(disc) + " --loudness album", inputs);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("\nalbum "), std::string::npos) << run.out;
        const std::vector<std::string> tracks = TrackFiles(disc);
        ASSERT_EQ(tracks.size(), inputs.size());
        // Album mode leaves the files at different levels, so the single tracks are checked for
        // full scale only, not against the target.
        for (const std::string &track : tracks) {
            const q2test::WavFile file = q2test::ReadWav(track);
            EXPECT_TRUE(std::none_of(file.samples.begin(), file.samples.end(), [](int16_t s) {
                return s == 32767 || s == -32768;
            })) << track;
        }
    }
}

TEST_F(Q2wavLoudness, AFileThatCannotBeReadFailsAloneAndBadOptionsAreUsageErrors) {
    const std::string quiet = Make(kQuiet), missing = folder_.File("missing.mp3");
    for (const char *options : {"--loudness track", "--loudness album"}) {
        SCOPED_TRACE(options);
        // The missing file comes first, so the good one has to be converted after the failure.
        const ToolRun run = Run(std::string("-f ") + options, {missing, quiet});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(missing + ": "), std::string::npos) << run.err;
        EXPECT_NE(LineOf(run, quiet).find("loudness: "), std::string::npos) << run.out;
        // The failed input must not leave a readable WAV behind.
        EXPECT_FALSE(q2test::ReadWav(folder_.File("missing.wav")).valid);
    }
    // An unknown mode, a target without a mode, a target above zero and one that is no number.
    // Exit code 2 sets these apart from the 1 of a failed file.
    for (const char *options :
         {"--loudness loud", "--target -18", "--loudness track --target 3", "--loudness track --target x"})
        EXPECT_EQ(Run(options, {quiet}).exitCode, 2) << options;
}

} // namespace
