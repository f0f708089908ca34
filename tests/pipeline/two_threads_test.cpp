// SPDX-License-Identifier: MIT
// The pipeline's work beside the decoder: the relay hands every sink every block in order and as
// the decoder cut it, and stops the decoding when a sink stops or throws; measured and written on
// two threads, a file gives the measurement and the output bytes of one thread.
#include "loudness_test_support.h"
#include "pipeline/block_relay.h"
#include "pipeline/measuring.h"
#include "pipeline/track_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace loudness_test;

// What a sink saw of one block.
struct Seen {
    size_t frames;
    int32_t rate;
    int32_t part;
    bool pcm;
    bool samplesRight;
    bool operator==(const Seen &) const = default;
};

// Blocks of uneven sizes (some empty, some larger than a batch), with and without 16-bit
// samples, across changes of rate; each sample numbers its place in the stream.
struct Stream {
    std::vector<Seen> blocks;
    std::vector<float> stereo;
    std::vector<int16_t> pcm;

    Stream() {
        size_t at = 0;
        for (int i = 0; i < 400; ++i) {
            const size_t frames = i % 97 == 5 ? 40000 : static_cast<size_t>(i * 131 % 1500);
            blocks.push_back({frames, i < 250 ? 44100 : 32000, i < 250 ? 0 : 1, i % 3 != 0, true});
            at += frames;
        }
        stereo.resize(2 * at);
        pcm.resize(2 * at);
        for (size_t i = 0; i < stereo.size(); ++i) {
            stereo[i] = static_cast<float>(i);
            pcm[i] = static_cast<int16_t>(i);
        }
    }
    // Hands the blocks to `add` until it says stop; the blocks handed.
    template <typename Add> size_t Feed(Add add) const {
        size_t at = 0, handed = 0;
        for (const Seen &seen : blocks) {
            pipeline::Block block;
            block.stereo = stereo.data() + 2 * at;
            block.pcm = seen.pcm ? pcm.data() + 2 * at : nullptr;
            block.frames = seen.frames;
            block.rate = seen.rate;
            block.part = seen.part;
            at += seen.frames;
            ++handed;
            if (!add(block)) break;
        }
        return handed;
    }
};

// A sink recording what it sees, checking each sample against its place.
pipeline::BlockSink Recorder(std::vector<Seen> &seen) {
    return [&seen, at = size_t{0}](const pipeline::Block &block) mutable {
        bool right = true;
        for (size_t i = 0; i < 2 * block.frames; ++i) {
            right = right && block.stereo[i] == static_cast<float>(at + i);
            right = right && (block.pcm == nullptr || block.pcm[i] == static_cast<int16_t>(at + i));
        }
        at += 2 * block.frames;
        seen.push_back({block.frames, block.rate, block.part, block.pcm != nullptr, right});
        return true;
    };
}

TEST(BlockRelay, EverySinkSeesEveryBlockInOrderAsTheDecoderCutIt) {
    const Stream stream;
    for (const bool pcm : {true, false}) {
        SCOPED_TRACE(pcm ? "floats and 16-bit samples" : "floats alone");
        std::vector<Seen> first, second;
        pipeline::BlockRelay relay({Recorder(first), Recorder(second)}, pcm);
        EXPECT_EQ(stream.Feed([&relay](const pipeline::Block &block) { return relay.Add(block); }),
                  stream.blocks.size());
        EXPECT_TRUE(relay.Finish());
        std::vector<Seen> expected = stream.blocks;
        for (Seen &seen : expected)
            seen.pcm = seen.pcm && pcm;
        EXPECT_EQ(first, expected);
        EXPECT_EQ(second, expected);
    }
}

TEST(BlockRelay, ASinkThatStopsOrThrowsStopsTheDecoding) {
    const Stream stream;
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "says stop");
        std::vector<Seen> other;
        int taken = 0;
        pipeline::BlockRelay relay({Recorder(other), [&taken, throws](const pipeline::Block &) {
                                        if (++taken < 30) return true;
                                        if (throws) throw std::runtime_error("the disc is full");
                                        return false;
                                    }});
        // Seen at a later hand-over; the short queue keeps the decoding from running on to the end.
        EXPECT_LT(stream.Feed([&relay](const pipeline::Block &block) { return relay.Add(block); }),
                  stream.blocks.size());
        if (throws)
            EXPECT_THROW(relay.Finish(), std::runtime_error);
        else
            EXPECT_FALSE(relay.Finish());
        EXPECT_EQ(taken, 30);
    }
}

