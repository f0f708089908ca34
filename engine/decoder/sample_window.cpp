// SPDX-License-Identifier: MIT
#include "decoder/sample_window.h"

#include <algorithm>

namespace q2 {

// Leaves trims_ false, so ForFrame returns whole frames and ignores begin_ and end_.
SampleWindow SampleWindow::Everything(int32_t samplesPerFrame) {
    SampleWindow window;
    window.frameSamples_ = std::max<int32_t>(samplesPerFrame, 1);
    return window;
}

SampleWindow SampleWindow::FromEncoderTag(int32_t encoderDelay, int32_t encoderPadding, uint32_t frameCount,
                                          int32_t samplesPerFrame, int32_t downsampleShift) {
    SampleWindow window;
    window.trims_ = true;
    window.frameSamples_ = std::max<int32_t>(samplesPerFrame >> downsampleShift, 1);
    // Positions are worked out at the full rate and shifted last: a delay of 576 gives 1105, or
    // 552 at half rate.
    const int64_t skip = encoderDelay + kDecoderDelay;
    window.begin_ = skip >> downsampleShift;
    if (frameCount != 0) {
        const int64_t decoded = static_cast<int64_t>(frameCount) * samplesPerFrame;
        // The padding includes the decoder delay, which the skip at the start has taken already.
        const int64_t tail = std::max<int64_t>(encoderPadding - kDecoderDelay, 0);
        // Padding larger than the stream yields an empty window, not an end before the start.
        window.end_ = std::max<int64_t>(decoded - tail, skip) >> downsampleShift;
    }
    return window;
}

// Moves the stream-wide window into frame coordinates. With begin_ 1105 and 1152-sample frames,
// frame 0 keeps [1105, 1152) and frame 1 starts at 0.
SampleWindow::Span SampleWindow::ForFrame(uint32_t frameIndex) const {
    if (!trims_) return {0, frameSamples_};
    const int64_t start = static_cast<int64_t>(frameIndex) * frameSamples_;
    const int64_t first = std::clamp<int64_t>(begin_ - start, 0, frameSamples_);
    // Using first as the lower bound keeps the span from being negative.
    const int64_t last = std::clamp<int64_t>(end_ - start, first, frameSamples_);
    return {static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

} // namespace q2
