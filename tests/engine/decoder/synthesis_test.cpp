// SPDX-License-Identifier: MIT
// The polyphase synthesis against its defining sums, and its PCM conversion and entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/engine_context.h"
#include "decoder/synthesis.h"
#include "decoder/synthesis_tables.h"
#include "input/frame_header.h"
#include "output/pcm_buffer.h"
#include "reference_synthesis.h"
#include "test_material.h"

namespace {

using q2test::ReferenceSynthesis;

// Drives the engine's synthesis with random, constant or extreme sub-band samples and compares
// what it writes with directly evaluated sums, fixed expected values or a second run of the
// engine. Window, channel history, equalizer factors, float tap and PCM block live outside the
// fixture, in namespace q2, so they carry over from one call to the next and from one test to
// another. SetUp therefore puts window, history and factors into a known state, and a test that
// makes several runs resets the history between them. Most comparisons go slot by slot, because a
// slot's output also depends on the 15 slots before it.
class SynthesisTest : public ::testing::Test {
protected:
    void SetUp() override {
        q2::RebuildSynthesisTables(q2::kUnityScaleFactor);
        q2::ResetSynthesisState();
        for (auto &row : q2::EqualizerFactors)
            for (auto &factor : row)
                factor = 1.0f;
    }
    // The tap may still point at a test's local arrays, so it is detached before anything else can
    // synthesize. TearDown also runs after a failed ASSERT has left the test early.
    void TearDown() override {
        q2::SetSynthesisFloatTap(nullptr, nullptr);
        q2::RebuildSynthesisTables(q2::kUnityScaleFactor);
        q2::ResetSynthesisState();
    }

    // Random sub-band samples, small enough that the output stays within the 16-bit range.
    std::vector<float> RandomSlot(double amplitude = 0.08) {
        std::uniform_real_distribution<float> value(-static_cast<float>(amplitude),
                                                    static_cast<float>(amplitude));
        std::vector<float> slot(32);
        for (float &s : slot)
            s = value(random_);
        return slot;
    }

    // One stereo time slot through the default stereo entry; returns the clip count.
    int32_t StereoSlot(std::vector<float> left, std::vector<float> right, int16_t *out,
                       float *tap = nullptr) {
        // The tap is keyed to an output address: the float for the sample at out[i] lands in
        // tap[i], so both arrays share the interleaved left/right layout. Without a tap argument,
        // one left from an earlier call is switched off here.
        q2::SetSynthesisFloatTap(tap ? reinterpret_cast<uint8_t *>(out) : nullptr, tap);
        // The entries may scale the sub-bands in place, which is why left and right are taken by
        // value: callers can pass the same slot again, or as both channels, and still have it
        // unchanged.
        return q2::SynthesizeStereo16Full(context_, left.data(), 0, reinterpret_cast<uint8_t *>(out)) +
               q2::SynthesizeStereo16Full(context_, right.data(), 1, reinterpret_cast<uint8_t *>(out));
    }

    q2::EngineContext context_;
    // The fixed seed, together with a new fixture object per test, gives a test the same input on
    // each run, whatever tests ran before it.
    std::mt19937 random_{20261222};
};

TEST_F(SynthesisTest, Dct32MatchesTheDefiningSum) {
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<float> s = RandomSlot(1.0);
        float x[32];
        q2::Dct32(s.data(), x);
        for (int m = 0; m < 32; ++m) {
            double expected = 0.0;
            for (int k = 0; k < 32; ++k)
                expected += s[k] * std::cos((2 * k + 1) * m * std::numbers::pi / 64.0);
            // Float arithmetic over 32 terms of magnitude up to 1.
            EXPECT_NEAR(x[m], expected, 2e-5) << "m = " << m;
        }
    }
}

