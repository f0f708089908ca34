// SPDX-License-Identifier: MIT
#include "cdstage/cd_converter.h"

#include <soxr.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "cdstage/cd_layout.h"

namespace cdstage {

namespace {

// Turns PCM of changing formats into one stream of 16-bit stereo at 44.1 kHz for a sink. Both
// Write overloads start with BeginPart, which closes the open part and starts another when the
// format changes. Audio at 44.1 kHz then goes straight out, while other rates pass through
// Resample, Offer and Emit. EmitStereo is the one way to the sink, and the part's frame counts
// decide how much may leave. Finish must follow the last Write, because the destructor flushes
// nothing.
constexpr size_t kChunkFrames = 8192;

} // namespace

struct CdConverter::Part {
    int rate = 0;
    int channels = 0;
    uint64_t framesIn = 0;
    // Counts this part alone, unlike the converter's framesOut_: cutting and padding are measured
    // against it.
    uint64_t framesOut = 0;
    soxr_t resampler = nullptr;
    // Resampled frames not yet given out: soxr may run ahead of the length the input so far
    // allows, and only the part's end says how many of them belong to it.
    std::vector<float> held;

    ~Part() {
        if (resampler) soxr_delete(resampler);
    }
};

CdConverter::CdConverter(Sink sink, ConverterOptions options)
    : sink_(std::move(sink)), options_(options), quantiser_(options.ditherSeed) {}

CdConverter::~CdConverter() = default;

// The arguments are checked before the open part is touched, so a refused format leaves that part
// as it was. A Write of no frames comes through here too and can open a part.
void CdConverter::BeginPart(int rate, int channels) {
    if (finished_) throw std::logic_error("CD conversion: audio after the end of the stream");
    if (rate < kMinSourceRate || rate > kMaxSourceRate)
        throw std::invalid_argument("CD conversion: sampling rate " + std::to_string(rate) +
                                    " Hz is outside 8000..48000 Hz");
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("CD conversion: " + std::to_string(channels) +
                                    " channels (only mono and stereo are converted)");
    if (part_ && part_->rate == rate && part_->channels == channels) return;
    // The old part's tail has to reach the sink before the first frame of the new one. It also
    // leaves part_ empty, so a resampler that cannot start leaves no half-built part behind.
    EndPart();
    auto part = std::make_unique<Part>();
    part->rate = rate;
    part->channels = channels;
    if (rate != kCdRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality =
            soxr_quality_spec(options_.quality == ResampleQuality::VeryHigh ? SOXR_VHQ : SOXR_HQ, 0);
        // One thread: a disc's tracks are converted side by side instead.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        part->resampler = soxr_create(rate, kCdRate, unsigned(channels), &error, &io, &quality, &runtime);
        if (error || !part->resampler)
            throw std::runtime_error(std::string("CD conversion: the resampler cannot start: ") +
                                     (error ? error : "no memory"));
    }
    part_ = std::move(part);
    ++parts_;
}

void CdConverter::Write(const float *interleaved, size_t frames, int rate, int channels) {
    BeginPart(rate, channels);
    if (frames == 0) return;
    part_->framesIn += frames;
    if (rate == kCdRate) {
        Emit(interleaved, frames, options_.ditherUnresampled);
        part_->framesOut += frames;
    } else {
        Resample(interleaved, frames);
    }
}

void CdConverter::Write(const int16_t *interleaved, size_t frames, int rate, int channels) {
    BeginPart(rate, channels);
    if (frames == 0) return;
    if (rate == kCdRate) {
        part_->framesIn += frames;
        part_->framesOut += frames;
        if (channels == 2) {
            // The sink gets the caller's own buffer in one call, so its blocks are not limited to
            // kChunkFrames.
            EmitStereo(interleaved, frames);
            return;
        }
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min(kChunkFrames, frames - done);
            pcm_.resize(2 * n);
            for (size_t i = 0; i < n; ++i)
                pcm_[2 * i] = pcm_[2 * i + 1] = interleaved[done + i];
            EmitStereo(pcm_.data(), n);
            done += n;
        }
        return;
    }
    const size_t width = size_t(channels);
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(kChunkFrames, frames - done);
        scratch_.resize(n * width);
        const int16_t *from = interleaved + done * width;
        // -32768 becomes -1.0 and 16384 becomes 0.5, the float scale that the other overload
        // takes.
        for (size_t i = 0; i < n * width; ++i)
            scratch_[i] = float(from[i]) * (1.0f / 32768.0f);
        part_->framesIn += n;
        Resample(scratch_.data(), n);
        done += n;
    }
}

