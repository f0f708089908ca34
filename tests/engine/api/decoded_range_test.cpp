// SPDX-License-Identifier: MIT
// A range of a decoded stream against the same frames of the whole stream: the floats and the
// 16-bit samples must be the same to the bit, wherever the range starts and ends, so that a
// long file decoded in pieces side by side gives the whole file's signal; and the stream's
// outline (its frames and parts, read without decoding) against the whole stream.
#include "engine_test_support.h"
#include "harness/decoded_stream.h"
#include "test_material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using q2test::EngineTest;

struct Signal {
    std::vector<float> floats;
    std::vector<int16_t> pcm;
    int32_t parts = 0;
    uint64_t Frames() const { return pcm.size() / 2; }
};

Signal Decode(const std::string &input, q2::OutputRange range) {
    Signal signal;
    const q2::DecodedStreamResult result =
        q2::DecodeStreamRange(input, range, [&signal](const q2::DecodedBlock &block) {
            signal.floats.insert(signal.floats.end(), block.stereo, block.stereo + 2 * block.frames);
            signal.pcm.insert(signal.pcm.end(), block.pcm, block.pcm + 2 * block.frames);
            return true;
        });
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.stereoFrames, signal.Frames());
    signal.parts = result.parts;
    return signal;
}

// Splits `input` at several points, near its start and end among them, and holds each piece to
// the whole stream's frames.
void ExpectPiecesOfTheWhole(const std::string &input) {
    SCOPED_TRACE(input);
    const Signal whole = Decode(input, {});
    const uint64_t frames = whole.Frames();
    const q2::DecodedStreamResult outline = q2::OutlineStream(input);
    EXPECT_EQ(outline.streamFrames, frames);
    EXPECT_EQ(outline.parts, whole.parts);
    if (whole.parts != 1 || frames < 8) return; // a change of rate stays on the whole stream
    const uint64_t splits[] = {1, 577, 1152, 4000, frames / 3, frames / 2, frames - 3000, frames - 1};
    for (const uint64_t split : splits) {
        if (split == 0 || split >= frames) continue;
        SCOPED_TRACE("split at " + std::to_string(split) + " of " + std::to_string(frames));
        for (const q2::OutputRange range : {q2::OutputRange{0, split}, q2::OutputRange{split, UINT64_MAX},
                                            q2::OutputRange{split, std::min(frames, split + 1500)}}) {
            const Signal piece = Decode(input, range);
            const uint64_t last = std::min(range.last, frames);
            ASSERT_EQ(piece.Frames(), last - range.first);
            const size_t from = 2 * range.first, count = piece.pcm.size();
            const auto pcm = std::mismatch(piece.pcm.begin(), piece.pcm.end(), whole.pcm.begin() + from);
            EXPECT_TRUE(pcm.first == piece.pcm.end()) << "range from " << range.first << ": 16-bit sample "
                                                      << (pcm.first - piece.pcm.begin()) << " differs";
            EXPECT_EQ(std::memcmp(piece.floats.data(), whole.floats.data() + from, count * sizeof(float)), 0)
                << "range from " << range.first << ": the floats differ";
        }
    }
}

std::vector<std::string> VectorFiles() {
    std::vector<std::string> files;
    std::error_code error;
    const std::string folder = kestrel::test::VectorsDir();
    if (folder.empty() || !fs::is_directory(folder, error)) return files;
    for (const auto &entry : fs::recursive_directory_iterator(folder, error)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".bit" || extension == ".mp3"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

using DecodedRangeTest = EngineTest;

TEST_F(DecodedRangeTest, PiecesOfTheComplianceVectorsAreTheirWholeStreamsFrames) {
    const std::vector<std::string> files = VectorFiles();
    if (files.empty()) GTEST_SKIP() << "no compliance vectors";
    for (const std::string &file : files)
        ExpectPiecesOfTheWhole(file);
}

TEST_F(DecodedRangeTest, PiecesOfStreamsMadeHereAreTheirWholeStreamsFrames) {
    const std::string wav = folder_.File("signal.wav");
    struct Case {
        const char *name;
        int32_t rate, channels;
        const char *lame;
    };
    // MPEG-1, 2 and 2.5, joint and plain stereo, mono, VBR, with the encoder's information
    // frame (its delay and padding trimmed) and without one.
    const Case cases[] = {
        {"mpeg1-joint-tagged", 44100, 2, "-b 128 -m j"},
        {"mpeg1-stereo-untagged", 48000, 2, "-b 192 -m s -t"},
        {"mpeg1-vbr", 44100, 2, "-V 2"},
        {"mpeg1-low-rate", 32000, 2, "-b 32"},
        {"mpeg2-mono", 22050, 1, "-b 32 -m m"},
        {"mpeg2-vbr-untagged", 24000, 2, "-V 6 -t"},
        {"mpeg25-joint", 11025, 2, "-b 16 -m j"},
        {"mpeg25-8k", 8000, 1, "-b 8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mp3 = folder_.File(std::string(c.name) + ".mp3");
        if (!q2test::MakeSoxWav(wav, 3.0, c.rate, c.channels, "pinknoise synth 3 sine mix 300-3000") ||
            !q2test::Encode(wav, mp3, c.lame))
            GTEST_SKIP() << "sox or lame is missing";
        ExpectPiecesOfTheWhole(mp3);
    }
}

} // namespace
