// SPDX-License-Identifier: MIT
// Whole frames built by hand: frames that cannot be decoded still yield all their granules
// (as silence, or as what was decoded cleanly before the fault), and the reservoir only
// lends bytes it really holds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "decoder/layer3.h"
#include "layer3_test_reservoir.h"
#include "layer3_test_support.h"

namespace {

using q2test::BitWriter;
using q2test::CodeOf;

struct GranuleFields {
    int part23Length = 0;
    int bigValues = 0;
    int globalGain = 210;
    int windowSwitching = 0;
    int blockType = 0;
    int table = 15;
};

// An MPEG-1 single-channel frame's data: 17 bytes of side information, then `mainData`.
std::vector<uint8_t> MonoFrame(int mainDataBegin, const GranuleFields (&granules)[2],
                               const BitWriter &mainData, size_t mainBytes) {
    BitWriter w;
    w.Put(mainDataBegin, 9);
    w.Put(0, 5);
    w.Put(0, 4); // scfsi
    for (const GranuleFields &g : granules) {
        w.Put(g.part23Length, 12);
        w.Put(g.bigValues, 9);
        w.Put(g.globalGain, 8);
        w.Put(0, 4); // no scale factor bits
        w.Put(g.windowSwitching, 1);
        if (g.windowSwitching) {
            w.Put(g.blockType, 2);
            w.Put(0, 1);
            w.Put(g.table, 5), w.Put(g.table, 5);
            w.Put(0, 9);
        } else {
            w.Put(g.table, 5), w.Put(g.table, 5), w.Put(g.table, 5);
            w.Put(15, 4), w.Put(7, 3);
        }
        w.Put(0, 3);
    }
    std::vector<uint8_t> data = w.Bytes();
    EXPECT_EQ(data.size(), 17u);
    std::vector<uint8_t> main = mainData.Bytes();
    main.resize(mainBytes, 0);
    data.insert(data.end(), main.begin(), main.end());
    return data;
}

q2::Layer3Format Mono() {
    q2::Layer3Format f;
    f.mode = 3;
    return f;
}

double Energy(const q2::Layer3Output &out, int granule) {
    double sum = 0.0;
    for (int t = 0; t < 18; ++t)
        for (int s = 0; s < 32; ++s)
            sum += double(out.samples[granule][0][t][s]) * out.samples[granule][0][t][s];
    return sum;
}

// Ten pairs of table 15 with the value (5, 3): a granule with something to hear (`copies`
// such granules one after the other).
BitWriter Values(int copies = 1) {
    BitWriter w;
    for (int i = 0; i < 10 * copies; ++i) {
        w.PutCode(CodeOf(q2::kPairTrees[15], 5 << 4 | 3));
        w.Put(0, 2);
    }
    return w;
}

struct Fixture : ::testing::Test {
    std::unique_ptr<q2::Layer3State> state = std::make_unique<q2::Layer3State>();
    std::unique_ptr<q2::Layer3Output> out = std::make_unique<q2::Layer3Output>();
    q2test::TestReservoir reservoir;
};

using Layer3FrameTest = Fixture;

TEST_F(Layer3FrameTest, GoodFrameDecodesBothGranules) {
    BitWriter values = Values();
    BitWriter main = Values(2);
    GranuleFields g[2];
    g[0].part23Length = g[1].part23Length = static_cast<int>(values.Bits());
    g[0].bigValues = g[1].bigValues = 10;
    auto data = MonoFrame(0, g, main, 100);
    q2test::DecodeFrame(*state, reservoir, Mono(), data.data(), data.size(), *out);
    EXPECT_EQ(out->granules, 2);
    EXPECT_EQ(out->channels, 1);
    EXPECT_EQ(out->faultyGranules, 0);
    EXPECT_GT(Energy(*out, 0), 0.0);
    EXPECT_GT(Energy(*out, 1), 0.0);
}

TEST_F(Layer3FrameTest, WindowSwitchingWithBlockTypeZeroIsSilence) {
    GranuleFields g[2];
    g[0].windowSwitching = 1; // block type 0 with window switching: invalid
    g[1].part23Length = static_cast<int>(Values().Bits());
    g[1].bigValues = 10;
    auto data = MonoFrame(0, g, Values(), 100);
    q2test::DecodeFrame(*state, reservoir, Mono(), data.data(), data.size(), *out);
    EXPECT_EQ(out->granules, 2);
    EXPECT_EQ(out->faultyGranules, 2);
    EXPECT_EQ(Energy(*out, 0), 0.0);
    EXPECT_EQ(Energy(*out, 1), 0.0);
}

TEST_F(Layer3FrameTest, MainDataBeyondTheReservoirIsSilenceUntilTheBytesExist) {
    GranuleFields g[2];
    g[0].part23Length = static_cast<int>(Values().Bits());
    g[0].bigValues = 10;
    // The first frame after an open reaches back 50 bytes that were never received.
    auto first = MonoFrame(50, g, Values(), 100);
    q2test::DecodeFrame(*state, reservoir, Mono(), first.data(), first.size(), *out);
    EXPECT_EQ(out->granules, 2);
    EXPECT_EQ(out->faultyGranules, 2);
    EXPECT_EQ(Energy(*out, 0), 0.0);
    // The next frame reaches back 100 bytes, which the first frame's main data supplied.
    auto second = MonoFrame(100, g, BitWriter(), 100);
    q2test::DecodeFrame(*state, reservoir, Mono(), second.data(), second.size(), *out);
    EXPECT_EQ(out->faultyGranules, 0);
    EXPECT_GT(Energy(*out, 0), 0.0);
    // After a reset (a seek), the reach-back fails again.
    reservoir.Reset();
    q2test::DecodeFrame(*state, reservoir, Mono(), second.data(), second.size(), *out);
    EXPECT_EQ(out->faultyGranules, 2);
}

TEST_F(Layer3FrameTest, HuffmanOverrunInGranuleOneKeepsGranuleZero) {
    BitWriter values = Values();
    GranuleFields g[2];
    g[0].part23Length = static_cast<int>(values.Bits());
    g[0].bigValues = 10;
    g[1].part23Length = 5; // far too short for its ten pairs
    g[1].bigValues = 10;
    BitWriter main = Values(2);
    auto data = MonoFrame(0, g, main, 100);
    q2test::DecodeFrame(*state, reservoir, Mono(), data.data(), data.size(), *out);
    EXPECT_EQ(out->granules, 2);
    EXPECT_EQ(out->faultyGranules, 1);
    EXPECT_GT(Energy(*out, 0), 0.0);
    // Granule 1 holds only the fading overlap of granule 0.
    EXPECT_GT(Energy(*out, 1), 0.0);
    // The next frame's silent start carries no overlap of the faulty granule's data.
    GranuleFields silent[2];
    auto quiet = MonoFrame(0, silent, BitWriter(), 100);
    q2test::DecodeFrame(*state, reservoir, Mono(), quiet.data(), quiet.size(), *out);
    EXPECT_EQ(out->faultyGranules, 0);
    EXPECT_EQ(Energy(*out, 0), 0.0);
}

TEST_F(Layer3FrameTest, FrameTooShortForItsSideInformation) {
    std::vector<uint8_t> data(10, 0xFF);
    q2test::DecodeFrame(*state, reservoir, Mono(), data.data(), data.size(), *out);
    EXPECT_EQ(out->granules, 2);
    EXPECT_EQ(out->faultyGranules, 2);
    q2::Layer3Format stereo;
    stereo.lowSamplingRate = 1;
    stereo.rateRow = 3;
    q2test::DecodeFrame(*state, reservoir, stereo, data.data(), data.size(), *out);
    EXPECT_EQ(out->granules, 1);
    EXPECT_EQ(out->channels, 2);
    EXPECT_EQ(out->faultyGranules, 1);
}

TEST_F(Layer3FrameTest, ChannelSelectionCarriesOneChannel) {
    q2::Layer3Format f;
    f.mode = 0;
    f.channelSelect = 3;
    std::vector<uint8_t> data(32 + 50, 0);
    q2test::DecodeFrame(*state, reservoir, f, data.data(), data.size(), *out);
    EXPECT_EQ(out->channels, 1);
    f.channelSelect = -1;
    q2test::DecodeFrame(*state, reservoir, f, data.data(), data.size(), *out);
    EXPECT_EQ(out->channels, 2);
    EXPECT_EQ(out->faultyGranules, 0);
}

} // namespace
