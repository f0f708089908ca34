// SPDX-License-Identifier: MIT
// Frame counts and formats of the conformance and robustness vectors, and the free-format stream
// read frame by frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "stream_fixtures.h"

using namespace q2test;

namespace {

// The path is relative to the vectors folder, and the rate is in Hz.
struct VectorCase {
    const char *file;
    int frames, rate, layer;
};

// Frame counts agree with the references' lengths (see the vectors' notes: the Layer III
// references lack the last frame) and with an independent decoder's count.
const VectorCase VectorCases[] = {
    {"iso/l1-fl1.bit", 49, 32000, 1},
    {"iso/l1-fl2.bit", 49, 44100, 1},
    {"iso/l1-fl3.bit", 49, 48000, 1},
    {"iso/l1-fl4.bit", 49, 32000, 1},
    {"iso/l1-fl5.bit", 49, 48000, 1},
    {"iso/l1-fl8.bit", 49, 44100, 1},
    {"iso/l2-fl10.bit", 49, 32000, 2},
    {"iso/l2-fl11.bit", 49, 44100, 2},
    {"iso/l2-fl13.bit", 49, 32000, 2},
    {"iso/l2-fl14.bit", 16, 48000, 2},
    {"iso/l2-fl15.bit", 16, 48000, 2},
    {"iso/l2-test32.bit", 63, 24000, 2},
    {"iso/l3-compl.bit", 217, 48000, 3},
    {"iso/l3-he_32khz.bit", 150, 32000, 3},
    {"iso/l3-he_48khz.bit", 150, 48000, 3},
    {"iso/l3-he_free.bit", 68, 44100, 3},
    {"iso/l3-he_mode.bit", 128, 44100, 3},
    {"iso/l3-hecommon.bit", 30, 44100, 3},
    {"iso/l3-si.bit", 118, 44100, 3},
    {"iso/l3-si_block.bit", 64, 44100, 3},
    {"iso/l3-sin1k0db.bit", 318, 44100, 3},
    {"iso/l3-test45.bit", 822, 22050, 3},
    {"iso/l3-test46.bit", 250, 22050, 3},
    {"iso/M2L3_bitrate_16_all.bit", 476, 16000, 3},
    {"iso/M2L3_bitrate_24_all.bit", 476, 24000, 3},
    {"iso/M2L3_noise.bit", 386, 22050, 3},
    {"mpeg25/l3-mpeg25-8k-j.mp3", 114, 8000, 3},
    {"mpeg25/l3-mpeg25-11.025k-j.mp3", 156, 11025, 3},
    {"mpeg25/l3-mpeg25-11.025k-vbr-s.mp3", 156, 11025, 3},
    {"mpeg25/l3-mpeg25-12k-m.mp3", 169, 12000, 3},
    {"robustness/l3-nonstandard-sin1k0db_lame_vbrtag.bit", 316, 44100, 3},
    {"robustness/l2-nonstandard-free_format.bit", 49, 32000, 2},
    {"robustness/l3-nonstandard-id3v1-apetag.bit", 1, 48000, 3},
    {"robustness/l3-nonstandard-id3v1.bit", 1, 48000, 3},
};

// Shows the file path in a failure message instead of the bytes of the struct.
void PrintTo(const VectorCase &c, std::ostream *os) {
    *os << c.file;
}

class Vectors : public ::testing::TestWithParam<VectorCase> {};

// One test per table row. The whole file is read through ReadAll, and the count, format and error
// state are checked afterwards.
TEST_P(Vectors, FrameCount) {
    const std::string dir = VectorsDir();
    // An empty folder name means that the vectors are not installed, which skips the test instead
    // of failing it.
    if (dir.empty()) GTEST_SKIP() << "KESTREL_VECTORS_DIR not available";
    const VectorCase &c = GetParam();
    OpenedStream s(dir + "/" + c.file);
    int zeros = 0;
    const auto frames = ReadAll(s, &zeros);
    EXPECT_EQ(int(frames.size()), c.frames);
    // No call may return Searching: each one has to deliver a frame until the data ends, even in
    // the streams with tags around the audio.
    EXPECT_EQ(zeros, 0);
    // ReadAll decodes into the same header each time, so rate and layer are those of the last
    // frame.
    EXPECT_EQ(s.header.SamplingRate, c.rate);
    EXPECT_EQ(s.header.Layer, c.layer);
    // The error value is shared by the whole process; it means something here because OpenedStream
    // clears it before opening.
    EXPECT_EQ(q2::LastError.load(), 0);
}

// Test names may hold only letters, digits and underscores. The folder and the last extension are
// dropped and other characters replaced, so mpeg25/l3-mpeg25-11.025k-j.mp3 becomes
// l3_mpeg25_11_025k_j. Names must stay unique, so two files must not differ only in folder,
// extension or punctuation.
INSTANTIATE_TEST_SUITE_P(Streams, Vectors, ::testing::ValuesIn(VectorCases), [](const auto &info) {
    std::string name = std::filesystem::path(info.param.file).stem().string();
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Every frame of the free-format stream reaches exactly to the next one, and all of the file's bytes
// are frames.
TEST(VectorStreams, FreeFormatFrameByFrame) {
    const std::string dir = VectorsDir();
    if (dir.empty()) GTEST_SKIP() << "KESTREL_VECTORS_DIR not available";
    const std::string path = dir + "/iso/l3-he_free.bit";
    // A second copy of the file in memory lets the test look at the bytes where the stream says a
    // frame begins, independently of the reader.
    const Bytes bytes = ReadFile(path);
    OpenedStream s(path);
    std::vector<int64_t> offsets;
    std::vector<int32_t> lengths;
    // The loop also stops on Searching; the count of 68 below would then expose the early stop.
    while (s.Read() == FrameRead::Frame) {
        EXPECT_EQ(s.header.BitrateIndex, 0);
        EXPECT_EQ(s.header.FreeFormat, 1);
        offsets.push_back(s.stream->Buffers().Offset());
        lengths.push_back(s.header.FrameLength);
        const size_t at = size_t(offsets.back());
        // The sync word is 11 set bits: the whole first byte and the top three bits of the second.
        ASSERT_EQ(bytes[at], 0xFF);
        ASSERT_EQ(bytes[at + 1] & 0xE0, 0xE0);
    }
    ASSERT_EQ(offsets.size(), 68u);
    EXPECT_EQ(offsets[0], 0);
    // Writing i + 1 on the left avoids the wrap that size() - 1 would give for an empty vector.
    for (size_t i = 0; i + 1 < offsets.size(); ++i)
        EXPECT_EQ(offsets[i] + lengths[i], offsets[i + 1]) << i;
    // Together with the first offset of 0 and the unbroken chain above, this shows that the frames
    // cover the whole file.
    EXPECT_EQ(size_t(offsets.back() + lengths.back()), bytes.size());
    // A free-format header carries no bit rate, so the frame length depends on this slot count
    // kept by the stream's search.
    EXPECT_EQ(s.stream->Search().FreeFormatSlots(), 391);
    EXPECT_EQ(s.stream->Metrics().EstimateFrameCount(), 68u);
}

// Damaged and unusual streams end in a bounded number of calls without faults in the reader.
TEST(VectorStreams, RobustnessStreamsEnd) {
    const std::string dir = VectorsDir();
    if (dir.empty()) GTEST_SKIP() << "KESTREL_VECTORS_DIR not available";
    // Counting the files keeps the test from passing without having read anything when the folder
    // holds no suitable streams.
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir + "/robustness")) {
        if (entry.path().extension() != ".bit") continue;
        ++files;
        OpenedStream s(entry.path().string());
        int calls = 0;
        FrameRead result;
        while ((result = s.Read()) != FrameRead::End) {
            // Bounds the calls, so that a stream stuck in place fails here instead of hanging the
            // test run.
            ASSERT_LT(++calls, 5000) << entry.path();
            if (result == FrameRead::Frame) {
                // Read past the frame on purpose: the reader stays inside its buffers.
                q2::BitReader &bits = s.stream->Buffers().Reader();
                bits.Skip(bits.BitsLeft() + 100);
                // Bits beyond the end have to read as zeros, whatever the frame held.
                EXPECT_EQ(bits.ReadBits(17), 0u);
                // 511 is the largest value of the 9-bit back pointer of MPEG-1 Layer III. It is
                // used after every such frame, including the first, when little or no earlier data
                // exists to point back to.
                if (s.header.Layer == 3) s.stream->Buffers().StartMainData(511);
            }
        }
        // Damaged streams may leave an error behind; clearing it keeps it from reaching later
        // checks.
        q2::LastError = 0;
    }
    EXPECT_GT(files, 10);
}

} // namespace
