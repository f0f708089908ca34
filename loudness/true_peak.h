// SPDX-License-Identifier: MIT
// The true peak of a run of samples, measured by libebur128's 4x oversampling only where it can
// matter: around the samples near the run's sample peak. A full pass costs about five times
// the decoding of the same audio; the samples near the peak are a small part of most music.
#pragma once

#include <cstddef>

namespace loudness {

// Frames within this distance of the sample peak are measured. A stretch left out could only
// raise the true peak if its inter-sample peaks stood more than this far above its own samples:
// a quarter-rate tone sampled at 45 degrees, the classic worst case of plain audio, stands 3.0 dB
// above them (and all its samples are at the top, so it is measured). Music stays well below.
constexpr double kTruePeakSearchDb = 3.0;

// Interleaved frames of 1 or 2 channels at 8000..48000 Hz; `samplePeak` is the largest |sample|
// of the whole track (from TrackAnalyser), so that the runs of one track share one threshold.
// Returns the linear true peak of the run's frames near the top (0 when none is: the track's
// peak lies in another run). Throws as TrackAnalyser::Add does.
double TruePeakNearTheTop(const float *interleaved, size_t frames, int channels, int sampleRate,
                          double samplePeak);

} // namespace loudness
