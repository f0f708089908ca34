// SPDX-License-Identifier: MIT
// Length, position and seeking in milliseconds, with the durations of every layer and version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "stream_fixtures.h"

using namespace q2test;

namespace {

// A constant bit rate stream padded as encoders pad it: frame k is padded when the bytes owed by
// the exact average reach another whole byte.
Bytes PaddedCbr(HeaderSpec spec, int frames, std::vector<int64_t> *offsets = nullptr) {
    q2::FrameHeader h;
    q2::DecodeHeaderWord(HeaderWord(spec), h);
    // This is the exact frame size in bytes times the sampling rate, kept as an integer to avoid
    // rounding drift. For 128 kbit/s at 44100 Hz it is 1152 / 8 * 128 * 1000 = 18432000, or 417.96
    // bytes per frame. It is 64 bits wide because multiplying by the frame number soon exceeds 32
    // bits.
    const int64_t numerator = int64_t(h.SamplesPerFrame) / 8 * h.Bitrate * 1000;
    const int64_t slot = spec.layer == 1 ? 4 : 1;
    Bytes file;
    for (int k = 0; k < frames; ++k) {
        const int64_t before = k * numerator / (h.SamplingRate * slot);
        const int64_t after = (k + 1) * numerator / (h.SamplingRate * slot);
        // The difference is the number of whole slots due to frame k. In the 128 kbit/s example
        // frame 0 runs from 0 to 417 and stays plain, while frame 1 runs from 417 to 835, which is
        // 418 bytes and so padded. FrameLength comes from the header decoded before the loop, so
        // the spec must arrive without padding.
        spec.padding = (after - before) * slot > h.FrameLength ? 1 : 0;
        if (offsets) offsets->push_back(int64_t(file.size()));
        Append(file, MakeFrame(HeaderWord(spec), uint8_t(k)));
    }
    return file;
}

// Padding makes the frame lengths uneven, so the recorded offsets, not a multiple of one length,
// tell whether a seek landed on the right frame.
TEST(StreamMetrics, LengthAndSeekOfAConstantRateStream) {
    TempDir dir;
    std::vector<int64_t> offsets;
    OpenedStream s(dir.Write("cbr.mp3", PaddedCbr({Mpeg1, 3, 9, 0}, 10000, &offsets)));
    auto &in = *s.stream;
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(in.Metrics().EstimateFrameCount(), 10000u);
    EXPECT_FALSE(in.Metrics().HasExactFrameCount());
    EXPECT_EQ(in.Metrics().EndFrameCount(), 0xFFFFFFFFu)
        << "without an exact count the data's end ends the stream";
    EXPECT_NEAR(in.Metrics().FrameDuration(), 26.12245f, 1e-4f);
    // 10000 frames of 26.12245 ms make 261224.49 ms, cut to whole milliseconds.
    EXPECT_EQ(in.Metrics().LengthMs(), 261224);

    EXPECT_FALSE(in.SeekMs(10)) << "a position in the first frame";
    EXPECT_FALSE(in.SeekMs(-1));
    EXPECT_FALSE(in.SeekMs(261224 + 30)) << "beyond the last frame";
    // Still zero after one successful read and three refused seeks: reading does not advance this
    // counter, and a refused seek leaves it alone.
    EXPECT_EQ(s.context.FrameCounter.load(), 0u);

    // 30000 / 26.12245 = 1148.4, so the target is frame 1148 counted from zero. The seek already
    // reads that frame, which is why the counter becomes 1149 and the next Read returns frame
    // 1149.
    ASSERT_TRUE(in.SeekMs(30000));
    EXPECT_EQ(in.Buffers().Offset(), offsets[1148]) << "the frame that holds 30 s is read";
    EXPECT_EQ(s.context.FrameCounter.load(), 1149u);
    EXPECT_EQ(in.Metrics().PositionMs(s.context.FrameCounter.load()), int32_t(1149 * 26.122449));
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(in.Buffers().Offset(), offsets[1149]);

    // 261000 / 26.12245 = 9991.4, a target close to the end of the file.
    ASSERT_TRUE(in.SeekMs(261000));
    EXPECT_EQ(in.Buffers().Offset(), offsets[9991]);

    // Unlike a seek, a rewind reads no frame: the counter goes back to zero and the following Read
    // delivers the first one.
    in.Rewind();
    EXPECT_EQ(s.context.FrameCounter.load(), 0u);
    EXPECT_EQ(in.Metrics().PositionMs(s.context.FrameCounter.load()), 0);
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(in.Buffers().Offset(), 0);
}

struct DurationCase {
    const char *name;
    HeaderSpec spec;
    float durationMs;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const DurationCase &c, std::ostream *os) {
    *os << c.name;
}

class Durations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Durations, LengthPositionAndSeekUseTheLayersFrameSize) {
    const DurationCase &c = GetParam();
    TempDir dir;
    const int frames = 200;
    std::vector<int64_t> offsets;
    OpenedStream s(dir.Write("stream.bit", PaddedCbr(c.spec, frames, &offsets)));
    auto &in = *s.stream;
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_NEAR(in.Metrics().FrameDuration(), c.durationMs, 1e-3f);
    EXPECT_EQ(in.Metrics().EstimateFrameCount(), uint32_t(frames));
    EXPECT_EQ(in.Metrics().LengthMs(), int32_t(frames * double(in.Metrics().FrameDuration())));
    // Set by hand because reads leave the counter alone; the position is then simply 50 durations.
    s.context.FrameCounter = 50;
    EXPECT_EQ(in.Metrics().PositionMs(s.context.FrameCounter.load()),
              int32_t(50 * double(in.Metrics().FrameDuration())));
    // Aiming at the middle of frame 100 leaves room for the cut to whole milliseconds: with 8 ms
    // frames the target is 804 ms, and 804 / 8 = 100.5.
    ASSERT_TRUE(in.SeekMs(int32_t(100.5 * c.durationMs)));
    EXPECT_EQ(in.Buffers().Offset(), offsets[100]);
    EXPECT_EQ(s.context.FrameCounter.load(), 101u);
}

