// SPDX-License-Identifier: MIT
// Random bytes with real, free-format and broken headers strewn in: every call ends, the reader never
// leaves its buffers (the sanitizer build watches), and the data's end is always reached.
#include <gtest/gtest.h>

#include <random>

#include "stream_fixtures.h"

using namespace q2test;

namespace {

Bytes RandomStream(std::mt19937 &random) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes file(size_t(std::uniform_int_distribution<int>(0, 40000)(random)));
    for (auto &b : file)
        b = uint8_t(byte(random));
    const int pieces = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < pieces && !file.empty(); ++i) {
        HeaderSpec spec;
        spec.version = std::array{Mpeg1, Mpeg2, Mpeg25}[size_t(byte(random) % 3)];
        spec.layer = 1 + byte(random) % 3;
        spec.bitrateIndex = byte(random) % 15; // 0: free format
        spec.samplingBits = byte(random) % 3;
        spec.padding = byte(random) & 1;
        spec.mode = byte(random) & 3;
        spec.crc = byte(random) & 1;
        const uint32_t word = HeaderWord(spec);
        Bytes piece = spec.bitrateIndex == 0 ? MakeFrame(word, 0, 100 + byte(random) * 4)
                                             : MakeFrames(word, 1 + byte(random) % 4, uint8_t(byte(random)));
        if (byte(random) < 40) piece.resize(piece.size() / 2);
        if (byte(random) < 20) piece = Id3v2Tag(uint32_t(byte(random) * 40), piece);
        const size_t at = size_t(std::uniform_int_distribution<size_t>(0, file.size() - 1)(random));
        file.insert(file.begin() + long(at), piece.begin(), piece.end());
    }
    return file;
}

TEST(RandomData, EveryCallEndsAndReadsStayInside) {
    std::mt19937 random(20261222);
    TempDir dir;
    for (int round = 0; round < 150; ++round) {
        const Bytes file = RandomStream(random);
        OpenedStream s(dir.Write("random.bin", file));
        auto &in = *s.stream;
        // Each pass over the data takes at most one call per smallest frame (or per search bound);
        // a few passes are started again by rewinds and seeks.
        const int passes = 4;
        int moves = 0;
        int calls = 0;
        FrameRead result;
        while ((result = s.Read()) != FrameRead::End) {
            ASSERT_LT(++calls, passes * (int(file.size() / 20) + 10)) << "round " << round;
            if (result != FrameRead::Frame) continue;
            ASSERT_LE(in.Buffers().DataLength(), q2::MaxFrameDataLength);
            q2::BitReader &bits = in.Buffers().Reader();
            const int reads = int(random() % 400);
            for (int i = 0; i < reads; ++i)
                bits.ReadBits(int(random() % 18));
            if (s.header.Layer == 3) {
                in.Buffers().StartMainData(int(random() % 700));
                for (int i = 0; i < reads; ++i)
                    bits.ReadBits(1 + int(random() % 9));
            }
            bits.Skip(int(random() % 5000));
            EXPECT_GE(bits.BitsLeft(), 0);
            if (bits.Overran()) {
                EXPECT_EQ(bits.Peek(24), 0u) << "bits past the end read as zeros";
            }
            if (moves < passes - 1 && random() % 40 == 0) {
                ++moves;
                if (random() & 1)
                    in.Rewind();
                else
                    in.SeekMs(int32_t(random() % 5000));
            }
        }
        in.Metrics().LengthMs();
        q2::LastError = 0;
    }
}

} // namespace
