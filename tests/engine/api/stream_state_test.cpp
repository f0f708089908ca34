// SPDX-License-Identifier: MIT
// Decoder state from one stream to the next, through the exports: a stream converted after
// another in the same process, or played again from its first frame, gives the WAV file that
// the same stream gives when it is converted alone (in a process of its own).
#include <sys/wait.h>
#include <unistd.h>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using namespace q2test;

// Converts `input` into `wav` in a child process that has decoded nothing before.
bool ConvertAlone(const std::string &input, const std::string &wav) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(ConvertToWav(input, wav) ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Plays the open stream into `wav` to its end and stops, which rewinds it.
void PlayToTheEnd(const std::string &wav) {
    MPEG_SetWAVFilename(wav.c_str());
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitForEndOfStream(60000));
    ASSERT_EQ(MPEG_Stop(), 0);
}

struct StateCase {
    const char *name;
    const char *song;   // the stream compared with its conversion alone
    bool afterLoudSong; // converted after a loud song in the same process
    int playsBefore;    // plays of the same open stream before the compared one
    bool stopAtOnce;    // those plays are stopped right after they start, wherever they are
};

class StreamState : public EngineParamTest<StateCase> {
protected:
    // A loud song that is loud up to its last frame (Layer II, whole frames of full-scale noise),
    // a Layer II song and a Layer III song without an encoder tag, whose first samples are all
    // kept in the WAV file.
    bool MakeMaterial() {
        const std::string loudSource = folder_.File("loud.wav"), source = folder_.File("song.wav");
        return HaveTool("twolame") &&
               MakeSoxWav(loudSource, 40 * 1152 / 44100.0, 44100, 2, "whitenoise vol 0.95") &&
               MakeSoxWav(source, 1.3, 44100, 2, "sine 440 sine 1250 vol 0.4") &&
               RunQuietly("twolame --quiet -b 256 " + Quoted(loudSource) + " " +
                          Quoted(folder_.File("loud.mp2"))) == 0 &&
               RunQuietly("twolame --quiet -b 192 " + Quoted(source) + " " +
                          Quoted(folder_.File("song.mp2"))) == 0 &&
               Encode(source, folder_.File("song.mp3"), "-b 128 -t");
    }
};

TEST_P(StreamState, TheWavFileIsTheOneTheSongGivesAlone) {
    const StateCase &c = GetParam();
    if (!MakeMaterial()) GTEST_SKIP() << "sox, lame or twolame is missing";
    const std::string song = folder_.File(c.song);
    const std::string alone = folder_.File("alone.wav"), output = folder_.File("output.wav");
    ASSERT_TRUE(ConvertAlone(song, alone));

    if (c.afterLoudSong) {
        ASSERT_TRUE(ConvertToWav(folder_.File("loud.mp2"), folder_.File("loud-converted.wav")));
    }
    MPEG_SetInputFilename(song.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);
    for (int play = 0; play < c.playsBefore; ++play) {
        const std::string before = folder_.File("before" + std::to_string(play) + ".wav");
        if (c.stopAtOnce) {
            MPEG_SetWAVFilename(before.c_str());
            ASSERT_EQ(MPEG_Play(), 0);
            ASSERT_EQ(MPEG_Stop(), 0);
        } else {
            PlayToTheEnd(before);
        }
    }
    PlayToTheEnd(output);
    ASSERT_EQ(MPEG_Close(), 0);

    const WavFile expected = ReadWav(alone), got = ReadWav(output);
    ASSERT_TRUE(expected.valid);
    ASSERT_TRUE(got.valid);
    ASSERT_GT(PeakOf(expected.samples, 0, expected.samples.size()), 4000) << "the song is not audible";
    ASSERT_EQ(got.samples.size(), expected.samples.size());
    size_t first = 0;
    while (first < got.samples.size() && got.samples[first] == expected.samples[first])
        ++first;
    EXPECT_EQ(first, got.samples.size())
        << "first difference at sample " << first / 2 << " of channel " << first % 2;
    EXPECT_TRUE(ReadBytes(output) == ReadBytes(alone)) << "the WAV files differ";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamState,
    testing::Values(StateCase{"Layer2AfterALoudSong", "song.mp2", true, 0, false},
                    StateCase{"UntaggedLayer3AfterALoudSong", "song.mp3", true, 0, false},
                    StateCase{"Layer2PlayedAgain", "song.mp2", false, 1, false},
                    StateCase{"UntaggedLayer3PlayedAgain", "song.mp3", false, 1, false},
                    StateCase{"Layer3PlayedAgainAfterStops", "song.mp3", true, 3, true}),
    [](const testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

} // namespace
