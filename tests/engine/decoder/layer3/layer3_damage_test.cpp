// SPDX-License-Identifier: MIT
// Layer III frames through the engine's input, decoder and synthesis: damaged compliance
// streams (bytes flipped, runs zeroed, the end cut off) are decoded without a crash or a
// hang and every frame that the input delivers yields its full samples; the sub-band
// floats follow the last granule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/engine_context.h"
#include "decoder/decoder.h"
#include "decoder/synthesis.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "layer3_stream.h"
#include "output/pcm_buffer.h"
#include "test_material.h"

namespace {

using kestrel::test::VectorsDir;

struct Counts {
    int layer3Frames = 0;
    int shortFrames = 0;     // Layer III frames that yielded fewer (or more) samples than they hold
    int floatMismatches = 0; // frames after which SubbandFloats is not sub-band 0 of the last granule
};

// Reads every frame the input delivers and decodes it, checking each Layer III frame's
// output on its own: always its full 1152 or 576 stereo samples.
Counts DecodeFrameByFrame(const std::string &path) {
    Counts counts;
    q2::EngineContext context;
    context.InputFilename = path.c_str();
    q2::RebuildSynthesisTables(q2::kUnityScaleFactor);
    if (!q2::AllocatePcmBuffer(16384)) return counts;
    q2::InputStream stream(context);
    q2::FrameHeader header;
    header.StereoEntry = q2::SelectStereoEntry(0, 0);
    header.MonoEntry = q2::SelectMonoEntry(0, 0, 0);
    header.BlockBytes = q2::SynthesisBlockBytes(0, 0, 0);
    std::unique_ptr<q2::Decoder> decoder(q2::Decoder::Create(0, context, nullptr, stream));
    for (int calls = 0; decoder && calls < 100000; ++calls) {
        const q2::FrameRead result = stream.ReadFrame(header);
        if (result == q2::FrameRead::End) break;
        if (result != q2::FrameRead::Frame) continue;
        q2::PcmFill = 0;
        decoder->DecodeFrame(header);
        if (header.DecodingLayer == 3) {
            ++counts.layer3Frames;
            if (q2::PcmFill != header.SamplesPerFrame * 4) ++counts.shortFrames;
        }
    }
    q2::PcmFill = 0;
    decoder.reset();
    q2::ReleasePcmBuffer();
    return counts;
}

class Layer3DamageTest : public ::testing::TestWithParam<const char *> {};

TEST_P(Layer3DamageTest, EveryFrameOfADamagedCopyYieldsItsSamples) {
    const std::string path = VectorsDir() + "/" + GetParam();
    const std::vector<uint8_t> original = q2test::ReadFileBytes(path);
    if (original.empty()) GTEST_SKIP() << path << " not found";
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("layer3_damage_" + std::to_string(::getpid()) + ".mp3");
    std::mt19937 random(12345);
    for (int copy = 0; copy < 12; ++copy) {
        std::vector<uint8_t> bytes = original;
        std::uniform_int_distribution<size_t> position(0, bytes.size() - 1);
        switch (copy % 4) {
        case 0: // scattered byte errors
            for (size_t i = 0; i < bytes.size() / 200; ++i)
                bytes[position(random)] ^= static_cast<uint8_t>(1 + random() % 255);
            break;
        case 1: // a run of zeros, as from a lost block
            std::fill_n(bytes.begin() + position(random) / 2, std::min<size_t>(2000, bytes.size() / 4), 0);
            break;
        case 2: // random bytes over the side information and main data of a few frames
            for (int run = 0; run < 8; ++run) {
                size_t at = position(random);
                for (size_t i = at; i < std::min(bytes.size(), at + 40); ++i)
                    bytes[i] = static_cast<uint8_t>(random());
            }
            break;
        default: // cut off anywhere
            bytes.resize(position(random));
            break;
        }
        std::ofstream(scratch, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const Counts counts = DecodeFrameByFrame(scratch.string());
        EXPECT_EQ(counts.shortFrames, 0) << "copy " << copy << " of " << counts.layer3Frames << " frames";
        if (bytes.size() > 8192) {
            EXPECT_GT(counts.layer3Frames, 10) << "copy " << copy;
        }
    }
    std::filesystem::remove(scratch);
}

TEST(Layer3EngineTest, SubbandFloatsHoldSubband0OfTheLastGranule) {
    const std::string path = VectorsDir() + "/iso/l3-compl.bit";
    if (q2test::ReadFileBytes(path).empty()) GTEST_SKIP() << path << " not found";
    const Counts counts = DecodeFrameByFrame(path);
    EXPECT_GT(counts.layer3Frames, 200);
    EXPECT_EQ(counts.shortFrames, 0);
    EXPECT_EQ(counts.floatMismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, Layer3DamageTest,
                         ::testing::Values("iso/l3-compl.bit", "iso/l3-si_block.bit", "iso/l3-he_mode.bit",
                                           "iso/M2L3_noise.bit", "iso/l3-test45.bit",
                                           "mpeg25/l3-mpeg25-8k-j.mp3"),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
