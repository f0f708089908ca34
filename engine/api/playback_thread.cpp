// The playback thread: reads the stream frame by frame, decodes each frame into the PCM block
// that goes to the sink, follows gain and sampling-rate changes, and carries out pause and stop.
#include <chrono>
#include <cstring>

#include "api/playback_session.h"
#include "api/thread_priority.h"
#include "decoder/synthesis.h"
#include "output/pcm_buffer.h"

namespace q2 {

namespace {

// Every wait of the engine is a poll of this length.
constexpr std::chrono::milliseconds kPollInterval{77};

enum class LoopEnd { StreamEnded, Stopped, OutputFailed };

// Re-creates the sink when the stream's sampling rate has changed. False when the new sink
// cannot be created (its error is recorded).
bool FollowRateChange(EngineContext &context, PlaybackSession &session) {
    const int32_t forced = context.ForcedOutputRate.load();
    const int32_t target = forced >= 0 ? forced : Header.SamplingRate >> Header.DownsampleIndex;
    if (target == context.OutputRate.load()) return true;

    std::unique_ptr<OutputSink> old;
    {
        std::lock_guard lock(session.sinkLock);
        old = std::move(session.sink);
    }
    // The samples decoded at the former rate still belong to the former sink.
    FlushPcmBuffer(old.get());
    old->Close();
    old.reset();

    context.OutputRate.store(target);
    std::unique_ptr<OutputSink> fresh = OutputSink::Create(context);
    if (!fresh) {
        session.decoder->Rebind(context, nullptr, *session.stream);
        return false;
    }
    if (PauseRequest.load() != 0) fresh->Pause();
    session.decoder->Rebind(context, fresh.get(), *session.stream);
    std::lock_guard lock(session.sinkLock);
    session.sink = std::move(fresh);
    return true;
}

void DecodeFrame(PlaybackSession &session) {
    Decoder &decoder = *session.decoder;
    switch (Header.DecodingLayer) {
    case 3:
        decoder.DecodeLayer3Frame(Header);
        break;
    case 2:
        decoder.DecodeLayer2Frame(Header);
        break;
    case 1:
        decoder.DecodeLayer1Frame(Header);
        break;
    default:
        break;
    }
}

// Appends PCM to the block, handing every full block to the sink.
void AppendPcm(OutputSink *sink, const uint8_t *bytes, int32_t length) {
    while (length > 0) {
        const int32_t room = PcmBufferSize - PcmFill;
        const int32_t part = length < room ? length : room;
        std::memcpy(PcmBuffer + PcmFill, bytes, static_cast<size_t>(part));
        PcmFill += part;
        bytes += part;
        length -= part;
        if (PcmFill >= PcmBufferSize) FlushPcmBuffer(sink);
    }
}

// Decodes the frame just read and keeps of its output only the samples that the stream's
// sample window admits. A frame that is cut is decoded into a staging block of its own (the
// PCM block is the decoder's only output), and what is kept of it joins the PCM block after.
void DecodeWithinWindow(PlaybackSession &session, uint32_t frameIndex) {
    const SampleWindow::Span keep = session.window.ForFrame(frameIndex);
    if (keep.first == 0 && keep.last == session.window.FrameSamples()) {
        DecodeFrame(session);
        return;
    }
    uint8_t *const block = PcmBuffer;
    const int32_t fill = PcmFill;
    const int32_t size = PcmBufferSize;
    PcmBuffer = session.staging;
    PcmFill = 0;
    PcmBufferSize = PlaybackSession::kStagingBytes;
    DecodeFrame(session);
    const int32_t produced = PcmFill;
    PcmBuffer = block;
    PcmFill = fill;
    PcmBufferSize = size;

    const int32_t sampleBytes = session.bytesPerOutputSample;
    const int32_t first = keep.first * sampleBytes;
    const int32_t last = keep.last * sampleBytes < produced ? keep.last * sampleBytes : produced;
    if (last > first) AppendPcm(session.decoder->sink, session.staging + first, last - first);
}

// Holds while a pause is requested. False when a stop came meanwhile.
bool WaitWhilePaused(PlaybackSession &session) {
    std::unique_lock lock(session.pauseLock);
    while (PauseRequest.load() != 0) {
        session.pauseWake.wait_for(lock, kPollInterval);
        if (StopRequest.load() != 0) return false;
    }
    return true;
}

LoopEnd PlayFrames(EngineContext &context, PlaybackSession &session) {
    int32_t builtGain = SynthesisScaleFactor();
    for (;;) {
        const int32_t state = context.PlayState.load();
        if (state != Q2_STATE_PLAYING && state != Q2_STATE_PAUSED) return LoopEnd::Stopped;
        {
            std::lock_guard lock(session.streamLock);
            InputStream &stream = *session.stream;
            const int32_t got = stream.ReadFrame(Header);
            if (got == 0) {
                // Still searching for a frame: a stop must not wait for the search to finish.
                if (StopRequest.load() != 0) return LoopEnd::Stopped;
                continue;
            }
            if (got < 0) return LoopEnd::StreamEnded;
            const uint32_t counter = context.FrameCounter.load() + 1;
            context.FrameCounter.store(counter);
            PublishFacts(session);
            // Only an exact frame count ends the stream early; an estimate never cuts it short.
            if (counter > stream.EndFrameCount()) return LoopEnd::StreamEnded;

            if (context.FrameSkip != 0 && counter % static_cast<uint32_t>(context.FrameSkip) != 0) {
                if (Header.DecodingLayer == 3) stream.StartMainData(512);
                continue;
            }
            const int32_t gain = context.ScaleFactor.load();
            if (gain != builtGain) {
                RebuildSynthesisTables(gain);
                builtGain = gain;
            }
            // Checked on every frame, not only when the header word changed: a seek reads (and
            // does not play) the frame where a new rate may begin.
            if (!FollowRateChange(context, session)) return LoopEnd::OutputFailed;
            if (Header.ErrorProtection != 0) stream.ReadBits(16); // the CRC word is not checked
            DecodeWithinWindow(session, counter - 1);
        }
        if (session.decoder->sink->Failed()) return LoopEnd::OutputFailed;
        if (PauseRequest.load() != 0) {
            if (!WaitWhilePaused(session)) return LoopEnd::Stopped;
        } else if (StopRequest.load() != 0) {
            return LoopEnd::Stopped;
        }
    }
}

} // namespace

void RunPlayback(EngineContext &context) {
    ApplyPlayPriority(context.PlayPriority);
    PlaybackSession &session = Session();
    const LoopEnd end = PlayFrames(context, session);
    context.EndOfStream.store(0);
    OutputSink *sink = session.decoder->sink;
    switch (end) {
    case LoopEnd::StreamEnded:
        FlushPcmBuffer(sink);
        sink->Drain();
        if (sink->Failed()) session.threadError.store(Q2_ERR_OUTPUT);
        context.EndOfStream.store(1);
        break;
    case LoopEnd::OutputFailed:
        // Ended as at the end of the stream, without waiting for the device, so that a caller
        // that polls for the end moves on; the code stays readable until it is read.
        session.threadError.store(Q2_ERR_OUTPUT);
        context.EndOfStream.store(1);
        break;
    case LoopEnd::Stopped:
        break;
    }
}

} // namespace q2