// The braces fill version, layer, bit rate index and sampling bits in that order; the other fields
// keep their defaults. Sampling bits 0, 1 and 2 mean 44100, 48000 and 32000 Hz in MPEG-1, half of
// that in MPEG-2 and a quarter in MPEG-2.5.
INSTANTIATE_TEST_SUITE_P(Layers, Durations,
                         ::testing::Values(DurationCase{"L1_48k", {Mpeg1, 1, 12, 1}, 8.0f},
                                           DurationCase{"L1_44k", {Mpeg1, 1, 4, 0}, 8.707483f},
                                           DurationCase{"L2_44k", {Mpeg1, 2, 10, 0}, 26.12245f},
                                           DurationCase{"M2_L2_24k", {Mpeg2, 2, 8, 1}, 48.0f},
                                           DurationCase{"M2_L1_22k", {Mpeg2, 1, 6, 0}, 17.414966f},
                                           DurationCase{"M2_L3_16k", {Mpeg2, 3, 6, 2}, 36.0f},
                                           DurationCase{"M25_L3_11k", {Mpeg25, 3, 4, 0}, 52.244898f},
                                           DurationCase{"M25_L3_12k", {Mpeg25, 3, 4, 1}, 48.0f},
                                           DurationCase{"M25_L3_8k", {Mpeg25, 3, 4, 2}, 72.0f}),
                         [](const auto &info) { return std::string(info.param.name); });

// Length and seek are tried both before the first read and after the end, since neither state has
// a frame to take a duration from.
TEST(StreamMetrics, NothingReadNothingToSeek) {
    TempDir dir;
    OpenedStream s(dir.Write("junk.bin", Junk(3000)));
    EXPECT_EQ(s.stream->Metrics().LengthMs(), 0);
    EXPECT_FALSE(s.stream->SeekMs(1000));
    EXPECT_EQ(s.Read(), FrameRead::End);
    EXPECT_EQ(s.stream->Metrics().LengthMs(), 0);
    EXPECT_FALSE(s.stream->SeekMs(1000));
}

TEST(StreamMetrics, RewindKeepsTheRememberedHeaders) {
    TempDir dir;
    Bytes file = MakeFrames(HeaderWord({Mpeg1, 3, 9, 0}), 3);
    Append(file, MakeFrames(HeaderWord({Mpeg1, 3, 9, 1}), 3));
    OpenedStream s(dir.Write("two.mp3", file));
    // Reading to the end leaves the 48000 Hz header as the last one decoded. That makes the first
    // frame after the rewind count as a change; a rewind that forgot the headers could not be told
    // apart otherwise.
    EXPECT_EQ(ReadAll(s).size(), 6u);
    s.stream->Rewind();
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(s.stream->Buffers().Offset(), 0);
    EXPECT_EQ(s.header.HeaderChanged, 1) << "the first frame differs from the last one decoded";
    EXPECT_EQ(s.header.SamplingRate, 44100);
    EXPECT_EQ(ReadAll(s).size(), 5u);
}

} // namespace

