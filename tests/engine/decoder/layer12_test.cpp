// SPDX-License-Identifier: MIT
// Layer I and Layer II frames built bit by bit, decoded through the input stream, the decoder
// and the synthesis, and compared with the direct synthesis of the sub-band samples the
// standard's dequantisation gives for them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "decoder/layer2_tables.h"
#include "harness/file_decoder.h"
#include "input/frame_header.h"
#include "reference_synthesis.h"

namespace {

class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (bit_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80 >> bit_);
            bit_ = (bit_ + 1) & 7;
            ++count_;
        }
    }
    int64_t Count() const { return count_; }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int bit_ = 0;
    int64_t count_ = 0;
};

// Sub-band samples of one channel: [time slot][sub-band].
using Slots = std::vector<std::array<double, 32>>;

struct StreamFormat {
    int layer = 2;
    int lsf = 0;           // MPEG-2 lower sampling frequencies
    int samplingIndex = 1; // within the version: 0, 1, 2
    int bitrateIndex = 10;
    int mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int modeExtension = 0;

    int Channels() const { return mode == 3 ? 1 : 2; }
    int Rate() const { return q2::SamplingRates[samplingIndex + 3 * lsf]; }
    int FrameBytes() const {
        const int kbps = q2::BitrateKbps(lsf, layer, bitrateIndex);
        return layer == 1 ? 12000 * kbps / Rate() * 4 : 144000 * kbps / Rate();
    }
    int Bound() const {
        if (mode != 1) return 32;
        return 4 * modeExtension + 4;
    }
    uint32_t HeaderWord() const {
        return 0xFFE00000u | uint32_t(lsf ? 2 : 3) << 19 | uint32_t(4 - layer) << 17 | 1u << 16 |
               uint32_t(bitrateIndex) << 12 | uint32_t(samplingIndex) << 10 | uint32_t(mode) << 6 |
               uint32_t(modeExtension) << 4;
    }
};

// Appends one frame: the header, `body` and zero bytes up to the frame's length.
void AppendFrame(std::vector<uint8_t> &file, const StreamFormat &format, const std::vector<uint8_t> &body) {
    const uint32_t word = format.HeaderWord();
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<uint8_t>(word >> shift));
    const size_t length = static_cast<size_t>(format.FrameBytes()) - 4;
    ASSERT_LE(body.size(), length) << "test frame does not fit";
    file.insert(file.end(), body.begin(), body.end());
    file.resize(file.size() + length - body.size(), 0);
}

double ScaleFactor(int index) {
    return index == 63 ? 0.0 : std::exp2(1.0 - index / 3.0);
}

// A quantised value v of an ungrouped quantiser of `bits` bits (code v), by ISO/IEC 11172-3:
// C * (s''' + D) with s''' = v / 2^(bits-1) - 1, C = 2^bits / (2^bits - 1), D = 2 / 2^bits.
double Ungrouped(int v, int bits) {
    const double n = std::exp2(bits);
    return n / (n - 1) * (v / (n / 2) - 1 + 2 / n);
}
// Level v (0..levels-1) of a grouped quantiser: C * (v / 2^(b-1) - 1 + 1/2), 2^b the power of two
// above `levels`, C = 2^b / levels.
double Grouped(int v, int levels) {
    const double n = levels == 3 ? 4 : levels == 5 ? 8 : 16;
    return n / levels * (v / (n / 2) - 1 + 0.5);
}

// Scale factor indices that keep 32 loud sub-bands near full scale (index 63, not allowed by the
// standard, silences its sub-band).
int RandomScale(std::mt19937 &random) {
    return 15 + static_cast<int>(random() % 49);
}

