// SPDX-License-Identifier: MIT
// The worker's jobs that change the signal, through the conversion pipeline: loudness matching
// (the song decoded to floats, measured, and written with the gain applied before the samples
// are quantised, so that no sample clips) and CD format (resampled on the floats and quantised
// once, straight into the CD file). Built into kestrel-worker only: the window's process
// converts through the engine alone.
#pragma once

#include "songlist/convert_worker_protocol.h"

#include <functional>

namespace kestrel {

// Carries out a job with a loudness step (Measure or Convert) or CD format, reporting through
// `send` as the engine's conversion does (Started, Position, then LoudnessMeasured, Converted,
// Failed or WavFailed).
void RunPipelineJob(const ConversionJob &job, const std::function<void(const WorkerEvent &)> &send);

} // namespace kestrel
