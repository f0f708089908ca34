// SPDX-License-Identifier: MIT
// A long file's pass taken in two halves at once, in two processes, where a second core is
// given: the engine's synthesis state is the process's, so one process decodes one stream at a
// time, but a child process decodes the second half (the harness's range, bit for bit the whole
// stream's frames) while this one decodes the first.
//
// Only a file of one part (no change of rate) that is longer than the kept floats hold is
// split: a shorter one is decoded once anyway. The child is forked before any thread of the
// pass starts, does its half and nothing else, hands its figures back through a pipe and dies
// with its parent. When it fails, is killed or sees another stream than the outline promised
// (the file cut short meanwhile), nothing of its work is kept and the caller takes the whole
// file on its ordinary road.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/measuring.h"
#include "pipeline/track_writer.h"

namespace pipeline {

// Where a file is split: its output frames, the first frame of the second half, its rate.
struct Halves {
    uint64_t frames = 0;
    uint64_t split = 0;
    int32_t rate = 0;
};

// The halves of `input`, or nothing when it is not worth splitting (shorter than
// `mostCachedBytes` of floats, a change of rate, unreadable).
std::optional<Halves> PlanHalves(const std::string &input, size_t mostCachedBytes = kMostCachedBytes);

// The first pass of one track (its loudness, sample peak and CD frames; no floats kept) on both
// halves; nothing when the file is not split or the child's half failed. The loudness is the
// whole file's: the child's meter starts early enough before the split for the K-weighting
// filters to settle, on the whole file's 100 ms boundaries.
std::optional<Measurement> MeasureInHalves(const std::string &input, const Progress &progress,
                                           size_t mostCachedBytes = kMostCachedBytes);

// The second pass into the engine's WAV file, or into a CD file where the stream's rate is CD
// audio's (a resampler's state is not split), both halves written straight into its temporary
// file at their offsets: the same samples as WriteTrack's (at 0 dB the engine's own), the
// dither of the second half aside. Nothing when the file is not split, the request is neither
// (a disc's track), or the child's half failed (its temporary file removed).
std::optional<WriteResult> WriteInHalves(const std::string &input, const WriteRequest &request,
                                         const Progress &progress, size_t mostCachedBytes = kMostCachedBytes);

} // namespace pipeline
