// SPDX-License-Identifier: MIT
#include "loudness/gating_blocks.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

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

// The largest |sample| among every `stride`-th float. On the bits with the sign cleared, whose
// order is the magnitudes' for numbers, and in several maxima side by side, so that the
// compiler takes many samples at once (a float maximum it may not reorder).
float PeakOf(const float *samples, size_t count, size_t stride) {
    constexpr size_t kLanes = 16;
    int32_t most[kLanes] = {};
    const auto take = [samples, stride](size_t i, int32_t &into) {
        int32_t bits = 0;
        std::memcpy(&bits, samples + i * stride, sizeof bits);
        bits &= 0x7fffffff;
        into = bits > into ? bits : into;
    };
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (size_t lane = 0; lane < kLanes; ++lane)
            take(i + lane, most[lane]);
    for (; i < count; ++i)
        take(i, most[0]);
    const int32_t largest = *std::max_element(most, most + kLanes);
    float peak = 0;
    std::memcpy(&peak, &largest, sizeof peak);
    return peak;
}

} // namespace

// One run of one format, fed to libebur128 in its momentary mode (its filters only), up to each
// of its 100 ms boundaries. There the energy of the last 100 ms is asked, and a block is the
// mean of the last four: libebur128's integrated mode sums all 400 ms again every 100 ms for
// the same block, which costs a third as much again as the filters.
struct GatingBlocks::Run {
    ebur128_state *state = nullptr; // null when the channel measured is not in this run
    int channels = 0;
    int rate = 0;
    // Frames per 100 ms as libebur128 counts them for its blocks, (rate + 5) / 10. Its window of
    // 100 ms is rate / 10 frames: where the two differ (11025 Hz) each block is asked whole as
    // the momentary loudness, whose window is the block's four times 100 ms.
    size_t hop = 0;
    bool byHops = false;
    size_t intoHop = 0;  // frames of the current 100 ms fed so far
    size_t hopsFed = 0;  // whole 100 ms stretches fed
    double hops[4] = {}; // the last four stretches' energies, by hopsFed % 4

    Run(int channelCount, int sampleRate, int measured) : channels(channelCount), rate(sampleRate) {
        hop = static_cast<size_t>((rate + 5) / 10);
        byHops = rate % 10 == 0;
        if (measured >= channels) return;
        state =
            ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_M);
        if (state == nullptr) throw std::bad_alloc();
        // An unused channel is left out of the filters too.
        for (int c = 0; measured != kEveryChannel && c < channels; ++c)
            if (c != measured) ebur128_set_channel(state, static_cast<unsigned>(c), EBUR128_UNUSED);
    }
    ~Run() {
        if (state != nullptr) ebur128_destroy(&state);
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // The energy of the block that ends with the 100 ms just fed.
    double Block() {
        double lufs = -std::numeric_limits<double>::infinity();
        if (state == nullptr) return 0.0;
        if (!byHops) {
            if (ebur128_loudness_momentary(state, &lufs) != EBUR128_SUCCESS)
                throw std::runtime_error("the loudness meter failed");
            return EnergyOf(lufs);
        }
        if (ebur128_loudness_window(state, 100, &lufs) != EBUR128_SUCCESS)
            throw std::runtime_error("the loudness meter failed");
        hops[(hopsFed - 1) % 4] = EnergyOf(lufs);
        return (hops[0] + hops[1] + hops[2] + hops[3]) / 4;
    }
};

GatingBlocks::GatingBlocks(int channel) : channel_(channel) {}
GatingBlocks::GatingBlocks(GatingBlocks &&) noexcept = default;
GatingBlocks &GatingBlocks::operator=(GatingBlocks &&) noexcept = default;
GatingBlocks::~GatingBlocks() = default;

void GatingBlocks::Add(const float *interleaved, size_t frames, int channels, int sampleRate) {
    if ((channels != 1 && channels != 2) || sampleRate < TrackAnalyser::kMinRate ||
        sampleRate > TrackAnalyser::kMaxRate)
        throw std::invalid_argument("unsupported format: " + std::to_string(channels) + " channels at " +
                                    std::to_string(sampleRate) + " Hz");
    if (frames == 0) return;
    if (!run_ || run_->channels != channels || run_->rate != sampleRate) {
        run_ = std::make_unique<Run>(channels, sampleRate, channel_);
        ++runs_;
    }
    Run &run = *run_;
    const size_t stride = static_cast<size_t>(channels);
    if (channel_ == kEveryChannel)
        samplePeak_ = std::max<double>(samplePeak_, PeakOf(interleaved, frames * stride, 1));
    else if (channel_ < channels)
        samplePeak_ = std::max<double>(samplePeak_, PeakOf(interleaved + channel_, frames, stride));
    frames_ += static_cast<int64_t>(frames);
    // Fed up to each 100 ms boundary; there the last 400 ms are one gating block.
    while (frames > 0) {
        const size_t piece = std::min(frames, run.hop - run.intoHop);
        if (run.state != nullptr &&
            ebur128_add_frames_float(run.state, interleaved, piece) != EBUR128_SUCCESS)
            throw std::runtime_error("the loudness meter refused the samples");
        interleaved += piece * stride;
        frames -= piece;
        run.intoHop += piece;
        if (run.intoHop < run.hop) break;
        run.intoHop = 0;
        ++run.hopsFed;
        // The first three stretches' energies are needed for the first block.
        const double energy = run.Block();
        if (run.hopsFed >= 4) energies_.push_back(energy);
    }
}

void GatingBlocks::AddShare(const GatingBlocks &other) {
    if (other.energies_.size() != energies_.size() || other.frames_ != frames_ || other.runs_ != runs_)
        throw std::invalid_argument("the shares of a signal's loudness were measured on different frames");
    for (size_t i = 0; i < energies_.size(); ++i)
        energies_[i] += other.energies_[i];
    samplePeak_ = std::max(samplePeak_, other.samplePeak_);
}

TrackMeasurement GatingBlocks::Result() const {
    TrackMeasurement result;
    result.loudnessLufs = GatedLoudness(energies_);
    result.samplePeak = samplePeak_;
    result.frames = frames_;
    result.parts = runs_;
    return result;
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