// With a single input set, the output is one column of the cosine matrix, so a wrong factor shows
// up by its k and m instead of being mixed into a sum of 32 terms. The tolerance can be ten times
// tighter than for random input.
TEST_F(SynthesisTest, Dct32OfSingleSubbandIsItsCosine) {
    for (int k = 0; k < 32; ++k) {
        float s[32] = {};
        s[k] = 1.0f;
        float x[32];
        q2::Dct32(s, x);
        for (int m = 0; m < 32; ++m)
            EXPECT_NEAR(x[m], std::cos((2 * k + 1) * m * std::numbers::pi / 64.0), 2e-6) << k << "," << m;
    }
}

TEST_F(SynthesisTest, WindowIsTheIsoWindowTimesTheGain) {
    // Exact equality is possible because the expected value is the integer coefficient divided by
    // 2, which a float holds without rounding: entry 256 is 75038 / 65536 * 32768 = 37519.
    const float *window = q2::SynthesisWindow();
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(window[i], ReferenceSynthesis::Window(i) * 32768.0) << i;
    // Values the standard's table is known by.
    EXPECT_EQ(q2::kSynthesisWindowCoefficients[0], 0);
    EXPECT_EQ(q2::kSynthesisWindowCoefficients[1], -1);
    EXPECT_EQ(q2::kSynthesisWindowCoefficients[256], 75038);
    EXPECT_EQ(q2::kSynthesisWindowCoefficients[255], -74992);
    for (int i = 1; i < 256; ++i) {
        const int mirrored = q2::kSynthesisWindowCoefficients[512 - i];
        // The second half of the window mirrors the first with the sign flipped, except at the
        // multiples of 64, where the sign stays. For i = 255, entry 257 must be 74992, the
        // negative of -74992.
        const int sign = i == 64 || i == 128 || i == 192 ? 1 : -1;
        EXPECT_EQ(mirrored, sign * q2::kSynthesisWindowCoefficients[i]) << i;
    }
}

// The generated window table equals the ISO data it was made from.
TEST_F(SynthesisTest, WindowTableMatchesIsoData) {
    std::ifstream file(kestrel::test::IsoTablesDir() + "/synthesis-window.tsv");
    if (!file) GTEST_SKIP() << "ISO table data not found";
    std::string line;
    // The first line holds the column names and is dropped.
    std::getline(file, line);
    int rows = 0;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        int i;
        double d;
        ASSERT_TRUE(fields >> i >> d) << line;
        ASSERT_TRUE(i >= 0 && i < 512);
        EXPECT_EQ(q2::kSynthesisWindowCoefficients[i], std::lround(d * 65536.0)) << i;
        // Rounding alone would accept a decimal up to half a step (about 7.6e-6) away from the
        // coefficient. This bound also requires the file's value to be a multiple of 1/65536, up
        // to its printed precision.
        EXPECT_NEAR(q2::kSynthesisWindowCoefficients[i] / 65536.0, d, 0.6e-9) << i;
        ++rows;
    }
    // The loop checks just the rows it reads, so a file cut short would pass without this count.
    EXPECT_EQ(rows, 512);
}

// Stereo output of random slots equals the direct evaluation: unrounded within a small
// fraction of an LSB, and the 16-bit samples are those values rounded to nearest.
TEST_F(SynthesisTest, StereoOutputMatchesDirectSynthesis) {
    // One reference per channel, since each keeps its own 1024-entry history. That history spans
    // 16 slots, so the 64 slots here cover both the filling from zero and the steady state.
    ReferenceSynthesis reference[2];
    for (int slot = 0; slot < 64; ++slot) {
        const std::vector<float> left = RandomSlot(), right = RandomSlot(0.04);
        int16_t out[64];
        float tap[64];
        // A limited sample could not equal the rounded reference, so the comparison below needs a
        // slot without clipping.
        ASSERT_EQ(StereoSlot(left, right, out, tap), 0);
        for (int c = 0; c < 2; ++c) {
            const std::vector<float> &input = c == 0 ? left : right;
            double s[32], expected[32];
            for (int k = 0; k < 32; ++k)
                s[k] = input[k];
            reference[c].Slot(s, expected);
            for (int n = 0; n < 32; ++n) {
                // The reference and the tap are both at full scale 1.0; multiplying by 32768
                // brings them to units of one 16-bit step.
                const double y = expected[n] * 32768.0;
                // The fast synthesis works in float: an error of a few parts in a million.
                EXPECT_NEAR(tap[2 * n + c] * 32768.0, y, 0.01 + 2e-6 * std::fabs(y))
                    << slot << "," << c << "," << n;
                // Close to a tie the small float error can push the rounding either way, so such
                // samples are compared through the tap alone. For y = 100.49 the distance to the
                // tie is 0.01 and the sample is skipped; for y = 100.4 it is 0.1 and the sample
                // must be 100.
                if (std::fabs(y - std::floor(y) - 0.5) > 0.03) {
                    EXPECT_EQ(out[2 * n + c], std::lround(y)) << slot << "," << c << "," << n;
                }
            }
        }
    }
}