class Layer12Test : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/layer12-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        for (const std::string &path : files_)
            std::remove(path.c_str());
        rmdir(folder_.c_str());
    }

    q2::DecodedFile Decode(const std::vector<uint8_t> &bytes, int downsample = 0) {
        const std::string path = folder_ + "/stream" + std::to_string(files_.size()) + ".mp2";
        files_.push_back(path);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        q2::FileDecodeOptions options;
        options.captureFloats = downsample == 0;
        options.downsampleIndex = downsample;
        q2::DecodedFile decoded;
        std::string error;
        EXPECT_TRUE(q2::DecodeFile(path, options, decoded, error)) << error;
        return decoded;
    }

    // The decoded float output equals the direct synthesis of the sub-band samples (one
    // channel of a one-channel stream on both outputs).
    static void ExpectOutput(const q2::DecodedFile &decoded, const Slots *channels[2]) {
        q2test::ReferenceSynthesis reference[2];
        const size_t slots = channels[0]->size();
        ASSERT_EQ(decoded.floats.size(), slots * 64);
        for (size_t t = 0; t < slots; ++t) {
            for (int c = 0; c < 2; ++c) {
                double out[32];
                reference[c].Slot((*channels[c])[t].data(), out);
                for (int n = 0; n < 32; ++n)
                    // The decoder works in float: a few parts in a million of the magnitude.
                    ASSERT_NEAR(decoded.floats[t * 64 + 2 * n + c] * 32768.0, out[n] * 32768.0,
                                0.03 + 2e-6 * std::fabs(out[n] * 32768.0))
                        << "slot " << t << " channel " << c << " sample " << n;
            }
        }
    }

    std::mt19937 random_{4242};

private:
    std::string folder_;
    std::vector<std::string> files_;
};

// ---- Layer I ----

struct Layer1Frame {
    int alloc[2][32] = {};
    int scale[2][32] = {};
    int codes[12][2][32] = {};
};

// Where the parts of an encoded frame end, in bits from the first bit after the header: the
// allocation and scale factor information, then each time slot (Layer I) or group (Layer II).
struct FrameParts {
    int64_t sideEnd = 0;
    std::vector<int64_t> sampleEnds;
};

std::vector<uint8_t> EncodeLayer1(const StreamFormat &format, const Layer1Frame &f,
                                  FrameParts *parts = nullptr) {
    BitWriter w;
    const int channels = format.Channels(), bound = channels == 2 ? format.Bound() : 32;
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
            w.Put(f.alloc[ch][sb], 4);
    auto alloc = [&](int ch, int sb) { return f.alloc[sb < bound ? ch : 0][sb]; };
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (alloc(ch, sb)) w.Put(f.scale[ch][sb], 6);
    if (parts) parts->sideEnd = w.Count();
    for (int slot = 0; slot < 12; ++slot) {
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
                if (alloc(ch, sb)) w.Put(f.codes[slot][ch][sb], alloc(ch, sb) + 1);
        if (parts) parts->sampleEnds.push_back(w.Count());
    }
    return w.Bytes();
}

void ExpectedLayer1(const StreamFormat &format, const Layer1Frame &f, Slots out[2]) {
    const int channels = format.Channels(), bound = channels == 2 ? format.Bound() : 32;
    for (int slot = 0; slot < 12; ++slot) {
        std::array<double, 32> s[2] = {};
        for (int ch = 0; ch < channels; ++ch) {
            for (int sb = 0; sb < 32; ++sb) {
                const int source = sb < bound ? ch : 0;
                const int a = f.alloc[source][sb];
                if (a) s[ch][sb] = Ungrouped(f.codes[slot][source][sb], a + 1) * ScaleFactor(f.scale[ch][sb]);
            }
        }
        out[0].push_back(s[0]);
        out[1].push_back(channels == 2 ? s[1] : s[0]);
    }
}

TEST_F(Layer12Test, Layer1SilentMonoFrames) {
    StreamFormat format{.layer = 1, .bitrateIndex = 4, .mode = 3};
    std::vector<uint8_t> file;
    for (int i = 0; i < 4; ++i)
        AppendFrame(file, format, EncodeLayer1(format, Layer1Frame{}));
    const q2::DecodedFile decoded = Decode(file);
    EXPECT_EQ(decoded.frames, 4u);
    EXPECT_EQ(decoded.streamChannels, 1);
    ASSERT_EQ(decoded.pcm.size(), 4u * 384 * 2);
    for (int16_t sample : decoded.pcm)
        ASSERT_EQ(sample, 0);
}

