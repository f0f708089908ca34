// SPDX-License-Identifier: MIT
// The parts of q2wav on files made to measure: a WAV file that stopped at the largest size a RIFF
// file can hold (made sparse, so it takes no room) is reported as cut, one a block shorter is not;
// a disc track's name from damaged tags.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "cd_output.h"
#include "cdstage/wav_check.h"
#include "engine_test_support.h"
#include "file_report.h"
#include "track_name.h"

namespace {

using namespace q2test;

void PutLe(uint8_t *at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 16-bit PCM WAV file with a format chunk of `formatBytes` (16 or 18) and `dataBytes` of silence
// that the file system does not store.
bool WriteSparseWav(const std::string &path, uint32_t formatBytes, int32_t channels, uint64_t dataBytes) {
    std::vector<uint8_t> header(20 + formatBytes + 8, 0);
    const uint32_t dataOffset = static_cast<uint32_t>(header.size());
    std::memcpy(&header[0], "RIFF", 4);
    PutLe(&header[4], static_cast<uint32_t>(dataOffset - 8 + dataBytes), 4);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    PutLe(&header[16], formatBytes, 4);
    PutLe(&header[20], 1, 2);
    PutLe(&header[22], static_cast<uint32_t>(channels), 2);
    PutLe(&header[24], 44100, 4);
    PutLe(&header[28], static_cast<uint32_t>(44100 * 2 * channels), 4);
    PutLe(&header[32], static_cast<uint32_t>(2 * channels), 2);
    PutLe(&header[34], 16, 2);
    std::memcpy(&header[20 + formatBytes], "data", 4);
    PutLe(&header[24 + formatBytes], static_cast<uint32_t>(dataBytes), 4);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
                    ftruncate(fd, static_cast<off_t>(dataOffset + dataBytes)) == 0;
    close(fd);
    return ok;
}

struct LimitCase {
    uint32_t formatBytes;
    int32_t channels;
    uint64_t largest; // the largest data chunk, worked out by hand
};

class WavSizeLimit : public testing::TestWithParam<LimitCase> {
protected:
    TempFolder folder_;
};

TEST_P(WavSizeLimit, AFileAtTheLimitIsReportedAsCut) {
    const LimitCase &c = GetParam();
    const uint32_t dataOffset = 20 + c.formatBytes + 8;
    EXPECT_EQ(cdstage::LargestDataBytes(dataOffset, 2 * c.channels), c.largest);

    const std::string atLimit = folder_.File("limit.wav"), below = folder_.File("below.wav");
    ASSERT_TRUE(WriteSparseWav(atLimit, c.formatBytes, c.channels, c.largest));
    ASSERT_TRUE(WriteSparseWav(below, c.formatBytes, c.channels, c.largest - 2 * c.channels));
    const cdstage::WavCheck cut = cdstage::CheckWav(atLimit, false), whole = cdstage::CheckWav(below, false);
    ASSERT_TRUE(cut.valid);
    EXPECT_TRUE(cut.whole);
    EXPECT_TRUE(cut.atSizeLimit);
    EXPECT_EQ(cut.samples, static_cast<int64_t>(c.largest / (2 * c.channels)));
    ASSERT_TRUE(whole.valid);
    EXPECT_FALSE(whole.atSizeLimit);

    q2wav::ConversionResult result;
    result.outcome = q2wav::ConversionResult::Outcome::Converted;
    result.outputs.push_back({atLimit, cut});
    const q2wav::FileReport report = q2wav::DescribeConversion(result);
    EXPECT_TRUE(report.incomplete);
    EXPECT_NE(report.text.find("cut at the largest size a WAV file can have"), std::string::npos)
        << report.text;
    // As CD audio the same cut is said of the CD file, the decoded one being hidden.
    q2wav::CdStreamResult cd;
    cd.ok = true;
    const std::string cdText = q2wav::DescribeCdConversion(result, "/music/song.wav", cd);
    EXPECT_NE(cdText.find("cut at the largest size a WAV file can have: the rest of the stream is not in "
                          "/music/song.wav"),
              std::string::npos)
        << cdText;
    result.outputs.front() = {below, whole};
    EXPECT_FALSE(q2wav::DescribeConversion(result).incomplete);
}

// RIFF size = data offset - 8 + data bytes <= 0xFFFFFFFF, in whole sample frames.
INSTANTIATE_TEST_SUITE_P(Layouts, WavSizeLimit,
                         testing::Values(LimitCase{18, 2, 4294967256u}, LimitCase{18, 1, 4294967256u},
                                         LimitCase{16, 2, 4294967256u}, LimitCase{16, 1, 4294967258u}));

// A leading ID3 version 2 tag made of `tag`, a stand-in for the audio, and an ID3 version 1 tag
// titled "Fallback".
struct DamagedTagCase {
    const char *name;
    std::vector<uint8_t> tag;
    std::string title; // expected
};

void PrintTo(const DamagedTagCase &c, std::ostream *to) {
    *to << c.name;
}

class DamagedTag : public testing::TestWithParam<DamagedTagCase> {
protected:
    TempFolder folder_;
};

TEST_P(DamagedTag, NamesTheTrackFromWhatIsWhole) {
    const DamagedTagCase &c = GetParam();
    std::vector<uint8_t> bytes = c.tag;
    bytes.resize(bytes.size() + 400, 0x55);
    std::vector<uint8_t> v1(128, 0);
    std::memcpy(v1.data(), "TAGFallback", 11);
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    const std::string path = folder_.File("song.mp3");
    WriteBytes(path, bytes);
    EXPECT_EQ(q2wav::TrackNameOf(path, "BIG5").title, c.title);
    EXPECT_EQ(ReadBytes(path), bytes);
}

// A TIT2 frame of "V2" in UTF-8 behind the header of a version 2.4 tag of `size` (as given, so
// not necessarily syncsafe) with its frame size.
std::vector<uint8_t> TagOf(const std::vector<uint8_t> &size, uint8_t frameSize = 3) {
    return {'I', 'D', '3', 4, 0, 0,         size[0], size[1], size[2], size[3], 'T', 'I',
            'T', '2', 0,   0, 0, frameSize, 0,       0,       3,       'V',     '2'};
}

INSTANTIATE_TEST_SUITE_P(
    Tags, DamagedTag,
    testing::Values(DamagedTagCase{"Whole", TagOf({0, 0, 0, 13}), "V2"},
                    DamagedTagCase{"FrameLongerThanTheTag", TagOf({0, 0, 0, 13}, 100), "Fallback"},
                    DamagedTagCase{"SizeNotSyncsafe", TagOf({0, 0, 0x80, 13}), "Fallback"},
                    DamagedTagCase{"EmptyTag", TagOf({0, 0, 0, 0}), "Fallback"},
                    DamagedTagCase{"TagLongerThanTheFile", TagOf({0x7F, 0x7F, 0x7F, 0x7F}), "V2"},
                    DamagedTagCase{"HeaderCutOff", {'I', 'D', '3', 4}, "Fallback"}),
    [](const testing::TestParamInfo<DamagedTagCase> &info) { return std::string(info.param.name); });

TEST(TrackName, AFileWithoutTagsOrUnreadableIsNamedByItsFileName) {
    TempFolder folder;
    WriteBytes(folder.File("tiny.mp3"), {'T', 'A', 'G'});
    EXPECT_EQ(q2wav::TrackNameOf(folder.File("tiny.mp3")).title, "tiny");
    EXPECT_EQ(q2wav::TrackNameOf(folder.File("missing.mp2")).title, "missing");
    ASSERT_EQ(mkdir(folder.File("folder.mp3").c_str(), 0755), 0);
    EXPECT_EQ(q2wav::TrackNameOf(folder.File("folder.mp3")).title, "folder");
}

} // namespace
