// SPDX-License-Identifier: MIT
#include "loudness/gating_blocks.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "loudness/track_analyser.h"

namespace loudness {

namespace {

// Turns a track's samples into one energy per 400 ms block and gates such energies into a
// loudness. Add feeds libebur128 in 100 ms steps and, once four are in, stores the momentary
// loudness as an energy after each step. GatedLoudness averages energies, not decibels, so blocks
// of several tracks can be joined before gating. The meter lives in run_, while energies_ outlasts
// each run.
constexpr double kLoudnessOffset = -0.691; // of the K-weighted energy's level, in dB
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;

// Inverts the loudness formula: -70 LUFS becomes 10^-6.9309, about 1.17e-7. Silence, reported as
// an infinity, becomes 0, which the absolute gate drops.
double EnergyOf(double lufs) {
    return std::isfinite(lufs) ? std::pow(10.0, (lufs - kLoudnessOffset) / 10.0) : 0.0;
}

} // namespace

struct GatingBlocks::Run {
    ebur128_state *state = nullptr;
    int channels = 0;
    int rate = 0;
    size_t hop = 0;     // frames per 100 ms, as libebur128 counts them
    size_t intoHop = 0; // frames of the current 100 ms fed so far
    size_t hopsFed = 0; // whole 100 ms stretches fed

    Run(int channelCount, int sampleRate) : channels(channelCount), rate(sampleRate) {
        state =
            ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_M);
        if (state == nullptr) throw std::bad_alloc();
        // Rounds to the nearest frame: 11025 Hz gives 1103, not 1102.
        hop = static_cast<size_t>((rate + 5) / 10);
    }
    ~Run() { ebur128_destroy(&state); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;
};

GatingBlocks::GatingBlocks() = default;
GatingBlocks::GatingBlocks(GatingBlocks &&) noexcept = default;
GatingBlocks &GatingBlocks::operator=(GatingBlocks &&) noexcept = default;
GatingBlocks::~GatingBlocks() = default;

void GatingBlocks::Add(const float *interleaved, size_t frames, int channels, int sampleRate) {
    if ((channels != 1 && channels != 2) || sampleRate < TrackAnalyser::kMinRate ||
        sampleRate > TrackAnalyser::kMaxRate)
        throw std::invalid_argument("unsupported format: " + std::to_string(channels) + " channels at " +
                                    std::to_string(sampleRate) + " Hz");
    // Replacing the run also resets hopsFed, so the first three steps after a format change yield
    // no block; energies already stored stay.
    if (!run_ || run_->channels != channels || run_->rate != sampleRate)
        run_ = std::make_unique<Run>(channels, sampleRate);
    Run &run = *run_;
    // Fed up to each 100 ms boundary; there the last 400 ms are one gating block.
    while (frames > 0) {
        // Never crosses a step boundary, so the result doesn't depend on how the caller splits the
        // samples.
        const size_t piece = std::min(frames, run.hop - run.intoHop);
        if (ebur128_add_frames_float(run.state, interleaved, piece) != EBUR128_SUCCESS)
            throw std::runtime_error("the loudness meter refused the samples");
        interleaved += piece * static_cast<size_t>(channels);
        frames -= piece;
        run.intoHop += piece;
        if (run.intoHop < run.hop) break;
        run.intoHop = 0;
        // The meter's window is full only from the fourth step on: ten steps, one second, give
        // seven blocks.
        if (++run.hopsFed < 4) continue;
        double lufs = -std::numeric_limits<double>::infinity();
        if (ebur128_loudness_momentary(run.state, &lufs) != EBUR128_SUCCESS)
            throw std::runtime_error("the loudness meter failed");
        energies_.push_back(EnergyOf(lufs));
    }
}

double GatedLoudness(std::span<const double> energies) {
    const double absolute = EnergyOf(kAbsoluteGateLufs);
    double sum = 0;
    size_t count = 0;
    for (const double energy : energies) {
        if (energy <= absolute) continue;
        sum += energy;
        ++count;
    }
    if (count == 0) return -std::numeric_limits<double>::infinity();
    // Ten LU down is a tenth of the mean energy: for energies 1, 1 and 0.01 the mean is 0.67 and
    // the gate 0.067, dropping the last.
    const double relative = sum / static_cast<double>(count) * std::pow(10.0, kRelativeGateLu / 10.0);
    sum = 0;
    count = 0;
    for (const double energy : energies) {
        // The absolute test is repeated because a mean under ten times the absolute gate puts the
        // relative gate below it.
        if (energy <= absolute || energy <= relative) continue;
        sum += energy;
        ++count;
    }
    if (count == 0) return -std::numeric_limits<double>::infinity();
    return kLoudnessOffset + 10.0 * std::log10(sum / static_cast<double>(count));
}

} // namespace loudness
