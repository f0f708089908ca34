// SPDX-License-Identifier: MIT
// Finding frames: junk before the first frame, RIFF wrappers, ID3 tags at either end, cut files,
// lost sync, bounded searches, bit rate and format changes from frame to frame, refused headers,
// the frame repeat and the file-level failures.
#include <gtest/gtest.h>

#include <cstring>

#include "stream_fixtures.h"

using namespace q2test;

namespace {

// Checks how the input stream finds frames in files put together byte by byte, so that the offset
// of each frame is known beforehand. A test joins made-up frames, junk and tags, writes them to a
// temporary folder, opens the file and reads on. A read gives Frame, Searching when a call ends
// without a frame, or End; ReadAll gathers the frames and can count the Searching results.
// q2::LastError is shared by the whole program and is read after an open or a read, where 0 means
// no fault and 5 a file or stream fault.
const uint32_t Cbr128 = HeaderWord({Mpeg1, 3, 9, 0});      // 417-byte frames
const uint32_t Cbr128At48k = HeaderWord({Mpeg1, 3, 9, 1}); // 384-byte frames

struct JunkCase {
    const char *name;
    Bytes prefix;
};

Bytes FalseSyncJunk() {
    // A single word that looks like a header, inside junk: the frame it announces is not followed
    // by another header, so the search passes it by.
    Bytes junk = Junk(700);
    // Layer II at 64 kbit/s and 48000 Hz announces 192 bytes, so the next header would have to be
    // at 301 + 192 = 493, which is still inside the junk.
    const uint32_t fake = HeaderWord({Mpeg1, 2, 4, 1, 0, 0});
    junk[301] = uint8_t(fake >> 24);
    junk[302] = uint8_t(fake >> 16);
    junk[303] = uint8_t(fake >> 8);
    junk[304] = uint8_t(fake);
    return junk;
}

Bytes PartOfFrame(size_t from, size_t to) {
    // Both iterators must come from the same buffer, so the frame is held in a local. The range
    // leaves out "to", which may be at most 417.
    const Bytes frame = MakeFrame(Cbr128);
    return Bytes(frame.begin() + long(from), frame.begin() + long(to));
}

// GoogleTest finds this by the argument's type. Without it a failure would print the case's raw
// bytes, not its name.
void PrintTo(const JunkCase &c, std::ostream *os) {
    *os << c.name;
}

// The parameter is what stands in front of twelve good frames; the fixture itself has no state.
class JunkBeforeFirstFrame : public ::testing::TestWithParam<JunkCase> {};

TEST_P(JunkBeforeFirstFrame, EveryFrameIsFound) {
    TempDir dir;
    Bytes file = GetParam().prefix;
    Append(file, MakeFrames(Cbr128, 12));
    OpenedStream s(dir.Write("junk.mp3", file));
    int zeros = 0;
    const auto frames = ReadAll(s, &zeros);
    ASSERT_EQ(frames.size(), 12u);
    // No read may come back empty-handed, even behind 3 MiB of junk, because the open has already
    // located the first frame.
    EXPECT_EQ(zeros, 0);
    // The length of the prefix is the first frame's offset. For half_a_frame that is 217, as the
    // tail of a cut frame has no header and counts as junk.
    EXPECT_EQ(frames[0].offset, int64_t(GetParam().prefix.size()));
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].dataLength, 413);
    // Junk before the first frame is passed over without being recorded as a fault.
    EXPECT_EQ(q2::LastError.load(), 0);
}

