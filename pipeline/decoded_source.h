// SPDX-License-Identifier: MIT
// A file's decoded signal as the pipeline's stages take it: the blocks of the engine's harness
// (the engine's own open, gapless trimming and parts at changes of rate, as floats beside the
// engine's 16-bit samples), straight from the decoder or from floats a first pass kept.
//
// The decoding uses the engine-wide synthesis state: one file at a time in a process (q2wav and
// Kestrel convert one per worker process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pipeline {

// Position and length in milliseconds, a few times a second at most; false abandons the work.
using Progress = std::function<bool(int32_t positionMs, int32_t lengthMs)>;

// The most decoded floats a first pass keeps for the second: a song up to about a minute and a
// half is then decoded once; a longer one is decoded again, so that a worker's memory does not
// grow with the length of its file.
inline constexpr size_t kMostCachedBytes = size_t{32} << 20;

struct Block {
    const float *stereo = nullptr; // interleaved left, right; full scale 1.0, overs allowed
    const int16_t *pcm = nullptr;  // the engine's own 16-bit samples; null from kept floats
    size_t frames = 0;
    int32_t rate = 0;
    int32_t part = 0; // 0 for the first rate, 1 after the first change, ...
};
using BlockSink = std::function<bool(const Block &block)>;

// One run of one sampling rate.
struct DecodedRun {
    int32_t rate = 0;
    int32_t part = 0;
    std::vector<float> stereo;
};

// The floats a first pass kept, while they fit the bound.
class DecodedCache {
public:
    explicit DecodedCache(size_t mostBytes = kMostCachedBytes) : mostBytes_(mostBytes) {}
    // False once the file does not fit (from then on nothing more is kept; what was kept stays
    // until Drop, for a caller that wants it still).
    bool Add(const Block &block);
    // For a file its length shows to be longer than the bound: the next Add keeps nothing and
    // says so, rather than filling the bound only to drop it.
    void Refuse() { refused_ = true; }
    size_t MostBytes() const { return mostBytes_; }
    // The parts the decoding ended with, empty ones after the last samples included.
    void Complete(int32_t parts);
    void Drop();

    bool Whole() const { return whole_; }
    bool Overflowed() const { return overflowed_; }
    const std::vector<DecodedRun> &Runs() const { return runs_; }
    int32_t Parts() const { return parts_; }

private:
    size_t mostBytes_;
    size_t bytes_ = 0;
    bool whole_ = false;
    bool overflowed_ = false;
    bool refused_ = false;
    int32_t parts_ = 0;
    std::vector<DecodedRun> runs_;
};

struct SourceResult {
    enum class Outcome { Decoded, CannotOpen, OutOfMemory, Abandoned };
    Outcome outcome = Outcome::CannotOpen;
    int32_t parts = 0; // the files the engine writes: one more than the changes of rate
    bool Ok() const { return outcome == Outcome::Decoded; }
};

// Hands `sink` the blocks of `input` in order: from `cache` when it holds the whole file, else
// decoded. A sink returning false abandons the stream.
SourceResult ForEachBlock(const std::string &input, const DecodedCache *cache, const BlockSink &sink,
                          const Progress &progress);

// Why a decoding did not come to its end, as a user reads it.
std::string SourceFailure(const SourceResult &result, const std::string &input);

} // namespace pipeline
