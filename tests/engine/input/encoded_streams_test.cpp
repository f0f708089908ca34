// SPDX-License-Identifier: MIT
// Streams made by the system's encoder from tones: variable bit rate with its information frame,
// constant bit rate with an Info frame, MPEG-2.5 at its three rates, files joined together, tags
// and junk after the audio, and a variable bit rate stream without an information frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "stream_fixtures.h"

using namespace q2test;

namespace {

// Encoding runs once for the suite, and the tests share the results through static members. A null
// dir_ means the tools are absent, so tests are skipped; a set dir_ with ready_ false means a
// command failed, so tests fail. Tests may add files to the directory but must leave the shared
// ones as they are.
class EncodedStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveTool("sox") || !HaveTool("lame")) return;
        dir_ = new TempDir;
        const std::string d = dir_->Path();
        // The steps are chained with &&, so the first failure stops the rest and leaves ready_
        // false. The -R option gives sox a fixed random seed, which keeps the pink noise the same
        // on each run, and -t makes lame leave out the information frame, which sweep_bare.mp3
        // depends on. joined.mp3 is a plain concatenation, so a second Info frame sits in the
        // middle of it.
        ready_ = q2test::Run(
            "cd '" + d + "' && sox -R -n -r 44100 -c 2 -b 16 tone44.wav synth 3 sine 440 2>/dev/null" +
            " && lame --quiet -V2 tone44.wav vbr.mp3 && lame --quiet -b 128 tone44.wav cbr.mp3" +
            " && sox -R -n -r 48000 -c 2 -b 16 tone48.wav synth 2 sine 660 2>/dev/null" +
            " && lame --quiet -b 160 tone48.wav cbr48.mp3 && cat cbr.mp3 cbr48.mp3 > joined.mp3" +
            " && lame --quiet -V2 --add-id3v2 --tt Song --ta Artist tone44.wav tagged.mp3" +
            // A sweep with noise codes at many bit rates.
            " && sox -R -n -r 44100 -c 2 -b 16 sweep.wav synth 3 sine 100-12000 synth 3 pinknoise mix "
            "2>/dev/null" +
            " && lame --quiet -b 128 sweep.wav sweep_cbr.mp3 && lame --quiet -V2 sweep.wav sweep_vbr.mp3" +
            " && lame --quiet -V2 -t sweep.wav sweep_bare.mp3");
        // Once ready_ is false the && skips the remaining commands, so a later success cannot hide
        // an earlier failure.
        for (int rate : {8000, 11025, 12000}) {
            const std::string r = std::to_string(rate);
            ready_ = ready_ && q2test::Run("cd '" + d + "' && sox -R -n -r " + r + " -c 1 -b 16 t" + r +
                                           ".wav synth 1 sine 300 2>/dev/null && lame --quiet -b 32 t" + r +
                                           ".wav m25_" + r + ".mp3");
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A skip or a failed assertion here keeps the test body from running, so the bodies can use
    // dir_ without a check.
    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "sox or lame not installed";
        ASSERT_TRUE(ready_) << "making the test streams failed";
    }
    static std::string File(const char *name) { return dir_->File(name); }

    static TempDir *dir_;
    static bool ready_;
};

TempDir *EncodedStreams::dir_ = nullptr;
bool EncodedStreams::ready_ = false;

// Samples per channel in the three-second tone, 132300. The 1152 samples per frame used below are
// per channel too, so stereo does not double either side.
constexpr uint32_t ToneSamples = 3 * 44100;