// Allocation 2, scale factor 0, code 0: (0 - 4 + 1) * 2/7 * 2 = -12/7 in every time slot.
TEST_F(Layer12Test, Layer1SampleValues) {
    StreamFormat format{.layer = 1, .bitrateIndex = 12};
    Layer1Frame f;
    f.alloc[0][0] = 2;
    f.alloc[1][5] = 3;
    f.scale[1][5] = 3;
    for (auto &slot : f.codes)
        slot[1][5] = 15;
    EXPECT_NEAR(Ungrouped(0, 3) * ScaleFactor(0), -12.0 / 7.0, 1e-12);
    std::vector<uint8_t> file;
    Slots expected[2];
    for (int i = 0; i < 3; ++i) {
        AppendFrame(file, format, EncodeLayer1(format, f));
        ExpectedLayer1(format, f, expected);
    }
    const Slots *channels[2] = {&expected[0], &expected[1]};
    ExpectOutput(Decode(file), channels);
}

// Random allocations (15 included, which the standard does not allow), scale factors and codes,
// in stereo, joint stereo with every bound, and one channel.
TEST_F(Layer12Test, Layer1RandomFrames) {
    for (int variant = 0; variant < 6; ++variant) {
        StreamFormat format{.layer = 1, .samplingIndex = 1, .bitrateIndex = 14};
        format.mode = variant < 4 ? 1 : variant == 4 ? 0 : 3;
        format.modeExtension = variant & 3;
        std::vector<uint8_t> file;
        Slots expected[2];
        for (int frame = 0; frame < 3; ++frame) {
            Layer1Frame f;
            int64_t bits = 0;
            const int budget = (format.FrameBytes() - 4) * 8 - 32 * 8;
            for (int sb = 0; sb < 32; ++sb) {
                for (int ch = 0; ch < 2; ++ch) {
                    const int a = random_() % 3 == 0 ? 0 : static_cast<int>(random_() % 16);
                    if (bits + 6 + 12 * (a + 1) > budget / 2) continue;
                    bits += 6 + 12 * (a + 1);
                    f.alloc[ch][sb] = a;
                    f.scale[ch][sb] = RandomScale(random_);
                    for (auto &slot : f.codes)
                        slot[ch][sb] = static_cast<int>(random_() % ((1 << (a + 1)) - 1));
                }
            }
            AppendFrame(file, format, EncodeLayer1(format, f));
            ExpectedLayer1(format, f, expected);
        }
        const Slots *channels[2] = {&expected[0], &expected[1]};
        SCOPED_TRACE("variant " + std::to_string(variant));
        ExpectOutput(Decode(file), channels);
    }
}

// With half-rate output, sub-bands 16..31 are silent although their codes are read, and every
// second sample of the full-rate synthesis is output.
TEST_F(Layer12Test, HalfRateDropsUpperSubbands) {
    StreamFormat format{.layer = 1, .bitrateIndex = 12};
    Layer1Frame f;
    f.alloc[0][3] = f.alloc[0][20] = f.alloc[1][3] = f.alloc[1][20] = 4;
    f.scale[0][3] = f.scale[0][20] = f.scale[1][3] = f.scale[1][20] = 9;
    for (auto &slot : f.codes)
        slot[0][3] = slot[0][20] = slot[1][3] = slot[1][20] = 27;
    std::vector<uint8_t> file;
    Slots expected[2];
    for (int i = 0; i < 3; ++i) {
        AppendFrame(file, format, EncodeLayer1(format, f));
        ExpectedLayer1(format, f, expected);
    }
    const q2::DecodedFile decoded = Decode(file, 1);
    ASSERT_EQ(decoded.pcm.size(), 3u * 12 * 16 * 2);
    q2test::ReferenceSynthesis reference[2];
    for (size_t t = 0; t < expected[0].size(); ++t) {
        for (int c = 0; c < 2; ++c) {
            std::array<double, 32> s = expected[c][t];
            for (int sb = 16; sb < 32; ++sb)
                s[sb] = 0.0;
            double out[32];
            reference[c].Slot(s.data(), out);
            for (int n = 0; n < 16; ++n)
                ASSERT_NEAR(decoded.pcm[t * 32 + 2 * n + c], out[2 * n] * 32768.0, 0.51)
                    << t << "," << c << "," << n;
        }
    }
}

// ---- Layer II ----

struct Layer2Frame {
    int alloc[2][32] = {};
    int scfsi[2][32] = {};
    int scale[2][32][3] = {};
    int values[12][2][32][3] = {}; // quantised values (levels or codes) of the three samples
};

int TableNumber(const StreamFormat &format) {
    if (format.lsf) return 4;
    static const int kTables[3][2][16] = {
        {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}}};
    return kTables[format.samplingIndex][format.Channels() == 1][format.bitrateIndex];
}

