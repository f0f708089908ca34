// SPDX-License-Identifier: MIT
// The objects of the one open stream, shared by the transport sequences (caller's thread) and
// the playback thread.
//
// Who touches what: the thread is the only user of the decoder, the bit reader, PcmBuffer and
// the frame header while it runs; it reads and decodes each frame holding `streamLock`, which a
// seek takes too. It hands the decoded audio to the sink, and waits for the device, only after
// letting go of `streamLock`, so that a seek never waits for the device. The sink pointer
// changes only under `sinkLock` (the thread re-creates the sink when the sampling rate changes),
// and the caller's thread reaches the sink only under it. A pause and a resume are recorded
// under `sinkLock` too, so that a sink the thread installs after a rate change starts paused
// exactly when the caller's last word was a pause.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/engine_context.h"
#include "decoder/decoder.h"
#include "decoder/sample_window.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "output/output_sink.h"

namespace q2 {

// What the caller may ask about the stream while the thread reads it, published after each frame.
struct StreamFacts {
    std::atomic<float> frameDurationMs{0.0f};
    std::atomic<int32_t> lengthMs{0};
    std::atomic<int32_t> samplingRate{0};
    std::atomic<int32_t> bitrate{0}; // bit/s
    std::atomic<int32_t> mode{0};
    std::atomic<int32_t> layer{0};
};

struct PlaybackSession {
    std::unique_ptr<InputStream> stream;
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<OutputSink> sink;
    std::mutex sinkLock;
    bool sinkPaused = false; // under sinkLock: MPEG_Pause came and no MPEG_Resume since
    // Under sinkLock: the thread is replacing the sink after a rate change. There is an output
    // all the same: the caller's queries and seeks go on working meanwhile.
    bool sinkChanging = false;
    std::mutex streamLock;
    // Under streamLock: seeks done in this playback, and how many had been done when the thread
    // found the end of the stream. A seek while the device plays out the end brings the thread
    // back to the frames from the new position.
    uint64_t seekCount = 0;
    // Seeks waiting for streamLock. The thread, which takes it again at once for every frame,
    // lets them have it first.
    std::atomic<int32_t> seeksWaiting{0};
    uint64_t seekCountAtEnd = 0;
    // Under streamLock: the thread has played the stream out, or ended otherwise; nothing would
    // play a new position now.
    bool threadEnded = false;
    std::thread thread;

    // Wakes the thread's pause wait at once on resume or stop.
    std::mutex pauseLock;
    std::condition_variable pauseWake;

    SampleWindow window = SampleWindow::Everything(1152); // under streamLock
    // A frame whose output is cut is decoded here first: room for the largest frame's PCM
    // (1152 stereo samples of 16 bits) with a margin, so that the decoder never flushes it.
    static constexpr int32_t kStagingBytes = 16384;
    alignas(64) uint8_t staging[kStagingBytes] = {};
    int32_t samplesPerFrameAtOpen = 1152;
    int32_t outputRateAtOpen = 44100; // the rate the first frame is played at
    int32_t bytesPerOutputSample = 4; // all channels of one output sample

    // The WAV files of this conversion, for the numbered ones after a rate change (thread only).
    NumberedWavFiles wavFiles;

    StreamFacts facts;
    // An output failure the thread left for the caller (see TakeThreadError).
    std::atomic<int32_t> threadError{0};
};

// The engine's one session; it lives as long as the process.
PlaybackSession &Session();
// The engine's one frame header.
extern FrameHeader Header;

// Publishes the facts of the frame just read (under streamLock, or with no thread running).
void PublishFacts(PlaybackSession &session);

// The playback thread's body: the frame loop and its end. Returns when the stream has ended,
// a stop was requested or the output failed.
void RunPlayback(EngineContext &context);

} // namespace q2
