// SPDX-License-Identifier: MIT
// The decoded float stream against the engine's own WAV conversion: its 16-bit samples must be
// the engine's WAV files sample for sample, and its floats quantised by the engine's rounding
// the same samples wherever a float's precision can tell the rounding, over
// the compliance vectors, the differential corpus and streams made here for the cases that
// matter (a one-channel stream, trimming by the encoder's tag, a change of sampling rate in
// the middle, a loud master that goes over full scale).
#include "engine_test_support.h"
#include "harness/decoded_stream.h"
#include "loudness/quantise.h"
#include "test_material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using q2test::EngineTest;

struct Decoded {
    std::vector<std::vector<int16_t>> parts;
    int64_t floatsOffTheRounding = 0; // quantised floats that are not the engine's sample
    int64_t roundedOtherwise = 0;     // of them, those a float's precision does not explain
    int64_t samples = 0;
    std::vector<int32_t> rates;
    q2::DecodedStreamResult result;
};

Decoded DecodeQuantised(const std::string &input) {
    Decoded decoded;
    decoded.result = q2::DecodeStream(input, [&decoded](const q2::DecodedBlock &block) {
        while (static_cast<int32_t>(decoded.parts.size()) <= block.part) {
            decoded.parts.emplace_back();
            decoded.rates.push_back(0);
        }
        std::vector<int16_t> &pcm = decoded.parts[static_cast<size_t>(block.part)];
        const size_t at = pcm.size();
        const size_t count = 2 * block.frames;
        pcm.insert(pcm.end(), block.pcm, block.pcm + count);
        std::vector<int16_t> quantised(count);
        loudness::QuantiseTo16({block.stereo, count}, quantised);
        for (size_t i = 0; i < count; ++i) {
            if (quantised[i] == block.pcm[i]) continue;
            ++decoded.floatsOffTheRounding;
            // A float holds 24 bits: the sum it stands for lies within half its step of it.
            const double scaled = static_cast<double>(block.stereo[i]) * 32768.0;
            const double step = std::max(std::fabs(scaled), 1.0) * std::ldexp(1.0, -23);
            const double fromHalf = std::fabs(std::fabs(scaled - block.pcm[i]) - 0.5);
            if (std::abs(quantised[i] - block.pcm[i]) != 1 || fromHalf > step) ++decoded.roundedOtherwise;
        }
        decoded.samples += static_cast<int64_t>(count);
        (void)at;
        decoded.rates[static_cast<size_t>(block.part)] = block.sampleRate;
        return true;
    });
    decoded.parts.resize(static_cast<size_t>(std::max(decoded.result.parts, 0)));
    decoded.rates.resize(decoded.parts.size());
    return decoded;
}

// The engine's numbered file for part `part` (1-based) of `wav`.
std::string EnginePart(const std::string &wav, int part) {
    if (part == 1) return wav;
    return wav.substr(0, wav.size() - 4) + " (" + std::to_string(part) + ").wav";
}

// Compares one input; returns the number of parts compared.
void ExpectSameAsTheEngine(const std::string &input, const std::string &folder) {
    SCOPED_TRACE(input);
    const std::string wav = folder + "/engine.wav";
    for (int part = 1; part <= 16; ++part)
        fs::remove(EnginePart(wav, part));
    int32_t code = 0;
    ASSERT_TRUE(q2test::ConvertToWav(input, wav, &code));
    const Decoded decoded = DecodeQuantised(input);
    ASSERT_TRUE(decoded.result.Ok());
    int engineParts = 0;
    while (engineParts < 16 && fs::exists(EnginePart(wav, engineParts + 1)))
        ++engineParts;
    if (decoded.result.frames == 0) return; // the engine's file of no frames is not compared
    ASSERT_EQ(static_cast<int>(decoded.parts.size()), engineParts);
    EXPECT_EQ(decoded.roundedOtherwise, 0) << "of " << decoded.samples << " samples";
    EXPECT_LE(decoded.floatsOffTheRounding * 500, decoded.samples);
    for (int part = 0; part < engineParts; ++part) {
        const q2test::WavFile file = q2test::ReadWav(EnginePart(wav, part + 1));
        ASSERT_TRUE(file.valid);
        ASSERT_EQ(file.channels, 2);
        if (!decoded.parts[part].empty()) {
            EXPECT_EQ(file.rate, decoded.rates[part]);
        }
        ASSERT_EQ(file.samples.size(), decoded.parts[part].size()) << "part " << part + 1;
        const auto differ =
            std::mismatch(file.samples.begin(), file.samples.end(), decoded.parts[part].begin());
        EXPECT_TRUE(differ.first == file.samples.end())
            << "part " << part + 1 << " differs at sample " << (differ.first - file.samples.begin()) << ": "
            << *differ.first << " against " << *differ.second;
    }
}