TEST_F(SynthesisTest, SilenceFromZeroStateIsZero) {
    int16_t out[64];
    // A non-zero fill makes a sample that the synthesis fails to write show up as an error instead
    // of passing for silence.
    std::memset(out, 0x55, sizeof out);
    for (int slot = 0; slot < 20; ++slot) {
        EXPECT_EQ(StereoSlot(std::vector<float>(32), std::vector<float>(32), out), 0);
        for (int16_t sample : out)
            EXPECT_EQ(sample, 0);
    }
}

// Round to nearest, then limit to the 16-bit range and count what had to be limited.
TEST_F(SynthesisTest, RoundingAndClippingAtTheBoundaries) {
    struct Case {
        double sum;
        int16_t sample;
        int32_t clipped;
    };
    // The limit is applied after rounding: 32767.4 rounds to 32767 and is not counted, while
    // 32767.5 rounds to 32768, is limited and counts once. The values -1.6 and -1.9 tell rounding
    // from truncation, which would give -1. A NaN has to come out as the lower limit and be
    // counted.
    const Case cases[] = {
        {32767.0, 32767, 0},
        {32767.4, 32767, 0},
        {32767.5, 32767, 1},
        {32767.6, 32767, 1},
        {1e9, 32767, 1},
        {-32768.0, -32768, 0},
        {-32768.4, -32768, 0},
        {-32768.6, -32768, 1},
        {-1e9, -32768, 1},
        {-1.6, -2, 0},
        {-1.4, -1, 0},
        {-1.9, -2, 0},
        {1.5, 2, 0},
        {-0.4, 0, 0},
        {0.4, 0, 0},
        {0.6, 1, 0},
        {std::nan(""), -32768, 1},
    };
    for (const Case &c : cases) {
        int32_t clipCount = 0;
        EXPECT_EQ(q2::RoundToPcm16(c.sum, clipCount), c.sample) << c.sum;
        EXPECT_EQ(clipCount, c.clipped) << c.sum;
    }
}

// A full-scale sub-band signal drives the sums beyond the 16-bit range: limited, never wrapped.
TEST_F(SynthesisTest, OverdrivenOutputIsLimitedAndCounted) {
    int32_t clipCount = 0;
    int16_t out[64];
    for (int slot = 0; slot < 32; ++slot) {
        std::vector<float> loud(32, 0.0f);
        loud[0] = slot % 2 ? -4.0f : 4.0f;
        loud[1] = 4.0f;
        clipCount += StereoSlot(loud, loud, out);
    }
    EXPECT_GT(clipCount, 0);
    // Limited samples sit exactly at the limits.
    int atLimit = 0;
    // After the loop, out holds the last slot, so the limits are looked for there, while clipCount
    // covers all 32 slots.
    for (int16_t sample : out)
        atLimit += sample == 32767 || sample == -32768;
    EXPECT_GT(atLimit, 0);
}

