// SPDX-License-Identifier: MIT
// Decoded blocks handed from the decoding thread to threads of their own: each sink runs on a
// thread of its own and sees every block, in order and cut as the decoder cut it, so that it
// does exactly what it would have done on the decoding thread while the decoding goes on. The
// blocks are copied into batches and handed over through a short queue: the decoding waits only
// when a sink falls behind by a few batches, and memory stays bounded.
#pragma once

#include <memory>
#include <vector>

#include "pipeline/decoded_source.h"

namespace pipeline {

class BlockRelay {
public:
    // With `pcm` false the sinks get the floats alone (Block::pcm null), which saves a copy
    // where none of them needs the engine's 16-bit samples.
    explicit BlockRelay(std::vector<BlockSink> sinks, bool pcm = true);
    // Stops the sinks where they are (what was not handed to them yet is dropped) and waits.
    ~BlockRelay();
    BlockRelay(const BlockRelay &) = delete;
    BlockRelay &operator=(const BlockRelay &) = delete;

    // Takes a copy of the block for every sink; false once a sink has returned false or thrown,
    // as a BlockSink says that the decoding should stop.
    bool Add(const Block &block);
    // Whether any block has been handed to the sinks yet: before that, what the decoding thread
    // writes is seen by every sink with its first block.
    bool Started() const;

    // Hands over the rest and waits until every sink has taken every block. Throws what a sink
    // threw; false when a sink returned false.
    bool Finish();

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

} // namespace pipeline
