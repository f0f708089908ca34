// SPDX-License-Identifier: MIT
// The CD WAV writer: its header, and that a failed or abandoned write leaves the earlier file.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "../reliability/file_size_limit.h"
#include "cd_test_support.h"
#include "cdstage/cd_wav_writer.h"
#include "cdstage/wav_check.h"

namespace {

// Each test drives a CdWavWriter to a target in a folder of its own, then judges it by what is on
// disk afterwards. Writes that reach Commit must give a WAV whose header and samples match what
// went in; writes that are dropped or fail before it must leave the bytes already under that name.
// Counting the folder's entries completes those checks: one entry means that only the target
// remains.
size_t FilesIn(const std::filesystem::path &folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(CdWavWriter, WritesCanonicalHeaderAndSamples) {
    cdtest::ScratchFolder folder;
    const auto samples = cdtest::NonZeroNoise(1000, 3);
    cdstage::CdWavWriter writer(folder / "a.wav");
    writer.Write(samples.data(), 1000);
    writer.WriteSilence(5);
    writer.Commit();
    const auto bytes = cdtest::ReadBytes(folder / "a.wav");
    ASSERT_EQ(bytes.size(), 44u + 1005 * 4);
    // Sizes are little-endian: 1005 frames of 4 bytes make 4020 data bytes (0x0FB4), and the RIFF
    // size is 36 more, 4056 (0x0FD8). The byte rate is 44100 * 4 = 176400 (0x02B110).
    const unsigned char header[44] = {'R', 'I', 'F',  'F',  0xD8, 0x0F, 0,    0,    'W',  'A', 'V',
                                      'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
                                      2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 2,    0,   4,
                                      0,   16,  0,    'd',  'a',  't',  'a',  0xB4, 0x0F, 0,   0};
    EXPECT_TRUE(std::equal(header, header + 44, bytes.begin()));
    auto read = cdtest::ReadCdWav(folder / "a.wav");
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), read.begin()));
    // 1000 stereo frames fill 2000 values, so the silence starts there. The noise holds no zero,
    // so a shifted boundary would show.
    EXPECT_TRUE(std::all_of(read.begin() + 2000, read.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(FilesIn(folder.Path()), 1u); // no temporary file left
}

// A file that would pass the largest size is cut at the last whole frame that fits and stays a
// readable file of what came before (the limit lowered: the real one is some 4 GiB of audio).
TEST(CdWavWriter, AFileOverTheSizeLimitIsCutThere) {
    struct Case {
        const char *name;
        uint64_t limit;
        std::vector<size_t> blocks; // frames written at a time
        uint64_t silence;           // frames of silence after them
        bool cut;
    };
    // Every case offers at least 300 frames, so the file always ends up with exactly `limit`
    // frames. Reaching the limit is not a cut; only a frame that had to be dropped counts as one.
    const Case cases[] = {
        {"exactly at the limit", 300, {100, 200}, 0, false},
        {"one frame over", 300, {301}, 0, true},
        {"blocks past it", 300, {128, 128, 128, 128}, 0, true},
        {"silence past it", 300, {200}, 5000, true},
        {"nothing fits after the limit", 300, {300, 10}, 0, true},
    };
    const auto samples = cdtest::NonZeroNoise(1000, 7);
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        cdtest::ScratchFolder folder;
        cdstage::CdWavWriter writer(folder / "a.wav", item.limit);
        // Counts the frames offered, not those kept: four blocks of 128 bring it to 512 although
        // 300 are stored.
        size_t at = 0;
        for (const size_t block : item.blocks) {
            writer.Write(samples.data() + 2 * at, block);
            at += block;
        }
        writer.WriteSilence(item.silence);
        writer.Commit();
        EXPECT_EQ(writer.AtSizeLimit(), item.cut);
        EXPECT_EQ(writer.Frames(), item.limit);
        const cdstage::WavCheck check = cdstage::CheckWav((folder / "a.wav").string(), false);
        EXPECT_TRUE(check.valid && check.whole);
        // `samples` counts per channel, so it equals the frames, while the values read back below
        // are twice as many.
        EXPECT_EQ(check.samples, static_cast<int64_t>(item.limit));
        const auto read = cdtest::ReadCdWav(folder / "a.wav");
        ASSERT_EQ(read.size(), 2 * item.limit);
        // With 200 frames of noise and then silence, only the first 200 are compared; in the
        // 512-frame case it is 300.
        const size_t kept = std::min<size_t>(at, item.limit);
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + 2 * kept, samples.begin()));
        EXPECT_EQ(FilesIn(folder.Path()), 1u);
    }
}

TEST(CdWavWriter, AbandonedWriteLeavesEarlierFile) {
    cdtest::ScratchFolder folder;
    std::ofstream(folder / "a.wav") << "earlier";
    {
        // The scope ends without Commit, so the destructor has run before the folder is checked.
        cdstage::CdWavWriter writer(folder / "a.wav");
        const auto samples = cdtest::NonZeroNoise(100, 3);
        writer.Write(samples.data(), 100);
    }
    EXPECT_EQ(cdtest::ReadText(folder / "a.wav"), "earlier");
    EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(CdWavWriter, FullDiskLeavesEarlierFile) {
    cdtest::ScratchFolder folder;
    std::ofstream(folder / "a.wav") << "earlier";
    const auto samples = cdtest::NonZeroNoise(200000, 3); // 800 KB
    {
        // 800000 bytes of audio cannot fit in 300000. Declared before the writer, the limit
        // outlives it, so the writer's cleanup also runs under it.
        FileSizeLimit limit(300000);
        ASSERT_TRUE(limit.Ok());
        cdstage::CdWavWriter writer(folder / "a.wav");
        // Write and Commit stand together because the error may surface in either.
        EXPECT_THROW(
            {
                writer.Write(samples.data(), 200000);
                writer.Commit();
            },
            std::runtime_error);
    }
    EXPECT_EQ(cdtest::ReadText(folder / "a.wav"), "earlier");
    EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(CdWavWriter, UnwritableFolderIsAClearError) {
    try {
        cdstage::CdWavWriter writer("/nonexistent-folder/a.wav");
        // Reached only if the constructor did not throw.
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder"), std::string::npos) << e.what();
    }
}
