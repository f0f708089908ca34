// SPDX-License-Identifier: MIT
// Where decoded PCM goes. Each output mode is one kind of sink, made by Create from the mode
// the context holds: the sound device (mode 1, device_sink.h), a RIFF WAVE file (mode 2,
// wav_file_sink.h), or nowhere (any other mode: every block is refused). Each kind also has its
// own rule for a change of sampling rate (CreateAtNewRate).
//
// Threads: Write, Pause, Restart, Drain and the device's played-block reports run on the
// playback thread; Reset and Close on the caller's thread (Reset also while the playback thread
// writes, for a seek); the device's completion handler on SDL's audio thread. Pause and Restart
// may also come from the caller's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/engine_context.h"
#include "output/numbered_wav_file.h"
#include "output/sound_device.h"

namespace q2 {

// Every wait of the sink is a poll with this sleep.
inline constexpr int32_t kOutputPollMs = 77;

class OutputSink {
public:
    // The sink of the context's output mode, opened as the context says. Null, with error 1
    // recorded, when its device or file cannot be opened (also when there is no device at
    // all); error 2 when memory runs out.
    static std::unique_ptr<OutputSink> Create(EngineContext &context);

    // The sink for the audio after the stream's sampling rate changed to the one `context`
    // now holds, by the rule of the context's output mode; made once the former sink is
    // closed. `files` counts the WAV files of the conversion. Null when it cannot be made
    // (error 1 recorded).
    static std::unique_ptr<OutputSink> CreateAtNewRate(EngineContext &context, NumberedWavFiles &files);

    virtual ~OutputSink() = default;

    OutputSink(const OutputSink &) = delete;
    OutputSink &operator=(const OutputSink &) = delete;

    // Takes a copy of `length` bytes. Returns `length`, or -1 when the block is not taken:
    // dropped by a paused device or at a stop request (no error), refused by a mode other than
    // 1 and 2 (no error), or a failure (error 1 recorded and Failed() true from then on).
    int32_t Write(const void *block, int32_t length);

    // The device only: hold and continue output; queued blocks stay queued.
    virtual void Pause() {}
    virtual void Restart() {}
    // The device only: drops the queued blocks; every one is released before Reset returns.
    virtual void Reset() {}
    // The device only: waits until every queued block has been played.
    virtual void Drain() {}

    // Ends the output: the device once it has played what is queued, the file finished and
    // put in place. False, with error 1 recorded, on failure. Further calls do nothing and
    // return true.
    virtual bool Close() = 0;

    // For output that must not be kept (playback could not start): a file is removed and the
    // WAV name left as it was; the device is closed at once.
    virtual void Discard() = 0;

    // A file that has reached the most data a WAV file holds; what came after was dropped.
    virtual bool LimitReached() const { return false; }

    // Fill level of the device queue, 0..99 (0 for the other kinds).
    virtual int32_t LoadPercent() const { return 0; }

    // Device blocks written and not yet returned.
    virtual int32_t QueuedCount() const { return 0; }

    // True once a Write or re-check found the output broken (error 1 was recorded then).
    bool Failed() const { return failed_.load(std::memory_order_acquire); }

    virtual bool Paused() const { return false; }

    // True for a kind that drops the blocks it is given while paused (the device): the writer
    // waits the pause out and hands the block over again.
    virtual bool DropsBlocksWhilePaused() const { return false; }

    // The sound device (null for the other kinds): lets tests stand in for an unplugged output.
    virtual SoundDevice *Device() const { return nullptr; }

protected:
    OutputSink() = default;
    // Write's part of the kind, its arguments already checked.
    virtual int32_t WriteBlock(const void *block, int32_t length) = 0;
    // Marks the output broken and records error 1; returns -1.
    int32_t Fail();

private:
    std::atomic<bool> failed_{false};
};

} // namespace q2
