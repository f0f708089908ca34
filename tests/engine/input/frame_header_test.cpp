// SPDX-License-Identifier: MIT
// Header words decoded field by field, frame lengths and durations for every version and layer,
// the Layer II table choice, and the bit-rate table against the ISO table data.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "input/vbr_tag.h"
#include "stream_fixtures.h"

using namespace q2test;
using q2::FrameHeader;
using q2::HeaderFault;

namespace {

// One header and what decoding it must give. dataLength leaves out the 4 header bytes: 128 kbit/s
// at 44.1 kHz makes 144 x 128000 / 44100 = 417 bytes, so 413. sideInfo counts the 2 CRC bytes when
// they are present, as in the mono row with 17 + 2 = 19.
struct HeaderCase {
    const char *name;
    HeaderSpec spec;
    int samplingIndex, rate, kbps, dataLength, sideInfo, samples;
    double durationMs;
    int layer2Table, bound;
};

// clang-format off
const HeaderCase HeaderCases[] = {
    {"L3_128k_44k",        {Mpeg1, 3, 9, 0, 0, 1},        0, 44100, 128, 413, 32, 1152, 26.12245, 0, 32},
    {"L3_128k_44k_padded", {Mpeg1, 3, 9, 0, 1, 1},        0, 44100, 128, 414, 32, 1152, 26.12245, 0, 32},
    {"L3_128k_48k",        {Mpeg1, 3, 9, 1, 0, 0},        1, 48000, 128, 380, 32, 1152, 24.0, 0, 32},
    {"L3_mono_crc_32k",    {Mpeg1, 3, 5, 2, 0, 3, 0, true}, 2, 32000, 64, 284, 19, 1152, 36.0, 0, 32},
    {"L2_192k_48k",        {Mpeg1, 2, 10, 1, 0, 0},       1, 48000, 192, 572, 0, 1152, 24.0, 0, 27},
    {"L2_56k_44k_joint",   {Mpeg1, 2, 3, 0, 0, 1, 3},     0, 44100, 56, 178, 0, 1152, 26.12245, 2, 8},
    {"L2_96k_44k_mono",    {Mpeg1, 2, 6, 0, 0, 3},        0, 44100, 96, 309, 0, 1152, 26.12245, 1, 30},
    {"L2_64k_32k",         {Mpeg1, 2, 4, 2, 0, 0},        2, 32000, 64, 284, 0, 1152, 36.0, 3, 12},
    {"L1_32k_44k",         {Mpeg1, 1, 1, 0, 0, 1, 2},     0, 44100, 32, 28, 0, 384, 8.707483, 0, 12},
    {"L1_384k_48k_padded", {Mpeg1, 1, 12, 1, 1, 0},       1, 48000, 384, 384, 0, 384, 8.0, 0, 32},
    {"M2_L3_64k_22k",      {Mpeg2, 3, 8, 0, 0, 0},        3, 22050, 64, 204, 17, 576, 26.12245, 0, 32},
    {"M2_L3_8k_24k_mono",  {Mpeg2, 3, 1, 1, 0, 3},        4, 24000, 8, 20, 9, 576, 24.0, 0, 32},
    {"M2_L2_160k_24k",     {Mpeg2, 2, 14, 1, 0, 0},       4, 24000, 160, 956, 0, 1152, 48.0, 4, 30},
    {"M2_L1_256k_16k",     {Mpeg2, 1, 14, 2, 0, 0},       5, 16000, 256, 764, 0, 384, 24.0, 0, 32},
    {"M25_L3_11k",         {Mpeg25, 3, 4, 0, 0, 0},       6, 11025, 32, 204, 17, 576, 52.24490, 0, 32},
    {"M25_L3_12k_mono",    {Mpeg25, 3, 2, 1, 0, 3},       7, 12000, 16, 92, 9, 576, 48.0, 0, 32},
    {"M25_L3_8k",          {Mpeg25, 3, 1, 2, 0, 1},       8, 8000, 8, 68, 17, 576, 72.0, 0, 32},
    {"M25_L2_160k_8k",     {Mpeg25, 2, 14, 2, 0, 0},      8, 8000, 160, 2876, 0, 1152, 144.0, 4, 30},
};
// clang-format on

void PrintTo(const HeaderCase &c, std::ostream *os) {
    *os << c.name;
}

class HeaderCases_ : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCases_, DecodesEveryField) {
    const HeaderCase &c = GetParam();
    FrameHeader h;
    const uint32_t word = HeaderWord(c.spec);
    // A refused word leaves the header unfilled, so the field checks make sense only once this has
    // passed.
    ASSERT_EQ(q2::DecodeHeaderWord(word, h), HeaderFault::None);
    EXPECT_TRUE(q2::LooksLikeHeader(word));
    EXPECT_EQ(h.Layer, c.spec.layer);
    EXPECT_EQ(h.DecodingLayer, c.spec.layer);
    EXPECT_EQ(h.SamplingIndex, c.samplingIndex);
    EXPECT_EQ(h.SamplingRate, c.rate);
    EXPECT_EQ(q2::SamplingRates[h.SamplingIndex], c.rate);
    EXPECT_EQ(h.Bitrate, c.kbps);
    EXPECT_EQ(h.BitrateIndex, c.spec.bitrateIndex);
    EXPECT_EQ(h.DataLength, c.dataLength);
    EXPECT_EQ(h.FrameLength, c.dataLength + 4);
    EXPECT_EQ(h.SideInfoLength, c.sideInfo);
    EXPECT_EQ(h.SamplesPerFrame, c.samples);
    EXPECT_NEAR(q2::FrameDurationMs(h), c.durationMs, 1e-4);
    EXPECT_EQ(h.LowSamplingRate, c.spec.version != Mpeg1);
    EXPECT_EQ(h.IsMpeg25, c.spec.version == Mpeg25);
    EXPECT_EQ(h.ErrorProtection, c.spec.crc ? 1 : 0);
    EXPECT_EQ(h.Padding, c.spec.padding);
    EXPECT_EQ(h.Mode, c.spec.mode);
    EXPECT_EQ(h.ModeExtension, c.spec.modeExtension);
    EXPECT_EQ(h.ChannelCount, c.spec.mode == 3 ? 1 : 2);
    EXPECT_EQ(h.HeaderWord, word);
    if (c.spec.layer == 2) {
        EXPECT_EQ(h.LayerIITableNumber, c.layer2Table);
        const int subbands[] = {27, 30, 8, 12, 30};
        EXPECT_EQ(h.LayerIISubbands, subbands[c.layer2Table]);
    }
    if (c.spec.layer != 3) {
        EXPECT_EQ(h.JointStereoBound, c.bound);
    } else {
        // Where the information frame's identifier is, from the decoded header as from the word.
        EXPECT_EQ(q2::XingTagOffset(h), mpegformat::XingTagOffset(mpegformat::ReadFrameWord(word)));
    }
}