struct Layer2Layout {
    const q2::Layer2AllocTable *table;
    int channels, bound;
};

Layer2Layout LayoutOf(const StreamFormat &format) {
    const q2::Layer2AllocTable &table = q2::Layer2AllocTables[TableNumber(format)];
    const int channels = format.Channels();
    return {&table, channels, channels == 2 ? std::min(format.Bound(), table.subbands) : table.subbands};
}

std::vector<uint8_t> EncodeLayer2(const StreamFormat &format, const Layer2Frame &f,
                                  FrameParts *parts = nullptr) {
    const Layer2Layout l = LayoutOf(format);
    const int subbands = l.table->subbands;
    auto alloc = [&](int ch, int sb) { return f.alloc[sb < l.bound ? ch : 0][sb]; };
    BitWriter w;
    for (int sb = 0; sb < subbands; ++sb)
        for (int ch = 0; ch < (sb < l.bound ? l.channels : 1); ++ch)
            w.Put(f.alloc[ch][sb], l.table->rows[sb][0].bits);
    for (int sb = 0; sb < subbands; ++sb)
        for (int ch = 0; ch < l.channels; ++ch)
            if (alloc(ch, sb)) w.Put(f.scfsi[ch][sb], 2);
    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < l.channels; ++ch) {
            if (!alloc(ch, sb)) continue;
            const int *s = f.scale[ch][sb];
            switch (f.scfsi[ch][sb]) {
            case 0:
                w.Put(s[0], 6);
                w.Put(s[1], 6);
                w.Put(s[2], 6);
                break;
            case 1:
                w.Put(s[0], 6);
                w.Put(s[2], 6);
                break;
            case 2:
                w.Put(s[0], 6);
                break;
            default:
                w.Put(s[0], 6);
                w.Put(s[1], 6);
                break;
            }
        }
    }
    if (parts) parts->sideEnd = w.Count();
    for (int group = 0; group < 12; ++group) {
        for (int sb = 0; sb < subbands; ++sb) {
            for (int ch = 0; ch < (sb < l.bound ? l.channels : 1); ++ch) {
                const int a = f.alloc[ch][sb];
                if (!a) continue;
                const q2::Layer2AllocEntry q = l.table->rows[sb][a];
                const int *v = f.values[group][ch][sb];
                if (q.levels > 0)
                    w.Put(v[0] + q.levels * (v[1] + q.levels * v[2]), q.bits);
                else
                    for (int j = 0; j < 3; ++j)
                        w.Put(v[j], q.bits);
            }
        }
        if (parts) parts->sampleEnds.push_back(w.Count());
    }
    return w.Bytes();
}

// The scale factors a part of the frame uses after the scale factor selection.
int EffectiveScale(const Layer2Frame &f, int ch, int sb, int part) {
    const int *s = f.scale[ch][sb];
    switch (f.scfsi[ch][sb]) {
    case 0:
        return s[part];
    case 1:
        return part < 2 ? s[0] : s[2];
    case 2:
        return s[0];
    default:
        return part == 0 ? s[0] : s[1];
    }
}

void ExpectedLayer2(const StreamFormat &format, const Layer2Frame &f, Slots out[2]) {
    const Layer2Layout l = LayoutOf(format);
    for (int group = 0; group < 12; ++group) {
        std::array<double, 32> s[2][3] = {};
        for (int ch = 0; ch < l.channels; ++ch) {
            for (int sb = 0; sb < l.table->subbands; ++sb) {
                const int source = sb < l.bound ? ch : 0;
                const int a = f.alloc[source][sb];
                if (!a) continue;
                const q2::Layer2AllocEntry q = l.table->rows[sb][a];
                const double scale = ScaleFactor(EffectiveScale(f, ch, sb, group / 4));
                for (int j = 0; j < 3; ++j) {
                    const int v = f.values[group][source][sb][j];
                    s[ch][j][sb] = (q.levels > 0 ? Grouped(v, q.levels) : Ungrouped(v, q.bits)) * scale;
                }
            }
        }
        for (int j = 0; j < 3; ++j) {
            out[0].push_back(s[0][j]);
            out[1].push_back(l.channels == 2 ? s[1][j] : s[0][j]);
        }
    }
}

