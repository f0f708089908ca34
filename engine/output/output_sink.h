// Where decoded PCM goes: queued on a sound device (output mode 1), appended to a RIFF
// WAVE file (mode 2), or nowhere (any other mode: every block is refused).
//
// Threads: Write, Pause, Restart, Drain and NotifyPlayedBlock run on the playback thread;
// Reset and Close on the caller's thread (Reset also while the playback thread writes, for
// a seek); the completion handler on SDL's audio thread. Pause and Restart may also come
// from the caller's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/engine_context.h"
#include "output/riff_wave_writer.h"
#include "output/sound_device.h"

namespace q2 {

// Every wait of the sink is a poll with this sleep.
inline constexpr int32_t kOutputPollMs = 77;

class OutputSink {
public:
    // Opens the device (mode 1: WaveDevice at OutputRate, OutputChannels, BitsPerSample)
    // or begins the file (mode 2: a temporary file beside WavFilename, which Close puts in
    // place) as the context says; any other mode opens nothing. Null, with error 1 recorded,
    // when the device or file cannot be opened (also when there is no device at all); error 2
    // when memory runs out.
    static std::unique_ptr<OutputSink> Create(EngineContext &context);

    // Resets and closes a device or finishes a file that was not closed.
    ~OutputSink();

    OutputSink(const OutputSink &) = delete;
    OutputSink &operator=(const OutputSink &) = delete;

    // Takes a copy of `length` bytes. Returns `length`, or -1 when the block is not taken:
    // dropped while paused or at a stop request (no error), refused by a mode other than 1
    // and 2 (no error), or a failure (error 1 recorded and Failed() true from then on).
    // In mode 1 it first reports played blocks to the callback, then waits, polling every
    // 77 ms, while AudioBufferCount blocks are queued.
    int32_t Write(const void *block, int32_t length);

    // Mode 1 only: hold and continue output; queued blocks stay queued.
    void Pause();
    void Restart();
    // Mode 1 only: drops the queued blocks; every one is released before Reset returns.
    void Reset();
    // Mode 1 only: waits, polling every 77 ms, until every queued block has been played,
    // and reports them to the callback. Returns early when the device is lost (error 1) or
    // a stop is requested (StopRequest), which a paused sink would otherwise never see.
    void Drain();

    // Mode 1: closes the device once nothing is queued (waiting 77 ms at a time; a lost
    // device or a stop request drops what is queued instead, a lost one fails). Mode 2:
    // finishes the file, writing both sizes, and puts it in place under the WAV name; after
    // a failed Write the file is removed instead and the name left as it was. False, with
    // error 1 recorded, on failure. Further calls do nothing and return true.
    bool Close();

    // For output that must not be kept (playback could not start): mode 2 removes the file
    // and leaves the WAV name as it was; mode 1 closes the device at once.
    void Discard();

    // Mode 2: the file has reached the most data a WAV file holds; what came after was dropped.
    bool LimitReached() const { return file_ && file_->LimitReached(); }

    // Fill level of the device queue, 0..99 (always 0 outside mode 1).
    int32_t LoadPercent() const;

    // Device blocks written and not yet returned.
    int32_t QueuedCount() const { return queuedCount_.load(std::memory_order_acquire); }

    // True once a Write or re-check found the output broken (error 1 was recorded then).
    bool Failed() const { return failed_.load(std::memory_order_acquire); }

    bool Paused() const { return paused_.load(std::memory_order_acquire); }
    int32_t Mode() const { return mode_; }

    // Mode 1 with CallbackEnabled: gives the caller's played-block callback every block
    // played since the last call, in order, each exactly as it was played: its own bytes and
    // length (the last block of a stream is shorter), with the format the device played it in.
    void NotifyPlayedBlock();

    // The device's completion function; `instance` is the sink. Counts the block down whether
    // or not the sink is paused, and releases it, or keeps a played one for NotifyPlayedBlock.
    static void OnBlockDone(void *instance, DeviceBuffer *buffer, bool played);

    // The device of mode 1 (null otherwise): lets tests stand in for an unplugged output.
    SoundDevice *Device() const { return device_.get(); }

private:
    explicit OutputSink(EngineContext &context);
    bool OpenDevice();
    bool OpenFile();
    int32_t WriteToDevice(const void *block, int32_t length);
    int32_t WriteToFile(const void *block, int32_t length);
    bool CheckDeviceLost();
    bool StopRequested() const;
    int32_t Fail();
    void KeepPlayed(DeviceBuffer *buffer);
    DeviceBuffer *TakePlayed();
    void ReleasePlayed();
    static void Release(DeviceBuffer *buffer);

    EngineContext &context_;
    int32_t mode_;
    int32_t bufferSize_;     // AudioBufferSize at creation
    int32_t bufferCount_;    // AudioBufferCount at creation
    int32_t queueLimit_ = 1; // most blocks queued at once (AudioBufferCount, at least 1)
    PcmFormat deviceFormat_; // mode 1: what the device plays
    bool closed_ = false;

    std::unique_ptr<SoundDevice> device_;
    std::unique_ptr<RiffWaveWriter> file_;
    std::mutex deviceLock_; // serialises queueing a block with handing one back
    std::atomic<int32_t> queuedCount_{0};
    std::atomic<bool> paused_{false};
    std::atomic<bool> failed_{false};
    // Mode 1 with CallbackEnabled: played blocks that wait for NotifyPlayedBlock, in order.
    // The completion handler appends on SDL's thread, the playback thread takes them.
    bool keepPlayed_ = false;
    std::mutex playedLock_;
    BufferList played_;
};

} // namespace q2
