// SPDX-License-Identifier: MIT
// Decodes a Layer III stream with the Layer III core alone (its own frame walk and
// reservoir) and the double-precision reference synthesis, and compares the 16-bit result
// with a reference PCM file in the stream's own channel count, frame by frame.
//   layer3_reference_decode <stream> <reference.pcm>
// Exit 0 when full accuracy is reached at the best alignment (offsets of -1 to +3 frames:
// some references leave out the frames that reach back before the stream's start),
// 1 otherwise, 77 when a file is missing.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "layer3_stream.h"
#include "layer3_test_reservoir.h"
#include "reference_synthesis.h"

using namespace q2test;

int main(int argc, char **argv) {
    if (argc < 3) {
        std::cerr << "usage: layer3_reference_decode <stream> <reference.pcm>\n";
        return 2;
    }
    std::vector<uint8_t> stream = ReadFileBytes(argv[1]);
    std::vector<uint8_t> referenceBytes = ReadFileBytes(argv[2]);
    if (stream.empty() || referenceBytes.empty()) {
        std::cout << "skipped: missing input\n";
        return 77;
    }

    auto state = std::make_unique<q2::Layer3State>();
    auto out = std::make_unique<q2::Layer3Output>();
    auto reservoir = std::make_unique<TestReservoir>();
    ReferenceSynthesis synth[2];
    std::vector<int16_t> pcm;
    FrameWalker walker(stream);
    Frame frame;
    int frames = 0, faulty = 0, streamChannels = 0, samplesPerFrame = 0;
    while (walker.Next(frame)) {
        size_t available = std::min(frame.length, stream.size() - frame.offset) - 4;
        DecodeFrame(*state, *reservoir, frame.format, stream.data() + frame.offset + 4, available, *out);
        faulty += out->faultyGranules;
        ++frames;
        streamChannels = std::max(streamChannels, frame.channels);
        samplesPerFrame = 576 * out->granules;
        int outChannels = frame.channels;
        for (int gr = 0; gr < out->granules; ++gr)
            for (int t = 0; t < 18; ++t) {
                double samples[2][32];
                for (int ch = 0; ch < out->channels; ++ch) {
                    double subbands[32];
                    for (int s = 0; s < 32; ++s)
                        subbands[s] = out->samples[gr][ch][t][s];
                    synth[ch].Slot(subbands, samples[ch]);
                }
                for (int n = 0; n < 32; ++n)
                    for (int ch = 0; ch < outChannels; ++ch)
                        pcm.push_back(ToPcm16(samples[std::min(ch, out->channels - 1)][n]));
            }
    }
    if (const char *dump = std::getenv("L3_DUMP"))
        std::ofstream(dump, std::ios::binary)
            .write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    std::vector<int16_t> reference(referenceBytes.size() / 2);
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i] = static_cast<int16_t>(referenceBytes[2 * i] | referenceBytes[2 * i + 1] << 8);

    // A stream that switches its channel count (l3-he_mode) is compared frame by frame as
    // its reference is laid out; the offsets below are then in units of two-channel frames.
    int channels = streamChannels;
    long frameSamples = static_cast<long>(samplesPerFrame) * channels;
    double bestRms = 1e9;
    int bestMax = 0;
    long bestOffset = 0;
    for (long offset : {0L, -frameSamples, frameSamples, 2 * frameSamples, 3 * frameSamples}) {
        double sum = 0.0;
        int maxDiff = 0;
        long count = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            long j = static_cast<long>(i) + offset;
            if (j < 0 || j >= static_cast<long>(pcm.size())) continue;
            int d = std::abs(pcm[j] - reference[i]);
            maxDiff = std::max(maxDiff, d);
            sum += double(d) * d;
            ++count;
        }
        double rms = count ? std::sqrt(sum / count) : 1e9;
        if (rms < bestRms) {
            bestRms = rms;
            bestMax = maxDiff;
            bestOffset = offset;
        }
    }
    bool full = bestRms < 1.0 / std::sqrt(12.0) && bestMax <= 2;
    std::cout << argv[1] << ": frames " << frames << ", faulty granules " << faulty << ", samples "
              << pcm.size() << " (reference " << reference.size() << "), offset " << bestOffset << ", rms "
              << bestRms << " LSB, max " << bestMax
              << " LSB: " << (full ? "full accuracy" : "NOT full accuracy") << "\n";
    return full ? 0 : 1;
}
