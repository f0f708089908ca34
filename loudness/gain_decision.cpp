// SPDX-License-Identifier: MIT
#include "loudness/gain_decision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace loudness {

double ToDecibels(double linear) {
    return linear > 0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

double ToLinear(double decibels) {
    return std::pow(10.0, decibels / 20.0);
}

bool GainPlan::NeedsTruePeak() const {
    return std::any_of(tracks.begin(), tracks.end(),
                       [](const TrackGain &track) { return track.needsTruePeak; });
}

namespace {

TrackGain Describe(const TrackMeasurement &measured) {
    TrackGain gain;
    gain.loudnessLufs = measured.loudnessLufs;
    gain.peakDbfs = ToDecibels(measured.Peak());
    gain.truePeak = measured.truePeak.has_value();
    gain.silent = measured.Silent();
    return gain;
}

// Lowers `wanted` so that `peakDbfs` lands at the ceiling at most.
void Cap(double wanted, double peakDbfs, const Settings &settings, double &gainDb, bool &capped) {
    const double limit = settings.ceilingDbfs - peakDbfs; // +infinity for a peak of 0
    capped = wanted > limit;
    gainDb = capped ? limit : wanted;
}

bool NearFullScale(const TrackMeasurement &measured, double gainDb) {
    return !measured.truePeak && ToDecibels(measured.samplePeak) + gainDb > -kTruePeakMarginDb;
}

} // namespace

GainPlan DecideGains(const Settings &settings, std::span<const TrackMeasurement> tracks,
                     double albumLoudnessLufs) {
    GainPlan plan;
    for (const TrackMeasurement &measured : tracks)
        plan.tracks.push_back(Describe(measured));

    switch (settings.mode) {
    case Mode::Off:
        break;
    case Mode::Track:
        for (size_t i = 0; i < tracks.size(); ++i) {
            TrackGain &gain = plan.tracks[i];
            // Without a loudness to match (too short or too quiet for a gating block) the gain
            // stays 0, lowered only where the peak is over the ceiling: nothing clips.
            const double wanted = gain.silent ? 0.0 : settings.targetLufs - gain.loudnessLufs;
            gain.needsTruePeak = NearFullScale(tracks[i], wanted);
            Cap(wanted, gain.peakDbfs, settings, gain.gainDb, gain.capped);
        }
        break;
    case Mode::Album: {
        plan.albumLoudnessLufs =
            std::isfinite(albumLoudnessLufs) ? albumLoudnessLufs : -std::numeric_limits<double>::infinity();
        // An album without a loudness keeps gain 0 but for the ceiling, as a silent track does.
        const double wanted =
            std::isfinite(plan.albumLoudnessLufs) ? settings.targetLufs - plan.albumLoudnessLufs : 0.0;
        double loudestPeak = -std::numeric_limits<double>::infinity();
        for (const TrackGain &gain : plan.tracks)
            loudestPeak = std::max(loudestPeak, gain.peakDbfs);
        Cap(wanted, loudestPeak, settings, plan.albumGainDb, plan.albumCapped);
        for (size_t i = 0; i < tracks.size(); ++i) {
            TrackGain &gain = plan.tracks[i];
            gain.gainDb = plan.albumGainDb;
            gain.capped = plan.albumCapped;
            gain.needsTruePeak = NearFullScale(tracks[i], wanted);
        }
        break;
    }
    }
    return plan;
}

} // namespace loudness
