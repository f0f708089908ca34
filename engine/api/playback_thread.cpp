// SPDX-License-Identifier: MIT
// The playback thread: reads the stream frame by frame, decodes each frame into the PCM block
// that goes to the sink, follows gain and sampling-rate changes, and carries out pause and stop.
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "api/playback_session.h"
#include "api/thread_priority.h"
#include "decoder/synthesis.h"
#include "output/pcm_buffer.h"

namespace q2 {

namespace {

// Every wait of the engine is a poll of this length.
constexpr std::chrono::milliseconds kPollInterval{77};

enum class LoopEnd { StreamEnded, Stopped, OutputFailed };

thread_local bool onPlaybackThread = false;

// Holds while a pause is requested. False when a stop came meanwhile.
bool WaitWhilePaused(PlaybackSession &session) {
    std::unique_lock lock(session.pauseLock);
    while (PauseRequest.load() != 0) {
        session.pauseWake.wait_for(lock, kPollInterval);
        if (StopRequest.load() != 0) return false;
    }
    return true;
}

enum class RateFollow { Followed, Stopped, OutputFailed };

// Hands the block, full or partly filled, to the sink. A paused device drops what it is given:
// a pause is waited out and the block handed over again, so that no block is lost. False when a
// stop came meanwhile.
bool HandOverPartBlock(PlaybackSession &session, OutputSink &sink) {
    while (PcmFill != 0) {
        const bool taken = sink.Write(PcmBuffer, PcmFill) >= 0;
        // Only a device refuses a block for a pause; anything else is final.
        const bool refusedForPause =
            !taken && sink.DropsBlocksWhilePaused() && !sink.Failed() && StopRequest.load() == 0;
        if (!refusedForPause) {
            PcmFill = 0;
            return true;
        }
        if (!WaitWhilePaused(session)) return false;
    }
    return true;
}

// Replaces the sink when the stream's sampling rate has changed.
//
// The former sink gets every sample decoded at the former rate, and a device plays them all
// before it is opened again at the new rate. Meanwhile that sink stays the session's, so a
// pause holds the wait (the device keeps its queue), a resume continues it and a stop ends it;
// closing a paused device that still holds audio would wait for ever.
RateFollow FollowRateChange(EngineContext &context, PlaybackSession &session, int32_t target) {
    if (target == context.OutputRate.load()) return RateFollow::Followed;

    OutputSink &former = *session.decoder->sink;
    if (!HandOverPartBlock(session, former)) return RateFollow::Stopped;
    former.Drain();

    std::unique_ptr<OutputSink> old;
    {
        std::lock_guard lock(session.sinkLock);
        old = std::move(session.sink);
    }
    session.decoder->Rebind(context, nullptr, *session.stream);
    const bool closed = old->Close() && !old->Failed();
    old.reset();
    if (!closed) return RateFollow::OutputFailed;
    // Nothing more is played: no output is opened for the new rate.
    if (StopRequest.load() != 0) return RateFollow::Stopped;

    context.OutputRate.store(target);
    // Each kind of output has its own rule: a device opens again, a WAV file goes on in the
    // next numbered file.
    std::unique_ptr<OutputSink> fresh = OutputSink::CreateAtNewRate(context, session.wavFiles);
    if (!fresh) return RateFollow::OutputFailed;
    session.decoder->Rebind(context, fresh.get(), *session.stream);
    {
        std::lock_guard lock(session.sinkLock);
        if (session.sinkPaused) fresh->Pause();
        session.sink = std::move(fresh);
    }
    // A pause that came during the change holds here, before the first frame at the new rate
    // is decoded, so that none of its blocks goes to a paused sink.
    if (!WaitWhilePaused(session)) return RateFollow::Stopped;
    return RateFollow::Followed;
}

// The output rate for the frame just read. Read under streamLock: a seek reads a frame into
// the header.
int32_t TargetRate(const EngineContext &context) {
    const int32_t forced = context.ForcedOutputRate.load();
    return forced >= 0 ? forced : Header.SamplingRate >> Header.DownsampleIndex;
}

void MarkSinkChanging(PlaybackSession &session, bool changing) {
    std::lock_guard lock(session.sinkLock);
    session.sinkChanging = changing;
}

// The change of sink, shown to the caller's queries as an output that is still there.
RateFollow FollowRateChangeOpenly(EngineContext &context, PlaybackSession &session, int32_t target) {
    MarkSinkChanging(session, true);
    const RateFollow result = FollowRateChange(context, session, target);
    MarkSinkChanging(session, false);
    return result;
}

// Appends PCM to the block, handing every full block to the sink. A device refuses a block
// while it is paused: the block is kept and handed over once the pause is over, so that a pause
// loses nothing. False when a stop came meanwhile.
bool AppendPcm(PlaybackSession &session, OutputSink &sink, const uint8_t *bytes, int32_t length) {
    while (length > 0) {
        const int32_t room = PcmBufferSize - PcmFill;
        const int32_t part = length < room ? length : room;
        std::memcpy(PcmBuffer + PcmFill, bytes, static_cast<size_t>(part));
        PcmFill += part;
        bytes += part;
        length -= part;
        if (PcmFill >= PcmBufferSize && !HandOverPartBlock(session, sink)) return false;
    }
    return true;
}

// The bytes of the staging block that go on to the sink.
struct StagedPcm {
    int32_t first = 0;
    int32_t last = 0;
};

// Decodes the frame just read into the staging block (the PCM block is the decoder's only
// output, so the staging block stands in for it meanwhile) and tells which of its bytes the
// stream's sample window keeps. Nothing reaches the sink here: the caller holds streamLock,
// and a seek must not wait for the device.
StagedPcm DecodeIntoStaging(PlaybackSession &session, uint32_t frameIndex) {
    uint8_t *const block = PcmBuffer;
    const int32_t fill = PcmFill;
    const int32_t size = PcmBufferSize;
    PcmBuffer = session.staging;
    PcmFill = 0;
    PcmBufferSize = PlaybackSession::kStagingBytes;
    session.decoder->DecodeFrame(Header);
    const int32_t produced = PcmFill;
    PcmBuffer = block;
    PcmFill = fill;
    PcmBufferSize = size;

    const SampleWindow::Span keep = session.window.ForFrame(frameIndex);
    if (keep.first == 0 && keep.last == session.window.FrameSamples()) return {0, produced};
    const int32_t sampleBytes = session.bytesPerOutputSample;
    const int32_t first = keep.first * sampleBytes;
    const int32_t last = keep.last * sampleBytes < produced ? keep.last * sampleBytes : produced;
    return {first, last > first ? last : first};
}

LoopEnd PlayFrames(EngineContext &context, PlaybackSession &session) {
    int32_t builtGain = SynthesisScaleFactor();
    bool pauseBeforeRead = false;
    for (;;) {
        const int32_t state = context.PlayState.load();
        if (state != Q2_STATE_PLAYING && state != Q2_STATE_PAUSED) return LoopEnd::Stopped;
        if (std::exchange(pauseBeforeRead, false) && !WaitWhilePaused(session)) return LoopEnd::Stopped;
        int32_t rate;
        StagedPcm staged;
        while (session.seeksWaiting.load() != 0)
            std::this_thread::yield();
        {
            std::lock_guard lock(session.streamLock);
            // Looked at again under the lock that a pause passes through before it returns, so
            // that no frame is read (and the position moves on) once the pause has returned.
            if (PauseRequest.load() != 0) {
                pauseBeforeRead = true;
                continue;
            }
            InputStream &stream = *session.stream;
            const FrameRead got = stream.ReadFrame(Header);
            if (got == FrameRead::Searching) {
                // Still searching for a frame: a stop must not wait for the search to finish.
                if (StopRequest.load() != 0) return LoopEnd::Stopped;
                continue;
            }
            if (got == FrameRead::End) {
                session.seekCountAtEnd = session.seekCount;
                return LoopEnd::StreamEnded;
            }
            const uint32_t counter = context.FrameCounter.load() + 1;
            context.FrameCounter.store(counter);
            PublishFacts(session);
            // Only an exact frame count ends the stream early; an estimate never cuts it short.
            if (counter > stream.Metrics().EndFrameCount()) {
                session.seekCountAtEnd = session.seekCount;
                return LoopEnd::StreamEnded;
            }

            if (context.FrameSkip != 0 && counter % static_cast<uint32_t>(context.FrameSkip) != 0) {
                if (Header.DecodingLayer == 3) stream.Buffers().StartMainData(512);
                continue;
            }
            const int32_t gain = context.ScaleFactor.load();
            if (gain != builtGain) {
                RebuildSynthesisTables(gain);
                builtGain = gain;
            }
            // Checked on every frame, not only when the header word changed: a seek reads (and
            // does not play) the frame where a new rate may begin.
            rate = TargetRate(context);
            staged = DecodeIntoStaging(session, counter - 1);
        }
        if (rate != context.OutputRate.load()) {
            switch (FollowRateChangeOpenly(context, session, rate)) {
            case RateFollow::Followed:
                break;
            case RateFollow::Stopped:
                return LoopEnd::Stopped;
            case RateFollow::OutputFailed:
                return LoopEnd::OutputFailed;
            }
        }
        OutputSink &sink = *session.decoder->sink;
        if (!AppendPcm(session, sink, session.staging + staged.first, staged.last - staged.first))
            return LoopEnd::Stopped;
        if (sink.Failed()) return LoopEnd::OutputFailed;
        // A WAV file that holds all it can is kept, and the stream ends there.
        if (sink.LimitReached()) return LoopEnd::StreamEnded;
        if (PauseRequest.load() != 0) {
            if (!WaitWhilePaused(session)) return LoopEnd::Stopped;
        } else if (StopRequest.load() != 0) {
            return LoopEnd::Stopped;
        }
    }
}

// Whether playback goes on after the end of the stream was found: a seek that came since moved
// the stream back into its audio. Otherwise the thread is done, and later seeks are refused.
bool SeekCameAfterTheEnd(PlaybackSession &session) {
    std::lock_guard lock(session.streamLock);
    if (session.seekCount != session.seekCountAtEnd) return true;
    session.threadEnded = true;
    return false;
}

// The end of the stream was found: the last block is handed over and the device plays out
// what is queued. The frames from a seek made meanwhile are played too.
LoopEnd PlayOutEnd(EngineContext &context, PlaybackSession &session) {
    for (;;) {
        OutputSink &sink = *session.decoder->sink;
        if (!HandOverPartBlock(session, sink)) return LoopEnd::Stopped;
        sink.Drain();
        if (!SeekCameAfterTheEnd(session)) return LoopEnd::StreamEnded;
        const LoopEnd end = PlayFrames(context, session);
        if (end != LoopEnd::StreamEnded) return end;
    }
}

void MarkThreadEnded(PlaybackSession &session) {
    std::lock_guard lock(session.streamLock);
    session.threadEnded = true;
}

} // namespace

bool OnPlaybackThread() {
    return onPlaybackThread;
}

void RunPlayback(EngineContext &context) {
    onPlaybackThread = true;
    ApplyPlayPriority(context.PlayPriority);
    PlaybackSession &session = Session();
    LoopEnd end = PlayFrames(context, session);
    if (end == LoopEnd::StreamEnded) end = PlayOutEnd(context, session);
    MarkThreadEnded(session);
    context.EndOfStream.store(0);
    OutputSink *sink = session.decoder->sink;
    switch (end) {
    case LoopEnd::StreamEnded:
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