TEST_F(SynthesisTest, EightBitSamples) {
    EXPECT_EQ(q2::EightBitSample(0), 128);
    EXPECT_EQ(q2::EightBitSample(32767), 255);
    EXPECT_EQ(q2::EightBitSample(-32768), 0);
    EXPECT_EQ(q2::EightBitSample(-1), 127);
    // The sample is the high byte plus 128, rounded down and not to nearest: 255 >> 8 is 0 and
    // gives 128, whereas -1 >> 8 is -1 and gives 127.
    EXPECT_EQ(q2::EightBitSample(255), 128);
    EXPECT_EQ(q2::EightBitSample(256), 129);
    EXPECT_EQ(q2::EightBitSample(-256), 127);
    EXPECT_EQ(q2::EightBitSample(-257), 126);
    // The step of 7 is odd, so the loop meets every value of the low byte without visiting all
    // 65536 samples.
    for (int s = -32768; s <= 32767; s += 7)
        EXPECT_EQ(q2::EightBitSample(int16_t(s)), ((s >> 8) + 128) & 255) << s;
}

TEST_F(SynthesisTest, HalvingTheGainHalvesTheOutput) {
    std::vector<std::vector<float>> slots;
    for (int i = 0; i < 40; ++i)
        slots.push_back(RandomSlot());
    std::vector<float> full, half;
    std::vector<int16_t> full16, half16;
    for (const int32_t gain : {32768, 16384}) {
        // Both gains must start from an empty history; otherwise the first slots of the second run
        // would still contain the tail of the first.
        q2::ResetSynthesisState();
        q2::RebuildSynthesisTables(gain);
        EXPECT_EQ(q2::SynthesisScaleFactor(), gain);
        for (const auto &slot : slots) {
            int16_t out[64];
            float tap[64];
            StereoSlot(slot, slot, out, tap);
            (gain == 32768 ? full : half).insert((gain == 32768 ? full : half).end(), tap, tap + 64);
            (gain == 32768 ? full16 : half16).insert((gain == 32768 ? full16 : half16).end(), out, out + 64);
        }
    }
    ASSERT_EQ(full.size(), half.size());
    for (size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(half[i] * 2.0f, full[i]) << i;         // the window halves exactly
        if (full16[i] != 32767 && full16[i] != -32768) { // what clipped at the full gain does not halve
            // Doubling the half-gain sample doubles its rounding error to at most 1, and the
            // full-gain sample adds at most 0.5, so the two integers differ by no more than 1. An
            // exact 10.5 rounds to 11 and doubles to 22, against 21 at full gain.
            EXPECT_LE(std::abs(half16[i] * 2 - full16[i]), 1) << i;
        }
    }
}

TEST_F(SynthesisTest, EqualizerScalesSubbandsInPlace) {
    context_.EqualizerEnabled = 1;
    for (int i = 0; i < 32; ++i) {
        q2::EqualizerFactors[0][i] = 0.0f;
        q2::EqualizerFactors[1][i] = i == 3 ? 0.5f : 1.0f;
    }
    std::vector<float> left = RandomSlot(), right = RandomSlot();
    // Saved beforehand because the call overwrites the caller's array with the scaled sub-bands.
    const float before = right[3];
    int16_t out[64];
    q2::SynthesizeStereo16Full(context_, left.data(), 0, reinterpret_cast<uint8_t *>(out));
    q2::SynthesizeStereo16Full(context_, right.data(), 1, reinterpret_cast<uint8_t *>(out));
    EXPECT_EQ(right[3], before * 0.5f);
    for (float s : left)
        EXPECT_EQ(s, 0.0f);
}

