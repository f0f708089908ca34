// SPDX-License-Identifier: MIT
#include "loudness/report.h"

#include <cmath>
#include <cstdio>

namespace loudness {

namespace {

// Any value that is not finite prints as -inf, which is how silence shows.
std::string Level(double value, const char *unit) {
    if (!std::isfinite(value)) return std::string("-inf ") + unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

// The sign is printed for boosts too: 5.4 gives "gain +5.4 dB".
std::string Gain(double decibels) {
    char text[32];
    std::snprintf(text, sizeof text, "gain %+.1f dB", decibels);
    return text;
}

} // namespace

std::string FormatTrackLine(Mode mode, const TrackGain &gain, int64_t clippedSamples,
                            std::optional<double> writtenPeak) {
    std::string clipped = std::to_string(clippedSamples) + " clipped";
    // Returns before any figure of the gain is printed, so Off shows the count alone.
    if (mode == Mode::Off)
        return clippedSamples > 0 ? clipped + " (the loudness option avoids clipping)" : clipped;
    // The measured peak is the decoded signal's, before the gain: the output's is that plus the gain.
    const std::string truePeak = Level(gain.peakDbfs + gain.gainDb, "dBTP");
    // A peak of -5.5 dBFS with a gain of +5.4 dB shows as -0.1 dBTP, and only when gain.truePeak
    // is set. With neither peak to show, this stays empty.
    std::string peaks;
    if (writtenPeak)
        peaks = "output peak " + Level(ToDecibels(*writtenPeak), "dBFS") +
                (gain.truePeak ? " (true peak " + truePeak + ")" : std::string()) + ", ";
    else if (gain.truePeak)
        peaks = "output true peak " + truePeak + ", ";
    std::string line = Level(gain.loudnessLufs, "LUFS") + ", " + Gain(gain.gainDb) + ", " + peaks + clipped;
    if (gain.silent && mode == Mode::Track)
        line += gain.gainDb == 0 ? ", silent: gain 0" : ", no loudness to match";
    if (gain.capped) line += ", capped by the peak";
    return line;
}

std::string FormatAlbumLine(const GainPlan &plan) {
    // Without a finite loudness albumCapped is not consulted: a gain of exactly 0 reads as
    // silence, any other is put down to the peak.
    if (!std::isfinite(plan.albumLoudnessLufs))
        return plan.albumGainDb == 0
                   ? "album silent: gain 0"
                   : "album without loudness, " + Gain(plan.albumGainDb) + ", capped by the peak";
    std::string line = "album " + Level(plan.albumLoudnessLufs, "LUFS") + ", " + Gain(plan.albumGainDb);
    if (plan.albumCapped) line += ", capped by the peak";
    return line;
}

} // namespace loudness