// The prefixes of 1, 3 and 1001 bytes put the first frame at offsets that are not multiples of
// four, so a search in whole words would miss it.
INSTANTIATE_TEST_SUITE_P(Prefixes, JunkBeforeFirstFrame,
                         ::testing::Values(JunkCase{"none", {}}, JunkCase{"one_byte", Junk(1)},
                                           JunkCase{"three_bytes", Junk(3)}, JunkCase{"odd_1001", Junk(1001)},
                                           JunkCase{"zeros_5000", Bytes(5000, 0)},
                                           JunkCase{"false_sync", FalseSyncJunk()},
                                           JunkCase{"half_a_frame", PartOfFrame(200, 417)},
                                           JunkCase{"zeros_2MiB", Bytes(2 << 20, 0)},
                                           JunkCase{"junk_3MiB", Junk(3 << 20, 3)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FrameSearch, LongJunkIsSearchedInBoundedSteps) {
    // Junk between frames is searched by the reader, a bounded stretch per call; junk before the
    // first frame and after the last is known from the open's pass over the headers.
    TempDir dir;
    const size_t junkBytes = 200 * 1024;
    Bytes file = Junk(junkBytes);
    Append(file, MakeFrames(Cbr128, 5));
    // The layout is 204800 bytes of junk, five frames (2085 bytes), 204800 bytes of junk, three
    // frames and a last stretch of junk. The gap thus starts at 206885 and the sixth frame at
    // 411685.
    const size_t gapAt = file.size();
    Append(file, Junk(junkBytes, 5));
    Append(file, MakeFrames(Cbr128, 3));
    const size_t framesEnd = file.size();
    Append(file, Junk(300 * 1024, 99));
    OpenedStream s(dir.Write("long.mp3", file));
    auto &in = *s.stream;
    ASSERT_EQ(s.Read(), FrameRead::Frame)
        << "the first frame is found at once, however much junk lies before it";
    EXPECT_EQ(in.Buffers().Offset(), int64_t(junkBytes));
    // With the first frame read above, this uses up the five frames before the gap, so the next
    // read has to start searching.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(s.Read(), FrameRead::Frame);
    int zeros = 0;
    uint64_t before = in.File().Position();
    FrameRead result;
    while ((result = s.Read()) == FrameRead::Searching) {
        // A single call may move on by the search limit and one 4-byte header word at most, which
        // keeps the time spent in a call bounded.
        EXPECT_LE(in.File().Position() - before, uint64_t(q2::InputStream::SearchLimit) + 4);
        before = in.File().Position();
        // Stops the test if the search makes no progress; otherwise the loop could run for ever.
        ASSERT_LT(++zeros, 10);
    }
    ASSERT_EQ(result, FrameRead::Frame);
    EXPECT_EQ(in.Buffers().Offset(), int64_t(gapAt + junkBytes));
    EXPECT_GE(zeros, 3); // 200 KiB cannot be passed in fewer than four calls
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(in.File().AudioEnd(), framesEnd) << "the junk after the last frame is not audio";
    EXPECT_EQ(s.Read(), FrameRead::End);
    // The end is lasting: reading again gives End once more.
    EXPECT_EQ(s.Read(), FrameRead::End);
}

// A RIFF wave file that wraps an MPEG stream: the stream starts in the data chunk, and a chunk after
// the data (holding frames of its own here) is not part of it.
Bytes RiffWrapped(const Bytes &mpeg, uint32_t formatChunkSize, bool trailingChunk) {
    // RIFF sizes are stored with the lowest byte first, unlike MPEG header words.
    auto le32 = [](Bytes &b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    Bytes body = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    le32(body, formatChunkSize);
    Bytes format(formatChunkSize, 0);
    format[0] = 0x55; // MPEG Layer III format tag
    Append(body, format);
    // A chunk between format and data, which the reader has to step over by its size to reach the
    // stream.
    Append(body, {'f', 'a', 'c', 't', 4, 0, 0, 0, 1, 2, 3, 4});
    Append(body, {'d', 'a', 't', 'a'});
    le32(body, uint32_t(mpeg.size()));
    Append(body, mpeg);
    // RIFF chunks start at even offsets, so an odd one is followed by a byte that its size does
    // not count. The six-frame streams used here are 2502 bytes and need none.
    if (mpeg.size() & 1) body.push_back(0);
    if (trailingChunk) {
        Append(body, {'L', 'I', 'S', 'T'});
        // These are good frames, so a reader that ran past the data chunk would deliver nine
        // frames and not six.
        const Bytes extra = MakeFrames(Cbr128, 3);
        le32(body, uint32_t(extra.size()));
        Append(body, extra);
    }
    Bytes file = {'R', 'I', 'F', 'F'};
    // The size covers what follows the first eight bytes, so the body has to be complete before it
    // is written.
    le32(file, uint32_t(body.size()));
    Append(file, body);
    return file;
}

TEST(FrameSearch, RiffWrappedStreams) {
    struct Case {
        uint32_t formatSize;
        bool trailing;
        // Twelve bytes of RIFF header, 8 for the format chunk's header, the format itself, 12 for
        // the fact chunk and 8 for the data chunk's header: 40 + 32 = 72.
        int64_t firstFrame;
    };
    for (const Case &c : {Case{32, false, 72}, Case{30, true, 70}, Case{40, true, 80}}) {
        TempDir dir;
        OpenedStream s(dir.Write("riff.wav", RiffWrapped(MakeFrames(Cbr128, 6), c.formatSize, c.trailing)));
        const auto frames = ReadAll(s);
        ASSERT_EQ(frames.size(), 6u) << "format chunk " << c.formatSize;
        EXPECT_EQ(frames[0].offset, c.firstFrame);
        EXPECT_EQ(s.stream->File().AudioStart(), uint64_t(c.firstFrame));
    }
}

TEST(FrameSearch, BrokenRiffHeaderFallsBackToTheSearch) {
    TempDir dir;
    Bytes file = RiffWrapped(MakeFrames(Cbr128, 6), 32, false);
    // Bytes 16 to 19 hold the format chunk's size, lowest byte first, so 32 becomes 0x7F0000FF.
    // The chunks can no longer be followed, and the first frame at 72 must be found by its header.
    file[16] = 0xFF; // the format chunk claims far more bytes than the file holds
    file[19] = 0x7F;
    OpenedStream s(dir.Write("broken-riff.wav", file));
    const auto frames = ReadAll(s);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].offset, 72);
}

TEST(FrameSearch, LeadingId3v2TagIsSkippedWhole) {
    // The tag's "picture" is itself a run of valid frames of another format: none may be read.
    const Bytes picture = MakeFrames(Cbr128At48k, 4, 0x30);
    // A footer adds ten bytes that the tag's size field does not count, so a skip by that field
    // alone would end too early.
    for (bool footer : {false, true}) {
        TempDir dir;
        Bytes file = Id3v2Tag(uint32_t(picture.size() + 133), picture, footer);
        const size_t tagBytes = file.size();
        Append(file, Bytes(50, 0)); // padding after the tag
        Append(file, MakeFrames(Cbr128, 7));
        OpenedStream s(dir.Write("id3v2.mp3", file));
        EXPECT_EQ(s.stream->File().AudioStart(), tagBytes);
        const auto frames = ReadAll(s);
        ASSERT_EQ(frames.size(), 7u);
        EXPECT_EQ(frames[0].offset, int64_t(tagBytes + 50));
        // The picture's frames are 48000 Hz, so one that was read by mistake would show here.
        for (const auto &f : frames)
            EXPECT_EQ(f.samplingRate, 44100);
        // Going back must lead to the first frame again, behind both the tag and the padding.
        s.stream->Rewind();
        ASSERT_EQ(s.Read(), FrameRead::Frame);
        EXPECT_EQ(s.stream->Buffers().Offset(), int64_t(tagBytes + 50));
    }
}

TEST(FrameSearch, TrailingId3v1TagIsNotData) {
    TempDir dir;
    Bytes file = MakeFrames(Cbr128, 9);
    Append(file, Id3v1Tag("A title that is longer than twenty-nine"));
    OpenedStream s(dir.Write("tagged.mp3", file));
    auto &in = *s.stream;
    EXPECT_TRUE(in.File().TagPresent());
    EXPECT_EQ(in.File().AudioEnd(), in.File().Size() - 128);
    int zeros = 0;
    EXPECT_EQ(ReadAll(s, &zeros).size(), 9u);
    EXPECT_EQ(zeros, 0);

    const uint8_t *tag = in.TagBlock();
    ASSERT_NE(tag, nullptr);
    // Three marker bytes and the first 27 characters of the title.
    EXPECT_EQ(std::memcmp(tag, "TAGA title that is longer than", 30), 0);
    // Bytes 32, 62 and 92 are the last of the title, artist and album fields, and 97 follows the
    // year. A zero there ends each as a string, so a title keeps 29 of its 30 characters.
    for (int zero : {32, 62, 92, 97, 126, 127})
        EXPECT_EQ(tag[zero], 0) << zero;
    // A second call gives the same block, so a pointer from an earlier call can still be used.
    EXPECT_EQ(in.TagBlock(), tag);

    OpenedStream untagged(dir.Write("untagged.mp3", MakeFrames(Cbr128, 2)));
    EXPECT_FALSE(untagged.stream->File().TagPresent());
    EXPECT_EQ(untagged.stream->TagBlock(), nullptr);
}

TEST(FrameSearch, CutFramesAndTinyFiles) {
    TempDir dir;
    {
        Bytes file = MakeFrames(Cbr128, 4);
        file.resize(file.size() - 200); // the last frame loses 200 bytes
        OpenedStream s(dir.Write("cut.mp3", file));
        ASSERT_EQ(ReadAll(s).size(), 3u + 1u);
        // A cut frame is still delivered. It has 213 of its 413 data bytes, and the rest must be
        // zero, not left over from the frame before.
        for (int i = 413 - 200; i < 413; ++i)
            ASSERT_EQ(s.stream->Buffers().Data()[i], 0) << i;
        EXPECT_EQ(s.Read(), FrameRead::End);
    }
    {
        Bytes file = MakeFrames(Cbr128, 3);
        Append(file, {0xFF, 0xFB}); // half a header word
        OpenedStream s(dir.Write("cutword.mp3", file));
        EXPECT_EQ(ReadAll(s).size(), 3u);
    }
    {
        OpenedStream s(dir.Write("empty.mp3", {}));
        EXPECT_EQ(q2::LastError.load(), 5);
        EXPECT_EQ(s.Read(), FrameRead::End);
    }
    {
        // The file opens, but it holds only part of one frame, so the fault is recorded and there
        // is nothing to read.
        OpenedStream s(dir.Write("100.mp3", PartOfFrame(0, 100)));
        EXPECT_EQ(q2::LastError.load(), 5);
        EXPECT_TRUE(s.stream->Opened());
        EXPECT_EQ(s.Read(), FrameRead::End);
    }
    {
        // 127 bytes, one fewer than a whole tag. It is still taken as a tag, and the open records
        // no fault although there is no frame.
        Bytes file = {'T', 'A', 'G'};
        Append(file, Junk(124));
        OpenedStream s(dir.Write("127.mp3", file));
        EXPECT_EQ(q2::LastError.load(), 0);
        EXPECT_TRUE(s.stream->File().TagPresent());
        ASSERT_NE(s.stream->TagBlock(), nullptr);
        // Compares a byte behind the marker, which shows that the short tag was read from the
        // file's first byte and not shifted by one.
        EXPECT_EQ(s.stream->TagBlock()[5], file[5]);
    }
    {
        // Calls on a stream that did not open must give plain refusals: End, a null tag and a
        // failed seek.
        OpenedStream s(dir.File("missing.mp3"));
        EXPECT_EQ(q2::LastError.load(), 5);
        EXPECT_FALSE(s.stream->Opened());
        EXPECT_EQ(s.Read(), FrameRead::End);
        EXPECT_EQ(s.stream->TagBlock(), nullptr);
        EXPECT_FALSE(s.stream->SeekMs(1000));
    }
    {
        // A folder is not an input file.
        OpenedStream s(dir.Path());
        EXPECT_EQ(q2::LastError.load(), 5);
        EXPECT_FALSE(s.stream->Opened());
    }
}

TEST(FrameSearch, EveryFrameHasItsOwnBitRate) {
    TempDir dir;
    const int indices[] = {9, 9, 10, 11, 5, 14, 14, 1, 9};
    Bytes file;
    for (int index : indices)
        Append(file, MakeFrame(HeaderWord({Mpeg1, 3, index, 0, 0, 1})));
    OpenedStream s(dir.Write("vbr.mp3", file));
    const auto frames = ReadAll(s);
    ASSERT_EQ(frames.size(), std::size(indices));
    for (size_t i = 0; i < frames.size(); ++i) {
        const int32_t length = FrameLengthOf(HeaderWord({Mpeg1, 3, indices[i], 0, 0, 1}));
        EXPECT_EQ(frames[i].dataLength, length - 4) << i;
        // The flag is set on the first frame and wherever the bit rate differs from the frame
        // before, so these codes give 1, 0, 1, 1, 1, 1, 0, 1, 1.
        EXPECT_EQ(frames[i].headerChanged, i == 0 || indices[i] != indices[i - 1] ? 1 : 0) << i;
    }
    EXPECT_EQ(q2::LastError.load(), 0);
}

TEST(FrameSearch, FormatChangeIsFollowed) {
    TempDir dir;
    Bytes file = MakeFrames(Cbr128, 5);
    Append(file, MakeFrames(Cbr128At48k, 4));
    Append(file, MakeFrames(HeaderWord({Mpeg2, 3, 8, 0, 0, 0}), 3));  // MPEG-2 22.05 kHz
    Append(file, MakeFrames(HeaderWord({Mpeg1, 2, 10, 1, 0, 0}), 2)); // Layer II
    OpenedStream s(dir.Write("joined.mp3", file));
    const auto frames = ReadAll(s);
    // The parts have 5, 4, 3 and 2 frames, so the format changes at frames 5, 9 and 12.
    ASSERT_EQ(frames.size(), 14u);
    EXPECT_EQ(frames[4].samplingRate, 44100);
    EXPECT_EQ(frames[5].samplingRate, 48000);
    EXPECT_EQ(frames[5].headerChanged, 1);
    // The flag marks only the frame where the change happens; the next one in the same format has
    // it cleared.
    EXPECT_EQ(frames[6].headerChanged, 0);
    EXPECT_EQ(frames[9].samplingRate, 22050);
    EXPECT_EQ(frames[12].samplingRate, 48000);
    EXPECT_EQ(s.header.Layer, 2);
}

TEST(FrameSearch, SyncLostBetweenFramesIsRegained) {
    TempDir dir;
    // Junk with a false header of the same stream in it: the word after its frame is junk, so it
    // is not taken.
    Bytes junk = Junk(1500);
    // A header word for 128 kbit/s at 44100 Hz. Its frame would end at 100 + 417 = 517, well
    // inside the 1500 bytes of junk, so no second header confirms it.
    junk[100] = 0xFF;
    junk[101] = 0xFB;
    junk[102] = 0x90;
    junk[103] = 0x40;
    Bytes file = MakeFrames(Cbr128, 5);
    Append(file, junk);
    Append(file, MakeFrames(Cbr128, 5));
    OpenedStream s(dir.Write("lost.mp3", file));
    const auto frames = ReadAll(s);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames[5].offset, int64_t(5 * 417 + junk.size()));
    EXPECT_EQ(q2::LastError.load(), 0);
}

