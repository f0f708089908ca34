// SPDX-License-Identifier: MIT
// The transport sequences behind the exports: open, play, pause, resume, seek, stop, close.
#include "api/engine_session.h"

#include <new>
#include <system_error>

#include "api/playback_session.h"
#include "decoder/synthesis.h"
#include "output/numbered_wav_file.h"
#include "output/pcm_buffer.h"

namespace q2 {

FrameHeader Header;

namespace {

// Calls of ReadFrame that an open spends looking for the first frame (each examines at most
// the reader's search limit), so that junk in front of the audio does not hide its format.
constexpr int32_t kOpenSearchCalls = 16;

void DropSink(PlaybackSession &session) {
    std::unique_ptr<OutputSink> sink;
    {
        std::lock_guard lock(session.sinkLock);
        sink = std::move(session.sink);
    }
    if (sink) sink->Close();
}

void WakeThread(PlaybackSession &session) {
    std::lock_guard lock(session.pauseLock);
    session.pauseWake.notify_all();
}

void ChooseSampleWindow(PlaybackSession &session) {
    const StreamMetrics &stream = session.stream->Metrics();
    const int32_t samplesPerFrame = session.samplesPerFrameAtOpen;
    if (!stream.LameTagPresent()) {
        session.window = SampleWindow::Everything(samplesPerFrame >> Header.DownsampleIndex);
        return;
    }
    const uint32_t frames = stream.HasExactFrameCount() ? stream.VbrFrameCount() : 0;
    session.window = SampleWindow::FromEncoderTag(stream.EncoderDelay(), stream.EncoderPadding(), frames,
                                                  samplesPerFrame, Header.DownsampleIndex);
}

// A block size set since the open (or the last play) applies from this play on: the PCM block
// is made again at that size. False when it cannot be had (the stream then has no block until a
// later play gets one).
bool UseCurrentBlockSize(const EngineContext &context) {
    if (PcmBuffer != nullptr && PcmBlockSize(context.AudioBufferSize) == PcmBufferSize) return true;
    return AllocatePcmBuffer(context.AudioBufferSize);
}

// No thread runs: what the former playback's thread left for a seek is cleared.
void ForgetFormerPlayback(PlaybackSession &session) {
    std::lock_guard lock(session.streamLock);
    session.seekCount = 0;
    session.seekCountAtEnd = 0;
    session.threadEnded = false;
}

} // namespace

PlaybackSession &Session() {
    // Never destroyed: a thread still running at exit must not meet a destroyed session.
    // It lives in the library's own storage rather than on the heap, so that unloading
    // the library leaves no allocation behind.
    alignas(PlaybackSession) static unsigned char storage[sizeof(PlaybackSession)];
    static PlaybackSession *session = new (storage) PlaybackSession;
    return *session;
}

void PublishFacts(PlaybackSession &session) {
    StreamFacts &facts = session.facts;
    facts.frameDurationMs.store(session.stream->Metrics().FrameDuration());
    facts.lengthMs.store(session.stream->Metrics().LengthMs());
    facts.samplingRate.store(Header.SamplingRate);
    facts.bitrate.store(Header.Bitrate * 1000);
    facts.mode.store(Header.Mode);
    facts.layer.store(Header.Layer);
}

void SetEngineDefaults() {
    Header.ChannelSelect = -1;
    Header.DownsampleIndex = 0;
    Header.StereoEntry = SynthesizeStereo16Full;
    Header.MonoEntry = SynthesizeMonoToStereo16Full;
    Header.BlockBytes = SynthesisBlockBytes(0, 0, 0);
}

int32_t OpenStream(EngineContext &context) {
    PlaybackSession &session = Session();
    RebuildSynthesisTables(context.ScaleFactor.load());
    if (!AllocatePcmBuffer(context.AudioBufferSize)) {
        RecordError(Q2_ERR_MEMORY);
        return -1;
    }
    try {
        session.stream.reset(new InputStream(context));
    } catch (const std::bad_alloc &) {
        ReleasePcmBuffer();
        RecordError(Q2_ERR_STREAM);
        return -1;
    }
    InputStream &stream = *session.stream;

    // The first frame tells the format. Playback then starts from the first audio frame of the
    // file, not from the one after it: every sample of the stream is played.
    FrameRead got = FrameRead::Searching;
    for (int32_t call = 0; call < kOpenSearchCalls && got == FrameRead::Searching; ++call)
        got = stream.ReadFrame(Header);
    stream.Rewind();
    PublishFacts(session);
    session.samplesPerFrameAtOpen = Header.SamplesPerFrame;

    context.OutputRate.store(Header.SamplingRate);
    if (Header.ChannelSelect >= 0) context.MonoOutput = 1;
    if (context.MonoOutput != 0) {
        if (Header.ChannelSelect < 0) Header.ChannelSelect = 3;
        context.OutputChannels = 1;
    }
    context.PlayState.store(Q2_STATE_STOPPED);
    if (Header.DownsampleIndex == 1 || Header.DownsampleIndex == 2) {
        context.OutputRate.store(context.OutputRate.load() >> Header.DownsampleIndex);
        context.ForcedOutputRate.store(context.OutputRate.load());
    }
    const int32_t eightBit = context.EightBitOutput != 0 ? 1 : 0;
    const int32_t mono = context.MonoOutput != 0 ? 1 : 0;
    Header.StereoEntry = SelectStereoEntry(eightBit, Header.DownsampleIndex);
    Header.MonoEntry = SelectMonoEntry(eightBit, mono, Header.DownsampleIndex);
    Header.BlockBytes = SynthesisBlockBytes(eightBit, mono, Header.DownsampleIndex);
    if (eightBit != 0) context.BitsPerSample = 8;
    session.outputRateAtOpen = context.OutputRate.load();
    session.bytesPerOutputSample = Header.BlockBytes / (32 >> Header.DownsampleIndex);

    session.decoder.reset(Decoder::Create(Header.DownsampleIndex, context, nullptr, stream));
    if (!session.decoder) {
        // Without a decoder the stream could not be played: undo the open.
        CloseStream(context);
        RecordError(Q2_ERR_ENGINE);
        return -1;
    }
    return 0;
}

int32_t ReplaceDecoder(EngineContext &context) {
    PlaybackSession &session = Session();
    Decoder *fresh = Decoder::Create(Header.DownsampleIndex, context, nullptr, *session.stream);
    if (fresh == nullptr) {
        RecordError(Q2_ERR_ENGINE);
        return -1;
    }
    session.decoder.reset(fresh);
    return 0;
}

void CloseStream(EngineContext &context) {
    PlaybackSession &session = Session();
    session.decoder.reset();
    if (session.stream) session.stream->CloseFile();
    session.stream.reset();
    ReleasePcmBuffer();
    context.FrameCounter.store(0);
    context.PlayState.store(Q2_STATE_INITIALISED);
    context.EndOfStream.store(0);
}

int32_t StartPlayback(EngineContext &context) {
    PlaybackSession &session = Session();
    if (!session.stream) return -1;
    // A stream whose file could not be read has nothing to play: its output is not begun, so a
    // WAV name keeps what it has rather than an empty file.
    if (!session.stream->File().Readable()) {
        RecordError(Q2_ERR_STREAM);
        return -1;
    }
    context.EndOfStream.store(0);
    if (!UseCurrentBlockSize(context)) {
        RecordError(Q2_ERR_MEMORY);
        return -1;
    }
    PcmFill = 0;
    // Every play starts from the first frame, at its rate, however far a former play got: the
    // first WAV file is made at that rate and not left empty for a numbered one, and the
    // decoder holds nothing of the former play.
    context.OutputRate.store(session.outputRateAtOpen);
    // Writing the WAV file would replace the input: refused before anything is made.
    if (context.OutputMode == Q2_OP_WAVE_FILE && SameFile(context.WavFilename, context.InputFilename)) {
        RecordError(Q2_ERR_MEMORY);
        return -1;
    }
    session.decoder->StartFromFirstFrame();
    session.wavFiles.made = 1;
    std::unique_ptr<OutputSink> sink = OutputSink::Create(context);
    if (!sink) {
        RecordError(Q2_ERR_MEMORY);
        return -1;
    }
    session.decoder->Rebind(context, sink.get(), *session.stream);
    {
        std::lock_guard lock(session.sinkLock);
        session.sink = std::move(sink);
        session.sinkPaused = false;
    }
    ChooseSampleWindow(session);
    ForgetFormerPlayback(session);
    StopRequest.store(0);
    context.PlayState.store(Q2_STATE_PLAYING);
    try {
        session.thread = std::thread(RunPlayback, std::ref(context));
    } catch (const std::system_error &) {
        // Nothing plays: the new output is given up (a WAV file that was begun is removed, and
        // the file of that name stays as it was) and the stream stays open and stopped.
        context.PlayState.store(Q2_STATE_STOPPED);
        std::unique_ptr<OutputSink> unused;
        {
            std::lock_guard lock(session.sinkLock);
            unused = std::move(session.sink);
        }
        unused->Discard();
        session.decoder->Rebind(context, nullptr, *session.stream);
        RecordError(Q2_ERR_ENGINE);
        return -1;
    }
    return 0;
}

void StopPlayback(EngineContext &context) {
    PlaybackSession &session = Session();
    const bool mayRun = context.EndOfStream.load() == 0;
    if (mayRun) {
        StopRequest.store(1);
        WakeThread(session);
    }
    if (session.thread.joinable()) session.thread.join();
    if (mayRun) {
        // What was queued for the device is dropped: a stop is heard at once.
        std::lock_guard lock(session.sinkLock);
        if (session.sink) session.sink->Reset();
    }
    DropSink(session);
    StopRequest.store(0);
    if (session.decoder) session.decoder->Rebind(context, nullptr, *session.stream);
    session.stream->Rewind();
    PauseRequest.store(0);
    {
        std::lock_guard lock(session.sinkLock);
        session.sinkPaused = false;
    }
    context.PlayState.store(Q2_STATE_STOPPED);
}

void PausePlayback(EngineContext &context) {
    PlaybackSession &session = Session();
    PauseRequest.store(1);
    {
        std::lock_guard lock(session.sinkLock);
        session.sinkPaused = true;
        if (session.sink) session.sink->Pause();
    }
    // A frame the thread is reading is finished before the pause returns, and the thread looks
    // at the request under this lock before the next: the position stands from here on.
    { const std::lock_guard settled(session.streamLock); }
    context.PlayState.store(Q2_STATE_PAUSED);
}

void ResumePlayback(EngineContext &context) {
    PlaybackSession &session = Session();
    context.PlayState.store(Q2_STATE_PLAYING);
    {
        std::lock_guard lock(session.sinkLock);
        session.sinkPaused = false;
        if (session.sink) session.sink->Restart();
    }
    PauseRequest.store(0);
    WakeThread(session);
}

bool SeekPlayback(int32_t positionMs) {
    PlaybackSession &session = Session();
    bool moved;
    session.seeksWaiting.fetch_add(1);
    {
        std::lock_guard lock(session.streamLock);
        session.seeksWaiting.fetch_sub(1);
        // Once the thread has played the stream out, nothing would play the new position.
        if (session.threadEnded) return false;
        moved = session.stream->SeekMs(positionMs);
        if (moved) ++session.seekCount;
        PublishFacts(session);
    }
    {
        // A device's queued audio is dropped, so the new position is heard at once (the other
        // kinds queue nothing).
        std::lock_guard lock(session.sinkLock);
        if (session.sink) session.sink->Reset();
    }
    return moved;
}

void ReleaseSession(EngineContext &context) {
    const int32_t state = context.PlayState.load();
    if (state == Q2_STATE_PLAYING || state == Q2_STATE_PAUSED) StopPlayback(context);
    if (context.PlayState.load() >= Q2_STATE_STOPPED) CloseStream(context);
}

bool StreamIsOpen() {
    return Session().stream != nullptr;
}

bool SinkIsOpen() {
    PlaybackSession &session = Session();
    std::lock_guard lock(session.sinkLock);
    return session.sink != nullptr || session.sinkChanging;
}

int32_t StreamPositionMs(const EngineContext &context) {
    const double ms =
        static_cast<double>(context.FrameCounter.load()) * Session().facts.frameDurationMs.load();
    return static_cast<int32_t>(ms);
}

int32_t StreamLengthMs() {
    return Session().facts.lengthMs.load();
}
int32_t StreamFrequency() {
    return Session().facts.samplingRate.load();
}
int32_t StreamBitrate() {
    return Session().facts.bitrate.load();
}
int32_t StreamMode() {
    return Session().facts.mode.load();
}
int32_t StreamLayer() {
    return Session().facts.layer.load();
}

const unsigned char *StreamTagBlock() {
    return Session().stream->TagBlock();
}

int32_t SinkLoadPercent() {
    PlaybackSession &session = Session();
    std::lock_guard lock(session.sinkLock);
    // While the thread replaces the sink the former one has played out: nothing is queued.
    return session.sink ? session.sink->LoadPercent() : 0;
}

int32_t TakeThreadError() {
    return Session().threadError.exchange(0);
}

} // namespace q2