// The row names go to GoogleTest unchanged, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Words, HeaderCases_, ::testing::ValuesIn(HeaderCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HeaderDecoding, LowerBitsAreTakenFromTheWord) {
    FrameHeader h;
    const uint32_t word = HeaderWord({Mpeg1, 3, 9, 0, 1, 2, 3}) | 0x100u | 0x8u | 0x4u | 0x2u;
    ASSERT_EQ(q2::DecodeHeaderWord(word, h), HeaderFault::None);
    EXPECT_EQ(h.PrivateBit, 1);
    EXPECT_EQ(h.Copyright, 1);
    EXPECT_EQ(h.Original, 1);
    EXPECT_EQ(h.Emphasis, 2);
    EXPECT_EQ(h.Mode, 2);
}

TEST(HeaderDecoding, ReservedValuesAreRefusedAndLeaveTheHeaderAlone) {
    const uint32_t good = HeaderWord({Mpeg1, 3, 9, 0});
    struct Fault {
        uint32_t word;
        HeaderFault fault;
        // LooksLikeHeader is the looser check: a reserved version and bit-rate index 0 get past
        // it, although decoding refuses both.
        bool looksLikeHeader;
    };
    // Clearing a field gives layer code 0 or bit-rate index 0, and setting one gives sampling code
    // 3 or bit-rate index 15. The version row needs both steps, because its reserved code is 1.
    const Fault faults[] = {
        {good & ~0x00060000u, HeaderFault::ReservedLayer, false},
        {good | 0x00000C00u, HeaderFault::ReservedSampling, false},
        {good | 0x0000F000u, HeaderFault::ReservedBitrate, false},
        {(good & ~0x00180000u) | 0x00080000u, HeaderFault::ReservedVersion, true},
        {good & ~0x0000F000u, HeaderFault::FreeFormatUnknown, true},
        {good & 0x7FFFFFFFu, HeaderFault::NoSync, false},
    };
    for (const Fault &f : faults) {
        FrameHeader h;
        // A value that no layer has, so a write to Layer before the refusal would show.
        h.Layer = 42;
        EXPECT_EQ(q2::DecodeHeaderWord(f.word, h), f.fault) << std::hex << f.word;
        EXPECT_EQ(h.Layer, 42);
        EXPECT_EQ(q2::LooksLikeHeader(f.word), f.looksLikeHeader) << std::hex << f.word;
    }
}

TEST(HeaderDecoding, SettingsOfTheOpenAreKept) {
    FrameHeader h;
    // These four settings do not come from the word. Decoding fills the same struct and must not
    // reset them.
    h.ChannelSelect = 3;
    h.DownsampleIndex = 1;
    h.BlockBytes = 64;
    h.HeaderChanged = 1;
    ASSERT_EQ(q2::DecodeHeaderWord(HeaderWord({Mpeg2, 2, 4, 0}), h), HeaderFault::None);
    EXPECT_EQ(h.ChannelSelect, 3);
    EXPECT_EQ(h.DownsampleIndex, 1);
    EXPECT_EQ(h.BlockBytes, 64);
    EXPECT_EQ(h.HeaderChanged, 1);
}

