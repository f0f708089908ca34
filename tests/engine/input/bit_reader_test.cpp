// SPDX-License-Identifier: MIT
// The bit reader against a reader that takes one bit at a time, its bounds at the end of a frame,
// and the Layer III reservoir laid out by StartMainData.
#include <gtest/gtest.h>

#include <cstring>

#include "stream_fixtures.h"

using namespace q2test;

namespace {

// MPEG-1 Layer II, 32 kbit/s, 48 kHz, mono: 96-byte frames, 92 bytes of data.
const uint32_t SmallLayer2 =
    HeaderWord({.version = Mpeg1, .layer = 2, .bitrateIndex = 1, .samplingBits = 1, .mode = 3});

const uint8_t Pattern[] = {0xA5, 0x3C, 0xFF, 0x00, 0x81, 0x7E, 0x12, 0xEF, 0x5A, 0xC3, 0x99, 0x66,
                           0xF0, 0x0F, 0x55, 0xAA, 0x01, 0x80, 0x7F, 0xFE, 0x33, 0xCC, 0x42, 0x24};

// A file whose first frame's data begin with Pattern.
std::string PatternFile(const TempDir &dir) {
    Bytes file = MakeFrame(SmallLayer2);
    std::memcpy(file.data() + 4, Pattern, sizeof Pattern);
    Append(file, MakeFrame(SmallLayer2));
    return dir.Write("pattern.mp2", file);
}

uint32_t ReferenceBits(int64_t &bitPosition, int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i, ++bitPosition) {
        const uint8_t byte = Pattern[bitPosition / 8];
        value = value << 1 | ((byte >> (7 - bitPosition % 8)) & 1u);
    }
    return value;
}

enum class Op { Bits, Bit };
struct Read {
    Op op;
    int n;
};
struct BitCase {
    const char *name;
    std::vector<Read> reads;
};

const BitCase BitCases[] = {
    {"zero bits move nothing", {{Op::Bits, 0}, {Op::Bits, 0}, {Op::Bits, 5}, {Op::Bits, 0}}},
    {"bytes one by one", {{Op::Bits, 8}, {Op::Bits, 8}, {Op::Bits, 8}, {Op::Bits, 8}}},
    {"three bits across a byte from bit 6", {{Op::Bits, 6}, {Op::Bits, 3}, {Op::Bits, 7}}},
    {"seventeen bits from bit 7", {{Op::Bits, 7}, {Op::Bits, 17}, {Op::Bits, 17}}},
    {"short window of nine from every offset",
     {{Op::Bits, 9},
      {Op::Bits, 1},
      {Op::Bits, 9},
      {Op::Bits, 2},
      {Op::Bits, 9},
      {Op::Bits, 3},
      {Op::Bits, 9}}},
    {"single bits then wide reads",
     {{Op::Bit, 1}, {Op::Bit, 1}, {Op::Bit, 1}, {Op::Bits, 13}, {Op::Bit, 1}, {Op::Bits, 4}, {Op::Bits, 11}}},
    {"side information widths",
     {{Op::Bits, 9},
      {Op::Bits, 5},
      {Op::Bits, 12},
      {Op::Bits, 9},
      {Op::Bits, 8},
      {Op::Bits, 4},
      {Op::Bit, 1},
      {Op::Bits, 2},
      {Op::Bit, 1},
      {Op::Bits, 15}}},
};

void PrintTo(const BitCase &c, std::ostream *os) {
    *os << c.name;
}

class BitReaderCases : public ::testing::TestWithParam<BitCase> {};

TEST_P(BitReaderCases, MatchesBitByBitReading) {
    TempDir dir;
    OpenedStream s(PatternFile(dir));
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    q2::BitReader &bits = s.stream->Buffers().Reader();
    const size_t start = bits.Position();
    int64_t reference = 0;
    for (const Read &read : GetParam().reads) {
        uint32_t value = 0;
        switch (read.op) {
        case Op::Bits:
            value = bits.ReadBits(read.n);
            break;
        case Op::Bit:
            value = bits.ReadBit();
            break;
        }
        EXPECT_EQ(value, ReferenceBits(reference, read.n)) << "after bit " << reference;
        EXPECT_EQ(bits.Position() - start, size_t(reference));
    }
    EXPECT_FALSE(bits.Overran());
}