// Random allocations, scale factor selections, scale factors and values that fit the frame.
Layer2Frame RandomLayer2(const StreamFormat &format, std::mt19937 &random) {
    const Layer2Layout l = LayoutOf(format);
    Layer2Frame f;
    int64_t budget = (format.FrameBytes() - 4) * 8 - 300;
    for (int sb = 0; sb < l.table->subbands; ++sb) {
        for (int ch = 0; ch < (sb < l.bound ? l.channels : 1); ++ch) {
            const int nbal = l.table->rows[sb][0].bits;
            const int a = random() % 4 == 0 ? 0 : static_cast<int>(random() % (1u << nbal));
            const q2::Layer2AllocEntry q = l.table->rows[sb][a];
            const int64_t cost = 2 * (2 + 18) + 12 * (q.levels > 0 ? q.bits : 3 * q.bits);
            if (a == 0 || cost > budget) continue;
            budget -= cost;
            f.alloc[ch][sb] = a;
            for (auto &group : f.values)
                for (int &v : group[ch][sb])
                    v = static_cast<int>(random() % (q.levels > 0 ? q.levels : (1u << q.bits) - 1));
        }
        for (int ch = 0; ch < l.channels; ++ch) {
            f.scfsi[ch][sb] = static_cast<int>(random() % 4);
            for (int &s : f.scale[ch][sb])
                s = RandomScale(random);
        }
    }
    return f;
}