TEST_F(EncodedStreams, VariableBitRateStreamCountsFromItsInformationFrame) {
    OpenedStream s(File("vbr.mp3"));
    auto &in = *s.stream;
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_TRUE(in.Metrics().HasVbrTag());
    EXPECT_EQ(in.Metrics().VbrTagInfo().Kind, q2::VbrTagKind::Xing);
    EXPECT_TRUE(in.Metrics().HasExactFrameCount());
    EXPECT_GT(in.Buffers().Offset(), in.Search().FirstFrameOffset())
        << "the information frame is not delivered";
    const int64_t firstAudio = in.Buffers().Offset();

    std::vector<int64_t> offsets = {firstAudio};
    std::set<int32_t> bitrates = {s.header.Bitrate};
    // Declared outside the loop so that the check after it can tell a proper end from any other
    // result that stops the loop.
    FrameRead result;
    while ((result = s.Read()) == FrameRead::Frame) {
        offsets.push_back(in.Buffers().Offset());
        bitrates.insert(s.header.Bitrate);
    }
    EXPECT_EQ(result, FrameRead::End);
    EXPECT_GT(bitrates.size(), 2u) << "the tone should have been coded at several bit rates";
    ASSERT_EQ(offsets.size(), in.Metrics().VbrFrameCount());
    EXPECT_EQ(in.Metrics().EstimateFrameCount(), in.Metrics().VbrFrameCount());
    EXPECT_EQ(in.Metrics().EndFrameCount(), in.Metrics().VbrFrameCount());
    EXPECT_EQ(in.Metrics().LengthMs(), int32_t(offsets.size() * double(in.Metrics().FrameDuration())));

    // Gapless facts: the encoder's delay and padding around the tone's samples.
    EXPECT_TRUE(in.Metrics().LameTagPresent());
    EXPECT_TRUE(in.Metrics().VbrTagInfo().LameTagCrcValid);
    EXPECT_EQ(in.Metrics().EncoderDelay(), 576);
    // Whole frames hold more than the tone, and delay plus padding must account for the
    // difference. With 117 frames, for example, 134784 samples less 132300 leaves 2484, which is
    // 576 of delay and 1908 of padding.
    EXPECT_EQ(offsets.size() * 1152 - uint32_t(in.Metrics().EncoderDelay() + in.Metrics().EncoderPadding()),
              ToneSamples);

    // Seeking through the table of contents lands at (or next to) the frame that holds the time.
    for (int32_t ms : {500, 1500, 2500}) {
        ASSERT_TRUE(in.SeekMs(ms)) << ms;
        const auto found = std::find(offsets.begin(), offsets.end(), in.Buffers().Offset());
        // The offset must be one that straight reading also gave; a false sync inside a frame
        // would not be in the list.
        ASSERT_NE(found, offsets.end()) << "the seek landed on a frame boundary";
        const long index = found - offsets.begin();
        // Cutting the quotient gives the frame that holds the time: 500 / 26.122 = 19.14, so frame
        // 19, counted from 0. The table of contents is coarse, so landing on frames 17 to 21 is
        // accepted, but the frame counter must be exactly 20 whichever of them was found.
        const long target = long(ms / double(in.Metrics().FrameDuration()));
        EXPECT_LE(std::abs(index - target), 2) << ms;
        EXPECT_EQ(s.context.FrameCounter.load(), uint32_t(target + 1));
    }
    in.Rewind();
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(in.Buffers().Offset(), firstAudio) << "after a rewind the information frame is passed by again";
}

TEST_F(EncodedStreams, TagsAtBothEndsLeaveTheCountsExact) {
    OpenedStream plain(File("vbr.mp3"));
    const auto plainFrames = ReadAll(plain);
    OpenedStream s(File("tagged.mp3"));
    auto &in = *s.stream;
    EXPECT_GT(in.File().AudioStart(), 10u) << "the ID3 version 2 tag is passed over";
    EXPECT_TRUE(in.File().TagPresent());
    const auto frames = ReadAll(s);
    EXPECT_EQ(in.Search().FirstFrameOffset(), int64_t(in.File().AudioStart()));
    EXPECT_TRUE(in.Metrics().HasExactFrameCount());
    ASSERT_EQ(frames.size(), plainFrames.size());
    EXPECT_EQ(frames.size(), in.Metrics().VbrFrameCount());
    // Header words are compared and not offsets, which the tag in front shifts.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].word, plainFrames[i].word) << i;
    EXPECT_EQ(in.Metrics().EncoderDelay(), plain.stream->Metrics().EncoderDelay());
    EXPECT_EQ(in.Metrics().EncoderPadding(), plain.stream->Metrics().EncoderPadding());
    // An ID3 version 1 block begins with the three letters TAG, so the title starts at byte 3.
    // Comparing it as a C string relies on the zero bytes that fill the rest of the 30-byte field.
    const uint8_t *tag = in.TagBlock();
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(tag + 3), "Song");
}

