// SPDX-License-Identifier: MIT
// Decoded PCM to CD audio (44.1 kHz, 16 bits, two channels), as a stream. The source may be
// float (1.0 = full scale) or 16-bit, interleaved, 8000..48000 Hz, one or two channels, and may
// change rate or channel count between calls: each run of one format is a part, converted on
// its own and joined to the others, so a file that changes rate stays one track. Every part of
// n frames at fs gives exactly round(n * 44100 / fs) frames. A 44.1 kHz 16-bit part passes
// through bit-exact; a 44.1 kHz float part is only rounded (or dithered, when asked); other rates are
// resampled by libsoxr and dithered to 16 bits (TPDF). Mono goes to both channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cdstage/tpdf_quantiser.h"

namespace cdstage {

enum class ResampleQuality { High, VeryHigh };

struct ConverterOptions {
    ResampleQuality quality = ResampleQuality::High;
    uint32_t ditherSeed = 0x9E3779B9u;
    // Float audio at 44.1 kHz is dithered as well, not only rounded: a gain changed it.
    bool ditherUnresampled = false;
};

class CdConverter {
public:
    // Receives the CD audio as it is made: `frames` interleaved stereo frames. May throw (a
    // full disk); the exception leaves Write or Finish and the converter is then unusable.
    using Sink = std::function<void(const int16_t *stereo, size_t frames)>;

    explicit CdConverter(Sink sink, ConverterOptions options = {});
    ~CdConverter();
    CdConverter(const CdConverter &) = delete;
    CdConverter &operator=(const CdConverter &) = delete;

    // `frames` frames of `channels` interleaved samples. Throws std::invalid_argument for a
    // rate or channel count outside the range, std::logic_error after Finish.
    void Write(const float *interleaved, size_t frames, int rate, int channels);
    void Write(const int16_t *interleaved, size_t frames, int rate, int channels);

    // Ends the stream: the resampler's delay is flushed and the last part cut or padded to its
    // exact length. Further calls do nothing.
    void Finish();

    uint64_t FramesOut() const { return framesOut_; }
    // Samples clipped to 16 bits (loud resampled or float audio).
    uint64_t ClippedSamples() const { return quantiser_.Clipped(); }
    int Parts() const { return parts_; }

private:
    struct Part;
    void BeginPart(int rate, int channels);
    void EndPart();
    void Resample(const float *in, size_t frames);
    void Offer(const float *resampled, size_t frames, uint64_t target);
    void Emit(const float *in, size_t frames, bool dither);
    void EmitStereo(const int16_t *stereo, size_t frames);

    Sink sink_;
    ConverterOptions options_;
    std::unique_ptr<Part> part_;
    uint64_t framesOut_ = 0;
    TpdfQuantiser quantiser_;
    int parts_ = 0;
    bool finished_ = false;
    std::vector<float> scratch_;
    std::vector<float> resampled_;
    std::vector<int16_t> pcm_;
};

} // namespace cdstage
