// SPDX-License-Identifier: MIT
// The CD WAV writer: its header, and that a failed or abandoned write leaves the earlier file.
#include <stdexcept>

#include "../reliability/file_size_limit.h"
#include "cd_test_support.h"
#include "cdstage/cd_wav_writer.h"

namespace {

// Checks the writer by what it leaves on disk: the exact bytes after a commit, and the untouched
// earlier file when a write is dropped or fails. Each test that writes works in its own scratch
// folder, and counting the entries there exposes leftover temporary files. The counts are taken
// after Commit or after the writer's scope has closed, because its destructor has to have run.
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
    // The sizes are little-endian: 1005 frames of 4 bytes make 4020 data bytes (0x0FB4), and the
    // RIFF size adds the 36 header bytes after its own field, 4056 (0x0FD8). The byte rate is
    // 44100 * 4 = 176400 (0x2B110).
    const unsigned char header[44] = {'R', 'I', 'F',  'F',  0xD8, 0x0F, 0,    0,    'W',  'A', 'V',
                                      'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
                                      2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 2,    0,   4,
                                      0,   16,  0,    'd',  'a',  't',  'a',  0xB4, 0x0F, 0,   0};
    EXPECT_TRUE(std::equal(header, header + 44, bytes.begin()));
    auto read = cdtest::ReadCdWav(folder / "a.wav");
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), read.begin()));
    // 1000 stereo frames are 2000 samples; the 10 after them are the 5 silent frames.
    EXPECT_TRUE(std::all_of(read.begin() + 2000, read.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(FilesIn(folder.Path()), 1u); // no temporary file left
}

TEST(CdWavWriter, AbandonedWriteLeavesEarlierFile) {
    cdtest::ScratchFolder folder;
    std::ofstream(folder / "a.wav") << "earlier";
    {
        // Goes out of scope without Commit, which must discard the new data.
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
        // Declared before the writer, so it is destroyed after it and the writer's cleanup also
        // runs under the limit. Either Write or Commit may report the failure.
        FileSizeLimit limit(300000);
        ASSERT_TRUE(limit.Ok());
        cdstage::CdWavWriter writer(folder / "a.wav");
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
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        // The message must name the folder, so that a user can tell which path failed.
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder"), std::string::npos) << e.what();
    }
}
