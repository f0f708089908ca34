// SPDX-License-Identifier: MIT
// The worker's jobs with loudness matching: the song decoded to floats (not through the
// engine's exports, whose WAV file is already 16-bit), measured, and written as the engine's
// WAV files with the gain applied before the samples are quantised, so that no sample clips.
// Built into kestrel-worker only: the window's process converts through the engine alone.
#pragma once

#include "songlist/convert_worker_protocol.h"

#include <functional>

namespace kestrel {

// Carries out a job whose loudness step is Measure or Convert, reporting through `send` as the
// engine's conversion does (Started, Position, then LoudnessMeasured, Converted, Failed or
// WavFailed).
void RunLoudnessJob(const ConversionJob &job, const std::function<void(const WorkerEvent &)> &send);

} // namespace kestrel