// A channel whose gains are all 0 is silent once the ring has taken 16 new time slots; the
// other channel goes on as without the equalizer.
TEST_F(SynthesisTest, ZeroEqualizerSilencesItsChannelAfterTheRingFlushes) {
    std::vector<std::vector<float>> slots;
    for (int i = 0; i < 60; ++i)
        slots.push_back(RandomSlot());
    std::vector<int16_t> plain;
    // Reference run with the equalizer off. The second run feeds the same slots from a reset
    // history, so the two can be compared sample by sample.
    for (int i = 0; i < 60; ++i) {
        int16_t out[64];
        StereoSlot(slots[i], slots[i], out);
        plain.insert(plain.end(), out, out + 64);
    }
    q2::ResetSynthesisState();
    bool heardTail = false; // older ring entries still sound for up to 15 slots
    for (int i = 0; i < 40; ++i) {
        int16_t out[64];
        if (i == 20) {
            // Switched on in mid-stream, so the ring still holds 15 audible slots of channel 0.
            // The factors of channel 1 are still the 1.0 from SetUp, which must leave its samples
            // bit for bit the same.
            context_.EqualizerEnabled = 1;
            for (auto &factor : q2::EqualizerFactors[0])
                factor = 0.0f;
        }
        StereoSlot(slots[i], slots[i], out);
        for (int n = 0; n < 32; ++n) {
            EXPECT_EQ(out[2 * n + 1], plain[i * 64 + 2 * n + 1]) << i;
            if (i < 20) {
                EXPECT_EQ(out[2 * n], plain[i * 64 + 2 * n]) << i;
            }
            if (i >= 20 && i < 20 + 15 && out[2 * n] != 0) heardTail = true;
            // The output of slot i draws on slots i - 15 to i. At i = 34 slot 19, the last audible
            // one, still contributes; at i = 35 the range is 20 to 35, all zeroed.
            if (i >= 20 + 15) {
                EXPECT_EQ(out[2 * n], 0) << i;
            }
        }
    }
    EXPECT_TRUE(heardTail);
}

// Entry points: layouts of 16/8-bit, stereo/mono and the three rates, and the block sizes.
TEST_F(SynthesisTest, EntryPointsWriteTheirLayouts) {
    // The arguments are 8-bit, mono and the rate shift d. The size is (32 >> d) frames times
    // channels times bytes per sample: 32 * 2 * 2 = 128 for the first case, 8 * 1 * 1 = 8 for the
    // last one below.
    EXPECT_EQ(q2::SynthesisBlockBytes(0, 0, 0), 128);
    EXPECT_EQ(q2::SynthesisBlockBytes(1, 0, 0), 64);
    EXPECT_EQ(q2::SynthesisBlockBytes(0, 1, 0), 64);
    EXPECT_EQ(q2::SynthesisBlockBytes(0, 0, 1), 64);
    EXPECT_EQ(q2::SynthesisBlockBytes(1, 1, 2), 8);
    EXPECT_EQ(q2::SelectStereoEntry(0, 0), &q2::SynthesizeStereo16Full);
    EXPECT_EQ(q2::SelectMonoEntry(0, 0, 0), &q2::SynthesizeMonoToStereo16Full);

    std::vector<std::vector<float>> slots;
    for (int i = 0; i < 24; ++i)
        slots.push_back(RandomSlot());
    // The 16-bit full-rate stereo output of channel 0 is what every other entry derives from.
    std::vector<int16_t> plain;
    for (const auto &slot : slots) {
        std::vector<float> s = slot;
        int16_t out[64] = {};
        q2::SynthesizeStereo16Full(context_, s.data(), 0, reinterpret_cast<uint8_t *>(out));
        for (int n = 0; n < 32; ++n)
            plain.push_back(out[2 * n]);
    }
    for (int d = 0; d < 3; ++d) {
        // A reduced rate keeps every step-th sample of the full-rate output: with d = 1, sample 5
        // of a block must equal full-rate sample 10 of the same slot.
        const int step = 1 << d, count = 32 >> d;
        for (int e = 0; e < 2; ++e) {
            for (int m = 0; m < 2; ++m) {
                // The history is emptied for each variant so that slot i sees the same past as in
                // the run that filled plain.
                q2::ResetSynthesisState();
                const q2::SynthesisEntry entry = q2::SelectMonoEntry(e, m, d);
                const int bytes = q2::SynthesisBlockBytes(e, m, d);
                for (size_t i = 0; i < slots.size(); ++i) {
                    std::vector<float> s = slots[i];
                    // The largest block is 128 bytes, so at least 32 bytes of the 0xAB fill lie
                    // behind it to reveal an overrun.
                    uint8_t out[160];
                    std::memset(out, 0xAB, sizeof out);
                    entry(context_, s.data(), 0, out);
                    EXPECT_EQ(out[bytes], 0xAB) << "wrote past its block";
                    for (int n = 0; n < count; ++n) {
                        const int16_t expected = plain[i * 32 + n * step];
                        int16_t got[2];
                        const int perFrame = m ? 1 : 2;
                        for (int c = 0; c < perFrame; ++c) {
                            // An 8-bit sample is widened back to 16 bits and compared with the
                            // expected value stripped of its low byte. For 300 the byte is 129,
                            // which widens to 256, and 300 without its low byte is 256 too.
                            if (e)
                                got[c] = int16_t((out[n * perFrame + c] - 128) << 8);
                            else
                                std::memcpy(&got[c], out + 2 * (n * perFrame + c), 2);
                        }
                        const int16_t want = e ? int16_t(((expected >> 8)) << 8) : expected;
                        for (int c = 0; c < perFrame; ++c)
                            EXPECT_EQ(got[c], want) << "d" << d << " e" << e << " m" << m << " slot " << i;
                    }
                }
            }
            // One channel of two: channel 1 of the block is left alone.
            q2::ResetSynthesisState();
            const q2::SynthesisEntry stereo = q2::SelectStereoEntry(e, d);
            for (size_t i = 0; i < slots.size(); ++i) {
                std::vector<float> s = slots[i];
                uint8_t out[160];
                std::memset(out, 0xAB, sizeof out);
                stereo(context_, s.data(), 0, out);
                for (int n = 0; n < count; ++n) {
                    const int16_t expected = plain[i * 32 + n * step];
                    if (e) {
                        EXPECT_EQ(out[2 * n], q2::EightBitSample(expected));
                        // The stereo entry is called for channel 0 alone, so the neighbouring
                        // channel 1 sample must still show the fill.
                        EXPECT_EQ(out[2 * n + 1], 0xAB);
                    } else {
                        int16_t got;
                        std::memcpy(&got, out + 4 * n, 2);
                        EXPECT_EQ(got, expected);
                        EXPECT_EQ(out[4 * n + 2], 0xAB);
                    }
                }
            }
        }
    }
}