std::vector<std::string> FilesUnder(const std::string &folder, const std::vector<std::string> &extensions) {
    std::vector<std::string> files;
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) return files;
    for (const auto &entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

using DecodedStreamTest = EngineTest;

TEST_F(DecodedStreamTest, EqualsTheEnginesWavOutputOverTheComplianceVectors) {
    const std::vector<std::string> files =
        FilesUnder(kestrel::test::VectorsDir(), {".bit", ".mp1", ".mp2", ".mp3"});
    if (files.empty()) GTEST_SKIP() << "no compliance vectors";
    for (const std::string &file : files)
        ExpectSameAsTheEngine(file, folder_.Path());
}

TEST_F(DecodedStreamTest, EqualsTheEnginesWavOutputOverTheDifferentialCorpus) {
    const std::vector<std::string> files = FilesUnder(DIFFERENTIAL_CORPUS_DIR, {".mp1", ".mp2", ".mp3"});
    if (files.empty()) GTEST_SKIP() << "the differential corpus is not made (ctest -L differential makes it)";
    for (const std::string &file : files)
        ExpectSameAsTheEngine(file, folder_.Path());
}

TEST_F(DecodedStreamTest, EqualsTheEnginesWavOutputOnStreamsMadeHere) {
    const std::string wav = folder_.File("signal.wav");
    struct Case {
        const char *name;
        double seconds;
        int32_t rate, channels;
        const char *synth, *lame;
    };
    const Case cases[] = {
        {"mono", 2.0, 22050, 1, "sine 440", "-b 48 -m m"},
        {"tagged", 2.0, 44100, 2, "sine 300 sine 500", "-b 128"},
        {"untagged", 2.0, 48000, 2, "pinknoise", "-b 160 -t"},
        {"loud", 3.0, 44100, 2, "pinknoise compand 0.01,0.1 -60,-60,-30,-10,0,-3 gain -n 0", "-b 128"},
    };
    std::vector<std::string> made;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mp3 = folder_.File(std::string(c.name) + ".mp3");
        if (!q2test::MakeSoxWav(wav, c.seconds, c.rate, c.channels, c.synth) ||
            !q2test::Encode(wav, mp3, c.lame))
            GTEST_SKIP() << "sox or lame is missing";
        ExpectSameAsTheEngine(mp3, folder_.Path());
        made.push_back(mp3);
    }
    // A change of sampling rate in the middle: two streams joined.
    const std::string joined = folder_.File("joined.mp3");
    {
        std::ofstream out(joined, std::ios::binary);
        for (const char *part : {"tagged.mp3", "untagged.mp3", "mono.mp3"}) {
            const std::vector<uint8_t> bytes = q2test::ReadBytes(folder_.File(part));
            out.write(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
    }
    ExpectSameAsTheEngine(joined, folder_.Path());
    EXPECT_EQ(DecodeQuantised(joined).result.parts, 3);
}

TEST_F(DecodedStreamTest, AnUnreadableFileIsAClearFailureAndAnAbandonedStreamStops) {
    EXPECT_EQ(
        q2::DecodeStream(folder_.File("missing.mp3"), [](const q2::DecodedBlock &) { return true; }).outcome,
        q2::DecodedStreamResult::Outcome::CannotOpen);
    const std::string wav = folder_.File("signal.wav"), mp3 = folder_.File("tone.mp3");
    if (!q2test::MakeSoxWav(wav, 2.0, 44100, 2, "sine 440") || !q2test::Encode(wav, mp3, "-b 128"))
        GTEST_SKIP() << "sox or lame is missing";
    int blocks = 0;
    const q2::DecodedStreamResult result =
        q2::DecodeStream(mp3, [&blocks](const q2::DecodedBlock &) { return ++blocks < 3; });
    EXPECT_EQ(result.outcome, q2::DecodedStreamResult::Outcome::Abandoned);
    EXPECT_EQ(blocks, 3);
}

} // namespace
