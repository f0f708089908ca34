// SPDX-License-Identifier: MIT
#include "loudness/k_weighted_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "loudness/gating_blocks.h"

namespace loudness {

namespace {

// The K-weighting's two stages as analogue prototypes, mapped to each sampling rate by the
// bilinear transform; at 48 kHz they give the coefficients the recommendation tabulates.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

// Below this the filters' delays only decay: zeroed, so that silence runs at full speed
// rather than through denormal arithmetic.
constexpr double kNegligible = 1e-30;

} // namespace

// Runs on the first frames and on a change of format. Energies, peak and frame count carry over,
// but a partly filled hop is dropped. lastHops_ may keep old values: hopsInRun_ at 0 holds blocks
// back until four new hops have replaced them.
void KWeightedMeter::StartRun(int channels, int sampleRate) {
    channels_ = channels;
    rate_ = sampleRate;
    ++runs_;
    const double k = std::tan(std::numbers::pi * kShelfHz / sampleRate);
    const double vh = std::pow(10.0, kShelfGainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / kShelfQ + k * k;
    shelf_ = {(vh + vb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0,
              (vh - vb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
              (1.0 - k / kShelfQ + k * k) / a0};
    const double kh = std::tan(std::numbers::pi * kHighPassHz / sampleRate);
    const double h0 = 1.0 + kh / kHighPassQ + kh * kh;
    // Only the feedback terms are divided by h0; the numerator stays 1, -2, 1, unlike the shelf's.
    highPass_ = {1.0, -2.0, 1.0, 2.0 * (kh * kh - 1.0) / h0, (1.0 - kh / kHighPassQ + kh * kh) / h0};
    for (auto &channel : state_)
        std::fill(std::begin(channel), std::end(channel), 0.0);
    // Rounds to the nearest frame: 44100 Hz gives 4410, 11025 Hz gives 1103.
    hop_ = static_cast<size_t>((sampleRate + 5) / 10);
    intoHop_ = 0;
    hopEnergy_ = 0;
    hopsInRun_ = 0;
}

// The frames must all belong to the current hop, because their energy goes into hopEnergy_ as one
// sum; Add cuts its input to ensure this.
template <int Channels> void KWeightedMeter::Filter(const float *interleaved, size_t frames) {
    // Local copies, so that the compiler keeps the delays in registers across the loop.
    const Stage s = shelf_, h = highPass_;
    double d[Channels][4];
    for (int c = 0; c < Channels; ++c)
        std::copy(state_[c], state_[c] + 4, d[c]);
    double energy = 0;
    float peak = peak_;
    for (size_t n = 0; n < frames; ++n) {
        for (int c = 0; c < Channels; ++c) {
            const float sample = interleaved[n * Channels + c];
            peak = std::max(peak, std::fabs(sample));
            // Direct form II, transposed: two delays per stage.
            const double x = sample;
            const double y = s.b0 * x + d[c][0];
            // Reads d[c][1] as the previous frame left it, so it must come before the line that
            // overwrites it.
            d[c][0] = s.b1 * x - s.a1 * y + d[c][1];
            d[c][1] = s.b2 * x - s.a2 * y;
            const double z = h.b0 * y + d[c][2];
            d[c][2] = h.b1 * y - h.a1 * z + d[c][3];
            d[c][3] = h.b2 * y - h.a2 * z;
            energy += z * z;
        }
    }
    // Tiny delays are zeroed once per call, which keeps the test out of the sample loop.
    for (int c = 0; c < Channels; ++c)
        for (int i = 0; i < 4; ++i)
            state_[c][i] = std::fabs(d[c][i]) < kNegligible ? 0.0 : d[c][i];
    hopEnergy_ += energy;
    peak_ = peak;
}

void KWeightedMeter::EndHop() {
    std::copy(lastHops_ + 1, lastHops_ + 4, lastHops_);
    lastHops_[3] = hopEnergy_;
    hopEnergy_ = 0;
    intoHop_ = 0;
    // The first block needs four hops, then each hop completes another: ten hops in a run give
    // seven blocks.
    if (++hopsInRun_ < 4) return;
    const double sum = lastHops_[0] + lastHops_[1] + lastHops_[2] + lastHops_[3];
    // Divides by frames, not samples, so the channels' mean squares add up: at 48 kHz the divisor
    // is 19200 for mono and stereo alike.
    energies_.push_back(sum / static_cast<double>(4 * hop_));
}

void KWeightedMeter::Add(const float *interleaved, size_t frames, int channels, int sampleRate) {
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("loudness: 1 or 2 channels, not " + std::to_string(channels));
    if (sampleRate < TrackAnalyser::kMinRate || sampleRate > TrackAnalyser::kMaxRate)
        throw std::invalid_argument("loudness: sample rate " + std::to_string(sampleRate) + " out of range");
    if (frames == 0) return;
    if (runs_ == 0 || channels != channels_ || sampleRate != rate_) StartRun(channels, sampleRate);
    frames_ += static_cast<long long>(frames);
    while (frames > 0) {
        // intoHop_ is below hop_ here, so a piece is never empty. In a fresh run at 48 kHz, 10000
        // frames go as 4800, 4800 and 400, the last left in an open hop.
        const size_t piece = std::min(frames, hop_ - intoHop_);
        if (channels == 2)
            Filter<2>(interleaved, piece);
        else
            Filter<1>(interleaved, piece);
        interleaved += piece * static_cast<size_t>(channels);
        frames -= piece;
        intoHop_ += piece;
        if (intoHop_ == hop_) EndHop();
    }
}

// Gates all blocks afresh and changes nothing, so it can be called between Adds. An unfinished hop
// counts in the peak and frames but not in the loudness.
TrackMeasurement KWeightedMeter::Result() const {
    TrackMeasurement result;
    result.loudnessLufs = GatedLoudness(energies_);
    result.samplePeak = peak_;
    result.frames = frames_;
    result.parts = runs_;
    return result;
}

} // namespace loudness
