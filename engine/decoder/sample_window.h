// SPDX-License-Identifier: MIT
// Which decoded samples of a stream belong in the output. An encoder that writes a LAME tag
// records how many samples it added in front of the audio (the encoder delay) and after it
// (the padding); with the decoder's own delay of 529 samples that tells exactly which decoded
// samples are the encoded ones. Without such a tag every decoded sample is output.
#pragma once

#include <cstdint>

namespace q2 {

class SampleWindow {
public:
    // The decoder's own delay by the tag's convention: the padding counts it, the delay does not.
    static constexpr int64_t kDecoderDelay = 529;

    // Every sample of every frame.
    static SampleWindow Everything(int32_t samplesPerFrame);
    // From the tag. `frameCount` is the number of audio frames, 0 when unknown (then only the
    // start is trimmed). `downsampleShift` is 0, 1 or 2 for full, half or quarter output rate.
    static SampleWindow FromEncoderTag(int32_t encoderDelay, int32_t encoderPadding, uint32_t frameCount,
                                       int32_t samplesPerFrame, int32_t downsampleShift);

    // Output samples of frame `frameIndex` (counted from the first audio frame, 0-based) to keep:
    // [first, last) of the frame's samplesPerFrame >> shift samples. first == last: none.
    struct Span {
        int32_t first;
        int32_t last;
    };
    Span ForFrame(uint32_t frameIndex) const;

    bool Trims() const { return trims_; }
    // Output samples of one frame.
    int32_t FrameSamples() const { return frameSamples_; }

private:
    bool trims_ = false;
    int32_t frameSamples_ = 1152;
    int64_t begin_ = 0;       // first output sample kept, counted over the whole stream
    int64_t end_ = INT64_MAX; // one past the last
};

} // namespace q2
