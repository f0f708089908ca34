// SPDX-License-Identifier: MIT
// Loudness matching of an album: a first pass measures every file, side by side in the worker
// pool, and the album's gains are decided on all of them before any file is written.
#pragma once

#include <cstddef>

#include "loudness/gain_decision.h"
#include "run_plan.h"

namespace q2wav {

// The album's first pass: every file measured, side by side. The status of the pass (130 when
// interrupted), the gains in `gains` and in each job (with the length of its CD audio, for a disc).
int MeasureAlbum(Plan &plan, size_t parallel, bool force, loudness::GainPlan &gains);

// The cores left to each worker when fewer files than cores are converted at once: its track's
// measurement uses them (libebur128 costs more than decoding).
int AnalysisThreads(size_t files, size_t parallel);

void PrintAlbumLine(const loudness::GainPlan &gains);

} // namespace q2wav