// 3-level grouping, table a, sub-band 0, allocation 1, scale factor 3, code 5: 2/3, 0, -2/3.
TEST_F(Layer12Test, Layer2GroupedSampleValues) {
    StreamFormat format{.layer = 2, .bitrateIndex = 10, .mode = 3};
    ASSERT_EQ(TableNumber(format), 0);
    Layer2Frame f;
    f.alloc[0][0] = 1;
    f.scfsi[0][0] = 2; // one scale factor for all 12 groups
    f.scale[0][0][0] = 3;
    for (auto &group : f.values) {
        group[0][0][0] = 2;
        group[0][0][1] = 1;
        group[0][0][2] = 0;
    }
    ASSERT_EQ(2 + 3 * (1 + 3 * 0), 5);
    EXPECT_NEAR(Grouped(2, 3), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(Grouped(0, 3), -2.0 / 3.0, 1e-12);
    std::vector<uint8_t> file;
    Slots expected[2];
    for (int i = 0; i < 3; ++i) {
        AppendFrame(file, format, EncodeLayer2(format, f));
        ExpectedLayer2(format, f, expected);
    }
    const Slots *channels[2] = {&expected[0], &expected[0]};
    ExpectOutput(Decode(file), channels);
}

// Every table (a, b, c, d and the lower-frequency one) in stereo, joint stereo with every bound,
// dual channel and one channel.
TEST_F(Layer12Test, Layer2RandomFramesOfEveryTable) {
    struct Variant {
        int lsf, samplingIndex, bitrateIndex;
    };
    const Variant variants[] = {{0, 1, 14}, {0, 0, 14}, {0, 1, 6}, {0, 2, 6}, {1, 1, 14}};
    for (const Variant &v : variants) {
        for (int mode = 0; mode < 4; ++mode) {
            for (int extension = 0; extension < (mode == 1 ? 4 : 1); ++extension) {
                StreamFormat format{.layer = 2,
                                    .lsf = v.lsf,
                                    .samplingIndex = v.samplingIndex,
                                    .bitrateIndex = v.bitrateIndex,
                                    .mode = mode,
                                    .modeExtension = extension};
                std::vector<uint8_t> file;
                Slots expected[2];
                for (int frame = 0; frame < 3; ++frame) {
                    const Layer2Frame f = RandomLayer2(format, random_);
                    AppendFrame(file, format, EncodeLayer2(format, f));
                    ExpectedLayer2(format, f, expected);
                }
                SCOPED_TRACE("table " + std::to_string(TableNumber(format)) + " mode " +
                             std::to_string(mode) + " extension " + std::to_string(extension));
                const q2::DecodedFile decoded = Decode(file);
                EXPECT_EQ(decoded.frames, 3u);
                const Slots *channels[2] = {&expected[0], &expected[1]};
                ExpectOutput(decoded, channels);
            }
        }
    }
}

// A frame whose allocation needs more bits than the frame holds is output as silence of its
// full length; the frames around it decode as usual.
TEST_F(Layer12Test, Layer2FrameThatOverrunsItsDataIsSilent) {
    StreamFormat format{.layer = 2, .bitrateIndex = 10};
    const Layer2Frame good = RandomLayer2(format, random_);
    // Large allocations in every sub-band (and scale factors that are not the silent 63): far
    // more sample bits than 576 bytes hold.
    const std::vector<uint8_t> overrun(static_cast<size_t>(format.FrameBytes() - 4), 0xDD);
    std::vector<uint8_t> file;
    Slots expected[2];
    AppendFrame(file, format, EncodeLayer2(format, good));
    ExpectedLayer2(format, good, expected);
    AppendFrame(file, format, overrun);
    for (int c = 0; c < 2; ++c)
        expected[c].resize(expected[c].size() + 36, std::array<double, 32>{});
    AppendFrame(file, format, EncodeLayer2(format, good));
    ExpectedLayer2(format, good, expected);
    const q2::DecodedFile decoded = Decode(file);
    EXPECT_EQ(decoded.frames, 3u);
    const Slots *channels[2] = {&expected[0], &expected[1]};
    ExpectOutput(decoded, channels);
}

// The same for Layer I: an allocation that asks for more sample bits than the frame holds.
TEST_F(Layer12Test, Layer1FrameThatOverrunsItsDataIsSilent) {
    StreamFormat format{.layer = 1, .bitrateIndex = 1, .mode = 3};
    const std::vector<uint8_t> overrun(static_cast<size_t>(format.FrameBytes() - 4), 0xEE);
    Layer1Frame quiet;
    quiet.alloc[0][1] = 1;
    for (auto &slot : quiet.codes)
        slot[0][1] = 3;
    std::vector<uint8_t> file;
    Slots expected[2];
    AppendFrame(file, format, EncodeLayer1(format, quiet));
    ExpectedLayer1(format, quiet, expected);
    AppendFrame(file, format, overrun);
    for (int c = 0; c < 2; ++c)
        expected[c].resize(expected[c].size() + 12, std::array<double, 32>{});
    // Frames of 32 bytes: enough of them for a file that can carry a tag.
    for (int i = 0; i < 4; ++i) {
        AppendFrame(file, format, EncodeLayer1(format, quiet));
        ExpectedLayer1(format, quiet, expected);
    }
    const q2::DecodedFile decoded = Decode(file);
    EXPECT_EQ(decoded.frames, 6u);
    const Slots *channels[2] = {&expected[0], &expected[1]};
    ExpectOutput(decoded, channels);
}

// The last frame cut short by the end of the file: the time slots (Layer I) or groups of
// three (Layer II) whose bits were all read are decoded, and what the missing bytes would have
// carried is silence (zero sub-band samples, in which the synthesis of the slots before fades
// out); a cut inside the allocation or scale factors silences the whole frame. The frame keeps
// its full length either way.
TEST_F(Layer12Test, FrameCutByTheEndOfTheFileIsSilentWhereItsBytesAreMissing) {
    struct Cut {
        const char *where;
        int layer;
        double at; // fraction of the bits the frame codes, after its header
    };
    const Cut cuts[] = {
        {"in the allocation", 1, 0.02},    {"in the scale factors", 1, -1.0},
        {"after some time slots", 1, 0.5}, {"in the last time slot", 1, 0.99},
        {"in the allocation", 2, 0.01},    {"in the scale factors", 2, -1.0},
        {"after some groups", 2, 0.45},    {"in the last group", 2, 0.995},
    };
    for (const Cut &cut : cuts) {
        SCOPED_TRACE(std::string("layer ") + std::to_string(cut.layer) + ", cut " + cut.where);
        StreamFormat format{.layer = cut.layer, .bitrateIndex = cut.layer == 1 ? 14 : 12};
        std::vector<uint8_t> file;
        Slots expected[2];
        FrameParts parts;
        std::vector<uint8_t> last;
        for (int frame = 0; frame < 4; ++frame) {
            std::vector<uint8_t> body;
            if (cut.layer == 1) {
                Layer1Frame f;
                // Loud sub-bands 0..19 (about 330 of the frame's 444 bytes).
                for (int sb = 0; sb < 20; ++sb) {
                    for (int ch = 0; ch < 2; ++ch) {
                        f.alloc[ch][sb] = 2 + static_cast<int>(random_() % 4);
                        f.scale[ch][sb] = RandomScale(random_);
                        for (auto &slot : f.codes)
                            slot[ch][sb] = static_cast<int>(random_() % ((1u << (f.alloc[ch][sb] + 1)) - 1));
                    }
                }
                body = EncodeLayer1(format, f, frame == 3 ? &parts : nullptr);
                ExpectedLayer1(format, f, expected);
            } else {
                const Layer2Frame f = RandomLayer2(format, random_);
                body = EncodeLayer2(format, f, frame == 3 ? &parts : nullptr);
                ExpectedLayer2(format, f, expected);
            }
            if (frame < 3)
                AppendFrame(file, format, body);
            else
                last = body;
        }
        // The cut frame: its header and the bytes before the cut.
        const int64_t codedBits = parts.sampleEnds.back();
        const int64_t cutBits = cut.at < 0 ? parts.sideEnd - 3 : static_cast<int64_t>(cut.at * codedBits);
        const size_t received = static_cast<size_t>(cutBits / 8);
        ASSERT_GT(received, 0u);
        ASSERT_LT(received, last.size());
        std::vector<uint8_t> whole;
        AppendFrame(whole, format, last);
        file.insert(file.end(), whole.begin(), whole.begin() + 4 + static_cast<long>(received));

        // Slots of the cut frame whose bits were not all read become zero.
        const size_t slotsPerPart = cut.layer == 1 ? 1 : 3;
        const size_t first = expected[0].size() - parts.sampleEnds.size() * slotsPerPart;
        const bool sideRead = parts.sideEnd <= static_cast<int64_t>(received) * 8;
        size_t silentFrom = first;
        for (size_t part = 0; sideRead && part < parts.sampleEnds.size(); ++part)
            if (parts.sampleEnds[part] <= static_cast<int64_t>(received) * 8) silentFrom += slotsPerPart;
        for (int c = 0; c < 2; ++c)
            for (size_t slot = silentFrom; slot < expected[c].size(); ++slot)
                expected[c][slot] = {};
        if (cut.at > 0.3) {
            ASSERT_GT(silentFrom, first) << "nothing of the cut frame is decoded";
        } else {
            ASSERT_EQ(silentFrom, first) << "a cut before the samples leaves nothing to decode";
        }

        const q2::DecodedFile decoded = Decode(file);
        EXPECT_EQ(decoded.frames, 4u);
        const Slots *channels[2] = {&expected[0], &expected[1]};
        ExpectOutput(decoded, channels);
    }
}

// Random frame bodies behind valid headers of both layers and every table: every frame yields
// its samples, nothing is read beyond the frames (the sanitizer builds watch that) and nothing
// wraps around.
TEST_F(Layer12Test, GarbageFramesYieldTheirSamples) {
    const StreamFormat formats[] = {
        {.layer = 1, .bitrateIndex = 1},
        {.layer = 1, .bitrateIndex = 14, .mode = 1, .modeExtension = 2},
        {.layer = 1, .bitrateIndex = 5, .mode = 3},
        {.layer = 2, .bitrateIndex = 1},
        {.layer = 2, .bitrateIndex = 10, .mode = 1, .modeExtension = 3},
        {.layer = 2, .samplingIndex = 0, .bitrateIndex = 14},
        {.layer = 2, .samplingIndex = 2, .bitrateIndex = 3},
        {.layer = 2, .lsf = 1, .bitrateIndex = 8, .mode = 3},
    };
    for (const StreamFormat &format : formats) {
        std::vector<uint8_t> file;
        constexpr int kFrames = 12;
        for (int i = 0; i < kFrames; ++i) {
            std::vector<uint8_t> body(static_cast<size_t>(format.FrameBytes() - 4));
            for (uint8_t &b : body)
                b = static_cast<uint8_t>(random_());
            AppendFrame(file, format, body);
        }
        const q2::DecodedFile decoded = Decode(file);
        const size_t samples = format.layer == 1 ? 384 : 1152;
        EXPECT_EQ(decoded.frames, static_cast<uint32_t>(kFrames))
            << format.layer << "/" << format.bitrateIndex;
        EXPECT_EQ(decoded.pcm.size(), kFrames * samples * 2) << format.layer << "/" << format.bitrateIndex;
    }
}

} // namespace