void CdConverter::Resample(const float *in, size_t frames) {
    Part &part = *part_;
    const size_t width = size_t(part.channels);
    // The length allowed so far counts the frames of this call, so callers raise framesIn first.
    // 4096 frames at 48000 Hz allow round(3763.2) = 3763.
    const uint64_t target = CdFramesFor(part.framesIn, part.rate);
    resampled_.resize(kChunkFrames * width);
    while (frames > 0) {
        size_t used = 0, made = 0;
        // soxr may take fewer frames than offered when the output buffer fills: at 8000 Hz, 4096
        // frames make about 22579, and only 8192 fit. The loop therefore advances by what was
        // used, not by n.
        const size_t n = std::min(frames, kChunkFrames / 2);
        if (soxr_error_t error =
                soxr_process(part.resampler, in, n, &used, resampled_.data(), kChunkFrames, &made))
            throw std::runtime_error(std::string("CD conversion: resampling failed: ") + error);
        Offer(resampled_.data(), made, target);
        in += used * width;
        frames -= used;
    }
}

void CdConverter::Offer(const float *resampled, size_t frames, uint64_t target) {
    Part &part = *part_;
    const size_t width = size_t(part.channels);
    part.held.insert(part.held.end(), resampled, resampled + frames * width);
    const uint64_t heldFrames = part.held.size() / width;
    // The comparison keeps the unsigned subtraction from wrapping. With target 3763, framesOut
    // 3000 and 800 frames held, 763 leave and 37 stay at the front of held for the next call.
    const uint64_t room = target > part.framesOut ? target - part.framesOut : 0;
    const size_t give = size_t(std::min(heldFrames, room));
    if (give == 0) return;
    Emit(part.held.data(), give, true);
    part.framesOut += give;
    part.held.erase(part.held.begin(), part.held.begin() + std::ptrdiff_t(give * width));
}

void CdConverter::EndPart() {
    if (!part_) return;
    Part &part = *part_;
    const uint64_t target = CdFramesFor(part.framesIn, part.rate);
    if (part.resampler) {
        resampled_.resize(kChunkFrames * size_t(part.channels));
        // A null input tells soxr that nothing more will come, so it gives out its delayed frames,
        // block by block, until it makes none. What lies past the target is dropped with the part.
        for (;;) {
            size_t made = 0;
            if (soxr_error_t error =
                    soxr_process(part.resampler, nullptr, 0, nullptr, resampled_.data(), kChunkFrames, &made))
                throw std::runtime_error(std::string("CD conversion: resampling failed: ") + error);
            if (made == 0) break;
            Offer(resampled_.data(), made, target);
            if (part.framesOut >= target) break;
        }
    }
    // soxr's flushed tail can fall a frame short of the exact length: silence makes it up.
    if (part.framesOut < target) {
        const size_t missing = size_t(target - part.framesOut);
        // One block of zeros serves every round. It goes around the quantiser, so the padding is
        // not dithered.
        pcm_.assign(std::min(missing, kChunkFrames) * 2, 0);
        for (size_t done = 0; done < missing;) {
            const size_t n = std::min(kChunkFrames, missing - done);
            EmitStereo(pcm_.data(), n);
            done += n;
        }
        part.framesOut = target;
    }
    part_.reset();
}

void CdConverter::Finish() {
    if (finished_) return;
    EndPart();
    // Set only once EndPart has returned, so a flush that throws does not mark the stream as
    // ended.
    finished_ = true;
}

void CdConverter::Emit(const float *in, size_t frames, bool dither) {
    const size_t width = size_t(part_->channels);
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(kChunkFrames, frames - done);
        pcm_.resize(2 * n);
        int16_t *out = pcm_.data();
        if (width == 2) {
            if (dither)
                quantiser_.Dithered(in + 2 * done, out, 2 * n);
            else
                quantiser_.Rounded(in + 2 * done, out, 2 * n);
        } else {
            // Mono: one quantised value in both channels, so the channels stay identical.
            int16_t *mono = out + n;
            if (dither)
                quantiser_.Dithered(in + done, mono, n);
            else
                quantiser_.Rounded(in + done, mono, n);
            // The mono values sit in the upper half of the same buffer and are spread from the
            // front. Writing index 2i + 1 never passes the value being read at n + i: with n = 4,
            // i = 2 fills 4 and 5, already read, and reads 6.
            for (size_t i = 0; i < n; ++i)
                out[2 * i] = out[2 * i + 1] = mono[i];
        }
        EmitStereo(out, n);
        done += n;
    }
}

void CdConverter::EmitStereo(const int16_t *stereo, size_t frames) {
    sink_(stereo, frames);
    framesOut_ += frames;
}

} // namespace cdstage
