// SPDX-License-Identifier: MIT
// A file's decoded audio as floats, exactly as the engine's WAV conversion writes it: the same
// opening of the stream, the decoder started from the first frame, the encoder's delay and
// padding trimmed, a one-channel stream written as two channels, and a new part wherever the
// sampling rate changes (the engine's numbered WAV files). Each block holds the synthesis
// output twice: as floats before the 16-bit conversion (for a converter that applies a gain
// first, or dithers) and as the engine's 16-bit samples, which are its WAV files' samples bit
// for bit. The floats are the synthesis sums rounded to float: quantised again they give the
// same samples except where a sum lies within a float's precision of a half step (about one
// sample in a thousand at high levels), so a converter that wants the engine's samples
// unchanged takes `pcm`.
//
// Uses the engine-wide synthesis state and PCM block, like the engine itself: one stream at a
// time in a process, and never while the engine's exports play one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace q2 {

struct DecodedBlock {
    const float *stereo = nullptr; // interleaved left, right; full scale 1.0, overs allowed
    const int16_t *pcm = nullptr;  // the same samples as the engine writes them
    size_t frames = 0;
    int32_t sampleRate = 0;
    int32_t part = 0; // 0 for the first rate, 1 after the first change, ...
};

// Called for every decoded block in order (a block is one frame's samples, trimmed; blocks of no
// samples are not passed on). Returning false abandons the stream.
using DecodedBlockSink = std::function<bool(const DecodedBlock &block)>;
// Called after every frame with the position and the stream's length in milliseconds, as the
// engine's MPEG_GetPosition and MPEG_GetLength tell them; returning false abandons the stream.
using DecodeProgress = std::function<bool(int32_t positionMs, int32_t lengthMs)>;

struct DecodedStreamResult {
    enum class Outcome { Decoded, CannotOpen, OutOfMemory, Abandoned };
    Outcome outcome = Outcome::CannotOpen;
    uint32_t frames = 0;       // MPEG frames decoded
    uint64_t stereoFrames = 0; // output frames passed on, over all parts
    uint64_t streamFrames = 0; // output frames of the stream up to where it stopped, a range's
                               // frames before it included
    int32_t parts = 0;         // the files the engine would write: one more than the changes of rate
    int32_t lengthMs = 0;      // the stream's length as known at its end
    bool Ok() const { return outcome == Outcome::Decoded; }
};

// Decodes `path` from its first frame to its end. A file without frames decodes to nothing
// (Decoded, frames 0).
DecodedStreamResult DecodeStream(const std::string &path, const DecodedBlockSink &sink,
                                 const DecodeProgress &progress = nullptr);

// Output frames [first, last) of the trimmed stream, counted over all its parts.
struct OutputRange {
    uint64_t first = 0;
    uint64_t last = UINT64_MAX;
};

// Hands on exactly the blocks of `range` (the first and last cut to it), their floats and
// samples bit for bit those of the same frames in DecodeStream, so that a long file can be
// decoded in pieces side by side. The frames before are read without being decoded (the Layer
// III reservoir is carried on as the engine's frame skipping carries it) except the last few,
// whose output is dropped: they fill the IMDCT's overlap and the synthesis filter's history.
// The decoding stops after `last`; the result counts the frames passed on.
DecodedStreamResult DecodeStreamRange(const std::string &path, OutputRange range,
                                      const DecodedBlockSink &sink, const DecodeProgress &progress = nullptr);

// The stream's output frames and parts without decoding it (streamFrames, parts): every frame
// read as a range beyond the end reads it.
DecodedStreamResult OutlineStream(const std::string &path);

} // namespace q2