TEST_F(EncodedStreams, ConstantBitRateInfoFrameIsNotAudio) {
    OpenedStream s(File("cbr.mp3"));
    const auto frames = ReadAll(s);
    auto &in = *s.stream;
    ASSERT_TRUE(in.Metrics().HasVbrTag());
    EXPECT_EQ(in.Metrics().VbrTagInfo().Kind, q2::VbrTagKind::Info);
    EXPECT_EQ(frames.size(), in.Metrics().VbrFrameCount());
    // At 128 kbit/s and 44.1 kHz an unpadded frame is 144 x 128000 / 44100 = 417.96, cut to 417
    // bytes. The Info frame takes bytes 0 to 416, so the first audio frame begins at 417.
    EXPECT_EQ(frames.front().offset, 417);
    EXPECT_EQ(frames.size() * 1152 - uint32_t(in.Metrics().EncoderDelay() + in.Metrics().EncoderPadding()),
              ToneSamples);
    for (const auto &f : frames)
        EXPECT_EQ(f.samplingRate, 44100);
}

TEST_F(EncodedStreams, Mpeg25AtAllThreeRates) {
    struct Case {
        const char *file;
        int rate, samplingIndex;
    };
    for (const Case &c :
         {Case{"m25_8000.mp3", 8000, 8}, Case{"m25_11025.mp3", 11025, 6}, Case{"m25_12000.mp3", 12000, 7}}) {
        OpenedStream s(File(c.file));
        const auto frames = ReadAll(s);
        ASSERT_FALSE(frames.empty()) << c.file;
        EXPECT_EQ(s.header.IsMpeg25, 1);
        EXPECT_EQ(s.header.SamplingRate, c.rate);
        EXPECT_EQ(s.header.SamplingIndex, c.samplingIndex);
        // These frames hold 576 samples, so one lasts 72 ms at 8000 Hz, 52.245 ms at 11025 Hz and
        // 48 ms at 12000 Hz.
        EXPECT_NEAR(s.stream->Metrics().FrameDuration(), 576000.0 / c.rate, 1e-3);
        if (s.stream->Metrics().HasExactFrameCount()) {
            EXPECT_EQ(frames.size(), s.stream->Metrics().VbrFrameCount()) << c.file;
        }
        // About one second of audio.
        EXPECT_NEAR(s.stream->Metrics().LengthMs(), 1000, 250) << c.file;
        EXPECT_TRUE(s.stream->SeekMs(500)) << c.file;
    }
}

TEST_F(EncodedStreams, JoinedFilesAreFollowedToTheEnd) {
    OpenedStream first(File("cbr.mp3")), second(File("cbr48.mp3"));
    const size_t firstFrames = ReadAll(first).size();
    const size_t secondFrames = ReadAll(second).size();

    OpenedStream s(File("joined.mp3"));
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_FALSE(s.stream->Metrics().HasExactFrameCount())
        << "the first file's count does not describe the whole";
    // Without an exact count the end frame is the largest 32-bit value, so the first file's count
    // cannot stop playback at the join.
    EXPECT_EQ(s.stream->Metrics().EndFrameCount(), 0xFFFFFFFFu);
    auto frames = ReadAll(s);
    // The first frame was already taken by the single Read above, so an empty record stands in for
    // it. Index firstFrames - 1 is then the last frame of the first file, and index firstFrames
    // the first frame of the second.
    frames.insert(frames.begin(), FrameRecord{});
    ASSERT_EQ(frames.size(), firstFrames + secondFrames) << "the second file's Info frame is not audio";
    EXPECT_EQ(frames[firstFrames - 1].samplingRate, 44100);
    EXPECT_EQ(frames[firstFrames].samplingRate, 48000);
    EXPECT_EQ(frames[firstFrames].headerChanged, 1);
}

// A tag appended at the end: an ID3 version 2.4 tag with a footer.
Bytes AppendedId3v2(size_t bodyBytes) {
    return Id3v2Tag(uint32_t(bodyBytes), Noise(64, 5), true);
}

struct TrailerCase {
    const char *name;
    Bytes trailer;
    bool id3v1;
};

std::vector<TrailerCase> TrailerCases() {
    const Bytes v1 = Id3v1Tag("Title");
    // The first argument is taken by value, so the joined result is a new array. Nested calls read
    // from the inside out: with(with(ape, lyrics), v1) puts the APE tag first and the version 1
    // tag last, because that format belongs in the final 128 bytes of a file.
    auto with = [](Bytes a, const Bytes &b) {
        Append(a, b);
        return a;
    };
    return {
        {"ape_with_header_and_cover", with(ApeTag(60 * 1024, true), v1), true},
        {"ape_without_header", ApeTag(60 * 1024, false), false},
        {"ape_then_lyrics3v2", with(with(ApeTag(60 * 1024, true), Lyrics3v2(8000)), v1), true},
        {"lyrics3v2_then_ape", with(with(Lyrics3v2(8000), ApeTag(60 * 1024, false)), v1), true},
        {"lyrics3v1", with(Lyrics3v1(), v1), true},
        {"appended_id3v2", with(AppendedId3v2(20000), v1), true},
        {"junk_that_is_no_tag", Noise(80000, 3), false},
    };
}

