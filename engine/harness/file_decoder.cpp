// SPDX-License-Identifier: MIT
#include "harness/file_decoder.h"

#include <memory>

#include "common/engine_context.h"
#include "decoder/decoder.h"
#include "decoder/synthesis.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "output/output_sink.h"
#include "output/pcm_buffer.h"

namespace q2 {

namespace {

// Large enough that no frame fills it (Layer II: 1152 stereo frames of 4 bytes), so that
// without a sink the loop below can collect each frame's PCM itself.
constexpr int32_t kBlockBytes = 16384;
constexpr int32_t kMaxFruitlessReads = 1 << 16;

struct PcmBlockGuard {
    ~PcmBlockGuard() {
        SetSynthesisFloatTap(nullptr, nullptr);
        ReleasePcmBuffer();
    }
};

} // namespace

bool DecodeFile(const std::string &path, const FileDecodeOptions &options, DecodedFile &out,
                std::string &error) {
    out = DecodedFile{};
    EngineContext context;
    context.InputFilename = path.c_str();
    context.ScaleFactor = options.scaleFactor;

    RebuildSynthesisTables(options.scaleFactor);
    if (!AllocatePcmBuffer(kBlockBytes)) {
        error = "out of memory";
        return false;
    }
    PcmBlockGuard guard;
    const bool toWav = !options.wavPath.empty();
    std::vector<float> tap;
    if (options.captureFloats && !toWav) {
        tap.assign(static_cast<size_t>(PcmBufferSize / 2), 0.0f);
        SetSynthesisFloatTap(PcmBuffer, tap.data());
    }

    auto stream = std::make_unique<InputStream>(context);
    if (!stream->Opened()) {
        error = "cannot open " + path;
        return false;
    }
    FrameHeader header;
    const int32_t downsample = options.downsampleIndex;
    header.DownsampleIndex = downsample;
    header.StereoEntry = SelectStereoEntry(0, downsample);
    header.MonoEntry = SelectMonoEntry(0, 0, downsample);
    header.BlockBytes = SynthesisBlockBytes(0, 0, downsample);
    std::unique_ptr<Decoder> decoder(Decoder::Create(downsample, context, nullptr, *stream));
    if (!decoder) {
        error = "out of memory";
        return false;
    }

    std::unique_ptr<OutputSink> sink;
    // ReadFrame examines a bounded stretch per call and moves on, so the data always ends; the
    // count only keeps a tool from spinning should a call ever make no progress.
    int32_t fruitless = 0;
    for (;;) {
        if (options.maxFrames >= 0 && out.frames >= static_cast<uint32_t>(options.maxFrames)) break;
        const FrameRead result = stream->ReadFrame(header);
        if (result == FrameRead::End) break;
        if (result == FrameRead::Searching) { // nothing found this time: the search goes on where it stopped
            if (++fruitless > kMaxFruitlessReads) break;
            continue;
        }
        fruitless = 0;
        if (out.frames == 0) {
            out.streamChannels = header.ChannelCount;
            out.sampleRate = header.SamplingRate;
            out.layer = header.DecodingLayer;
            out.samplesPerFrame = header.SamplesPerFrame;
            if (toWav) {
                context.OutputMode = Q2_OP_WAVE_FILE;
                context.WavFilename = options.wavPath.c_str();
                context.OutputRate = header.SamplingRate >> downsample;
                sink = OutputSink::Create(context);
                if (!sink) {
                    error = "cannot create " + options.wavPath;
                    return false;
                }
                decoder->Rebind(context, sink.get(), *stream);
            }
        }
        out.clipCount += decoder->DecodeFrame(header);
        ++out.frames;
        if (toWav) continue; // the decoder hands full blocks to the sink itself
        const auto *samples = reinterpret_cast<const int16_t *>(PcmBuffer);
        out.pcm.insert(out.pcm.end(), samples, samples + PcmFill / 2);
        if (options.captureFloats)
            out.floats.insert(out.floats.end(), tap.begin(), tap.begin() + PcmFill / 2);
        PcmFill = 0;
    }
    if (sink) {
        FlushPcmBuffer(sink.get());
        if (sink->Failed() || !sink->Close()) {
            error = "cannot write " + options.wavPath;
            return false;
        }
    }
    return true;
}

} // namespace q2