namespace {

// Writes the low bytes of the value, highest first: 417 in two bytes becomes 0x01, 0xA1. The
// target must already be large enough.
void PutBigEndian(Bytes &b, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + size_t(i)] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

// A variable bit rate stream led by a VBRI information frame with a table of byte sizes per ten frames.
TEST(StreamMetrics, VbriFrameGivesCountAndTableOfContents) {
    const int frames = 100;
    // Eight bit rates cycle through groups of ten frames, so the groups differ in size and a seek
    // by plain average would miss.
    const int indices[] = {9, 11, 5, 13, 9, 10, 14, 6};
    Bytes audio;
    std::vector<int64_t> offsets;
    std::vector<uint32_t> groupBytes(10, 0);
    for (int k = 0; k < frames; ++k) {
        offsets.push_back(int64_t(audio.size()));
        const Bytes frame = MakeFrame(HeaderWord({Mpeg1, 3, indices[k % 8], 0, 0, 1}), uint8_t(k));
        groupBytes[size_t(k / 10)] += uint32_t(frame.size());
        Append(audio, frame);
    }
    Bytes info = MakeFrame(HeaderWord({Mpeg1, 3, 9, 0, 0, 1}));
    // Clearing the filler pattern leaves the header fields not set below at zero.
    std::fill(info.begin() + 4, info.end(), 0);
    // The tag has a fixed place, 32 bytes after the 4-byte frame header.
    std::memcpy(info.data() + 36, "VBRI", 4);
    PutBigEndian(info, 40, 1, 2); // version
    PutBigEndian(info, 46, uint32_t(info.size() + audio.size()), 4);
    PutBigEndian(info, 50, frames, 4);
    PutBigEndian(info, 54, 10, 2); // entries
    PutBigEndian(info, 56, 1, 2);  // scale
    PutBigEndian(info, 58, 2, 2);  // bytes per entry
    PutBigEndian(info, 60, 10, 2); // frames per entry
    // Ten frames are at most about 10440 bytes, so each sum fits its two-byte entry with scale 1.
    // The table ends at byte 82, well inside the 417-byte frame.
    for (size_t i = 0; i < 10; ++i)
        PutBigEndian(info, 62 + 2 * i, groupBytes[i], 2);
    Bytes file = info;
    Append(file, audio);
    // The offsets were taken within the audio alone; the information frame in front moves them
    // all.
    for (auto &offset : offsets)
        offset += int64_t(info.size());

    TempDir dir;
    OpenedStream s(dir.Write("vbri.mp3", file));
    auto &in = *s.stream;
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(in.Buffers().Offset(), offsets[0]) << "the information frame is not audio";
    ASSERT_TRUE(in.Metrics().HasVbrTag());
    EXPECT_EQ(in.Metrics().VbrTagInfo().Kind, q2::VbrTagKind::Vbri);
    EXPECT_TRUE(in.Metrics().HasExactFrameCount());
    EXPECT_EQ(in.Metrics().EstimateFrameCount(), uint32_t(frames));
    EXPECT_EQ(in.Metrics().LengthMs(), int32_t(frames * double(in.Metrics().FrameDuration())));
    // One frame fewer, because the first audio frame was already read above.
    EXPECT_EQ(ReadAll(s).size(), size_t(frames - 1));

    // The table knows only every tenth frame, so a place such as frame 37 has to be estimated
    // within its group. One frame of error is accepted, but the offset must be an exact frame
    // start.
    for (int target : {5, 37, 55, 91}) {
        ASSERT_TRUE(in.SeekMs(int32_t((target + 0.5) * in.Metrics().FrameDuration()))) << target;
        const auto found = std::find(offsets.begin(), offsets.end(), in.Buffers().Offset());
        ASSERT_NE(found, offsets.end());
        EXPECT_NEAR(double(found - offsets.begin()), target, 1.0) << target;
    }
}

} // namespace
