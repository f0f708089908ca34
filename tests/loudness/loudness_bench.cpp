// SPDX-License-Identifier: MIT
// Times one conversion of an MPEG file to a 16-bit WAV file, with and without loudness matching,
// for bench/loudness.sh. Not a test: it prints figures and fails only when it cannot convert.
//
//   loudness_bench <input.mp3> <output.wav> plain|floats|track|track-tp|two-pass [target LUFS [threads]]
//
// plain     the engine's file decoder writing the WAV file through its sink
// floats    the file decoder keeping its 16-bit and float output in memory, nothing else: what
//           the capture of the floats costs by itself
// track     decode to floats in memory, measure (true peak only if the gain comes near full
//           scale), gain and quantise, write the WAV file
// track-tp  the same, the true peak always measured in the first pass
// two-pass  decode once to measure (true peak always: the samples are gone), decode again to
//           gain, quantise and write
// threads   how many threads measure a buffered track (TrackAnalyser's segments); default 1
#include "loudness/gain_decision.h"
#include "loudness/quantise.h"
#include "loudness/report.h"
#include "loudness/track_analyser.h"
#include "loudness/true_peak.h"

#include "harness/file_decoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PutLe(std::ofstream &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool WriteWav(const std::string &path, const std::vector<int16_t> &samples, int rate) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    PutLe(out, 36 + bytes, 4);
    out.write("WAVEfmt ", 8);
    for (uint32_t field :
         {16u, 1u | 2u << 16, static_cast<uint32_t>(rate), static_cast<uint32_t>(rate * 4), 4u | 16u << 16})
        PutLe(out, field, 4);
    out.write("data", 4);
    PutLe(out, bytes, 4);
    out.write(reinterpret_cast<const char *>(samples.data()), bytes); // little-endian host
    return static_cast<bool>(out.flush());
}

bool Decode(const std::string &path, bool floats, q2::DecodedFile &decoded) {
    q2::FileDecodeOptions options;
    options.captureFloats = floats;
    std::string error;
    if (!q2::DecodeFile(path, options, decoded, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: %s input.mp3 output.wav plain|floats|track|track-tp|two-pass [target [threads]]\n",
            argv[0]);
        return 2;
    }
    const std::string input = argv[1], output = argv[2], mode = argv[3];
    loudness::Settings settings{loudness::Mode::Track, argc > 4 ? std::atof(argv[4]) : -18.0};
    const int threads = argc > 5 ? std::atoi(argv[5]) : 1;
    const auto start = Clock::now();
    double decodeMs = 0, analyseMs = 0, truePeakMs = 0, applyMs = 0;

    if (mode == "plain") {
        q2::FileDecodeOptions options;
        options.wavPath = output;
        q2::DecodedFile decoded;
        std::string error;
        if (!q2::DecodeFile(input, options, decoded, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("total_ms %.1f\n", Since(start));
        return 0;
    }

    if (mode == "floats") {
        q2::DecodedFile decoded;
        if (!Decode(input, true, decoded)) return 1;
        std::printf("total_ms %.1f decode_ms %.1f\n", Since(start), Since(start));
        return 0;
    }

    const bool twoPass = mode == "two-pass";
    const auto peakMode = mode == "track" ? loudness::PeakMode::Sample : loudness::PeakMode::True;
    q2::DecodedFile decoded;
    auto phase = Clock::now();
    if (!Decode(input, true, decoded)) return 1;
    decodeMs += Since(phase);

    phase = Clock::now();
    loudness::TrackAnalyser analyser(peakMode, threads);
    analyser.Add(decoded.floats, 2, decoded.sampleRate);
    std::vector<loudness::TrackMeasurement> measured{analyser.Result()};
    auto plan = loudness::DecideGains(settings, measured);
    analyseMs += Since(phase);
    if (plan.NeedsTruePeak()) {
        phase = Clock::now();
        measured[0].truePeak = loudness::TruePeakNearTheTop(decoded.floats.data(), decoded.floats.size() / 2,
                                                            2, decoded.sampleRate, measured[0].samplePeak);
        plan = loudness::DecideGains(settings, measured);
        truePeakMs += Since(phase);
    }
    if (twoPass) {
        decoded = {};
        phase = Clock::now();
        if (!Decode(input, true, decoded)) return 1;
        decodeMs += Since(phase);
    }

    phase = Clock::now();
    std::vector<int16_t> pcm(decoded.floats.size());
    const int64_t clipped = loudness::QuantiseTo16(
        decoded.floats, pcm, static_cast<float>(loudness::ToLinear(plan.tracks[0].gainDb)));
    if (!WriteWav(output, pcm, decoded.sampleRate)) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    applyMs += Since(phase);
    std::printf("total_ms %.1f decode_ms %.1f analyse_ms %.1f true_peak_ms %.1f apply_write_ms %.1f\n",
                Since(start), decodeMs, analyseMs, truePeakMs, applyMs);
    std::printf("report %s\n", loudness::FormatTrackLine(settings.mode, plan.tracks[0], clipped).c_str());
    return 0;
}