// The output step fills the PCM block slot by slot and hands it on when full.
TEST_F(SynthesisTest, OutputStepFillsAndFlushesTheBlock) {
    // 512 bytes hold four full-rate 16-bit stereo slots of 128 bytes, so the third leaves the
    // block at 384 and the fourth completes it.
    ASSERT_TRUE(q2::AllocatePcmBuffer(512));
    q2::FrameHeader header;
    header.StereoEntry = q2::SelectStereoEntry(0, 0);
    header.MonoEntry = q2::SelectMonoEntry(0, 0, 0);
    // Set by hand because no header word is decoded here; it has to agree with the chosen entries,
    // whose block is 128 bytes.
    header.BlockBytes = 128;
    std::vector<float> left = RandomSlot(), right = RandomSlot();
    for (int slot = 1; slot <= 3; ++slot) {
        q2::OutputTimeSlot(header, context_, nullptr, left.data(), right.data());
        EXPECT_EQ(q2::PcmFill, 128 * slot);
    }
    // The fourth fills the block, which goes to the sink (none here) and starts again.
    q2::OutputTimeSlot(header, context_, nullptr, left.data(), nullptr);
    EXPECT_EQ(q2::PcmFill, 0);
    q2::ReleasePcmBuffer();
}

// The output step takes both channels of a full-rate stereo slot in one pass: the samples, the
// clip count, the float tap and the subbands the equalizer scales are those of the one-channel
// entry called for channel 0 and then channel 1, slot after slot (overdriven slots included).
TEST_F(SynthesisTest, OutputStepOfBothChannelsEqualsTheEntryPerChannel) {
    for (const bool equalizer : {false, true}) {
        SCOPED_TRACE(equalizer ? "equalizer on" : "equalizer off");
        context_.EqualizerEnabled = equalizer;
        for (int i = 0; i < 32; ++i) {
            // The gains rise from 0.25 to 1.8 over the sub-bands of channel 0 and fall from 1.5 to
            // 0.26 on channel 1, so mixing up channels or sub-bands would change the result.
            q2::EqualizerFactors[0][i] = equalizer ? 0.25f + 0.05f * static_cast<float>(i) : 1.0f;
            q2::EqualizerFactors[1][i] = equalizer ? 1.5f - 0.04f * static_cast<float>(i) : 1.0f;
        }
        std::vector<std::vector<float>> slots;
        // Two consecutive entries form one time slot, left then right. Every ninth entry is
        // overdriven: 0, 18 and 36 are left channels, 9 and 27 right ones, so clipping occurs on
        // either side of a pair.
        for (int slot = 0; slot < 40; ++slot)
            slots.push_back(RandomSlot(slot % 9 == 0 ? 3.0 : 0.08));

        std::vector<int16_t> expected(64 * 20);
        std::vector<float> expectedTap(expected.size());
        std::vector<std::vector<float>> expectedSubbands;
        int32_t expectedClips = 0;
        q2::ResetSynthesisState();
        for (int slot = 0; slot < 20; ++slot) {
            // Copies, since the equalizer scales in place and the second pass needs the original
            // sub-bands.
            std::vector<float> left = slots[2 * slot], right = slots[2 * slot + 1];
            int16_t *out = expected.data() + 64 * slot;
            q2::SetSynthesisFloatTap(reinterpret_cast<uint8_t *>(expected.data()), expectedTap.data());
            expectedClips +=
                q2::SynthesizeStereo16Full(context_, left.data(), 0, reinterpret_cast<uint8_t *>(out)) +
                q2::SynthesizeStereo16Full(context_, right.data(), 1, reinterpret_cast<uint8_t *>(out));
            expectedSubbands.push_back(left);
            expectedSubbands.push_back(right);
        }

        // Room for exactly 20 blocks of 128 bytes, so the fill does not start again before the
        // last slot and no earlier samples are overwritten before the comparison.
        ASSERT_TRUE(q2::AllocatePcmBuffer(64 * 20 * 2));
        std::vector<float> tap(expected.size());
        // The tap is keyed to the address of the PCM block, so it can be set up only after the
        // allocation.
        q2::SetSynthesisFloatTap(q2::PcmBuffer, tap.data());
        q2::FrameHeader header;
        header.StereoEntry = q2::SelectStereoEntry(0, 0);
        header.BlockBytes = 128;
        int32_t clips = 0;
        q2::ResetSynthesisState();
        for (int slot = 0; slot < 20; ++slot) {
            // References this time: the output step scales the stored slots themselves, and the
            // result is compared with the sub-bands kept from the first pass.
            std::vector<float> &left = slots[2 * slot], &right = slots[2 * slot + 1];
            clips += q2::OutputTimeSlot(header, context_, nullptr, left.data(), right.data());
            ASSERT_EQ(left, expectedSubbands[2 * slot]) << "slot " << slot;
            ASSERT_EQ(right, expectedSubbands[2 * slot + 1]) << "slot " << slot;
        }
        EXPECT_EQ(clips, expectedClips);
        // Equal counts of zero would prove nothing about clipping, so the overdriven slots must
        // really have clipped.
        EXPECT_GT(clips, 0);
        EXPECT_EQ(std::memcmp(q2::PcmBuffer, expected.data(), expected.size() * sizeof(int16_t)), 0);
        // A bytewise comparison demands identical floats, down to the sign of a zero, so the
        // combined pass may not even round differently.
        EXPECT_EQ(std::memcmp(tap.data(), expectedTap.data(), tap.size() * sizeof(float)), 0);
        // Detached before the block is released and tap goes out of scope, as the setting refers
        // to both.
        q2::SetSynthesisFloatTap(nullptr, nullptr);
        q2::ReleasePcmBuffer();
    }
}

} // namespace