TEST(FrameSearch, RefusedHeaderRecordsAStreamFault) {
    TempDir dir;
    Bytes file = MakeFrames(Cbr128, 3);
    Bytes bad = MakeFrame(Cbr128);
    // Sets both sampling bits, which gives the reserved value 3 while the sync bits stay whole.
    bad[2] |= 0x0C; // reserved sampling frequency
    Append(file, bad);
    Append(file, MakeFrames(Cbr128, 3));
    OpenedStream s(dir.Write("refused.mp3", file));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(s.Read(), FrameRead::Frame);
    // The open must not record the bad header ahead of time; the fault appears only when reading
    // gets there.
    EXPECT_EQ(q2::LastError.load(), 0);
    // The refused frame is recorded as a stream fault and passed over.
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(q2::LastError.load(), 5);
    // The bad frame starts at 3 x 417 = 1251 and is skipped within a single call, which delivers
    // the next good frame at 1668.
    EXPECT_EQ(s.stream->Buffers().Offset(), 4 * 417);
    EXPECT_EQ(ReadAll(s).size(), 2u);
}

TEST(FrameSearch, WithoutResyncEachWrongWordCostsOneCall) {
    TempDir dir;
    Bytes file = MakeFrames(Cbr128, 2);
    // Eight bytes are two 4-byte words, so exactly two calls come back with Searching before the
    // next frame.
    Append(file, Junk(8));
    Append(file, MakeFrames(Cbr128, 2));
    OpenedStream s(dir.Write("noresync.mp3", file));
    // Set after the open and before the first read, so it governs the reading alone.
    s.context.ResyncEnabled = 0;
    EXPECT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(s.Read(), FrameRead::Searching);
    EXPECT_EQ(s.Read(), FrameRead::Searching);
    EXPECT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(s.stream->Buffers().Offset(), 2 * 417 + 8);
    EXPECT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(s.Read(), FrameRead::End);
}

