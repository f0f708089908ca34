// SPDX-License-Identifier: MIT
// Chooses the gain of every track from its measurement: the target loudness, per track or
// for the album as a whole, lowered where needed so that no peak goes above the ceiling.
#pragma once

#include "loudness/track_analyser.h"

#include <span>
#include <vector>

namespace loudness {

enum class Mode {
    Off,   // no gain; clipping still happens and is counted
    Track, // every track to the target
    Album, // one gain for all tracks, so the differences between them stay
};

struct Settings {
    Mode mode = Mode::Off;
    double targetLufs = -18.0;
    double ceilingDbfs = -0.1; // highest peak after the gain
};

// Measurements within this distance of full scale after the gain get their true peak
// measured before the gain is final.
constexpr double kTruePeakMarginDb = 1.0;

struct TrackGain {
    double gainDb = 0;
    double loudnessLufs = 0; // of the track, as measured (-infinity for silence)
    double peakDbfs = 0;     // of the decoded signal before the gain (after it: + gainDb)
    bool truePeak = false;   // peakDbfs is the true peak, not the sample peak
    bool capped = false;     // the ceiling lowered the gain below the one the target asks for
    bool silent = false;     // no loudness to match (Track: gain 0)
    // The gain brings this track's sample peak within kTruePeakMarginDb of full scale and its
    // true peak is not known: measure it (TruePeakNearTheTop over the track's runs) and decide again.
    bool needsTruePeak = false;
};

struct GainPlan {
    std::vector<TrackGain> tracks;
    // Album mode only:
    double albumLoudnessLufs = 0; // -infinity when all tracks are silent
    double albumGainDb = 0;
    bool albumCapped = false;

    bool NeedsTruePeak() const;
};

// Track: gain = target - track loudness, capped at ceiling - track peak; a silent track gets 0
// (capped likewise: a short burst over full scale is lowered).
// Album: one gain = target - album loudness, capped at ceiling - the loudest peak of any track,
// for every track, silent ones included (they keep their place in the album); an all-silent
// album gets 0, capped likewise. albumLoudnessLufs (from AlbumLoudness) is read in Album mode only.
GainPlan DecideGains(const Settings &settings, std::span<const TrackMeasurement> tracks,
                     double albumLoudnessLufs = 0);

double ToDecibels(double linear); // -infinity for 0
double ToLinear(double decibels);

} // namespace loudness