INSTANTIATE_TEST_SUITE_P(Reads, BitReaderCases, ::testing::ValuesIn(BitCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

TEST(BitReader, NamedExamples) {
    TempDir dir;
    OpenedStream s(PatternFile(dir));
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    q2::BitReader &in = s.stream->Buffers().Reader();
    const size_t start = in.Position();
    EXPECT_EQ(in.Data() + start / 8, s.stream->Buffers().Data()) << "the reader starts at the frame's data";
    // After 3 bits from bit index 6 the reader stands one byte further at bit 1.
    in.ReadBits(6);
    in.ReadBits(3);
    EXPECT_EQ(in.Position(), start + 9);
    // 17 bits from bit index 7 are bits 7..23 of the three-byte window 3C FF 00 (after one byte).
    in.Seek(in.Position() - 9);
    in.ReadBits(8);
    in.ReadBits(7);
    EXPECT_EQ(in.ReadBits(17), ((0x3CFF00u << 7) & 0xFFFFFFu) >> 7);
}

TEST(BitReader, StopsAtTheEndOfTheFrameAndReadsZeros) {
    TempDir dir;
    // A long frame first, so the buffer the third frame lands in holds stale non-zero bytes.
    const uint32_t big =
        HeaderWord({.version = Mpeg1, .layer = 2, .bitrateIndex = 14, .samplingBits = 1, .mode = 3});
    Bytes file = MakeFrame(big, 0x40);
    Append(file, MakeFrame(SmallLayer2));
    Append(file, MakeFrame(SmallLayer2, 0x77));
    OpenedStream s(dir.Write("ends.mp2", file));
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_EQ(s.stream->Buffers().DataLength(), 92);
    q2::BitReader &in = s.stream->Buffers().Reader();
    EXPECT_EQ(in.BitsLeft(), 92 * 8);
    for (int i = 0; i < 91; ++i)
        in.ReadBits(8);
    EXPECT_EQ(in.ReadBits(8), uint32_t((0x77 + 95 * 7) % 0xD0)); // the last data byte
    EXPECT_EQ(in.BitsLeft(), 0);
    EXPECT_FALSE(in.Overran());
    EXPECT_EQ(in.Position(), in.EndBit());
    EXPECT_EQ(in.Data() + in.EndBit() / 8, s.stream->Buffers().Data() + 92);

    EXPECT_EQ(in.ReadBits(17), 0u);
    EXPECT_EQ(in.ReadBits(9), 0u);
    EXPECT_EQ(in.ReadBit(), 0u);
    EXPECT_EQ(in.Peek(24), 0u);
    EXPECT_EQ(in.Peek57(), 0u);
    in.Skip(1 << 20);
    EXPECT_TRUE(in.Overran());
    EXPECT_EQ(in.BitsLeft(), 0);
    EXPECT_EQ(in.ReadBits(24), 0u);

    // A read that straddles the end delivers the real bits, then zeros.
    in.ClearOverrun();
    EXPECT_EQ(in.Position(), in.EndBit());
    in.Seek(in.Position() - 4);
    EXPECT_EQ(in.ReadBits(12), (((0x77u + 95 * 7) % 0xD0) & 15u) << 8);
    EXPECT_TRUE(in.Overran());
    in.Seek(size_t(1) << 40);
    EXPECT_EQ(in.ReadBits(8), 0u);
}

// ---- Reservoir ----

// MPEG-1 Layer III, 48 kHz, mono: side information of 17 bytes. 32 kbit/s frames hold 75 bytes of
// main data, 64 kbit/s frames 171.
const uint32_t L3Small =
    HeaderWord({.version = Mpeg1, .layer = 3, .bitrateIndex = 1, .samplingBits = 1, .mode = 3});
const uint32_t L3Large =
    HeaderWord({.version = Mpeg1, .layer = 3, .bitrateIndex = 5, .samplingBits = 1, .mode = 3});

struct ReservoirFile {
    Bytes file;
    Bytes mainData;                // the main data of all frames in order
    std::vector<size_t> mainStart; // where each frame's main data begin in mainData
};

ReservoirFile MakeReservoirFile(const std::vector<uint32_t> &words) {
    ReservoirFile r;
    for (uint32_t word : words) {
        Bytes frame = MakeFrame(word);
        std::fill(frame.begin() + 4, frame.begin() + 4 + 17, 0); // side information
        r.mainStart.push_back(r.mainData.size());
        for (size_t i = 4 + 17; i < frame.size(); ++i) {
            frame[i] = uint8_t((r.mainData.size() * 13 + 5) % 0xC0);
            r.mainData.push_back(frame[i]);
        }
        Append(r.file, frame);
    }
    return r;
}

// The byte the reader stands at (at a byte boundary).
const uint8_t *ReaderByte(q2::InputStream &in) {
    return in.Buffers().Reader().Data() + in.Buffers().Reader().Position() / 8;
}

bool HoldsMainData(q2::InputStream &in, const ReservoirFile &r, size_t frame, int32_t back) {
    const size_t from = r.mainStart[frame] - size_t(back);
    const size_t length = r.mainData.size() - from < 100 ? r.mainData.size() - from : 100;
    return std::memcmp(ReaderByte(in), r.mainData.data() + from, length) == 0;
}

TEST(Reservoir, MainDataReachBackAcrossFrames) {
    TempDir dir;
    const ReservoirFile r = MakeReservoirFile({L3Small, L3Small, L3Large, L3Small, L3Small, L3Small});
    OpenedStream s(dir.Write("reservoir.mp3", r.file));
    auto &in = *s.stream;

    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_FALSE(in.Buffers().StartMainData(10)) << "nothing was received before the first frame";
    EXPECT_TRUE(in.Buffers().StartMainData(0));
    EXPECT_EQ(ReaderByte(in), in.Buffers().Data() + 17);
    EXPECT_EQ(in.Buffers().Reader().Position() % 8, 0u);

    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_TRUE(in.Buffers().StartMainData(50));
    EXPECT_TRUE(HoldsMainData(in, r, 1, 50));

    ASSERT_EQ(s.Read(),
              FrameRead::Frame); // reaches into the frame before the previous one: 50 + 75 bytes are held
    EXPECT_TRUE(in.Buffers().StartMainData(120));
    EXPECT_TRUE(HoldsMainData(in, r, 2, 120));

    ASSERT_EQ(s.Read(), FrameRead::Frame); // 120 + 171 held, the format's limit is 511
    EXPECT_TRUE(in.Buffers().StartMainData(291));
    EXPECT_TRUE(HoldsMainData(in, r, 3, 291));

    ASSERT_EQ(s.Read(), FrameRead::Frame); // the previous frame's reservoir was 291 + 75 bytes
    EXPECT_FALSE(in.Buffers().StartMainData(367));
    EXPECT_TRUE(in.Buffers().StartMainData(366));
    EXPECT_TRUE(HoldsMainData(in, r, 4, 366));

    ASSERT_EQ(s.Read(), FrameRead::Frame); // a value beyond the room stays inside the buffers
    EXPECT_FALSE(in.Buffers().StartMainData(4000));
    EXPECT_GE(ReaderByte(in), in.Buffers().Data() + 17 - q2::FrameBuffers::ReservoirRoom);
}

TEST(Reservoir, FrameWithoutLayoutStillLendsItsOwnMainData) {
    TempDir dir;
    const ReservoirFile r = MakeReservoirFile({L3Small, L3Small, L3Small});
    OpenedStream s(dir.Write("skip.mp3", r.file));
    auto &in = *s.stream;
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_EQ(s.Read(), FrameRead::Frame); // not decoded: StartMainData never called
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_TRUE(in.Buffers().StartMainData(75));
    EXPECT_TRUE(HoldsMainData(in, r, 2, 75));
    EXPECT_FALSE(in.Buffers().StartMainData(76));
}

TEST(Reservoir, BrokenAfterRewindSeekAndLostSync) {
    TempDir dir;
    ReservoirFile r = MakeReservoirFile(std::vector<uint32_t>(40, L3Small));
    // Lost sync: junk between frames 30 and 31.
    const size_t cut = 30 * 96;
    Bytes junk = Junk(37);
    r.file.insert(r.file.begin() + long(cut), junk.begin(), junk.end());
    OpenedStream s(dir.Write("broken.mp3", r.file));
    auto &in = *s.stream;

    ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_TRUE(in.Buffers().StartMainData(20));
    in.Rewind();
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(in.Buffers().Offset(), 0);
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_TRUE(in.Buffers().StartMainData(20)) << "the frames after a rewind follow each other again";

    in.Rewind();
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_FALSE(in.Buffers().StartMainData(20)) << "after a rewind nothing precedes the first frame";

    ASSERT_TRUE(in.SeekMs(10 * 24));
    EXPECT_FALSE(in.Buffers().StartMainData(20)) << "the frame read by a seek does not follow the one before";
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_TRUE(in.Buffers().StartMainData(20));

    while (in.Buffers().Offset() < int64_t(cut) - 96)
        ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_EQ(in.Buffers().Offset(), int64_t(cut + junk.size()));
    EXPECT_FALSE(in.Buffers().StartMainData(20)) << "bytes were lost before this frame";
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    EXPECT_TRUE(in.Buffers().StartMainData(20));
}

} // namespace
