// SPDX-License-Identifier: MIT
#include "pipeline/decoded_source.h"

#include <algorithm>

#include "harness/decoded_stream.h"

namespace pipeline {

// Hands a file's blocks to a sink, either from floats kept in a DecodedCache or from a fresh
// decoding, and fills that cache. The cache is used only once Complete, called after the last Add,
// has marked it whole; after an overflow Complete does nothing and the file is decoded again. Both
// paths end in the same SourceResult, but kept blocks carry no 16-bit samples and are cut in other
// sizes.
bool DecodedCache::Add(const Block &block) {
    if (overflowed_) return false;
    const size_t bytes = 2 * block.frames * sizeof(float);
    // A stereo frame takes 8 bytes, so the default bound of 32 MiB holds 4,194,304 frames, about
    // 95 s at 44100 Hz. A block that would pass the bound is left out whole.
    if (refused_ || bytes_ + bytes > mostBytes_) {
        overflowed_ = true;
        return false;
    }
    if (runs_.empty() || runs_.back().part != block.part) runs_.push_back({block.rate, block.part, {}});
    std::vector<float> &run = runs_.back().stereo;
    // Room for the rest of the bound at once: grown step by step, the run would be copied, and
    // hold up to twice the bound while it is. Pages not written take no memory.
    if (run.capacity() < run.size() + 2 * block.frames)
        run.reserve(run.size() + (mostBytes_ - bytes_) / sizeof(float));
    run.insert(run.end(), block.stereo, block.stereo + 2 * block.frames);
    bytes_ += bytes;
    return true;
}

void DecodedCache::Complete(int32_t parts) {
    if (overflowed_) return;
    parts_ = parts;
    whole_ = true;
}

void DecodedCache::Drop() {
    std::vector<DecodedRun>().swap(runs_);
    // overflowed_ stays set, so Add keeps refusing after an overflow although the byte count is 0
    // again.
    bytes_ = 0;
    whole_ = false;
}

namespace {

SourceResult::Outcome OutcomeOf(q2::DecodedStreamResult::Outcome outcome) {
    switch (outcome) {
    case q2::DecodedStreamResult::Outcome::Decoded:
        return SourceResult::Outcome::Decoded;
    case q2::DecodedStreamResult::Outcome::OutOfMemory:
        return SourceResult::Outcome::OutOfMemory;
    case q2::DecodedStreamResult::Outcome::Abandoned:
        return SourceResult::Outcome::Abandoned;
    default:
        return SourceResult::Outcome::CannotOpen;
    }
}

SourceResult FromCache(const DecodedCache &cache, const BlockSink &sink, const Progress &progress) {
    SourceResult result;
    uint64_t total = 0, done = 0;
    for (const DecodedRun &run : cache.Runs())
        total += run.stereo.size() / 2;
    // Position and length both use the first run's rate, so they meet at the end even when later
    // runs have another rate.
    const int32_t rate0 = cache.Runs().empty() ? 0 : cache.Runs().front().rate;
    const auto ms = [rate0](uint64_t frames) {
        return rate0 > 0 ? static_cast<int32_t>(frames * 1000 / static_cast<uint64_t>(rate0)) : 0;
    };
    for (const DecodedRun &run : cache.Runs()) {
        // Handed on in pieces, so that the progress and an interrupt are noticed.
        constexpr size_t kPieceFrames = 1 << 14;
        const size_t frames = run.stereo.size() / 2;
        // A run of 40000 frames goes out as 16384, 16384 and 7232.
        for (size_t at = 0; at < frames; at += kPieceFrames) {
            Block block;
            block.stereo = run.stereo.data() + 2 * at;
            block.frames = std::min(kPieceFrames, frames - at);
            block.rate = run.rate;
            block.part = run.part;
            // Set before the calls, so that either early return reports Abandoned; only passing
            // the last piece replaces it with Decoded.
            result.outcome = SourceResult::Outcome::Abandoned;
            if (!sink(block)) return result;
            done += block.frames;
            if (progress && !progress(ms(done), ms(total))) return result;
        }
    }
    result.outcome = SourceResult::Outcome::Decoded;
    result.parts = cache.Parts();
    return result;
}

} // namespace

SourceResult ForEachBlock(const std::string &input, const DecodedCache *cache, const BlockSink &sink,
                          const Progress &progress) {
    if (cache != nullptr && cache->Whole()) return FromCache(*cache, sink, progress);
    const q2::DecodedStreamResult decoded = q2::DecodeStream(
        input,
        [&sink](const q2::DecodedBlock &decodedBlock) {
            // Only the pointers are passed on, so a sink that needs the samples later must copy
            // them, as DecodedCache::Add does.
            Block block;
            block.stereo = decodedBlock.stereo;
            block.pcm = decodedBlock.pcm;
            block.frames = decodedBlock.frames;
            block.rate = decodedBlock.sampleRate;
            block.part = decodedBlock.part;
            return sink(block);
        },
        progress);
    SourceResult result;
    result.outcome = OutcomeOf(decoded.outcome);
    result.parts = decoded.parts;
    return result;
}

std::string SourceFailure(const SourceResult &result, const std::string &input) {
    switch (result.outcome) {
    case SourceResult::Outcome::CannotOpen:
        return "cannot open " + input;
    case SourceResult::Outcome::OutOfMemory:
        return "out of memory";
    // Decoded would land here too, so ask only when Ok() is false.
    default:
        return "interrupted";
    }
}

} // namespace pipeline