TEST(HeaderDecoding, FreeFormatLengthComesFromTheMeasuredSlots) {
    FrameHeader h;
    const uint32_t word = HeaderWord({Mpeg1, 3, 0, 0, 0, 1});
    // Bit-rate index 0 says nothing of the length, so the caller passes the measured one, in
    // bytes, with the header included and the padding slot left out. That is why the padded word
    // below gives 392 from the same 391.
    ASSERT_EQ(q2::DecodeHeaderWord(word, h, 391), HeaderFault::None);
    EXPECT_EQ(h.FrameLength, 391);
    EXPECT_EQ(h.FreeFormat, 1);
    EXPECT_EQ(h.Bitrate, 120); // 391 bytes x 8 x 44100 / 1152 = 119.7 kbit/s
    ASSERT_EQ(q2::DecodeHeaderWord(word | 0x200u, h, 391), HeaderFault::None);
    EXPECT_EQ(h.FrameLength, 392);
    // Layer I pads by a 4-byte slot.
    ASSERT_EQ(q2::DecodeHeaderWord(HeaderWord({Mpeg1, 1, 0, 2, 1, 0}), h, 576), HeaderFault::None);
    EXPECT_EQ(h.FrameLength, 580);
    // Taking off the 4 header bytes leaves MaxFrameDataLength + 1, one byte over the limit.
    EXPECT_EQ(q2::DecodeHeaderWord(word, h, q2::MaxFrameDataLength + 5), HeaderFault::BadLength);
}

// A free-format Layer II stream gets the allocation table that a fixed bit rate of the same value
// would get.
TEST(HeaderDecoding, FreeFormatLayer2TableFollowsTheFixedChoice) {
    for (int sampling = 0; sampling < 3; ++sampling)
        for (int mode : {0, 3})
            for (int index = 1; index < 15; ++index) {
                FrameHeader fixed, free;
                ASSERT_EQ(q2::DecodeHeaderWord(HeaderWord({Mpeg1, 2, index, sampling, 0, mode}), fixed),
                          HeaderFault::None);
                // The unpadded length of the fixed frame serves as the measured one, and the bit
                // rate has to be regained from it. At 56 kbit/s and 44.1 kHz the length is cut
                // from 182.86 to 182 bytes, which gives back 55.7 kbit/s, so the table choice must
                // allow for that loss.
                ASSERT_EQ(q2::DecodeHeaderWord(HeaderWord({Mpeg1, 2, 0, sampling, 0, mode}), free,
                                               fixed.FrameLength),
                          HeaderFault::None);
                EXPECT_EQ(free.LayerIITableNumber, fixed.LayerIITableNumber)
                    << "sampling " << sampling << " mode " << mode << " index " << index;
            }
}

TEST(HeaderDecoding, BitrateTableMatchesTheIsoTableData) {
    const std::string dir = IsoTablesDir();
    if (dir.empty()) GTEST_SKIP() << "KESTREL_ISO_TABLES_DIR not available";
    std::ifstream in(dir + "/bitrates.tsv");
    ASSERT_TRUE(in) << "bitrates.tsv missing";
    std::string line;
    // The first line is dropped unread, so a file without a heading line would lose a row and miss
    // the count below.
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string version, layer;
        int index, kbps;
        fields >> version >> layer >> index >> kbps;
        const int lsf = version == "1" ? 0 : 1;
        const int layerNumber = layer == "I" ? 1 : layer == "II" ? 2 : 3;
        EXPECT_EQ(q2::BitrateKbps(lsf, layerNumber, index), kbps) << line;
        ++rows;
    }
    // Without this count an empty or shortened file would pass, since the loop would compare
    // little or nothing.
    EXPECT_EQ(rows, 96);
}

TEST(HeaderDecoding, AllNineSamplingRates) {
    // Grouped by version and, within each, in the order of the header's sampling codes, not sorted
    // by rate.
    const int expected[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(q2::SamplingRates[i], expected[i]);
    const int versions[] = {Mpeg1, Mpeg2, Mpeg25};
    for (int v = 0; v < 3; ++v)
        for (int bits = 0; bits < 3; ++bits) {
            FrameHeader h;
            ASSERT_EQ(q2::DecodeHeaderWord(HeaderWord({versions[v], 3, 4, bits}), h), HeaderFault::None);
            // v is a position in the versions array, not a version code. Version 2.5 with sampling
            // code 2 gives 2 x 3 + 2 = 8, the 8000 Hz entry.
            EXPECT_EQ(h.SamplingIndex, v * 3 + bits);
            EXPECT_GT(q2::FrameDurationMs(h), 0.0f);
        }
}

} // namespace