TEST(FrameSearch, FrameRepeatDeliversEachFrameAgainWithItsSideInformation) {
    TempDir dir;
    Bytes file;
    for (int i = 0; i < 3; ++i)
        Append(file, MakeFrame(Cbr128, uint8_t(0x20 * i)));
    OpenedStream s(dir.Write("repeat.mp3", file));
    s.context.FrameRepeat = 2;
    auto &in = *s.stream;
    std::vector<int64_t> offsets;
    for (int call = 0; call < 6; ++call) {
        ASSERT_EQ(s.Read(), FrameRead::Frame) << call;
        offsets.push_back(in.Buffers().Offset());
        // With a repeat of 2, calls 0 and 1 expect frame 0, calls 2 and 3 frame 1, and calls 4 and
        // 5 frame 2.
        const Bytes expected = MakeFrame(Cbr128, uint8_t(0x20 * (call / 2)));
        // Skips the 4 header bytes and compares the 32 bytes of side information that a
        // two-channel MPEG-1 Layer III frame has.
        EXPECT_EQ(std::memcmp(in.Buffers().Data(), expected.data() + 4, 32), 0)
            << "side information of call " << call;
        // The reader counts in bits, so its position is divided by 8. It must be back at the start
        // of the frame data on the repeated call as well.
        EXPECT_EQ(in.Buffers().Reader().Data() + in.Buffers().Reader().Position() / 8, in.Buffers().Data());
        // Moves the reader and spoils the buffer as a decoder would, so the next delivery passes
        // only if both are restored.
        in.Buffers().Reader().ReadBits(9);
        in.Buffers().StartMainData(100); // overwrites the side information in the buffer
    }
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 0, 417, 417, 834, 834}));
    EXPECT_EQ(s.Read(), FrameRead::End);
}

} // namespace
