// SPDX-License-Identifier: MIT
// A long file's pass taken in pieces at once, one process each, where more cores than one are
// given: the engine's synthesis state is the process's, so one process decodes one stream at a
// time, but child processes decode the pieces after the first (the harness's range, bit for bit
// the whole stream's frames) while this one decodes the first.
//
// Only a file of one part (no change of rate) that is longer than the kept floats hold is
// split: a shorter one is decoded once anyway. The children are forked before any thread of
// the pass starts, each does its piece and nothing else, hands its figures back through a pipe
// and dies with its parent. When one fails, is killed or sees another stream than the outline
// promised (the file cut short meanwhile), nothing of the pass is kept and the caller takes the
// whole file on its ordinary road.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/measuring.h"
#include "pipeline/track_writer.h"

namespace pipeline {

// Where a file is split: its output frames, its rate, the first frame of each piece.
struct Pieces {
    uint64_t frames = 0;
    int32_t rate = 0;
    std::vector<uint64_t> starts;
    uint64_t End(size_t index) const { return index + 1 < starts.size() ? starts[index + 1] : frames; }
};

// The pieces of `input` for `count` processes (fewer for a file too short for them all), or
// nothing when it is not worth splitting (count below 2, shorter than `mostCachedBytes` of
// floats, a change of rate, unreadable).
std::optional<Pieces> PlanPieces(const std::string &input, int count,
                                 size_t mostCachedBytes = kMostCachedBytes);

// The first pass of one track (its loudness, sample peak and CD frames; no floats kept) in
// `count` pieces; nothing when the file is not split or a child's piece failed. The loudness is
// the whole file's: each child's meter starts early enough before its piece for the K-weighting
// filters to settle, on the whole file's 100 ms boundaries.
std::optional<Measurement> MeasureInPieces(const std::string &input, int count, const Progress &progress,
                                           size_t mostCachedBytes = kMostCachedBytes);

// The second pass in request.threads pieces into the engine's WAV file, or into a CD file where
// the stream's rate is CD audio's (a resampler's state is not split), each piece written straight
// into its temporary file at its offset: the same samples as WriteTrack's (at 0 dB the engine's
// own), the dither of the pieces after the first aside. Nothing when the file is not split, the
// request is neither (a disc's track), or a child's piece failed (its temporary file removed).
std::optional<WriteResult> WriteInPieces(const std::string &input, const WriteRequest &request,
                                         const Progress &progress, size_t mostCachedBytes = kMostCachedBytes);

} // namespace pipeline
