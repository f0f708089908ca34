// SPDX-License-Identifier: MIT
#include "pipeline/cd_frames.h"

#include "cdstage/cd_layout.h"

namespace pipeline {

// Adds up a file's length in CD frames run by run, each run of one rate converted and rounded once
// as a whole rather than block by block.
void CdFrameCount::Add(const Block &block) {
    if (block.frames == 0) return;
    if (block.rate != rate_) {
        // Frames() still reads the old rate and run length here, so this must come before both
        // change.
        before_ = Frames();
        rate_ = block.rate;
        runFrames_ = 0;
    }
    runFrames_ += block.frames;
}

uint64_t CdFrameCount::Frames() const {
    return rate_ > 0 ? before_ + cdstage::CdFramesFor(runFrames_, rate_) : before_;
}

CountedFile CountCdFrames(const std::string &input, const Progress &progress) {
    CountedFile counted;
    CdFrameCount count;
    counted.decoded = ForEachBlock(
        input, nullptr,
        [&count](const Block &block) {
            count.Add(block);
            return true;
        },
        progress);
    counted.cdFrames = count.Frames();
    return counted;
}

} // namespace pipeline
