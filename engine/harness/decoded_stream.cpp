// SPDX-License-Identifier: MIT
#include "harness/decoded_stream.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "common/engine_context.h"
#include "decoder/decoder.h"
#include "decoder/sample_window.h"
#include "decoder/synthesis.h"
#include "input/frame_buffers.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "output/pcm_buffer.h"

namespace q2 {

namespace {

// Room for the largest frame's PCM (1152 stereo samples of 16 bits) with a margin, so that the
// decoder never flushes the block within a frame: each frame's samples are taken from it whole.
constexpr int32_t kFrameBlockBytes = 16384;
// As many ReadFrame calls as the engine's open spends finding the first frame.
constexpr int32_t kOpenSearchCalls = 16;
// Bytes of one output frame in the block: two channels of 16 bits.
constexpr int32_t kStereoFrameBytes = 4;
// Samples decoded and dropped before a range: more than a granule's IMDCT overlap (576) and the
// synthesis filter's 512 samples of history, whatever the layer's frame length.
constexpr uint64_t kWarmUpSamples = 3 * 1152;

struct EngineStateGuard {
    ~EngineStateGuard() {
        SetSynthesisFloatTap(nullptr, nullptr);
        ReleasePcmBuffer();
    }
};

// Everything this file asks of the input stream, in one place.
struct StreamFacts {
    int32_t samplesPerFrame = 1152;
    int32_t firstRate = 0;
    SampleWindow window = SampleWindow::Everything(1152);
};

// The engine's open: up to kOpenSearchCalls reads for the first frame, then back to the start,
// and the sample window chosen from the information frame the search went past.
StreamFacts OpenLikeTheEngine(InputStream &stream, FrameHeader &header) {
    FrameRead got = FrameRead::Searching;
    for (int32_t call = 0; call < kOpenSearchCalls && got == FrameRead::Searching; ++call)
        got = stream.ReadFrame(header);
    stream.Rewind();
    StreamFacts facts;
    facts.samplesPerFrame = header.SamplesPerFrame;
    facts.firstRate = header.SamplingRate;
    const StreamMetrics &metrics = stream.Metrics();
    if (metrics.LameTagPresent()) {
        const uint32_t frames = metrics.HasExactFrameCount() ? metrics.VbrFrameCount() : 0;
        facts.window = SampleWindow::FromEncoderTag(metrics.EncoderDelay(), metrics.EncoderPadding(), frames,
                                                    facts.samplesPerFrame, 0);
    } else {
        facts.window = SampleWindow::Everything(facts.samplesPerFrame);
    }
    return facts;
}

} // namespace

DecodedStreamResult DecodeStream(const std::string &path, const DecodedBlockSink &sink,
                                 const DecodeProgress &progress) {
    return DecodeStreamRange(path, OutputRange{}, sink, progress);
}

DecodedStreamResult DecodeStreamRange(const std::string &path, OutputRange range,
                                      const DecodedBlockSink &sink, const DecodeProgress &progress) {
    DecodedStreamResult result;
    EngineContext context;
    context.InputFilename = path.c_str();
    RebuildSynthesisTables(kUnityScaleFactor);
    if (!AllocatePcmBuffer(kFrameBlockBytes)) {
        result.outcome = DecodedStreamResult::Outcome::OutOfMemory;
        return result;
    }
    EngineStateGuard guard;
    std::vector<float> floats(static_cast<size_t>(PcmBufferSize / 2));
    SetSynthesisFloatTap(PcmBuffer, floats.data());

    std::unique_ptr<InputStream> stream;
    try {
        stream = std::make_unique<InputStream>(context);
    } catch (const std::bad_alloc &) {
        result.outcome = DecodedStreamResult::Outcome::OutOfMemory;
        return result;
    }
    if (!stream->Opened()) return result;

    // The engine's defaults: both channels, full rate, 16 bits, a one-channel stream written as two.
    FrameHeader header;
    header.ChannelSelect = -1;
    header.DownsampleIndex = 0;
    header.StereoEntry = SynthesizeStereo16Full;
    header.MonoEntry = SynthesizeMonoToStereo16Full;
    header.BlockBytes = SynthesisBlockBytes(0, 0, 0);
    const StreamFacts facts = OpenLikeTheEngine(*stream, header);

    std::unique_ptr<Decoder> decoder(Decoder::Create(0, context, nullptr, *stream));
    if (!decoder) {
        result.outcome = DecodedStreamResult::Outcome::OutOfMemory;
        return result;
    }
    decoder->StartFromFirstFrame();

    int32_t rate = facts.firstRate, part = 0;
    uint64_t position = 0; // output frames of the trimmed stream before this frame
    const auto abandon = [&result] {
        result.outcome = DecodedStreamResult::Outcome::Abandoned;
        return result;
    };
    for (;;) {
        PcmFill = 0;
        const FrameRead got = stream->ReadFrame(header);
        if (got == FrameRead::Searching)
            continue; // each call examines a bounded stretch: the search moves on
        if (got == FrameRead::End) break;
        const uint32_t counter = ++result.frames;
        context.FrameCounter.store(counter);
        // Only an exact frame count ends the stream early; an estimate never cuts it short.
        if (counter > stream->Metrics().EndFrameCount()) {
            --result.frames;
            break;
        }
        const SampleWindow::Span keep = facts.window.ForFrame(counter - 1);
        // Far enough before the range, a frame is read but not decoded: it would produce the
        // frame's whole length (a bad frame decodes to silence of that length).
        if (position + kWarmUpSamples < range.first) {
            const int32_t last = keep.last < header.SamplesPerFrame ? keep.last : header.SamplesPerFrame;
            if (last > keep.first) position += static_cast<uint64_t>(last - keep.first);
            if (header.DecodingLayer == 3) stream->Buffers().StartMainData(FrameBuffers::ReservoirRoom);
            if (header.SamplingRate != rate) {
                rate = header.SamplingRate;
                ++part;
            }
            continue;
        }
        decoder->DecodeFrame(header); // passes over the CRC word, which is not checked
        result.lengthMs = stream->Metrics().LengthMs();
        // Every change of rate starts a part, as the engine starts a numbered file, even when
        // the part before got no samples.
        if (header.SamplingRate != rate) {
            rate = header.SamplingRate;
            ++part;
        }
        const int32_t produced = PcmFill / kStereoFrameBytes;
        int32_t first = keep.first;
        int32_t last = keep.last < produced ? keep.last : produced;
        const uint64_t start = position;
        if (last > first) position += static_cast<uint64_t>(last - first);
        // Cut to the range: the warm-up's output is dropped, and so is what follows the range.
        if (start < range.first)
            first += static_cast<int32_t>(std::min<uint64_t>(range.first - start, last - first));
        if (position > range.last)
            last -= static_cast<int32_t>(std::min<uint64_t>(position - range.last, last - first));
        if (last > first) {
            DecodedBlock block;
            block.stereo = floats.data() + 2 * first;
            block.pcm = reinterpret_cast<const int16_t *>(PcmBuffer) + 2 * first;
            block.frames = static_cast<size_t>(last - first);
            block.sampleRate = rate;
            block.part = part;
            result.stereoFrames += block.frames;
            if (!sink(block)) return abandon();
        }
        if (progress && !progress(stream->Metrics().PositionMs(context.FrameCounter.load()), result.lengthMs))
            return abandon();
        if (position >= range.last) break;
    }
    result.lengthMs = stream->Metrics().LengthMs();
    result.streamFrames = position;
    result.parts = result.frames == 0 ? 0 : part + 1;
    result.outcome = DecodedStreamResult::Outcome::Decoded;
    return result;
}

DecodedStreamResult OutlineStream(const std::string &path) {
    return DecodeStreamRange(path, OutputRange{UINT64_MAX, UINT64_MAX},
                             [](const DecodedBlock &) { return true; });
}

} // namespace q2
