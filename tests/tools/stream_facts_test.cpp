// SPDX-License-Identifier: MIT
// The engine's decoding and q2wav's stream scan read the information frame and the trailing tags
// with the one header reader, so they agree: a LAME tag with an unknown encoder string but a CRC
// that holds is trimmed by both, one with neither by neither; the tags a file ends with are no
// junk to either.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "harness/decoded_stream.h"
#include "mpegformat/information_frame.h"
#include "stream_scan.h"

namespace {

using namespace q2test;

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A second of a tone, encoded by lame; empty when the tools are missing.
std::string MakeTone(const TempFolder &dir) {
    const std::string source = dir.File("tone.wav"), mp3 = dir.File("tone.mp3");
    const std::string command = "sox -R -n -r 44100 -c 2 -b 16 '" + source +
                                "' synth 1 sine 440 2>/dev/null && lame --quiet '" + source + "' '" + mp3 +
                                "'";
    return std::system(command.c_str()) == 0 ? mp3 : std::string();
}

TEST(StreamFacts, TheTagsAFileEndsWithAreNoJunk) {
    TempFolder dir;
    const std::string mp3 = MakeTone(dir);
    if (mp3.empty()) GTEST_SKIP() << "sox or lame is missing";
    const std::vector<uint8_t> bytes = ReadBytes(mp3);
    const q2wav::StreamScan original = q2wav::ScanStream(mp3);
    ASSERT_EQ(original.junkAfter, 0);

    // An ID3 version 2.4 tag with a footer: header, one 15-byte frame, footer.
    const std::vector<uint8_t> id3 = {'I', 'D', '3', 4,   0, 0x10, 0,    0, 0, 15,  'T', 'I',
                                      'T', '2', 0,   0,   0, 5,    0,    0, 3, 'a', 'b', 'c',
                                      'd', '3', 'D', 'I', 4, 0,    0x10, 0, 0, 0,   15};
    const std::string lyrics = "LYRICSBEGINsome words of a songLYRICSEND";
    struct Case {
        const char *name;
        std::vector<uint8_t> tail;
    };
    const Case cases[] = {
        {"ID3 version 2 with a footer", id3},
        {"Lyrics3 version 1", std::vector<uint8_t>(lyrics.begin(), lyrics.end())},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        std::vector<uint8_t> tagged = bytes;
        tagged.insert(tagged.end(), item.tail.begin(), item.tail.end());
        const std::string path = dir.File("tagged.mp3");
        WriteBytes(path, tagged);
        const q2wav::StreamScan scan = q2wav::ScanStream(path);
        EXPECT_EQ(scan.junkAfter, 0);
        EXPECT_EQ(scan.frames, original.frames);
    }
}

TEST(StreamFacts, TheEngineAndTheScanAgreeOnTheEncoderTag) {
    TempFolder dir;
    const std::string mp3 = MakeTone(dir);
    if (mp3.empty()) GTEST_SKIP() << "sox or lame is missing";
    const std::vector<uint8_t> bytes = ReadBytes(mp3);
    const q2wav::StreamScan original = q2wav::ScanStream(mp3);
    ASSERT_TRUE(original.tag.present);
    // The LAME tag: its encoder string, and its CRC 34 bytes on over the frame from its start.
    size_t lame = 0;
    for (size_t at = 0; at + 4 < std::min<size_t>(bytes.size(), 400); ++at)
        if (std::memcmp(&bytes[at], "LAME", 4) == 0) lame = at;
    ASSERT_GT(lame, 0u);

    struct Case {
        const char *name;
        bool crcHolds;
    };
    for (const Case item :
         {Case{"unknown encoder, CRC holds", true}, Case{"unknown encoder, CRC broken", false}}) {
        SCOPED_TRACE(item.name);
        std::vector<uint8_t> changed = bytes;
        std::memcpy(&changed[lame], "QV2x", 4);
        uint16_t crc = mpegformat::LameTagCrc(changed.data(), static_cast<int32_t>(lame + 34));
        if (!item.crcHolds) crc = static_cast<uint16_t>(crc ^ 0x5A5A);
        changed[lame + 34] = static_cast<uint8_t>(crc >> 8);
        changed[lame + 35] = static_cast<uint8_t>(crc);
        const std::string path = dir.File(std::string(item.crcHolds ? "holds" : "broken") + ".mp3");
        WriteBytes(path, changed);

        const q2wav::StreamScan scan = q2wav::ScanStream(path);
        EXPECT_EQ(scan.tag.present, item.crcHolds);
        const q2::DecodedStreamResult decoded =
            q2::DecodeStream(path, [](const q2::DecodedBlock &) { return true; });
        ASSERT_TRUE(decoded.Ok());
        const int64_t trimmed = scan.Samples() - original.tag.delay - original.tag.padding;
        EXPECT_EQ(static_cast<int64_t>(decoded.stereoFrames), item.crcHolds ? trimmed : scan.Samples());
        if (item.crcHolds) {
            EXPECT_EQ(scan.tag.delay, original.tag.delay);
            EXPECT_EQ(scan.tag.padding, original.tag.padding);
        }
    }
}

} // namespace