TEST_F(EncodedStreams, TrailingTagsAndJunkAreNotAudio) {
    for (const char *name : {"sweep_cbr.mp3", "sweep_vbr.mp3"}) {
        const Bytes plain = ReadFile(File(name));
        OpenedStream alone(File(name));
        const auto aloneFrames = ReadAll(alone);
        ASSERT_TRUE(alone.stream->Metrics().HasExactFrameCount()) << name;
        for (const TrailerCase &c : TrailerCases()) {
            SCOPED_TRACE(std::string(name) + " + " + c.name);
            Bytes file = plain;
            Append(file, c.trailer);
            OpenedStream s(dir_->Write(std::string("t_") + c.name + ".mp3", file));
            auto &in = *s.stream;
            // Checked before the first read, so the end of the audio must be known without playing
            // the stream. In the noise case no tag size helps to find it.
            EXPECT_EQ(in.File().AudioEnd(), plain.size()) << "the audio ends where the frames end";
            EXPECT_EQ(in.File().TagPresent(), c.id3v1);
            const auto frames = ReadAll(s);
            EXPECT_TRUE(in.Metrics().HasExactFrameCount()) << "the information frame's byte count agrees";
            EXPECT_EQ(frames.size(), aloneFrames.size());
            EXPECT_EQ(in.Metrics().EndFrameCount(), alone.stream->Metrics().VbrFrameCount());
            EXPECT_EQ(in.Metrics().LengthMs(), alone.stream->Metrics().LengthMs());
        }
    }
}

TEST_F(EncodedStreams, VariableBitRateWithoutInformationFrame) {
    OpenedStream s(File("sweep_bare.mp3"));
    auto &in = *s.stream;
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_FALSE(in.Metrics().HasVbrTag());
    const int32_t lengthAtOpen = in.Metrics().LengthMs();
    std::vector<int64_t> offsets = {in.Buffers().Offset()};
    std::set<int32_t> bitrates = {s.header.Bitrate};
    std::set<int32_t> lengths = {in.Metrics().LengthMs()};
    while (s.Read() == FrameRead::Frame) {
        offsets.push_back(in.Buffers().Offset());
        bitrates.insert(s.header.Bitrate);
        lengths.insert(in.Metrics().LengthMs());
    }
    ASSERT_GT(bitrates.size(), 2u) << "the sweep should have been coded at several bit rates";
    EXPECT_EQ(lengths.size(), 1u) << "the length does not follow the current frame's bit rate";
    // The estimate equals the number of frames delivered, yet HasExactFrameCount must stay false
    // below. Together they give a right length without putting a limit on playback.
    EXPECT_EQ(in.Metrics().EstimateFrameCount(), offsets.size());
    EXPECT_EQ(lengthAtOpen, int32_t(offsets.size() * double(in.Metrics().FrameDuration())));
    EXPECT_FALSE(in.Metrics().HasExactFrameCount()) << "an index count does not cut playback short";

    // No tolerance is given here, unlike the seek through a table of contents: 1234 / 26.122 =
    // 47.24 must land on frame 47, and the next read must give frame 48. The latest time falls in
    // frame 111, and three seconds fill at least 115 frames, so target + 1 stays inside the list.
    for (int32_t ms : {500, 1234, 2000, 2900}) {
        ASSERT_TRUE(in.SeekMs(ms)) << ms;
        const size_t target = size_t(ms / double(in.Metrics().FrameDuration()));
        EXPECT_EQ(in.Buffers().Offset(), offsets[target])
            << "the seek reads the frame that holds " << ms << " ms";
        EXPECT_EQ(s.context.FrameCounter.load(), uint32_t(target + 1));
        ASSERT_EQ(s.Read(), FrameRead::Frame);
        EXPECT_EQ(in.Buffers().Offset(), offsets[target + 1]);
    }
    // The extra 30 ms is more than one frame of 26.122 ms, so the time lies past the last frame
    // even after rounding down.
    EXPECT_FALSE(in.SeekMs(int32_t(offsets.size() * double(in.Metrics().FrameDuration())) + 30));
}

} // namespace