TEST(BlockRelay, DroppedPartWayItEndsItsThreads) {
    const Stream stream;
    std::vector<Seen> seen;
    {
        pipeline::BlockRelay relay({Recorder(seen)});
        int left = 100;
        stream.Feed([&](const pipeline::Block &block) { return relay.Add(block) && --left > 0; });
    }
    EXPECT_LE(seen.size(), 100u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], stream.blocks[i]);
}

std::vector<char> Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TwoThreads, MeasureAndWriteWhatOneThreadMeasuresAndWrites) {
    for (const char *tool : {"sox", "lame"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    struct Case {
        const char *name;
        int rate;
        int channels;
    };
    // Longer than the kept floats' bound below, so that both passes decode.
    for (const Case item : {Case{"stereo", 44100, 2}, Case{"mono", 22050, 1}, Case{"48 kHz", 48000, 2}}) {
        SCOPED_TRACE(item.name);
        const std::string wav = dir.File("source.wav"), mp3 = dir.File(std::string(item.name) + ".mp3");
        ASSERT_TRUE(Shell("sox -n -r " + std::to_string(item.rate) + " -c " + std::to_string(item.channels) +
                          " -b 16 '" + wav + "' synth 4 pinknoise vol 0.5 2>/dev/null"));
        ASSERT_TRUE(Shell("lame --quiet '" + wav + "' '" + mp3 + "'"));
        pipeline::Measurement measured[2];
        std::vector<char> engineFiles[2], cdFiles[2];
        for (const int threads : {1, 2}) {
            pipeline::Measurement &measurement = measured[threads - 1];
            measurement = pipeline::MeasureFile(mp3, pipeline::Meter::Album, nullptr, 64 * 1024, threads);
            ASSERT_TRUE(measurement.ok) << measurement.error;
            ASSERT_FALSE(measurement.cache.Whole());
            const std::string name = dir.File(std::string(item.name) + std::to_string(threads));
            pipeline::WriteRequest request;
            request.gainDb = -3.5;
            request.threads = threads;
            request.partName = [&name](int part) { return pipeline::EnginePartName(name + ".wav", part); };
            ASSERT_TRUE(pipeline::WriteTrack(mp3, &measurement.cache, request).ok);
            engineFiles[threads - 1] = Bytes(name + ".wav");
            pipeline::WriteRequest cd = request;
            cd.partName = nullptr;
            cd.cdTarget = name + ".cd.wav";
            ASSERT_TRUE(pipeline::WriteTrack(mp3, &measurement.cache, cd).ok);
            cdFiles[threads - 1] = Bytes(cd.cdTarget);
        }
        // Each channel measured on its own thread, their shares added: one state's figures.
        const std::vector<double> &one = measured[0].blocks, &two = measured[1].blocks;
        ASSERT_EQ(two.size(), one.size());
        ASSERT_GT(one.size(), 30u);
        for (size_t i = 0; i < one.size(); ++i)
            EXPECT_NEAR(two[i], one[i], 1e-12 * one[i]) << "block " << i;
        EXPECT_NEAR(measured[1].track.loudnessLufs, measured[0].track.loudnessLufs, 1e-9);
        EXPECT_EQ(measured[1].track.samplePeak, measured[0].track.samplePeak);
        EXPECT_EQ(measured[1].track.frames, measured[0].track.frames);
        EXPECT_EQ(*measured[1].track.truePeak, *measured[0].track.truePeak);
        // Dithered with the same seed, written beside the decoder: the same bytes.
        ASSERT_GT(engineFiles[0].size(), 100000u);
        EXPECT_TRUE(engineFiles[1] == engineFiles[0]);
        ASSERT_GT(cdFiles[0].size(), 100000u);
        EXPECT_TRUE(cdFiles[1] == cdFiles[0]);
    }
}

} // namespace
